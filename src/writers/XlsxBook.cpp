#include "writers/XlsxBook.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "core/SystemReason.h"
#include "core/XlsxLibrary.h"
#include "core/TempFiles.h"
#include "writers/ExportKernel.h"
#include "writers/ZipPackage.h"

namespace xlsx {

namespace fs = std::filesystem;

namespace {

void check(const xlsxlib::Functions& lib, lxw_error e, const std::string& what) {
    if (e != LXW_NO_ERROR) throw exportkernel::WriteFailure(static_cast<int>(e), what + ": " + lib.lxw_strerror(e));
}

// The workbook library's table; without it, or without the package library that reads the finished
// workbook back, the export fails before it has written anything.
const xlsxlib::Functions& libraries() {
    const xlsxlib::Library& xlsx = xlsxlib::loader().library();
    if (!xlsx.functions)
        throw exportkernel::WriteFailure(exportkernel::WriteFailure::Explained{}, 0,
                                         lazylib::unavailableReason(xlsx.name, xlsx.failure));
    (void)packageLibrary();
    return *xlsx.functions;
}

// The system's refusal of `file` as a write failure the user is told in words (a full disk, a
// file-size limit).
[[noreturn]] void refused(int error, const fs::path& file) {
    throw exportkernel::WriteFailure(error, file.string() + ": " + sysreason::fromErrno(error), file);
}

// The library writes its temporary files (the rows of each sheet, then each part of the package
// before it is packed) without looking at the answers of the writes: a full disk or a file-size
// limit would give a workbook cut short without a word. The rows' file is watched here (its error
// flag, set by a failed write, stays set), and the room the library needs to pack the workbook is
// looked at before it starts: every part is written whole, uncompressed, to a temporary file in
// the workbook's folder, and the largest of them is the sheet of rows. Answers 0 when there is
// room, else why not (EFBIG: the file-size limit; ENOSPC: the disk).
int roomToPack(const fs::path& folder, std::uint64_t largestPart) {
    // The sheet's heading, column widths and closing, and the package's other parts (its largest
    // fixed part, the theme, is 7 KB) with their directory.
    constexpr std::uint64_t kMargin = 64 * 1024;
    const std::uint64_t need = largestPart + kMargin;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && need >= limit.rlim_cur)
        return EFBIG;
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) == 0) {
        const std::uint64_t blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
        if (blocks * disk.f_frsize < need) return ENOSPC;
    }
    return 0;
}

lxw_row_t rowIndex(std::int64_t row) {
    if (row < 0 || row >= LXW_ROW_MAX) throw exportkernel::WriteFailure(0, "rij buiten het werkblad");
    return static_cast<lxw_row_t>(row);
}

}  // namespace

fs::path partFileName(const fs::path& target, std::int64_t n) {
    std::string name = target.filename().string();
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (const std::size_t at = upper.find(".XLSX"); at != std::string::npos) name.erase(at, 5);
    return target.parent_path() / (name + "_" + exportkernel::zeroPad(n, 3) + ".XLSX");
}

std::string cellText(std::string_view s) { return exportkernel::cutChars(exportkernel::cleanText(s), kMaxCellChars); }

lxw_format* Sheet::format(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= formats_->size()) return nullptr;
    return (*formats_)[static_cast<std::size_t>(index)];
}

void Sheet::checkRowsFile() const {
    // errno is cleared before each call into the library, so a write that failed in it left its reason.
    if (sheet_->optimize_tmpfile && std::ferror(sheet_->optimize_tmpfile)) refused(errno ? errno : EIO, *target_);
}

void Sheet::setColumns(int first, int last, double width) {
    check(*lib_, lib_->worksheet_set_column(sheet_, static_cast<lxw_col_t>(first), static_cast<lxw_col_t>(last), width, nullptr),
          "kolombreedte");
}

void Sheet::writeString(std::int64_t row, int column, std::string_view text, int fmt) {
    // Most texts are short printable ASCII and need no repair.
    bool plain = text.size() <= kMaxCellChars;
    for (std::size_t i = 0; plain && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        plain = c >= 0x20 && c < 0x7f;
    }
    if (plain)
        text_.assign(text);
    else
        text_ = cellText(text);
    errno = 0;
    check(*lib_, lib_->worksheet_write_string(sheet_, rowIndex(row), static_cast<lxw_col_t>(column), text_.c_str(), format(fmt)),
          "tekstcel");
    checkRowsFile();
}

void Sheet::writeNumber(std::int64_t row, int column, double value, int fmt) {
    // A spreadsheet reader refuses a cell holding "INF" or "NAN": such a value is never written.
    if (!std::isfinite(value)) throw exportkernel::WriteFailure(EINVAL, "getalcel: geen eindig getal");
    errno = 0;
    check(*lib_, lib_->worksheet_write_number(sheet_, rowIndex(row), static_cast<lxw_col_t>(column), value, format(fmt)),
          "getalcel");
    checkRowsFile();
}

void Sheet::writeDate(std::int64_t row, int column, int year, int month, int day, int fmt) {
    lxw_datetime date{year, month, day, 0, 0, 0.0};
    errno = 0;
    check(*lib_, lib_->worksheet_write_datetime(sheet_, rowIndex(row), static_cast<lxw_col_t>(column), &date, format(fmt)),
          "datumcel");
    checkRowsFile();
}

void Sheet::showGridlines() { lib_->worksheet_gridlines(sheet_, LXW_SHOW_SCREEN_GRIDLINES); }

Workbook::Workbook(const fs::path& target) : lib_(&libraries()), target_(target) {
    // The folder must take a file now, not only after every row has been written. The name tells
    // this process (core/TempFiles.h) and fits the folder's name limit; what killed runs left
    // there goes first.
    tempfiles::removeLeftovers(target.parent_path());
    try {
        temp_ = tempfiles::createBeside(target);
    } catch (const std::system_error& e) {
        throw exportkernel::WriteFailure(e.code().value(), target.string() + ": " + sysreason::fromCode(e.code()),
                                         target);
    }
    // The library's temporary files go into the workbook's own folder, which must hold the workbook
    // anyway; without a folder of its own the library would take the system's temporary folder
    // (/tmp whatever TMPDIR says), where a full disk cuts the workbook short without a word.
    folder_ = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder_.data();
    book_ = lib_->workbook_new_opt(temp_.c_str(), &options);
    if (!book_) {
        std::error_code ec;
        fs::remove(temp_, ec);
        throw exportkernel::WriteFailure(ENOMEM, "werkmap kan niet worden gemaakt: " + target.string());
    }
}

Workbook::~Workbook() {
    if (!closed_) {
        // Freed without being written: a cancelled or failed part costs no time and leaves no file.
        // The library's free leaves the sheets' row files of constant-memory mode open; close them.
        for (const auto& sheet : sheets_)
            if (sheet->sheet_->optimize_tmpfile) {
                std::fclose(sheet->sheet_->optimize_tmpfile);
                sheet->sheet_->optimize_tmpfile = nullptr;
            }
        if (book_) lib_->lxw_workbook_free(book_);
        std::error_code ec;
        fs::remove(temp_, ec);
    }
}

int Workbook::addFormat(const Format& f) {
    lxw_format* format = lib_->workbook_add_format(book_);
    if (!format) throw exportkernel::WriteFailure(ENOMEM, "opmaak kan niet worden gemaakt");
    if (f.align == Align::Left) lib_->format_set_align(format, LXW_ALIGN_LEFT);
    if (f.align == Align::Right) lib_->format_set_align(format, LXW_ALIGN_RIGHT);
    if (f.bold) lib_->format_set_bold(format);
    if (!f.numFormat.empty()) lib_->format_set_num_format(format, f.numFormat.c_str());
    if (f.builtinNumFormat >= 0) lib_->format_set_num_format_index(format, static_cast<uint8_t>(f.builtinNumFormat));
    formats_.push_back(format);
    return static_cast<int>(formats_.size()) - 1;
}

Sheet& Workbook::addSheet(const std::string& name) {
    lxw_worksheet* sheet = lib_->workbook_add_worksheet(book_, name.c_str());
    if (!sheet) throw exportkernel::WriteFailure(0, "werkblad kan niet worden gemaakt: " + name);
    sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(lib_, sheet, &formats_, &target_)));
    return *sheets_.back();
}

void Workbook::save() { saveAs(target_); }

void Workbook::saveAs(const fs::path& target) {
    if (closed_) throw exportkernel::WriteFailure(0, "werkmap is al opgeslagen");
    // Every row has reached the rows' files, and there is room to pack them: then the library
    // meets no full disk (it would print its own lines on the user's terminal and answer a code
    // without the reason).
    std::uint64_t largest = 0;
    for (const auto& sheet : sheets_) {
        if (FILE* rows = sheet->sheet_->optimize_tmpfile) {
            errno = 0;
            if (std::fflush(rows) != 0 || std::ferror(rows)) refused(errno ? errno : EIO, target);
            const off_t size = ::ftello(rows);
            if (size > 0) largest = std::max(largest, static_cast<std::uint64_t>(size));
        }
    }
    if (const int error = roomToPack(folder_, largest)) refused(error, target);
    closed_ = true;
    lxw_error e = LXW_NO_ERROR;
    int closeError = 0;
    {
        // The library dates the workbook through the C library's gmtime, whose one result the
        // workbooks closed on other threads at the same moment would overwrite: one close at a time.
        static std::mutex closing;
        std::lock_guard lock(closing);
        errno = 0;
        e = lib_->workbook_close(book_);
        closeError = errno;
    }
    book_ = nullptr;
    std::error_code ec;
    if (e != LXW_NO_ERROR) {
        fs::remove(temp_, ec);
        // A file the library could not write (the disk filled up meanwhile): the system's reason.
        if (e == LXW_ERROR_ZIP_FILE_OPERATION || e == LXW_ERROR_ZIP_FILE_ADD || e == LXW_ERROR_ZIP_CLOSE ||
            e == LXW_ERROR_CREATING_XLSX_FILE || e == LXW_ERROR_CREATING_TMPFILE)
            if (closeError != 0) refused(closeError, target);
        check(*lib_, e, target.string());
    }
    // The library answers no error for a temporary file it could not write whole; the workbook is
    // read back before it replaces anything. Cut short, it is told as the disk that filled up (or
    // the file-size limit that was reached) meanwhile.
    if (!archiveComplete(temp_)) {
        fs::remove(temp_, ec);
        const int why = roomToPack(folder_, largest);
        refused(why ? why : ENOSPC, target);
    }
    // A part file replaced under another name than the one the workbook was made for keeps its own
    // mode too.
    if (target != target_) {
        if (const int error = tempfiles::takeReplacedMode(temp_, target)) ec.assign(error, std::generic_category());
    }
    if (!ec) fs::rename(temp_, target, ec);
    if (ec) {
        std::error_code ignore;
        fs::remove(temp_, ignore);
        throw exportkernel::WriteFailure(ec.value(), target.string() + ": " + sysreason::fromCode(ec), target);
    }
}

}  // namespace xlsx
