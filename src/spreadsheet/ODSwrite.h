#pragma once
// The result-table writer: one object per export of a result table (a Dataset). The caller sets
// datasetIN and fODSfileOUT, optionally the run control, and calls one writer:
//
//   ODSwrite w;
//   w.datasetIN = table;
//   w.fODSfileOUT = "/home/me/Export.xlsx";
//   w.stopToken = task.stopToken();          // optional: cancel
//   w.progress = &task.status.count;         // optional: mirrors iRowCount for the task window
//   w.XLSXcreate();                          // throws ODSwrite::Cancelled or exportkernel::WriteFailure
//
// Writers check stopRequested() at every data row and then throw Cancelled; whatever they leave on
// disk at that moment is complete (no half-written file). Every other failure (a save, an entry, a
// close) throws exportkernel::WriteFailure with a text for the user. The table is read, never copied
// or changed. No Qt.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include "writers/PaymentText.h"

class Dataset;

class ODSwrite {
public:
    // ---- The export: shared by the XLSX and the ODS writer ----------------------------------------
    std::shared_ptr<const Dataset> datasetIN;  // the table to write; read only
    std::filesystem::path fODSfileOUT;         // the target chosen by the user
    std::atomic<std::int64_t> iRowCount{0};    // data rows begun so far (progress)

    // Run control.
    std::stop_token stopToken;                      // a stop request cancels the export
    std::atomic<std::int64_t>* progress = nullptr;  // when set, follows iRowCount

    struct Cancelled : std::runtime_error {
        Cancelled() : std::runtime_error("export geannuleerd") {}
    };
    bool stopRequested() const { return stopToken.stop_requested(); }
    // One more data row begun: iRowCount and the mirrored counter.
    void countRow() {
        const std::int64_t n = iRowCount.load(std::memory_order_relaxed) + 1;
        iRowCount.store(n, std::memory_order_relaxed);
        if (progress) progress->store(n, std::memory_order_relaxed);
    }

    // The UTF-8 repair of every text that goes into a spreadsheet file: the one repair the statement
    // writers use (writers/PaymentText.h). A text whose encoding is known and not UTF-8 is converted
    // when its bytes are valid in that encoding; otherwise valid UTF-8 passes unchanged and broken
    // bytes are dropped. With zeroByteForm the pair C0 80 becomes one zero byte. Never fails.
    static std::string MakeValidUTF8(std::string_view text, bool zeroByteForm,
                                     TextEncoding encoding = TextEncoding::Unknown) {
        return ::MakeValidUTF8(text, zeroByteForm, encoding);
    }

    // ---- XLSX (XLSXcreate.cpp) -------------------------------------------------------------------
    // Writes the table as one workbook under fODSfileOUT, or, when it has more rows than one part
    // holds, as part files <name without ".xlsx">_001.XLSX, _002.XLSX, ... beside it. A table wider
    // than an XLSX sheet holds is refused before anything is written.
    void XLSXcreate();
    // Rows per part file; 0 (the default) takes DECLenFUNCT::ISplitSET when the export starts.
    std::int64_t splitRows = 0;
    // The name of part p of the target (public for tests).
    static std::filesystem::path partFileName(const std::filesystem::path& target, std::int64_t part);

    // ---- ODS package (maakODSbestand and its documents; OdsPackage.cpp) ----------------------------
    // Writes the table as an OpenDocument spreadsheet package to fODSfileOUT: "mimetype" first and
    // stored, then "META-INF/", "META-INF/manifest.xml", "meta.xml", "styles.xml" and "content.xml",
    // deflated. The target is replaced only when the new package is complete; a failed or cancelled
    // run leaves it as it was. A large table's content.xml is written first into a private temporary
    // folder (under DECLenFUNCT::fappDATA, or the system's temporary folder) that is removed after.
    // Throws Cancelled or exportkernel::WriteFailure like XLSXcreate.
    void maakODSbestand();
    // content.xml of datasetIN in memory (see spreadsheet/OdsContent.h for the cell rules).
    std::string ODSmaakContent();
    // The same document written into fContentFile (created or replaced).
    void ODSmaakContentfile();
    static std::string ODSmaakMinetype();
    static std::string ODSmaakMetaXML();  // stamped with the current time in UTC
    static std::string ODSmaakStyles();
    static std::string ODSmaakManifest();
    // The five XML specials, LF and CR as character entities; character 26 removed.
    static std::string escapeXMLdata(std::string_view text);

    // true: content.xml is taken unchanged from fContentFile (set by maakODSbestand for a large
    // table, or by the owner before the call); false again when maakODSbestand ends.
    bool CONTENTinFILE = false;
    std::filesystem::path fContentFile;
    // The decimal sign amounts are shown with (the user's number settings; value attributes always
    // use "."). Starts as the decimal point of the process's numeric locale.
    std::string sDecimalSign = defaultDecimalSign();
    // content.xml is built in memory while the last cell index of datasetIN is at most this.
    std::int64_t iContentInMemoryLast = 500000;
    // Data rows per table of content.xml; further rows go to Blad2, Blad3, ...
    std::int64_t iRowsPerTable = 999999;

private:
    static std::string defaultDecimalSign();
};
