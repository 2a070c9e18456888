// The ODS package writer of ODSwrite: the fixed documents, the content document in memory or
// through a private temporary file, and the ZIP package around them.

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/Globals.h"
#include "core/SystemReason.h"
#include "spreadsheet/ODSwrite.h"
#include "spreadsheet/OdsContent.h"
#include "spreadsheet/OdsDocuments.h"
#include "writers/ZipPackage.h"
#include "store/Dataset.h"
#include "writers/ExportKernel.h"

namespace fs = std::filesystem;

namespace {

// A folder only this process's user can read, removed with its contents when the object goes.
class PrivateFolder {
public:
    PrivateFolder() {
        std::error_code ec;
        fs::path parent = DECLenFUNCT::fappDATA;
        // The system's temporary folder steps in when the application folder is not set or is not
        // an existing folder. The error code overloads keep these tests from throwing.
        if (parent.empty() || !fs::is_directory(parent, ec)) parent = fs::temp_directory_path(ec);
        // mkdtemp replaces the six X's in this very string and creates the folder with rights for
        // its owner only, so the pattern must be writable and holds the real path afterwards.
        std::string pattern = (parent / "ods-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw exportkernel::WriteFailure(errno,
                                             "tijdelijke map in " + parent.string() + ": " + sysreason::fromErrno(errno));
        path_ = pattern;
    }
    ~PrivateFolder() {
        // A failed removal is passed over, because a destructor may run while another exception is
        // on its way and must not throw.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still used it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The reason of a failure to write the package; the caller's message names the target itself.
[[noreturn]] void failWrite(const fs::path& target, std::string why, int code = 0) {
    // A reason that already starts with the target's path loses it, so "/a/b.ods: disk full"
    // becomes "disk full". A message about another file, such as the temporary content.xml, keeps
    // its path.
    const std::string named = target.string() + ": ";
    if (why.starts_with(named)) why.erase(0, named.size());
    throw exportkernel::WriteFailure(code, why);
}

}  // namespace

std::string ODSwrite::defaultDecimalSign() {
    const std::lconv* conv = std::localeconv();
    return (conv && conv->decimal_point && *conv->decimal_point) ? conv->decimal_point : ".";
}

std::string ODSwrite::ODSmaakMinetype() { return std::string(ods::mediaType()); }
std::string ODSwrite::ODSmaakMetaXML() { return ods::metaXml(std::chrono::system_clock::now()); }
std::string ODSwrite::ODSmaakStyles() { return ods::stylesXml(); }
std::string ODSwrite::ODSmaakManifest() { return ods::manifestXml(); }
std::string ODSwrite::escapeXMLdata(std::string_view text) { return exportkernel::escapeXMLdata(text); }

namespace {

// The job borrows the table and the counters by pointer, so it must not outlive the writer or a
// change of its datasetIN.
ods::ContentJob contentJob(ODSwrite& w) {
    if (!w.datasetIN) throw exportkernel::WriteFailure(0, "Er is geen tabel om te schrijven.");
    ods::ContentJob job;
    job.table = w.datasetIN.get();
    job.decimalSign = w.sDecimalSign;
    job.rowCount = &w.iRowCount;
    job.mirror = w.progress;
    job.stop = w.stopToken;
    job.rowsPerTable = w.iRowsPerTable;
    return job;
}

}  // namespace

std::string ODSwrite::ODSmaakContent() {
    try {
        return ods::buildContent(contentJob(*this));
    } catch (const ods::ContentCancelled&) {
        // Callers of ODSwrite thus meet its own Cancelled and not the exception of the content
        // builder.
        throw Cancelled();
    }
}

void ODSwrite::ODSmaakContentfile() {
    if (fContentFile.empty()) throw exportkernel::WriteFailure(0, "Geen bestand voor content.xml opgegeven.");
    try {
        ods::writeContentFile(contentJob(*this), fContentFile);
    } catch (const ods::ContentCancelled&) {
        throw Cancelled();
    } catch (const ods::ContentFileFailure& e) {
        throw exportkernel::WriteFailure(e.code(), e.what());
    }
}

void ODSwrite::maakODSbestand() {
    // Clears the flag on each way out, exceptions included, so a content file chosen by the caller
    // counts for one run only.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{CONTENTinFILE};
    if (fODSfileOUT.empty()) throw exportkernel::WriteFailure(0, "Geen doelbestand opgegeven.");
    if (!datasetIN) throw exportkernel::WriteFailure(0, "Er is geen tabel om te schrijven.");
    iRowCount.store(0);
    if (progress) progress->store(0);
    try {
        // The mimetype entry goes in first and uncompressed, as the OpenDocument format asks, so
        // that a reader can recognise the package from its first bytes.
        ZipPackage package(fODSfileOUT);
        package.setCancelCheck([this] { return stopRequested(); });
        package.addText("mimetype", ODSmaakMinetype(), ZipPackage::Compression::Stored);
        package.addFolder("META-INF");
        package.addText("META-INF/manifest.xml", ODSmaakManifest(), ZipPackage::Compression::Deflated);
        package.addText("meta.xml", ODSmaakMetaXML(), ZipPackage::Compression::Deflated);
        package.addText("styles.xml", ODSmaakStyles(), ZipPackage::Compression::Deflated);
        // Lives to the end of the try block, so the temporary content.xml is still there when the
        // package is closed, and goes on failure too.
        std::unique_ptr<PrivateFolder> folder;
        const auto lastIndex = static_cast<std::int64_t>(datasetIN->cellCount()) - 1;
        // Compares the index of the last cell, -1 for an empty table, with the highest index still
        // built in memory. If the caller has set CONTENTinFILE, the test is skipped and
        // fContentFile is packed as it stands.
        if (!CONTENTinFILE && lastIndex > iContentInMemoryLast) {
            folder = std::make_unique<PrivateFolder>();
            fContentFile = folder->path() / "content.xml";
            ODSmaakContentfile();
            CONTENTinFILE = true;
        }
        if (CONTENTinFILE)
            package.addFile("content.xml", fContentFile, ZipPackage::Compression::Deflated);
        else
            package.addText("content.xml", ODSmaakContent(), ZipPackage::Compression::Deflated);
        // A stop that came in after the last entry still ends the run before the package is
        // completed.
        if (stopRequested()) throw Cancelled();
        package.close();
    } catch (const ZipCancelled&) {
        throw Cancelled();
    } catch (const ZipFailure& e) {
        failWrite(fODSfileOUT, e.what(), e.systemError());
    } catch (const exportkernel::WriteFailure& e) {
        if (e.explained()) throw;  // told in the user's words already (a package library that cannot be loaded)
        failWrite(fODSfileOUT, e.what(), e.code());
    }
}
