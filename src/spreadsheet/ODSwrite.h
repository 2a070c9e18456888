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

    // ---- ODS package (maakODSbestand and its documents) ------------------------------------------
    // Members of the ODS package writer go here.
};
