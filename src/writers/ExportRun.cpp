// The frame of an export run (writers/ExportKernel.h): the data set opened read-only and the target
// file, the writer's body, the run's counters and its cancel check, and every failure reported as one
// block of the error report and told in words.
#include "writers/ExportKernel.h"

#include <memory>
#include <system_error>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/RunStop.h"
#include "core/SystemReason.h"
#include "core/Text.h"
#include "store/Statements.h"

namespace fs = std::filesystem;

namespace exportkernel {

// The instant is taken once, here, so that whatever uses it in the run sees one and the same time.
// Without writesTarget no output file is made in execute.
ExportRun::ExportRun(std::string typeCode, bool writesTarget)
    : typeCode_(std::move(typeCode)), writesTarget_(writesTarget), instant_(creationInstant()) {}

ExportRun::~ExportRun() = default;

// Built at the first call and then kept, with the date choice as it stood at that moment. The
// reference holds until execute lets the index go at its end.
const CAMTMT940::SaldoIndex& ExportRun::saldo() {
    if (!saldo_)
        saldo_ = std::make_unique<CAMTMT940::SaldoIndex>(CAMTMT940::dataDbPath(), DECLenFUNCT::bUSEvalDT.load());
    return *saldo_;
}

// Total and counter are set before the throw, so that the report of an empty export shows row 0
// and not the count of an earlier run.
void ExportRun::begin(std::int64_t totalRows) {
    CAMTMT940::sBANKstatus.set("TRAN");
    CAMTMT940::iBANKtotal = totalRows;
    CAMTMT940::iBANKcurrent = 0;
    if (totalRows == 0) throw NoRows();
}

// The exception leads to execute, which discards the output and reports nothing.
void ExportRun::checkCancel() const {
    if (CAMTMT940::bStopRequested()) throw Cancelled();
}

// The check comes first, so an entry at which the run is cancelled is not counted. The counter is
// also the row number that report prints.
void ExportRun::entry() {
    checkCancel();
    ++CAMTMT940::iBANKcurrent;
}

namespace {
// report writes these openings and isFailureFrameRow and failureSentences recognise rows by them;
// sharing the constants keeps both sides equal.
constexpr std::string_view kFrameHeading = "WRITE, BANKTYPE : ";
constexpr std::string_view kFrameCode = "Foutcode / naam        : ";
constexpr std::string_view kFrameRow = "Regel / row                   : ";
}  // namespace

bool isFailureFrameRow(std::string_view row) {
    return row.starts_with(kFrameHeading) || row.starts_with(kFrameCode) || row.starts_with(kFrameRow);
}

std::string writeFailureText() { return tekst(TextId::AnErrorOccurredWhile, kWriteFailureText); }

// The enumerator's value is the index of the line, so the lines must stay in the order of
// FormatProblem, and the arguments must fit the chosen line: for a balance they are account and
// statement.
std::string formatProblemText(FormatProblem problem, std::initializer_list<std::string_view> args) {
    static constexpr const char* kProblems =
        "Het bedrag %1 van rekening %2 past niet in de 15 posities van een CODA-bedrag.\n"
        "Het saldo van rekening %1, afschrift %2, is geen eindig getal of heeft meer dan 15 cijfers.\n"
        "Het bedrag %1 van een betaling past niet in het schema van het betaalbestand.\n"
        "Het betaalbestand heeft geen betaalblok.\n"
        "Een bedrag is geen eindig getal.\n"
        "Het bedrag %1 van rekening %2 past niet in de 15 tekens van een MT940-bedrag.";
    return tekstRegel(TextId::TheAmount1Of, static_cast<std::size_t>(problem), kProblems, args);
}

std::string fileFailureText(const fs::path& file, int systemError) {
    return fileFailureText(file, sysreason::fromErrno(systemError));
}

std::string fileFailureText(const fs::path& file, const std::string& reason) {
    return tekst(TextId::TheFile1Could,
                 "Het bestand %1 kon niet worden geschreven: %2. Er is niets geschreven; een bestand dat er al "
                 "stond, is ongewijzigd.",
                 {file.string(), reason});
}

// From the most precise to the most general: the failure's own explanation, then the file with the
// system's reason, then the general sentence.
std::string failureExplanation(const WriteFailure& failure) {
    if (failure.explained()) return failure.what();
    if (!failure.file().empty()) return fileFailureText(failure.file(), failure.code());
    return writeFailureText();
}

// The reverse of report: from the rows of the error report it takes the explanations inside the
// failure blocks. Of heading, code row, row number, explanation and closing rule only the
// explanation comes back; rows outside a block are passed over.
std::vector<std::string> failureSentences(const std::vector<std::string>& rows) {
    std::vector<std::string> sentences;
    bool inBlock = false;
    for (const std::string& raw : rows) {
        const std::string_view row = raw;
        if (row.starts_with(kFrameHeading)) {
            inBlock = true;
            continue;
        }
        if (!inBlock || isFailureFrameRow(row)) continue;
        // The blank test must come before the rule test: an empty row has no character other than
        // '-' either, and would close the block right after its heading.
        const std::size_t text = row.find_first_not_of(" \t");
        if (text == std::string_view::npos) continue;  // a blank row inside the block
        if (row.find_first_not_of('-') == std::string_view::npos) {
            inBlock = false;  // the rule that closes the block
            continue;
        }
        sentences.emplace_back(row.substr(text));
    }
    return sentences;
}

// The layout is what failureSentences reads back: the heading opens the block and the row of
// dashes closes it, so both have to be there.
void ExportRun::report(const std::string& code, const std::string& message, const std::string& explanation) {
    ErrorModule::bIsError = true;
    ErrorModule::AddERRORrow(std::string(kFrameHeading) + typeCode_);
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow(std::string(kFrameCode) + code + "  --->  " + cleanText(message));
    ErrorModule::AddERRORrow(std::string(kFrameRow) + std::to_string(CAMTMT940::iBANKcurrent.load()));
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow(explanation);
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow(std::string(78, '-'));
}

// Runs the body between opening and commit and lets no exception out: whatever is thrown ends in a
// discard and, except for a cancel, in a report.
void ExportRun::execute(const std::function<void(ExportRun&)>& body) {
    try {
        const fs::path data = CAMTMT940::dataDbPath();
        std::error_code ec;
        // With the error code passed, exists does not throw; a path that cannot be looked at
        // counts as no data set.
        if (DECLenFUNCT::fappDATA.empty() || !fs::exists(data, ec)) {
            report(
                "0", data.string(),
                tekst(TextId::ThereIsNoData,
                      "Er is geen data database (%1) om te exporteren. Lees eerst bankbestanden in.", {data.string()}));
        } else if (CAMTMT940::fBankFiles.empty()) {
            report("0", "geen doelbestand gekozen", writeFailureText());
        } else {
            // The database is opened before the output file is made, so a data set that will not
            // open leaves the target untouched.
            db_ = std::make_unique<Db>(data.string(), std::string(), OpenMode::ReadOnly);
            if (writesTarget_) out_ = std::make_unique<OutputFile>(CAMTMT940::fBankFiles[0]);
            body(*this);
            // Reached only when the body has returned normally; being inside the try, a failure of
            // the commit itself is also discarded and reported.
            if (out_) out_->commit();
        }
    } catch (const Cancelled&) {
        // Stopping is the user's own choice and no error, so no block is written.
        if (out_) out_->discard();
    } catch (const WriteFailure& e) {
        // The handlers for particular failures stand above the one for std::exception, which would
        // otherwise take those derived from it and lose their own text.
        if (out_) out_->discard();
        report(std::to_string(e.code()), e.what(), failureExplanation(e));
    } catch (const NoRows& e) {
        if (out_) out_->discard();
        report("0", e.what(),
               tekst(TextId::ThereAreNoTransactions,
                     "Er zijn geen transacties om te exporteren (geen gegevens of het filter laat niets "
                     "door); er is geen bestand geschreven."));
    } catch (const FormatFailure& e) {
        if (out_) out_->discard();
        // The sentence that the export has stopped, then what did not fit.
        report("0", e.what(),
               tekst(TextId::AValueDoesNot, "Een waarde past niet in het bestandsformaat; de export is gestopt.") +
                   " " + e.what());
    } catch (const DbError& e) {
        if (out_) out_->discard();
        report(std::to_string(e.code()), e.what(),
               tekst(TextId::TheDataCouldNot,
                     "De gegevens konden niet uit de data database worden gelezen; de export is gestopt."));
    } catch (const std::exception& e) {
        if (out_) out_->discard();
        report("0", e.what(),
               tekst(TextId::TheDataCouldNot,
                     "De gegevens konden niet uit de data database worden gelezen; de export is gestopt."));
    } catch (...) {
        if (out_) out_->discard();
        report("0", "onbekende fout",
               tekst(TextId::TheDataCouldNot,
                     "De gegevens konden niet uit de data database worden gelezen; de export is gestopt."));
    }
    // Everything the run holds is let go first and the flag is set last, on every path, so that
    // whoever waits for it finds output and database released.
    out_.reset();
    saldo_.reset();
    db_.reset();
    CAMTMT940::bBANKklaar = true;
}


}  // namespace exportkernel
