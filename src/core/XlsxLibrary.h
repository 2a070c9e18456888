#pragma once
// The workbook library (the system's libxlsxwriter), loaded on its first use rather than linked (see
// core/LazyLibrary.h): it writes the XLSX exports. Its header gives the types and constants only;
// every call goes through the table.

#include <xlsxwriter.h>

#include "core/LazyLibrary.h"

namespace xlsxlib {

// The library's file name as the dynamic loader finds it (the package's run-time library).
inline constexpr const char* kDefaultName = "libxlsxwriter.so.4";

struct Functions {
    decltype(&::workbook_new_opt) workbook_new_opt;
    decltype(&::workbook_add_format) workbook_add_format;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet;
    decltype(&::workbook_close) workbook_close;
    decltype(&::lxw_workbook_free) lxw_workbook_free;
    decltype(&::lxw_strerror) lxw_strerror;
    decltype(&::format_set_align) format_set_align;
    decltype(&::format_set_bold) format_set_bold;
    decltype(&::format_set_num_format) format_set_num_format;
    decltype(&::format_set_num_format_index) format_set_num_format_index;
    decltype(&::worksheet_set_column) worksheet_set_column;
    decltype(&::worksheet_gridlines) worksheet_gridlines;
    decltype(&::worksheet_write_string) worksheet_write_string;
    decltype(&::worksheet_write_number) worksheet_write_number;
    decltype(&::worksheet_write_datetime) worksheet_write_datetime;
};

using Library = lazylib::Library<Functions>;

// The library: loader().library() loads it on the first call (tests name another file with setName).
lazylib::Loader<Functions>& loader();

}  // namespace xlsxlib
