#pragma once
// A small XLSX layer over libxlsxwriter: one constant-memory workbook per file, formats given as
// values, sheets added in the order they appear, and every answer of the library checked. A failure
// throws exportkernel::WriteFailure; a full disk or a file-size limit is the system's refusal of the
// target (told in words). The library's temporary files go into the target's folder, never the
// system's temporary folder; as the library does not check its writes to them, the rows' files are
// watched, the room to pack is looked at before the library packs (so it meets no full disk and
// prints nothing), and the finished package is read back whole (ZipPackage.h: archiveComplete)
// before it replaces anything. The workbook is written beside its target under a temporary
// name and renamed over the target only by save(), so a failed run leaves no half-written file. The
// new file keeps the mode of the file it replaces (core/TempFiles.h: replacedMode), also a part file
// saved under its own name.
//
// Constant memory: the rows of each sheet must be written top to bottom.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;
namespace xlsxlib {
struct Functions;
}

namespace xlsx {

// The most characters a cell holds.
inline constexpr std::size_t kMaxCellChars = 32767;

enum class Align { None, Left, Right };

struct Format {
    Align align = Align::None;
    bool bold = false;
    std::string numFormat;      // a custom number-format code, or empty
    int builtinNumFormat = -1;  // a built-in number format of the XLSX standard (4 is "#,##0.00")
};

// The name of part file n of a split export: the target's name without its first ".XLSX" (any
// letter case), "_", n as at least three digits and ".XLSX", in the target's folder.
std::filesystem::path partFileName(const std::filesystem::path& target, std::int64_t n);

// A text as a cell can hold it: invalid UTF-8 repaired, characters XML forbids removed, cut to
// kMaxCellChars characters on a character boundary.
std::string cellText(std::string_view s);

class Sheet {
public:
    void setColumns(int first, int last, double width);
    void writeString(std::int64_t row, int column, std::string_view text, int format);
    // A value that is not finite throws WriteFailure (a reader refuses "INF" and "NAN" cells).
    void writeNumber(std::int64_t row, int column, double value, int format);
    void writeDate(std::int64_t row, int column, int year, int month, int day, int format);
    void showGridlines();

private:
    friend class Workbook;
    Sheet(const xlsxlib::Functions* lib, lxw_worksheet* sheet, std::vector<lxw_format*>* formats,
          const std::filesystem::path* target)
        : lib_(lib), sheet_(sheet), formats_(formats), target_(target) {}
    lxw_format* format(int index) const;
    // A write of the rows' temporary file that failed (a full disk, a file-size limit) throws.
    void checkRowsFile() const;
    const xlsxlib::Functions* lib_;
    lxw_worksheet* sheet_;
    std::vector<lxw_format*>* formats_;
    const std::filesystem::path* target_;
    std::string text_;  // the cell text with its terminating zero, reused from cell to cell
};

class Workbook {
public:
    explicit Workbook(const std::filesystem::path& target);
    // Fails at once (WriteFailure) when nothing can be written in the target's folder, and before
    // anything is written when the workbook library or the package library (which reads the workbook
    // back) cannot be loaded (an explained WriteFailure).
    ~Workbook();  // an unsaved workbook leaves nothing behind and writes nothing
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Registers a format; answers its number for the write calls.
    int addFormat(const Format& format);
    // A new sheet behind the existing ones.
    Sheet& addSheet(const std::string& name);
    // Writes the workbook and puts it in place of target (the one given, or another file).
    void save();
    void saveAs(const std::filesystem::path& target);

private:
    const xlsxlib::Functions* lib_ = nullptr;
    lxw_workbook* book_ = nullptr;
    std::filesystem::path target_;
    std::string folder_;  // the target's folder, where the library keeps its temporary files
    std::filesystem::path temp_;
    std::vector<lxw_format*> formats_;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    bool closed_ = false;
};

}  // namespace xlsx
