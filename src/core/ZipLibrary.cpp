/*
 * Connects the libzip function table with the library's exported names and gives the program one
 * loader to share. The table covers writing an archive, reading its entries back and turning error
 * codes into text.
 */
#include "core/ZipLibrary.h"

namespace ziplib {

namespace {

bool open(const std::string& name, Functions& f, std::string& failure) {
    using lazylib::symbol;
    // The member types come from zip.h when compiling, the addresses from the file named when
    // running. The language does not compare the two, so the file opened must match the header's
    // signatures. The pointer returned is reduced to success or failure here; the reason travels
    // in the failure argument.
    return lazylib::open(name,
                         {symbol("zip_open", f.zip_open),
                          symbol("zip_close", f.zip_close),
                          symbol("zip_discard", f.zip_discard),
                          symbol("zip_dir_add", f.zip_dir_add),
                          symbol("zip_file_add", f.zip_file_add),
                          symbol("zip_set_file_compression", f.zip_set_file_compression),
                          symbol("zip_source_buffer", f.zip_source_buffer),
                          symbol("zip_source_file", f.zip_source_file),
                          symbol("zip_source_free", f.zip_source_free),
                          symbol("zip_register_cancel_callback_with_state", f.zip_register_cancel_callback_with_state),
                          symbol("zip_strerror", f.zip_strerror),
                          symbol("zip_get_error", f.zip_get_error),
                          symbol("zip_error_init_with_code", f.zip_error_init_with_code),
                          symbol("zip_error_strerror", f.zip_error_strerror),
                          symbol("zip_error_fini", f.zip_error_fini),
                          symbol("zip_error_code_zip", f.zip_error_code_zip),
                          symbol("zip_error_code_system", f.zip_error_code_system),
                          symbol("zip_error_system_type", f.zip_error_system_type),
                          symbol("zip_get_num_entries", f.zip_get_num_entries),
                          symbol("zip_get_name", f.zip_get_name),
                          symbol("zip_fopen_index", f.zip_fopen_index),
                          symbol("zip_fread", f.zip_fread),
                          symbol("zip_fclose", f.zip_fclose)},
                         failure) != nullptr;
}

}  // namespace

lazylib::Loader<Functions>& loader() {
    // The open function is passed along with the name, so the loader can call it later; building
    // the loader needs only these two arguments.
    static lazylib::Loader<Functions> l(kDefaultName, open);
    return l;
}

}  // namespace ziplib
