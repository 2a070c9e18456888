/*
 * Ties the table of libxlsxwriter calls to the names the library exports them under, and hands out
 * the one loader that callers share. The loader receives the default file name and the open
 * function, so a caller reaches the calls through loader() alone.
 */
#include "core/XlsxLibrary.h"

namespace xlsxlib {

namespace {

// The names are looked up as text when the program runs: a member added to Functions needs its own
// pair here, and a misspelt name still compiles.
bool open(const std::string& name, Functions& f, std::string& failure) {
    using lazylib::symbol;
    return lazylib::open(name,
                         {symbol("workbook_new_opt", f.workbook_new_opt),
                          symbol("workbook_add_format", f.workbook_add_format),
                          symbol("workbook_add_worksheet", f.workbook_add_worksheet),
                          symbol("workbook_close", f.workbook_close),
                          symbol("lxw_workbook_free", f.lxw_workbook_free),
                          symbol("lxw_strerror", f.lxw_strerror),
                          symbol("format_set_align", f.format_set_align),
                          symbol("format_set_bold", f.format_set_bold),
                          symbol("format_set_num_format", f.format_set_num_format),
                          symbol("format_set_num_format_index", f.format_set_num_format_index),
                          symbol("worksheet_set_column", f.worksheet_set_column),
                          symbol("worksheet_gridlines", f.worksheet_gridlines),
                          symbol("worksheet_write_string", f.worksheet_write_string),
                          symbol("worksheet_write_number", f.worksheet_write_number),
                          symbol("worksheet_write_datetime", f.worksheet_write_datetime)},
                         failure) != nullptr;
}

}  // namespace

lazylib::Loader<Functions>& loader() {
    // Built on the first call, and once only even when two threads arrive together.
    static lazylib::Loader<Functions> l(kDefaultName, open);
    return l;
}

}  // namespace xlsxlib
