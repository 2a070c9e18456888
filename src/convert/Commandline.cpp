#include "convert/Commandline.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "convert/BankFileType.h"
#include "convert/BatchFacts.h"
#include "convert/BatchRun.h"
#include "convert/CAMTMT940class.h"
#include "convert/CommandlineFiles.h"
#include "convert/FileKinds.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/KindCodes.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/StartHandOver.h"
#include "core/StopCleanup.h"
#include "core/SystemReason.h"
#include "core/TempFiles.h"
#include "core/Text.h"
#include "core/UnicodeText.h"
#include "core/Version.h"
#include "readers/shared/PendingRow.h"
#include "readers/shared/StatementFingerprint.h"
#include "store/BICloader.h"
#include "store/DataDb.h"
#include "store/DataDbBuild.h"
#include "store/KvsTransfer.h"
#include "writers/ExportKernel.h"

namespace fs = std::filesystem;

namespace {

// The run's messages, one list text of the language table in the order of this enum.
enum Message {
    kNoKind,
    kNoInput,
    kNoOutput,
    kSameFile,
    kNotABankFile,
    kNotConverted,
    kGenericData,
    kReadFailed,
    kUnknownKind,
    kNoDataDatabase,
    kWriteFailed,
    kNothingWritten,
    kWarning,
    kUnexpected,
    kUnexpectedUnknown,
    kUnknownError,
    kCopyFailed,
    kNoTemporaryFolder,
    kNotCreated
};

std::string text(Message which, std::initializer_list<std::string_view> args = {}) {
    return tekstRegel(
        TextId::NoOutputKindGiven, which,
        "geen uitvoersoort opgegeven na -e\ngeen invoerbestand opgegeven voor -e\ngeen uitvoerbestand "
        "opgegeven na -o\nhet uitvoerbestand is het invoerbestand zelf: %1\nniet herkend als "
        "bankbestand: %1\ndit bestandstype wordt niet omgezet (%1): %2\nDatabasefout in GeneriekeData: "
        "%1\nlezen mislukt: %1\nonbekende uitvoersoort: %1\ngeen data database om te "
        "kopi\u00ebren\nschrijven mislukt: %1\ngeen uitvoer geschreven naar %1\nwaarschuwing: "
        "%1\nonverwachte fout: %1\nonverwachte fout\nonbekende fout\nkopie "
        "naar %1 mislukt: %2\ngeen tijdelijke map voor de omzetting: %1\nde data database kon niet worden "
        "aangemaakt",
        args);
}

// How to call the conversion: one line, as every message of the run.
std::string usage() {
    return tekst(TextId::UsageINPUTEKIND,
                 "gebruik: INVOER -e SOORT -o UITVOER (SOORT: CAMT53, MT940, OFX, EXCEL of DBASE)");
}

constexpr std::string_view kMarkerKind = " -e ";
constexpr std::string_view kMarkerOut = " -o ";
// The KIND that writes a copy of the fresh data database; every other KIND is a column of the
// file-kind table.
constexpr std::string_view kDatabaseKind = "DBASE";

// A path exactly as given (blanks and quotes are part of the name), relative to the working folder.
fs::path pathOf(const std::string& text) {
    if (text.empty()) return {};
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(text), ec);
    return ec ? fs::path(text) : p;
}

// A path piece of the argument text form, as a shell would hand it over: the blanks around it
// and one pair of single quotes around it removed.
std::string unquoted(std::string text) {
    text = trim(text);
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') text = text.substr(1, text.size() - 2);
    return text;
}

// The program's identity, which no window has set.
void setProgramIdentity() {
    if (DECLenFUNCT::sProgname.empty()) DECLenFUNCT::sProgname = "Korvalis";
    if (DECLenFUNCT::sProgvers.empty()) DECLenFUNCT::sProgvers = DECLenFUNCT::kProgramVersion;
}

// One warning or reason as one line: line ends and runs of blanks become one blank.
std::string oneLine(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The number after a label ("Regel / kolom : 12 / 5" gives "12" and, from its second, "5").
std::string numberAfter(std::string_view row, char mark, std::size_t which) {
    std::size_t at = row.find(mark);
    for (std::size_t i = 1; i < which && at != std::string_view::npos; ++i) at = row.find(mark, at + 1);
    if (at == std::string_view::npos) return {};
    return trim(std::string(row.substr(at + 1, row.find_first_not_of(" 0123456789", at + 1) - at - 1)));
}

// An XML reader's parse-error block ("Foutcode / naam : CODE ---> MESSAGE", "Regel / kolom : LINE /
// COLUMN", then "Regel met fout leesbaar en als base64:" with the excerpt and its base64 form) as one
// sentence in the interface language, the parser's own wording in parentheses. Answers the row
// after the block's excerpt, or `from` when no such block starts there.
std::size_t xmlErrorSentence(const std::vector<std::string>& rows, std::size_t from, std::vector<std::string>& lines) {
    const std::string code = trim(rows[from]);
    const std::size_t arrow = code.find("--->");
    if (!startsWith(code, "Foutcode / naam") || arrow == std::string::npos || from + 1 >= rows.size()) return from;
    const std::string place = trim(rows[from + 1]);
    if (!startsWith(place, "Regel / kolom")) return from;
    lines.push_back(tekst(TextId::TheFileIsNot, "Het bestand is geen geldig XML-document: regel %1, kolom %2 (%3).",
                          {numberAfter(place, ':', 1), numberAfter(place, '/', 2), trim(code.substr(arrow + 4))}));
    std::size_t next = from + 2;
    while (next < rows.size() && trim(rows[next]).empty()) ++next;
    // The excerpt and its base64 form, each followed by a blank row, are for the report window.
    if (next < rows.size() && startsWith(trim(rows[next]), "Regel met fout leesbaar")) next = std::min(next + 5, rows.size());
    return next;
}

// What a run reported, one line per message: the line-based readers' texts (sERROR), and the lines
// of the error report blocks without their frame (the "READ, BANKTYPE" heading, the file name
// line, blank and rule lines); an XML parse error is one sentence.
std::vector<std::string> reportedProblems(const RunReport& report) {
    std::vector<std::string> lines;
    const std::string separator(87, '-');
    const std::string& errorText = report.message;
    std::size_t from = 0;
    while (from <= errorText.size()) {
        std::size_t at = errorText.find(separator, from);
        const std::string piece =
            oneLine(std::string_view(errorText).substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (!piece.empty()) lines.push_back(piece);
        if (at == std::string::npos) break;
        from = at + separator.size();
    }
    bool any = false;
    for (std::size_t i = 0; i < report.rows.size(); ++i) {
        if (const std::size_t after = xmlErrorSentence(report.rows, i, lines); after != i) {
            i = after - 1;
            any = true;
            continue;
        }
        const std::string row = trim(report.rows[i]);
        if (row.empty() || row.find_first_not_of('-') == std::string::npos) continue;
        if (startsWith(row, "READ, BANKTYPE") || startsWith(row, "Bestandnaam / filename")) continue;
        // A writer's failure block: its heading, error code and row counter frame the explanation.
        if (exportkernel::isFailureFrameRow(row)) continue;
        lines.push_back(oneLine(row));
        any = true;
    }
    if (lines.empty() && !any && report.failed()) lines.push_back(text(kUnknownError));
    return lines;
}

// A private folder for the run's data database, removed with everything in it when the run ends.
// The application-data folder is pointed at it for the run, so that nothing of the conversion finds
// the user's own data set; it is put back afterwards.
class PrivateDataFolder {
public:
    PrivateDataFolder() : savedAppData_(DECLenFUNCT::fappDATA), savedDataDb_(CAMTMT940::fDATAdb) {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec || base.empty()) base = "/tmp";
        // The folder's name tells this process (core/TempFiles.h): the folders of killed runs, which
        // may hold a whole copy of someone's data, are removed here once their process is gone.
        tempfiles::removeLeftoverFolders(base);
        std::string pattern = (base / (tempfiles::privateFolderPrefix() + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error(sysreason::fromErrno(errno));  // the reason, told by the caller
        folder_ = pattern;
        DECLenFUNCT::fappDATA = folder_;
        stopcleanup::remove(folder_);  // also when a signal ends the run (core/StopCleanup.h)
    }
    ~PrivateDataFolder() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
        stopcleanup::forget(folder_);
        DECLenFUNCT::fappDATA = savedAppData_;
        CAMTMT940::fDATAdb = savedDataDb_;
    }
    PrivateDataFolder(const PrivateDataFolder&) = delete;
    PrivateDataFolder& operator=(const PrivateDataFolder&) = delete;
    fs::path dataDb() const { return folder_ / "data.sqlite"; }
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
    fs::path savedAppData_;
    fs::path savedDataDb_;
};

// Whether two paths name the same file, links resolved; a path that does not exist yet is compared
// by its resolved form.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec) && !ec;
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

// The settings store reads the general database of the application's folder, unless a start-up or a
// caller pointed it elsewhere.
void pointAtGeneralDatabase(const fs::path& appData) {
    if (DECLenFUNCT::DBfolderALG.empty()) DECLenFUNCT::DBfolderALG = appData / "main.sqlite";
    if (DECLenFUNCT::sALGkey.empty()) DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
}

// Without a window no start-up has read the export choices; read them from the settings store as
// the start-up does: the stored CAMT.053 profile ("1", "2", "3" or "5"; anything else gives 1) and
// the date kind, and load the BIC list the writers look banks up in.
void applyStoredExportChoices(const fs::path& appData) {
    if (DECLenFUNCT::iBankSELECTED != 99) return;  // a start-up or a caller chose already
    pointAtGeneralDatabase(appData);
    auto stored = [](const char* tag) { return DECLenFUNCT::settingOr(tag); };
    const std::string camt = stored("CAMT053EXPORT");
    DECLenFUNCT::iBankSELECTED = camt == "2" ? 2 : camt == "3" ? 3 : camt == "5" ? 5 : 1;
    DECLenFUNCT::bUSEvalDT = textEquals(stored("DATETYPEEXPORT"), "true");
    if (BICloader::sBICCODE.empty()) BICloader::OpenBICcodesLIST();
}

// An empty error report for the next run. The command line shows no report window, so the report
// needs none of the heading the window shows (which would wait for the interface language before
// anything is read).
void clearErrorReport() {
    ErrorModule::bIsError = false;
    ErrorModule::sErrorData.clear();
}

// A signal ignored while the conversion runs, and handled as before afterwards.
class IgnoredSignal {
public:
    explicit IgnoredSignal(int signal) : signal_(signal) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        saved_ = ::sigaction(signal_, &ignore, &before_) == 0;
    }
    ~IgnoredSignal() {
        if (saved_) ::sigaction(signal_, &before_, nullptr);
    }
    IgnoredSignal(const IgnoredSignal&) = delete;
    IgnoredSignal& operator=(const IgnoredSignal&) = delete;

private:
    int signal_;
    struct sigaction before_ {};
    bool saved_ = false;
};

// What the writer put at the output path decides the end of the run: a file this run made at the
// target, or the part files of a split workbook (named in a warning); a device or pipe takes the
// complete result now. Answers the exit status.
int finishOutput(const cmdfiles::WrittenFiles& written, cmdfiles::Output& outputTarget, const fs::path& writeTarget,
                 const fs::path& output, std::int64_t splitRows, std::vector<std::string> warnings, std::ostream& err) {
    const std::vector<fs::path> parts = written.partsWritten();
    auto fail = [&err](const std::string& message) {
        err << "korvalis: " << unicodetext::terminalLine(message) << '\n';
        return 4;
    };
    if (!written.targetWritten() && parts.empty()) return fail(text(kNothingWritten, {output.string()}));
    if (outputTarget.stream()) {
        if (!parts.empty()) return fail(cmdfiles::partsToStreamProblem(splitRows, output));
        if (const std::string problem = outputTarget.copyIn(writeTarget); !problem.empty()) return fail(problem);
    }
    if (!parts.empty()) warnings.push_back(cmdfiles::splitWarning(splitRows, parts));
    if (warnings.empty()) return 0;
    // Each warning one line, its control characters escaped (a file name may hold any).
    for (const auto& w : warnings) err << "korvalis: " << unicodetext::terminalLine(text(kWarning, {w})) << '\n';
    return 1;
}

}  // namespace

std::string commandLineText(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (!text.empty()) text += ' ';
        text += argv[i];
    }
    return trim(text);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

bool isCommandLineConversion(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (isConversionMarker(a.c_str())) return true;
    return false;
}

bool isCommandLineConversion(const std::string& argText) {
    const std::string padded = " " + trim(argText) + " ";
    return padded.find(kMarkerKind) != std::string::npos || padded.find(kMarkerOut) != std::string::npos;
}

namespace {

// The interface language of the settings store, loaded for a line said before any run.
void loadStoredLanguage() {
    if (!DECLenFUNCT::sTaal.empty()) return;
    pointAtGeneralDatabase(DECLenFUNCT::fappDATA.empty() ? Platform::applicationDataFolder() : DECLenFUNCT::fappDATA);
    DECLenFUNCT::StoredLanguageLoad language;
    language.wait();
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

int CommandlineInformation(const std::vector<std::string>& args, std::ostream& out) {
    std::vector<char*> argv{const_cast<char*>("korvalis")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    if (!asksInformation(static_cast<int>(argv.size()), argv.data())) return -1;
    // The first information option decides (--version before --help gives the version).
    for (const std::string& a : args) {
        if (a == "--version") {
            out << "korvalis " << DECLenFUNCT::kProgramVersion << '\n';
            return 0;
        }
        if (isInformationOption(a.c_str())) break;
    }
    loadStoredLanguage();
    const auto lines = tekstRegels(
        TextId::UsageKorvalisFILEOpens,
        "gebruik:\n"
        "  korvalis [BESTAND...]                opent het hoofdvenster met de gegeven bankbestanden (of mappen)\n"
        "  korvalis INVOER -e SOORT -o UITVOER  zet een bankbestand zonder venster om; SOORT: CAMT53, MT940, OFX, "
        "EXCEL of DBASE\n"
        "  korvalis --help, -h                  toont deze uitleg\n"
        "  korvalis --version                   toont de versie");
    for (const std::string& line : lines) out << line << '\n';
    return 0;
}

std::string noDisplayText() {
    loadStoredLanguage();
    return tekst(TextId::TheKorvalisWindowNeeds,
                 "het venster van Korvalis heeft een beeldscherm nodig en er is er geen (DISPLAY en WAYLAND_DISPLAY zijn "
                 "niet gezet); zonder beeldscherm zet u een bankbestand om met: korvalis INVOER -e SOORT -o UITVOER");
}

bool windowCanBeShown(const std::vector<std::string>& args) {
    std::string platform = environmentValue("QT_QPA_PLATFORM");
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-platform" || args[i] == "--platform") platform = args[i + 1];
    // "xcb:wayland" and the like name the platforms tried in turn; options follow a ':'.
    const bool x = environmentValue("DISPLAY").size() > 0;
    const bool wayland = environmentValue("WAYLAND_DISPLAY").size() > 0;
    if (platform.empty()) return x || wayland;
    std::size_t start = 0;
    while (start <= platform.size()) {
        const std::size_t end = std::min(platform.find(';', start), platform.size());
        std::string name = platform.substr(start, end - start);
        name = name.substr(0, name.find(':'));
        if (name == "xcb") {
            if (x) return true;
        } else if (name.starts_with("wayland")) {
            if (wayland) return true;
        } else if (!name.empty()) {
            return true;  // offscreen, minimal, vnc, eglfs, linuxfb: no display needed
        }
        start = end + 1;
    }
    return false;
}

int CommandlineExecute(const std::string& argText) { return CommandlineExecute(argText, std::cerr); }

int CommandlineExecute(const std::string& argText, std::ostream& err) {
    CAMTMT940class converter;
    return CommandlineExecute(argText, err, converter);
}

int CommandlineExecute(const std::vector<std::string>& args) {
    CAMTMT940class converter;
    return CommandlineExecute(args, std::cerr, converter);
}

int CommandlineExecute(const std::string& argText, std::ostream& err, CAMTMT940class& converter) {
    // The text form is cut at its first markers; the pieces are then arguments as received.
    const std::string text = trim(argText);
    const auto posKind = text.find(kMarkerKind);
    const auto posOut = text.find(kMarkerOut);
    std::vector<std::string> args;
    if (posKind == std::string::npos || posOut == std::string::npos || posOut < posKind) {
        args = {text};
    } else {
        const std::size_t kindStart = posKind + kMarkerKind.size();
        args = {unquoted(text.substr(0, posKind)), "-e",
                posOut > kindStart ? text.substr(kindStart, posOut - kindStart) : std::string(), "-o",
                unquoted(text.substr(posOut + kMarkerOut.size()))};
    }
    return CommandlineExecute(args, err, converter);
}

int CommandlineExecute(const std::vector<std::string>& args, std::ostream& err, CAMTMT940class& converter) {
    auto fail = [&err](int status, const std::string& message) {
        err << "korvalis: " << unicodetext::terminalLine(message) << '\n';
        return status;
    };
    // A file-size limit (ulimit -f) would end the process by its signal without a word; ignored, it
    // makes the write fail (EFBIG), and the run tells it as it tells a full disk.
    const IgnoredSignal fileSizeLimit(SIGXFSZ);
    // Ended by Ctrl+C, kill or a closed terminal, the run removes its private folder and a database
    // it was building beside the output before the signal ends it.
    const stopcleanup::Guard stopCleanup;
    try {
        // The application's folder holds the settings (the interface language, the choices the
        // writers follow); its data set is never used.
        const fs::path appData =
            DECLenFUNCT::fappDATA.empty() ? Platform::applicationDataFolder() : DECLenFUNCT::fappDATA;
        // Every line of the run in the language the windows would speak, when no start-up chose one:
        // read and loaded alongside the conversion (core/Language.h).
        std::optional<DECLenFUNCT::StoredLanguageLoad> language;
        if (DECLenFUNCT::sTaal.empty()) {
            pointAtGeneralDatabase(appData);
            language.emplace();
        }

        // IN... -e KIND -o OUT...: the first "-e" and the first "-o" after it are the markers.
        std::size_t markKind = args.size();
        std::size_t markOut = args.size();
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (markKind == args.size() && args[i] == "-e")
                markKind = i;
            else if (markKind < args.size() && args[i] == "-o") {
                markOut = i;
                break;
            }
        }
        if (markKind == args.size() || markOut == args.size()) return fail(2, usage());
        auto joined = [&args](std::size_t from, std::size_t to) {
            std::string t;
            for (std::size_t i = from; i < to; ++i) {
                if (i > from) t += ' ';
                t += args[i];
            }
            return t;
        };
        CAMTMT940::fBankFiles.clear();
        const std::string kind = trim(joined(markKind + 1, markOut));
        if (kind.empty()) return fail(2, text(kNoKind));
        const fs::path input = pathOf(joined(0, markKind));
        fs::path output = pathOf(joined(markOut + 1, args.size()));
        if (input.empty()) return fail(2, text(kNoInput));
        if (output.empty()) return fail(2, text(kNoOutput));
        if (sameFile(input, output)) return fail(2, text(kSameFile, {output.string()}));
        // The program's own folders (the data set, the settings, the parked data sets, the history of
        // questions) are never an output, also not through a link or "..".
        if (const std::optional<fs::path> own =
                cmdfiles::ownFolderHolding(output, {appData, DECLenFUNCT::DBfolderALG.parent_path(), DECLenFUNCT::fSWAPfolder}))
            return fail(2, tekst(TextId::TheOutputFile1_1506,
                                 "het uitvoerbestand %1 ligt in de eigen map van Korvalis, %2, waar de dataset, de "
                                 "instellingen en de geparkeerde datasets staan; er is niets geschreven",
                                 {output.string(), own->string()}));
        const bool copyDatabase = textEquals(kind, kDatabaseKind);
        const filekinds::FileKind* target = filekinds::byCommandLineKind(kind);
        const bool knownKind = copyDatabase || (target && target->write);
        // A folder, a disk or a pipe nobody reads at the output path is refused before anything is read.
        cmdfiles::Output outputTarget(output);
        if (!outputTarget.problem().empty()) return fail(4, outputTarget.problem());
        // A link to a regular file: that file is written, the link stays.
        output = outputTarget.file();

        setProgramIdentity();
        clearErrorReport();
        CAMTMT940::sERROR.set("");
        // A temporary folder that takes no folder (a full disk) ends the run as any write that fails.
        std::unique_ptr<const PrivateDataFolder> privateFolderOwner;
        try {
            privateFolderOwner = std::make_unique<const PrivateDataFolder>();
        } catch (const std::runtime_error& e) {
            // Told as every failed store of the conversion: the file, why, and that nothing was written.
            return fail(4, tekst(TextId::TheFile1Could_2403,
                                 "Het bestand %1 kon niet worden omgezet: het opslaan in de tijdelijke dataset van de "
                                 "omzetting is mislukt: %2. Er is niets geschreven naar %3; een bestand dat daar al "
                                 "stond, is ongewijzigd.",
                                 {input.filename().string(), e.what(), output.string()}));
        }
        const PrivateDataFolder& privateFolder = *privateFolderOwner;
        // A missing or unreadable input is told as such; a pipe or device is read once, into a copy
        // that the type detection and the reader both read.
        const cmdfiles::Input readFrom = cmdfiles::prepareInput(input, privateFolder.folder());
        if (!readFrom.ok()) return fail(3, readFrom.problem);
        CAMTMT940::fBankFiles.push_back(readFrom.file);
        const std::string type = CAMTMT940::sGetTypeBankOfFile(readFrom.file);
        const filekinds::FileKind* source = filekinds::byCode(type);
        if (!source) {
            // A format that is known but not read says so, not that it is no bank file.
            const std::string reason = CAMTMT940::sNotReadReason(readFrom.file, input.string());
            return fail(3, reason.empty() ? text(kNotABankFile, {input.string()}) : reason);
        }
        const bool converts = source->commandLineInput && source->read;

        // The database conversion imports straight into the file that becomes its output: a
        // temporary file beside the target, put in place by one rename when complete
        // (store/DataDbBuild.h). Every other kind, and a database for a device or pipe, imports
        // into the private folder.
        std::unique_ptr<CAMTMT940::DataDbBuild> outputBuild;
        // An output written over an existing file keeps that file's mode (and group, given by the
        // build's temporary file from its start), although a new data database is the user's alone.
        const std::optional<mode_t> replacedMode = tempfiles::replacedMode(output);
        if (copyDatabase && !outputTarget.stream()) {
            try {
                outputBuild = std::make_unique<CAMTMT940::DataDbBuild>(output);
            } catch (const std::system_error& e) {
                return fail(4, exportkernel::fileFailureText(output, e.code().value()));
            } catch (const std::exception& e) {
                return fail(4, exportkernel::fileFailureText(output, std::string(e.what())));
            }
        }
        const fs::path dataDb = outputBuild ? outputBuild->file() : privateFolder.dataDb();
        CAMTMT940::fDATAdb = dataDb;
        converter.fDatabase = CAMTMT940::fDATAdb;
        // A store that fails (a full disk or a file-size limit, at any moment: the data database's
        // tables, the rows, the facts) is told in one sentence that names the file and what was kept:
        // for a DBASE output, whose database is built beside it, the sentence every output's write
        // failure has; else that the input could not be converted and nothing was written.
        const auto storeFailed = [&](const std::string& reason) {
            return outputBuild ? exportkernel::fileFailureText(output, reason)
                               : tekst(TextId::TheFile1Could_2403,
                                       "Het bestand %1 kon niet worden omgezet: het opslaan in de tijdelijke dataset "
                                       "van de omzetting is mislukt: %2. Er is niets geschreven naar %3; een bestand "
                                       "dat daar al stond, is ongewijzigd.",
                                       {input.filename().string(), reason, output.string()});
        };
        // A failure that is no refused write: its detail stays in the error report, the line says it
        // in words.
        const auto unexpectedStoreFailure = [&](const char* routine, const std::string& detail) {
            ErrorModule::AddERRORrow(std::string(routine) + ": " + detail);
            return storeFailed(tekst(TextId::AnUnexpectedDatabaseError, "een onverwachte fout van de database"));
        };
        {
            std::string refusal;
            std::string created;
            try {
                created = CAMTMT940::CreateDatabase(converter.fDatabase, refusal);
            } catch (const std::system_error& e) {
                refusal = sysreason::fromErrno(e.code().value());
            } catch (const std::exception& e) {
                return fail(4, unexpectedStoreFailure("CreateDatabase", e.what()));
            }
            if (!refusal.empty()) return fail(4, storeFailed(refusal));
            if (!created.empty()) return fail(4, unexpectedStoreFailure("CreateDatabase", created));
        }

        CAMTMT940::sIBANread.clear();
        stmtprint::beginBatch();
        CAMTMT940::iNTRYcount = 0;
        CAMTMT940::iDETAILcount = 0;
        CAMTMT940::iStoreDetailCount = 0;
        CAMTMT940::sBANKactie.set("READ");
        CAMTMT940::sBANKtype.set(type);
        CAMTMT940::iBANKfileCurrent = 1;
        converter.fFile = readFrom.file;
        if (!converts) return fail(3, text(kNotConverted, {CAMTMT940::sFileKindName(type), input.string()}));

        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKstatus.set("START");
        // The rows go on their way to the disk while they are read and the facts derived; the
        // build's commit then waits only for the rest.
        std::optional<CAMTMT940::BuildWriteback> writeback;
        if (outputBuild) writeback.emplace(outputBuild->file());
        std::vector<std::string> readProblems = reportedProblems(source->read(converter));
        // A file that could not be stored (a full disk, a file-size limit) is told without the
        // window's words about its open data set: the command line has none.
        const std::string windowPhrase = " " + pendingrow::openDataUnchangedText();
        const auto withoutWindowPhrase = [&windowPhrase](std::string& problem) {
            if (!problem.ends_with(windowPhrase)) return false;
            problem.erase(problem.size() - windowPhrase.size());
            return true;
        };
        // The readers' sentence that nothing of the file was kept, with the system's reason in it.
        // (A pipe's input is read from its private copy, whose name the reader gives.)
        const auto refusalIn = [&](const std::string& problem) -> std::optional<std::string> {
            const std::string marker = "\x01";
            for (const fs::path& file : {input, readFrom.file}) {
                const std::string form = pendingrow::nothingKeptText(file.filename().string(), marker);
                const std::size_t at = form.find(marker);
                if (at == std::string::npos) continue;
                const std::string before = form.substr(0, at);
                const std::string after = form.substr(at + marker.size());
                if (problem.size() < before.size() + after.size() || !problem.starts_with(before) ||
                    !problem.ends_with(after))
                    continue;
                return problem.substr(before.size(), problem.size() - before.size() - after.size());
            }
            return std::nullopt;
        };
        std::optional<std::string> notStored;
        for (std::string& problem : readProblems)
            if (!notStored) notStored = refusalIn(problem);
        if (notStored) return fail(4, storeFailed(*notStored));
        for (std::string& problem : readProblems) withoutWindowPhrase(problem);

        CAMTMT940::iFileCount = 1;
        const std::int64_t rows = CAMTMT940::iDETAILcount - CAMTMT940::iStoreDetailCount;
        // The facts of a build go to disk with the whole file when the build is put in place.
        const auto durability = outputBuild ? CAMTMT940::Durability::WithBuild : CAMTMT940::Durability::EachCommit;
        try {
            Db facts(converter.fDatabase.string());
            if (outputBuild) CAMTMT940::prepareImportConnection(facts);
            CAMTMT940::SetBANKalgemeen(facts, CAMTMT940::sFileFactKey(0),
                                       input.filename().string() + "|" + source->kindName + "|" + std::to_string(rows));
        } catch (const DbError& e) {
            if (e.writeRefused()) return fail(4, storeFailed(e.what()));
            Platform::logDatabaseError("SetBANKalgemeen", e.what());  // a fact that is not kept, as before
        }
        CAMTMT940::iStoreDetailCount = CAMTMT940::iDETAILcount.load();
        // The batch's own checks (a statement read twice) and its facts, as the window's import ends
        // its batch.
        std::vector<fs::path> filesRead;
        if (rows > 0)
            filesRead.push_back(readFrom.file);
        else
            stmtprint::backTo(0);  // as the window's batch: a file that kept nothing gave no statements
        const importexport::BatchEnd batchEnd = importexport::finishBatch(converter.fDatabase, filesRead, durability);
        if (batchEnd.factsRefused) return fail(4, storeFailed(batchEnd.factsProblem));
        if (!batchEnd.factsProblem.empty()) return fail(4, unexpectedStoreFailure("GeneriekeData", batchEnd.factsProblem));
        // A file whose rows were stored with warnings is written; one that gave no rows and a
        // problem has failed, and its line tells every reason.
        if (!readProblems.empty() && rows == 0)
            return fail(4, join(readProblems, " "));  // each a reader's sentence that names the file

        // A device or pipe takes the complete result at the end; it is made in the private folder.
        const fs::path writeTarget = outputTarget.stream() ? privateFolder.folder() / "output" / "output" : output;
        if (outputTarget.stream()) fs::create_directories(writeTarget.parent_path());
        // A workbook of more rows than the split size is written as numbered part files.
        const std::int64_t splitRows =
            (!copyDatabase && target && std::string_view(target->code) == kindcode::kExcel && DECLenFUNCT::ISplitSET > 0)
                ? DECLenFUNCT::ISplitSET
                : 0;
        const cmdfiles::WrittenFiles written(writeTarget, splitRows > 0 ? rows / splitRows + 2 : 0);
        CAMTMT940::fBankFiles.assign(1, writeTarget);
        converter.fFile = writeTarget;
        CAMTMT940::fDATAdb = dataDb;
        if (!knownKind) return fail(2, text(kUnknownKind, {kind}));

        clearErrorReport();
        CAMTMT940::sERROR.set("");
        CAMTMT940::sBANKactie.set("WRITE");
        CAMTMT940::bBANKklaar = false;
        std::vector<std::string> warnings = readProblems;
        warnings.insert(warnings.end(), batchEnd.warnings.begin(), batchEnd.warnings.end());
        std::error_code ec;
        if (copyDatabase) {
            if (!fs::exists(CAMTMT940::fDATAdb, ec)) return fail(4, text(kNoDataDatabase));
            if (outputBuild) {
                // An existing target is replaced only by the whole, finished database.
                writeback.reset();
                if (replacedMode && ::chmod(outputBuild->file().c_str(), *replacedMode) != 0)
                    return fail(4, exportkernel::fileFailureText(output, errno));
                if (const int error = outputBuild->commit())
                    return fail(4, exportkernel::fileFailureText(output, error));
            } else {
                // For a device or pipe: the finished database, copied whole to the stream at the end.
                const KvsTransfer::Result copied = KvsTransfer::exportDataDatabase(CAMTMT940::fDATAdb, writeTarget);
                if (!copied.ok()) return fail(4, exportkernel::fileFailureText(output, copied.detail));
            }
        } else {
            // Only a writer follows the stored choices (and the BIC list), and the writers' texts
            // (country names among them) follow the language loaded by then.
            if (language) language->wait();
            applyStoredExportChoices(appData);
            const std::int64_t profile = DECLenFUNCT::iBankSELECTED;
            CAMTMT940::sBANKtype.set(target->code);
            const long long notKeptBefore = DECLenFUNCT::settingsNotKeptCount();
            const RunReport writeReport = filekinds::writeFile(*target, converter, profile);
            const std::vector<std::string> writeProblems = reportedProblems(writeReport);
            // One line that says what happened: the writer's explanation (which file, and why in
            // words), without the codes and labels that frame it in the error report.
            if (writeReport.failed())
                return fail(4, writeProblems.empty() ? text(kWriteFailed, {text(kUnknownError)}) : join(writeProblems, " "));
            // A writer that finished with notes (rows it left out, values it replaced) wrote its file.
            warnings.insert(warnings.end(), writeProblems.begin(), writeProblems.end());
            // A setting the writer changed (the next statement number) that the settings file did not take.
            if (DECLenFUNCT::settingsNotKeptCount() != notKeptBefore)
                warnings.push_back(DECLenFUNCT::settingsNotKeptInConversionText());
        }
        return finishOutput(written, outputTarget, writeTarget, output, splitRows, warnings, err);
    } catch (const std::exception& e) {
        return fail(5, text(kUnexpected, {e.what()}));
    } catch (...) {
        return fail(5, text(kUnexpectedUnknown));
    }
}
