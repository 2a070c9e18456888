#pragma once
// The import and export run without any window: the worker body, the batch rules (sorting,
// recognition, the new data database built beside the open one and put in its place only when the
// batch stored transactions, per-file and summary facts, error rows), the folder
// scan, the export format table and the progress display rules. The progress window StatusBANK
// only wires these to its widgets, its timer and its thread.
//
// A run is described by the CAMTMT940 globals that the caller sets before the worker starts
// (sBANKactie, fBankFiles, sBANKtype for an export) and by one RunStatus object that the worker
// fills and the window reads.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/SharedText.h"
#include "core/TextIds.h"
#include "store/DataDb.h"

class CAMTMT940class;

namespace importexport {

// How a run ended. A run ends in exactly one of Finished, Cancelled or Failed.
enum class RunOutcome { Running = 0, Finished = 1, Cancelled = 2, Failed = 3 };

// What a worker publishes about its own life; the progress window reads it on the GUI thread.
struct RunStatus {
    std::atomic<int> outcome{static_cast<int>(RunOutcome::Running)};
    // The worker asks for the progress display to run (the window starts its timer).
    std::atomic<bool> timerRequested{false};
    // The worker has left its body; outcome holds the final value.
    std::atomic<bool> ended{false};
    // Files of the batch handed to a reader.
    std::atomic<std::int64_t> filesRead{0};

    RunOutcome result() const { return static_cast<RunOutcome>(outcome.load()); }

    // Whether the run may still be cancelled. The window's Cancel (askStop) and the import's point
    // of no return (passPointOfNoReturn, just before the new data set takes the place of the open
    // one) meet in this one value, so exactly one of them wins: a stop asked first leaves the data
    // set as it was; a Cancel that comes after is refused and the import is kept.
    bool askStop() { return settle(kStopAsked); }
    bool passPointOfNoReturn() { return settle(kPastReturn); }
    bool stopAsked() const { return stopState_.load() == kStopAsked; }
    bool pastPointOfNoReturn() const { return stopState_.load() == kPastReturn; }

private:
    static constexpr int kOpen = 0, kStopAsked = 1, kPastReturn = 2;
    // True when the state is (now) `to`; false when the other side settled it first.
    bool settle(int to) {
        int state = kOpen;
        return stopState_.compare_exchange_strong(state, to) || state == to;
    }
    std::atomic<int> stopState_{kOpen};
};

// Replaceable parts of the worker (tests put stand-ins here).
struct WorkerHooks {
    // Type code of a batch entry; empty: the store's recognition of the file's first 5000 bytes.
    std::function<std::string(const std::filesystem::path&)> typeOf;
    // Reader of a payment file (pain.001, pain.008) in place of its row's reader (tests); empty: the
    // row's reader.
    std::function<void(const std::filesystem::path&, const std::string& typeCode)> painReader;
    // Called on the worker just before the import passes its point of no return (tests).
    std::function<void()> beforePointOfNoReturn;
};

// The worker's body: one import ("READ") or export ("WRITE") run with the converter. Never throws:
// a failure that escapes a reader, a writer or the store is written to the error report and ends
// the run as Failed. Sets status.ended last.
void ThreadADF_Run(CAMTMT940class& converter, RunStatus& status, std::stop_token stop, const WorkerHooks& hooks = {});

// ---- The end of a batch ---------------------------------------------------------------------

// What an import batch says and stores once its files are read, the same on the window's import
// (ThreadADF_Run) and on the command line (convert/Commandline.h), so that both tell a batch alike:
// the statements and the files it read more than once (convert/RepeatedStatements.h; every copy
// stays stored), then the summary facts of the data database (CAMTMT940::GeneriekeData).
struct BatchEnd {
    std::vector<std::string> warnings;  // in the interface language, in the order found
    std::string factsProblem;           // why the summary facts could not be stored; empty: stored
    bool factsRefused = false;          // the system refused their write (a full disk, a file-size limit)
};
// filesRead: the files that stored rows, in batch order.
BatchEnd finishBatch(const std::filesystem::path& dataDb, const std::vector<std::filesystem::path>& filesRead,
                     CAMTMT940::Durability durability);

// ---- Batch rules ----------------------------------------------------------------------------

// Whether a file name carries one of the statement-file extensions of the file-kind table: the text after the last "."
// (the whole name when it holds no "."), compared in lower case.
bool isBankFileName(const std::string& fileName);

// Appends the statement files of a folder and its subfolders, depth first, in the listing's order;
// links are followed, a folder is never entered twice (a link loop ends), an unreadable folder is
// skipped. A missing path or a path that is not a folder adds nothing.
void ListAllFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files);

// Sorts a batch by file name (without folder), ascending by the program's text comparison; names
// that compare equal keep their order.
void sortBatch(std::vector<std::filesystem::path>& files);

// Reader kind recorded with a file of the type code (the file-kind table's kindName); empty for an
// unknown or export-only code.
std::string kindOfType(const std::string& typeCode);

// The error report line of an entry that was not recognised and skipped, in the interface language.
std::string notRecognisedRow(const std::string& fileName);
// The error report line of an entry whose reader is not part of the program yet ("name (KIND)").
std::string noReaderRow(const std::string& fileNameAndKind);

// ---- Export target --------------------------------------------------------------------------

struct ExportFormat {
    std::string code;        // sBANKtype: the type code of an export kind
    std::string typeName;    // file-type description
    std::string typeCode;    // type and creator code
    std::string extensions;  // extension list of the description
    std::string ext;         // extension of the suggested name "output." + ext (may be empty)
};

// The export format of an export code, from the file-kind table; a kind whose extension follows
// the settings (MT940) takes "MT940EXTENSION" and "MT940EXTENSIONCAPS". An unknown code gives the neutral description
// ("bankbestand/excel", "ADF", no extensions, empty ext) with that code.
ExportFormat exportFormatFor(const std::string& exportCode, const std::string& mt940Extension,
                             const std::string& mt940Caps);

// ---- Progress display -----------------------------------------------------------------------

struct TickInput {
    std::string actie;                            // sBANKactie
    std::string type;                             // sBANKtype
    std::string status;                           // sBANKstatus
    bool klaar = false;                           // bBANKklaar
    std::int64_t current = 0, total = 0;          // iBANKcurrent, iBANKtotal
    std::int64_t fileCurrent = 0, fileCount = 0;  // iBANKfileCurrent, iBANKfileCount
    std::int64_t bytesRead = 0, bytesTotal = 0;   // iBANKbytesRead, iBANKbytesTotal (an import)
};

// What one tick of the display timer draws. Percentages never come from a division by zero.
struct TickView {
    bool drawFile = false;  // LBfileStatus and PBfile
    std::string fileLabel;
    double filePercent = 0;
    bool drawStage = false;  // LBstatinfo, LBvantot and PB
    TextId stageText = kNoText;
    std::string counterLabel;
    double percent = 0;
    bool writeFinish = false;  // sBANKstatus becomes "FINISH"
};

TickView ADFtimerView(const TickInput& in);
// The current CAMTMT940 globals as a TickInput.
TickInput currentTickInput();

// "a / b" in the interface language's number form ("12.345 / 67.890" in Dutch).
std::string counterText(std::int64_t a, std::int64_t b);
// The bytes of a file read against its size, in the interface language: in kB below 10 MB
// ("1.234 / 5.678 kB"), above in MB with one decimal ("12,3 / 45,6 MB"); the unit follows the size,
// so it stays the same while one file is read. A size of 0 (not known) counts as the bytes read.
std::string bytesCounterText(std::int64_t read, std::int64_t total);

// ---- Placement ------------------------------------------------------------------------------

struct Bounds {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
};

// Top-left corner of a window of the given size centred on the owner's rectangle, each coordinate
// computed in floating point and truncated toward zero. The progress window stays where it is
// (nullopt) when any of the owner's four values is 0 or less.
std::optional<std::pair<int, int>> progressWindowPosition(const Bounds& owner, int width, int height);
// The error windows centre on the main window the same way; clampToZero moves a negative
// coordinate to 0 (the error report window does, the import error window does not).
std::pair<int, int> errorWindowPosition(const Bounds& owner, int width, int height, bool clampToZero);

// The report rows as the error report window shows them: every row followed by a line end.
std::string errorReportText(const std::vector<std::string>& rows);

}  // namespace importexport
