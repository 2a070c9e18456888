#include "convert/BatchRun.h"

#include <algorithm>
#include <memory>
#include <set>
#include <system_error>

#include "convert/BankFileType.h"
#include "convert/BatchFacts.h"
#include "convert/CAMTMT940class.h"
#include "convert/CancelledReport.h"
#include "convert/FileKinds.h"
#include "convert/RepeatedStatements.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Platform.h"
#include "core/ReadProgress.h"
#include "core/SystemReason.h"
#include "core/Text.h"
#include "readers/shared/PendingRow.h"
#include "readers/shared/StatementCheck.h"
#include "readers/shared/StatementFingerprint.h"
#include "store/DataDb.h"
#include "store/DataDbBuild.h"
#include "store/DataSetGuard.h"

namespace fs = std::filesystem;

namespace importexport {
namespace {

// A failure that escaped a reader or a writer, in the error report: one list text.
constexpr const char* kUnexpectedFailures =
    "Onverwachte fout bij het lezen van %1: %2\nOnverwachte fout bij het lezen van %1\nOnverwachte fout bij het "
    "schrijven: %1";
enum UnexpectedFailure { kReadingFailed, kReadingFailedUnknown, kWritingFailed };

void reportRow(const std::string& row) {
    ErrorModule::AddERRORrow(row);
    ErrorModule::bIsError = true;
}

std::int64_t storedTransactionRows(const fs::path& dataDb) {
    try {
        Db db(dataDb.string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT COUNT(*) FROM Transactions");
        return st.step() ? st.getInt64(0) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

bool isCancelled(const std::stop_token& stop) { return stop.stop_requested() || CAMTMT940class::bStopRequested(); }

// Calls the reader of a recognised kind (the pain hook for a payment file when set). Answers false
// when a failure escaped the reader; the failure is then in the error report.
bool callReader(CAMTMT940class& converter, const filekinds::FileKind& kind, const fs::path& file,
                const WorkerHooks& hooks) {
    const std::string name = file.filename().string();
    try {
        if (kind.paymentFile && hooks.painReader) {
            hooks.painReader(file, kind.code);
        } else {
            converter.fFile = file;
            // The window shows the batch's whole error report at the end; the run's own report is
            // not needed here.
            kind.read(converter);
        }
        return true;
    } catch (const std::exception& e) {
        reportRow(tekstRegel(TextId::UnexpectedErrorWhileReading, kReadingFailed, kUnexpectedFailures, {name, e.what()}));
    } catch (...) {
        reportRow(tekstRegel(TextId::UnexpectedErrorWhileReading, kReadingFailedUnknown, kUnexpectedFailures, {name}));
    }
    CAMTMT940::bBANKklaar = true;
    return false;
}

// After a batch that put no new data set in place: says so in the error report, naming whether
// the open data set stays.
void reportDataSetKept(const fs::path& dataDb) {
    std::error_code ec;
    if (fs::exists(dataDb, ec))
        reportRow(tekst(TextId::NoTransactionsWereStored,
                        "Uit deze bestanden zijn geen transacties opgeslagen; de geopende dataset blijft "
                        "ongewijzigd open."));
    else
        reportRow(tekst(TextId::NothingWasStoredFrom,
                        "Uit deze bestanden zijn geen transacties opgeslagen; er is geen dataset geopend."));
}

RunOutcome runImport(CAMTMT940class& converter, RunStatus& status, const std::stop_token& stop,
                     const WorkerHooks& hooks) {
    CAMTMT940::sIBANread.clear();
    stmtprint::beginBatch();
    // The pages of a statement may come in several of the batch's files: its end tells a missing one.
    const stmtprint::PageCollection pages;
    CAMTMT940::iNTRYcount = 0;
    CAMTMT940::iDETAILcount = 0;
    CAMTMT940::iStoreDetailCount = 0;
    CAMTMT940::sERROR.set("");

    auto& files = CAMTMT940::fBankFiles;
    CAMTMT940::iBANKfileCount = static_cast<std::int64_t>(files.size());
    sortBatch(files);

    // The batch builds its data set beside the open one (store/DataDbBuild.h); the open data set is
    // replaced only when the batch has stored transactions, and stays whole otherwise (nothing
    // stored, cancelled, failed).
    const fs::path dataDb = DECLenFUNCT::fappDATA / "data.sqlite";
    std::unique_ptr<CAMTMT940::DataDbBuild> build;
    // Whatever happens, the run ends pointing at the data set in place, never at a build.
    struct PointAtDataSet {
        CAMTMT940class& converter;
        const fs::path& dataDb;
        ~PointAtDataSet() {
            CAMTMT940::fDATAdb = dataDb;
            converter.fDatabase = dataDb;
        }
    } pointAtDataSet{converter, dataDb};

    std::vector<fs::path> filesRead;  // that stored transactions, in batch order
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (isCancelled(stop)) return RunOutcome::Cancelled;
        const fs::path file = files[i];
        std::error_code ec;
        if (fs::is_directory(file, ec)) continue;

        const std::string type = hooks.typeOf ? hooks.typeOf(file) : CAMTMT940::sGetTypeBankOfFile(file);
        CAMTMT940::sBANKtype.set(type);
        CAMTMT940::iBANKfileCurrent = static_cast<std::int64_t>(i) + 1;
        const std::string name = file.filename().string();
        const filekinds::FileKind* fileKind = filekinds::byCode(type);
        const std::string kind = kindOfType(type);

        if (kind.empty()) {
            // A format that is known but not read says so, not that it is no bank file.
            // The type detection has told that reason itself, heading the file's rows: said once.
            const std::string reason = CAMTMT940::sNotReadReason(file, name);
            if (reason.empty())
                reportRow(notRecognisedRow(name));
            else if (hooks.typeOf)
                reportRow(reason);
            continue;
        }
        if (!fileKind->read && !(fileKind->paymentFile && hooks.painReader)) {
            reportRow(noReaderRow(name + " (" + kind + ")"));
            continue;
        }

        // Each file counts from nothing: no counts left by the file, export or task before it show,
        // not even at the window's first tick (its timer starts once the build below exists). The
        // window shows the bytes of the file read against its size.
        CAMTMT940::iBANKcurrent = 0;
        CAMTMT940::iBANKtotal = 0;
        const std::uintmax_t size = fs::file_size(file, ec);
        readprogress::startFile(ec ? 0 : static_cast<std::int64_t>(size));
        if (!build) {
            // A data set that cannot be made (a folder or file the system refuses, a full disk) is
            // told in the readers' one sentence: this file, why in words, nothing kept, the open
            // data set unchanged. No routine's or library's words.
            try {
                fs::create_directories(dataDb.parent_path());
                build = std::make_unique<CAMTMT940::DataDbBuild>(dataDb);
            } catch (const std::system_error& e) {
                reportRow(pendingrow::nothingKeptText(name, sysreason::fromErrno(e.code().value())));
                return RunOutcome::Failed;
            }
            // The readers (also the payment-file readers, which write into fDATAdb) fill the build.
            CAMTMT940::fDATAdb = build->file();
            converter.fDatabase = build->file();
            std::string refusal;
            const std::string created = CAMTMT940::CreateDatabase(converter.fDatabase, refusal);
            if (!refusal.empty()) {
                reportRow(pendingrow::nothingKeptText(name, refusal));
                return RunOutcome::Failed;
            }
            if (!created.empty()) reportRow(created);
            status.timerRequested = true;
            if (!fs::exists(converter.fDatabase, ec)) return RunOutcome::Failed;  // reported above
        }

        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKstatus.set("START");
        const std::size_t printMark = stmtprint::mark();
        const bool readOk = callReader(converter, *fileKind, file, hooks);
        // A reader that honours Cancel stops part-way; the batch ends without a word of that file.
        if (isCancelled(stop)) return RunOutcome::Cancelled;
        if (!readOk) {
            // What the reader left behind is what counts from here on.
            CAMTMT940::iDETAILcount = storedTransactionRows(converter.fDatabase);
            CAMTMT940::iStoreDetailCount = CAMTMT940::iDETAILcount.load();
            continue;
        }
        const std::int64_t rows = CAMTMT940::iDETAILcount - CAMTMT940::iStoreDetailCount;
        CAMTMT940::SetBANKalgemeen(CAMTMT940::sFileFactKey(static_cast<std::int64_t>(i)),
                                   name + "|" + kind + "|" + std::to_string(rows), converter.fDatabase,
                                   CAMTMT940::Durability::WithBuild);
        CAMTMT940::iStoreDetailCount = CAMTMT940::iDETAILcount.load();
        ++status.filesRead;
        if (rows > 0)
            filesRead.push_back(file);
        else
            stmtprint::backTo(printMark);  // a file that kept nothing gave no statements

    }

    CAMTMT940::iFileCount = static_cast<std::int64_t>(files.size());
    if (files.empty()) return RunOutcome::Finished;
    // The summary describes what is stored, whatever the readers counted.
    const std::int64_t stored = build ? storedTransactionRows(build->file()) : 0;
    if (isCancelled(stop)) return RunOutcome::Cancelled;
    if (stored <= 0) {
        reportDataSetKept(dataDb);
        return RunOutcome::Finished;
    }
    CAMTMT940::iDETAILcount = stored;
    const BatchEnd end = finishBatch(build->file(), filesRead, CAMTMT940::Durability::WithBuild);
    if (!end.factsProblem.empty()) reportRow("Databasefout in GeneriekeData: " + end.factsProblem);
    if (isCancelled(stop)) return RunOutcome::Cancelled;
    if (hooks.beforePointOfNoReturn) hooks.beforePointOfNoReturn();
    // From here the import is stored: a Cancel asked before this decision keeps the open data set,
    // one that comes after is refused (the window says so).
    if (!status.passPointOfNoReturn()) return RunOutcome::Cancelled;
    // The set in place: one that cannot be opened is kept under another name, another user's stays.
    const DataSetGuard::Clearance cleared = DataSetGuard::clearForReplacement(dataDb);
    if (!cleared.message.empty()) reportRow(cleared.message);
    if (!cleared.mayReplace) return RunOutcome::Failed;
    if (const int error = build->commit()) {
        reportRow(tekst(TextId::TheNewDataSet,
                        "De nieuwe dataset kon niet in de plaats van de geopende worden gezet (%1); de geopende "
                        "dataset blijft ongewijzigd open.",
                        {sysreason::fromErrno(error)}));
        return RunOutcome::Failed;
    }
    // What the batch's end says about the stored statements (a statement read twice "is stored
    // twice") is told only now that they are: a cancelled or failed batch stored nothing.
    for (const std::string& row : end.warnings) reportRow(row);
    return RunOutcome::Finished;
}

RunOutcome runExport(CAMTMT940class& converter, RunStatus& status, const std::stop_token& stop) {
    const std::string code = CAMTMT940::sBANKtype.get();
    status.timerRequested = true;
    CAMTMT940::bBANKklaar = false;
    const std::int64_t profile = DECLenFUNCT::iBankSELECTED;
    RunReport report;
    try {
        if (const filekinds::FileKind* kind = filekinds::byCode(code); kind && kind->write)
            report = filekinds::writeFile(*kind, converter, profile);
    } catch (const std::exception& e) {
        reportRow(tekstRegel(TextId::UnexpectedErrorWhileReading, kWritingFailed, kUnexpectedFailures, {e.what()}));
        CAMTMT940::bBANKklaar = true;
        return RunOutcome::Failed;
    }
    if (isCancelled(stop)) return RunOutcome::Cancelled;
    // A writer reports a failure to write its target in the error report.
    return report.failed() ? RunOutcome::Failed : RunOutcome::Finished;
}

}  // namespace

void ThreadADF_Run(CAMTMT940class& converter, RunStatus& status, std::stop_token stop, const WorkerHooks& hooks) {
    RunOutcome outcome = RunOutcome::Finished;
    try {
        const std::string actie = CAMTMT940::sBANKactie.get();
        if (actie == "READ") {
            const std::size_t reportMark = ErrorModule::sErrorData.size();
            const bool flagBefore = ErrorModule::bIsError;
            outcome = runImport(converter, status, stop, hooks);
            // Nothing of a cancelled batch was stored: what its lines say otherwise goes, in the error
            // report and in the MT940 reader's messages (which the batch began empty).
            if (outcome == RunOutcome::Cancelled) {
                cancelledreport::holdBackStoredRows(reportMark, flagBefore);
                CAMTMT940::sERROR.set(cancelledreport::heldBackText(CAMTMT940::sERROR.get()));
            }
        }
        else if (actie == "WRITE")
            outcome = runExport(converter, status, stop);
    } catch (const std::exception& e) {
        Platform::logUnexpectedError("ThreadADF_Run", e.what());
        reportRow(tekst(TextId::AnUnexpectedErrorOccurred, "Onverwachte fout: %1", {e.what()}));
        outcome = RunOutcome::Failed;
    } catch (...) {
        Platform::logUnexpectedError("ThreadADF_Run", "unknown error");
        reportRow(tekst(TextId::UnexpectedError, "Onverwachte fout."));
        outcome = RunOutcome::Failed;
    }
    status.outcome = static_cast<int>(outcome);
    status.ended = true;
}

// ---- The end of a batch ---------------------------------------------------------------------

BatchEnd finishBatch(const fs::path& dataDb, const std::vector<fs::path>& filesRead, CAMTMT940::Durability durability) {
    BatchEnd end;
    // A statement's page whose next page none of the batch's files holds.
    stmtprint::inspectPages(
        [&](const std::vector<stmtprint::PageEdge>& leftOpen, const std::vector<stmtprint::PageEdge>& pagesRead) {
            end.warnings = pagesMissingInBatch(leftOpen, pagesRead);
        });
    // The balances of a statement whose pages lie in several files, compared as one statement.
    stmtprint::inspectPageRuns([&](const std::vector<stmtprint::PageRun>& runs) {
        for (std::string& text : stmtcheck::pagesAcrossFiles(runs)) end.warnings.push_back(std::move(text));
    });
    // A statement or a file read twice is stored twice; say so.
    stmtprint::inspect([&](const std::vector<stmtprint::Print>& prints) {
        for (std::string& text : repeatedInBatch(prints, filesRead)) end.warnings.push_back(std::move(text));
    });
    try {
        CAMTMT940::GeneriekeData(dataDb, durability);
    } catch (const DbError& e) {
        end.factsProblem = e.what();
        end.factsRefused = e.writeRefused();
    } catch (const std::exception& e) {
        end.factsProblem = e.what();
        if (end.factsProblem.empty()) end.factsProblem = "?";
    }
    return end;
}

// ---- Batch rules ----------------------------------------------------------------------------

bool isBankFileName(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    const std::string ext = toLowerAscii(dot == std::string::npos ? fileName : fileName.substr(dot + 1));
    if (ext.empty()) return false;
    for (const auto& known : split(filekinds::bankExtensions(), ";"))
        if (ext == known) return true;
    return false;
}

namespace {

void scanFolder(const fs::path& folder, std::vector<fs::path>& files, std::set<fs::path>& inside) {
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !inside.insert(real).second) return;  // entered already (a link back into the scan)
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path entry = it->path();
        std::error_code statusEc;
        const fs::file_status st = fs::status(entry, statusEc);  // follows links
        if (statusEc || !fs::exists(st)) continue;               // a link to nothing
        if (fs::is_directory(st)) {
            scanFolder(entry, files, inside);
        } else if (isBankFileName(entry.filename().string())) {
            files.push_back(fs::is_symlink(it->symlink_status()) ? fs::canonical(entry, statusEc) : entry);
        }
    }
}

}  // namespace

void ListAllFiles(const fs::path& folder, std::vector<fs::path>& files) {
    if (folder.empty()) return;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    std::set<fs::path> inside;
    scanFolder(folder, files, inside);
}

void sortBatch(std::vector<fs::path>& files) {
    std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return textCompare(a.filename().string(), b.filename().string()) < 0;
    });
}

std::string notRecognisedRow(const std::string& fileName) {
    return tekst(TextId::NotRecognisedAsA, "Niet herkend als bankbestand en genegeerd: %1", {fileName});
}

std::string noReaderRow(const std::string& fileNameAndKind) {
    return tekst(TextId::NoReaderForThis, "Geen lezer beschikbaar voor dit bestandstype, genegeerd: %1",
                 {fileNameAndKind});
}

std::string kindOfType(const std::string& typeCode) { return CAMTMT940::sFileKindName(typeCode); }

// ---- Export target --------------------------------------------------------------------------

ExportFormat exportFormatFor(const std::string& code, const std::string& mt940Extension, const std::string& mt940Caps) {
    const ExportFormat neutral{code, "bankbestand/excel", "ADF", "", ""};
    const filekinds::FileKind* kind = filekinds::byCode(code);
    if (!kind || !kind->write) return neutral;
    const filekinds::SaveFormat& save = kind->save;
    if (kind->extensionFromSettings) {
        const std::string ext = toLowerAscii(mt940Extension);
        if (ext != "txt" && ext != "swi" && ext != "sta") return neutral;
        const std::string upper = toUpperAscii(ext);
        const std::string chosen = textEquals(mt940Caps, "true") ? upper : ext;
        return {code, save.description, upper, chosen, chosen};
    }
    return {code, save.description, save.typeCode, save.extensions, save.suggested};
}

// ---- Progress display -----------------------------------------------------------------------

std::string counterText(std::int64_t a, std::int64_t b) {
    return numbertext::shown(static_cast<double>(a), 0) + " / " + numbertext::shown(static_cast<double>(b), 0);
}

std::string bytesCounterText(std::int64_t read, std::int64_t total) {
    if (total <= 0) total = read;
    read = std::clamp<std::int64_t>(read, 0, total);
    constexpr std::int64_t kMegabytesFrom = 10'000'000;
    if (total < kMegabytesFrom)
        return tekst(TextId::Text12KB, "%1 / %2 kB",
                     {numbertext::shown(static_cast<double>(read) / 1e3, 0),
                      numbertext::shown(static_cast<double>(total) / 1e3, 0)});
    return tekst(TextId::Text12MB, "%1 / %2 MB",
                 {numbertext::shown(static_cast<double>(read) / 1e6, 1),
                  numbertext::shown(static_cast<double>(total) / 1e6, 1)});
}

namespace {

double percentOf(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return 0.0;
    return static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

// An import shows the bytes of its file read against the file's size (core/ReadProgress.h): the one
// unit every reader publishes, which rises evenly to the total it shows.
void drawImportStage(const TickInput& in, TextId transfer, TickView& v) {
    if (in.klaar) {
        v.drawStage = true;
        v.stageText = TextId::Finished;
        v.percent = 100.0;
        v.counterLabel = bytesCounterText(in.bytesTotal, in.bytesTotal);
        v.writeFinish = true;
    } else if (in.status == "START" || in.status == "TRAN") {
        v.drawStage = true;
        v.stageText = in.status == "START" ? TextId::OpeningAndPreparingThe : transfer;
        const std::int64_t read = in.status == "START" ? 0 : in.bytesRead;
        // Until the file's size (or, for a pipe, a first byte read) is known the stage text stands
        // alone: no "0 / 0".
        if (in.bytesTotal > 0 || read > 0) v.counterLabel = bytesCounterText(read, in.bytesTotal);
        v.percent = percentOf(std::min(read, in.bytesTotal), in.bytesTotal);
    }
}

// An export shows the rows written against the rows of its query.
void drawExportStage(const TickInput& in, TickView& v) {
    if (in.klaar) {
        v.drawStage = true;
        v.stageText = TextId::Finished;
        v.percent = 100.0;
        v.counterLabel = counterText(in.total, in.total);
        v.writeFinish = true;
    } else if (in.status == "HEAD" || in.status == "SQL") {
        v.drawStage = true;
        v.stageText = in.status == "HEAD" ? TextId::WritingTheHeader : TextId::QueryingTheTransactions;
        v.percent = 0;  // no counter while the rows are not counted yet
    } else if (in.status == "TRAN") {
        v.drawStage = true;
        v.stageText = TextId::WritingTheTransactions;
        v.counterLabel = counterText(in.current, in.total);
        v.percent = percentOf(in.current, in.total);
    }
}

}  // namespace

TickView ADFtimerView(const TickInput& in) {
    TickView v;
    if (in.actie == "READ") {
        v.drawFile = true;
        if (in.fileCount > 0) v.fileLabel = counterText(in.fileCurrent, in.fileCount);
        v.filePercent = percentOf(in.fileCurrent, in.fileCount);
        const filekinds::FileKind* kind = filekinds::byCode(in.type);
        if (kind && kind->importStageText != kNoText) drawImportStage(in, kind->importStageText, v);
    } else if (in.actie == "WRITE") {
        const filekinds::FileKind* kind = filekinds::byCode(in.type);
        if (kind && kind->write) {
            // The files of the export: one for most kinds, one per account (CODA) or per part (XLSX).
            v.drawFile = true;
            if (in.fileCount > 0) v.fileLabel = counterText(in.fileCurrent, in.fileCount);
            v.filePercent = percentOf(in.fileCurrent, in.fileCount);
            drawExportStage(in, v);
        }
    }
    return v;
}

TickInput currentTickInput() {
    TickInput in;
    in.actie = CAMTMT940::sBANKactie.get();
    in.type = CAMTMT940::sBANKtype.get();
    in.status = CAMTMT940::sBANKstatus.get();
    in.klaar = CAMTMT940::bBANKklaar;
    in.current = CAMTMT940::iBANKcurrent;
    in.total = CAMTMT940::iBANKtotal;
    in.fileCurrent = CAMTMT940::iBANKfileCurrent;
    in.fileCount = CAMTMT940::iBANKfileCount;
    in.bytesRead = CAMTMT940::iBANKbytesRead;
    in.bytesTotal = CAMTMT940::iBANKbytesTotal;
    return in;
}

// ---- Placement ------------------------------------------------------------------------------

std::optional<std::pair<int, int>> progressWindowPosition(const Bounds& owner, int width, int height) {
    if (owner.left <= 0 || owner.top <= 0 || owner.width <= 0 || owner.height <= 0) return std::nullopt;
    return errorWindowPosition(owner, width, height, false);
}

std::pair<int, int> errorWindowPosition(const Bounds& owner, int width, int height, bool clampToZero) {
    int left = static_cast<int>(static_cast<double>(owner.width - width) / 2.0 + static_cast<double>(owner.left));
    int top = static_cast<int>(static_cast<double>(owner.height - height) / 2.0 + static_cast<double>(owner.top));
    if (clampToZero) {
        left = std::max(left, 0);
        top = std::max(top, 0);
    }
    return {left, top};
}

std::string errorReportText(const std::vector<std::string>& rows) {
    std::string text;
    for (const auto& row : rows) {
        // A row holds no line end of its own; should one slip through it still ends a line here.
        text += replaceAll(replaceAll(row, "\r\n", "\n"), "\r", "\n");
        text += '\n';
    }
    return text;
}

}  // namespace importexport
