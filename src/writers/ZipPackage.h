#pragma once
// The one thin layer over libzip: nothing else includes <zip.h>.
//
// A ZipPackage writes a new archive that replaces its target only when close() succeeds: libzip
// writes the archive into a temporary file beside the target and renames it over the target at
// the end, so a failed, cancelled or discarded package leaves whatever was at the target untouched.
// Entries keep the order in which they are added. Every failure throws ZipFailure with libzip's
// message; a close stopped by the cancel check throws ZipCancelled.
//
// The package library is loaded on the first package (core/ZipLibrary.h); when it cannot be, a
// package cannot start and nothing is written: the constructor and archiveComplete throw an
// explained exportkernel::WriteFailure that tells the user why.
//
// archiveComplete reads an archive that another library wrote (a workbook of libxlsxwriter) back
// whole, for a writer that cannot tell from that library whether every byte reached the disk.

#include <filesystem>
#include <functional>
#include <list>
#include <stdexcept>
#include <string>
#include <string_view>

struct zip;
namespace ziplib {
struct Functions;
}

// Whether the archive at `file` is complete: it opens with its directory consistent, every entry
// reads to its end with the checksum it was written with, and every ".xml" and ".rels" entry ends
// with the closing tag of its root element (a part cut short by a full disk is caught even when
// the archive around it was written whole).
bool archiveComplete(const std::filesystem::path& file);

class ZipFailure : public std::runtime_error {
public:
    explicit ZipFailure(const std::string& message, int systemError = 0)
        : std::runtime_error(message), systemError_(systemError) {}
    // The system's error number behind the failure (a full disk, a file-size limit), or 0.
    int systemError() const { return systemError_; }

private:
    int systemError_;
};

class ZipCancelled : public std::runtime_error {
public:
    ZipCancelled() : std::runtime_error("cancelled") {}
};

// The package library's table; throws the explained WriteFailure when it cannot be loaded.
const ziplib::Functions& packageLibrary();

class ZipPackage {
public:
    enum class Compression { Stored, Deflated };

    // Starts a new, empty archive for target (an existing file there is neither read nor changed).
    explicit ZipPackage(const std::filesystem::path& target);
    // Discards the archive when close() has not succeeded.
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // The folder entry "name/".
    void addFolder(std::string_view name);
    // An entry with the text's bytes; the package keeps the text until it is closed.
    void addText(std::string_view name, std::string text, Compression compression);
    // An entry with the bytes of a file, read when the package is closed; the file must stay until then.
    void addFile(std::string_view name, const std::filesystem::path& file, Compression compression);
    // Asked now and then while close() compresses and writes; true stops the close (ZipCancelled).
    void setCancelCheck(std::function<bool()> cancelled);
    // Writes the archive and puts it in place of the target.
    void close();

private:
    const ziplib::Functions* lib_;
    zip* archive_ = nullptr;
    std::filesystem::path target_;
    std::list<std::string> texts_;
    std::function<bool()> cancelled_;
    [[noreturn]] void fail(const std::string& what);
    void setCompression(long long index, Compression compression, std::string_view name);
};
