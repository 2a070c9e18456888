#pragma once
// The package library (the system's libzip), loaded on its first use rather than linked (see
// core/LazyLibrary.h): it writes the ODS packages and reads the workbooks back. Its header gives the
// types and constants only; every call goes through the table.

#include <zip.h>

#include "core/LazyLibrary.h"

namespace ziplib {

// The library's file name as the dynamic loader finds it (the package's run-time library).
inline constexpr const char* kDefaultName = "libzip.so.4";

struct Functions {
    decltype(&::zip_open) zip_open;
    decltype(&::zip_close) zip_close;
    decltype(&::zip_discard) zip_discard;
    decltype(&::zip_dir_add) zip_dir_add;
    decltype(&::zip_file_add) zip_file_add;
    decltype(&::zip_set_file_compression) zip_set_file_compression;
    decltype(&::zip_source_buffer) zip_source_buffer;
    decltype(&::zip_source_file) zip_source_file;
    decltype(&::zip_source_free) zip_source_free;
    decltype(&::zip_register_cancel_callback_with_state) zip_register_cancel_callback_with_state;
    decltype(&::zip_strerror) zip_strerror;
    decltype(&::zip_get_error) zip_get_error;
    decltype(&::zip_error_init_with_code) zip_error_init_with_code;
    decltype(&::zip_error_strerror) zip_error_strerror;
    decltype(&::zip_error_fini) zip_error_fini;
    decltype(&::zip_error_code_zip) zip_error_code_zip;
    decltype(&::zip_error_code_system) zip_error_code_system;
    decltype(&::zip_error_system_type) zip_error_system_type;
    decltype(&::zip_get_num_entries) zip_get_num_entries;
    decltype(&::zip_get_name) zip_get_name;
    decltype(&::zip_fopen_index) zip_fopen_index;
    decltype(&::zip_fread) zip_fread;
    decltype(&::zip_fclose) zip_fclose;
};

using Library = lazylib::Library<Functions>;

// The library: loader().library() loads it on the first call (tests name another file with setName).
lazylib::Loader<Functions>& loader();

}  // namespace ziplib
