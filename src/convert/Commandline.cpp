#include "convert/Commandline.h"

#include <iostream>
#include <system_error>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "convert/BankFileType.h"
#include "convert/BatchFacts.h"
#include "convert/CAMTMT940class.h"
#include "convert/FileKinds.h"
#include "core/Version.h"
#include "store/BICloader.h"
#include "store/DataDb.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarkerKind = " -e ";
constexpr std::string_view kMarkerOut = " -o ";
// The KIND that writes a copy of the fresh data database; every other KIND is a column of the
// file-kind table.
constexpr std::string_view kDatabaseKind = "DBASE";

// A path as typed: blanks and surrounding single quotes removed, relative to the working folder.
fs::path pathOf(std::string text) {
    text = trim(text);
    if (!text.empty() && text.front() == '\'') text.erase(0, 1);
    if (!text.empty() && text.back() == '\'') text.pop_back();
    if (text.empty()) return {};
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(text), ec);
    return ec ? fs::path(text) : p;
}

fs::path applicationData() {
    // No window has run the start-up, so the program's identity is set here.
    if (DECLenFUNCT::sProgname.empty()) DECLenFUNCT::sProgname = "Korvalis";
    if (DECLenFUNCT::sProgvers.empty()) DECLenFUNCT::sProgvers = DECLenFUNCT::kProgramVersion;
    if (DECLenFUNCT::fappDATA.empty()) DECLenFUNCT::fappDATA = Platform::applicationDataFolder();
    return DECLenFUNCT::fappDATA;
}

// The first problem a reader or writer reported, as one line; empty when none did. The error
// report's own header rows (the first `headerRows`) are not a problem.
std::string reportedProblem(std::size_t headerRows) {
    std::string text = trim(CAMTMT940::sERROR.get());
    if (text.empty() && ErrorModule::bIsError) {
        const auto rows = ErrorModule::sErrorData.get();
        for (std::size_t i = headerRows; i < rows.size() && text.empty(); ++i) text = trim(rows[i]);
        if (text.empty()) text = "onbekende fout";
    }
    // One line: the first line of a longer message.
    if (auto nl = text.find_first_of("\r\n"); nl != std::string::npos) text = trim(text.substr(0, nl));
    return text;
}

// Copies the data database to the target through a temporary file in the target's folder, so an
// existing target is replaced only by a complete copy.
bool copyDataDatabase(const fs::path& from, const fs::path& to, std::string& message) {
    std::error_code ec;
    const fs::path temp = to.parent_path() / (to.filename().string() + ".korvalis-tmp");
    fs::remove(temp, ec);
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec)) {
        message = "kopie naar " + to.string() + " mislukt: " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    fs::rename(temp, to, ec);
    if (ec) {
        message = "kopie naar " + to.string() + " mislukt: " + ec.message();
        std::error_code ignore;
        fs::remove(temp, ignore);
        return false;
    }
    return true;
}

// Without a window no start-up has read the export choices; read them from the settings store as
// the start-up does: the stored CAMT.053 profile ("1", "2", "3" or "5"; anything else gives 1) and
// the date kind, and load the BIC list the writers look banks up in.
void applyStoredExportChoices(const fs::path& appData) {
    if (DECLenFUNCT::iBankSELECTED != 99) return;  // a start-up or a caller chose already
    if (DECLenFUNCT::DBfolderALG.empty()) DECLenFUNCT::DBfolderALG = appData / "main.sqlite";
    if (DECLenFUNCT::sALGkey.empty()) DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
    auto stored = [](const char* tag) { return DECLenFUNCT::settingOr(tag); };
    const std::string camt = stored("CAMT053EXPORT");
    DECLenFUNCT::iBankSELECTED = camt == "2" ? 2 : camt == "3" ? 3 : camt == "5" ? 5 : 1;
    DECLenFUNCT::bUSEvalDT = textEquals(stored("DATETYPEEXPORT"), "true");
    if (BICloader::sBICCODE.empty()) BICloader::OpenBICcodesLIST();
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

bool isCommandLineConversion(const std::string& argText) {
    const std::string padded = " " + trim(argText) + " ";
    return padded.find(kMarkerKind) != std::string::npos || padded.find(kMarkerOut) != std::string::npos;
}

int CommandlineExecute(const std::string& argText) { return CommandlineExecute(argText, std::cerr); }

int CommandlineExecute(const std::string& argText, std::ostream& err) {
    CAMTMT940class converter;
    return CommandlineExecute(argText, err, converter);
}

int CommandlineExecute(const std::string& argText, std::ostream& err, CAMTMT940class& converter) {
    auto fail = [&err](int status, const std::string& message) {
        err << "korvalis: " << message << '\n';
        return status;
    };
    try {
        const std::string text = trim(argText);
        const auto posKind = text.find(kMarkerKind);
        const auto posOut = text.find(kMarkerOut);
        if (posKind == std::string::npos || posOut == std::string::npos)
            return fail(2, "gebruik: INVOER -e SOORT -o UITVOER (SOORT: CAMT53, MT940, OFX, EXCEL of DBASE)");
        CAMTMT940::fBankFiles.clear();

        const std::string inputText = text.substr(0, posKind);
        const std::size_t kindStart = posKind + kMarkerKind.size();
        const std::string kind = posOut > kindStart ? trim(text.substr(kindStart, posOut - kindStart)) : std::string();
        const std::string outputText = text.substr(posOut + kMarkerOut.size());
        if (kind.empty()) return fail(2, "geen uitvoersoort opgegeven na -e");

        const fs::path input = pathOf(inputText);
        const fs::path output = pathOf(outputText);
        if (output.empty()) return fail(2, "geen uitvoerbestand opgegeven na -o");
        const bool copyDatabase = textEquals(kind, kDatabaseKind);
        const filekinds::FileKind* target = filekinds::byCommandLineKind(kind);
        const bool knownKind = copyDatabase || (target && target->write);
        CAMTMT940::fBankFiles.push_back(input);

        const fs::path appData = applicationData();
        ErrorModule::ResetERROR();
        std::size_t headerRows = ErrorModule::sErrorData.size();
        CAMTMT940::sERROR.set("");
        const std::string type = CAMTMT940::sGetTypeBankOfFile(input);
        const filekinds::FileKind* source = filekinds::byCode(type);
        if (!source) return fail(3, "niet herkend als bankbestand: " + input.string());
        const bool converts = source->commandLineInput && source->read;

        CAMTMT940::fDATAdb = appData / "data.sqlite";
        std::error_code ec;
        fs::remove(CAMTMT940::fDATAdb, ec);
        if (ec) return fail(4, "kan " + CAMTMT940::fDATAdb.string() + " niet vervangen: " + ec.message());
        converter.fDatabase = CAMTMT940::fDATAdb;
        converter.CreateDatabase();
        if (ErrorModule::bIsError) return fail(4, reportedProblem(headerRows));

        CAMTMT940::sIBANread.clear();
        CAMTMT940::iNTRYcount = 0;
        CAMTMT940::iDETAILcount = 0;
        CAMTMT940::iStoreDetailCount = 0;
        CAMTMT940::sBANKactie.set("READ");
        CAMTMT940::sBANKtype.set(type);
        CAMTMT940::iBANKfileCurrent = 1;
        converter.fFile = input;
        if (!converts)
            return fail(3, "dit bestandstype wordt niet omgezet (" + CAMTMT940::sFileKindName(type) + "): " +
                               input.string());

        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKstatus.set("START");
        source->read(converter);
        const std::string readProblem = reportedProblem(headerRows);

        CAMTMT940::iFileCount = 1;
        const std::int64_t rows = CAMTMT940::iDETAILcount - CAMTMT940::iStoreDetailCount;
        CAMTMT940::SetBANKalgemeen(CAMTMT940::sFileFactKey(0),
                                   input.filename().string() + "|" + source->kindName + "|" + std::to_string(rows),
                                   converter.fDatabase);
        CAMTMT940::iStoreDetailCount = CAMTMT940::iDETAILcount.load();
        try {
            CAMTMT940::GeneriekeData(converter.fDatabase);
        } catch (const std::exception& e) {
            return fail(4, std::string("Databasefout in GeneriekeData: ") + e.what());
        }
        if (!readProblem.empty()) return fail(4, "lezen mislukt: " + readProblem);

        CAMTMT940::fBankFiles.assign(1, output);
        converter.fFile = output;
        CAMTMT940::fDATAdb = appData / "data.sqlite";
        if (!knownKind) return fail(2, "onbekende uitvoersoort: " + kind);

        ErrorModule::ResetERROR();
        headerRows = ErrorModule::sErrorData.size();
        CAMTMT940::sERROR.set("");
        CAMTMT940::sBANKactie.set("WRITE");
        CAMTMT940::bBANKklaar = false;
        applyStoredExportChoices(appData);
        const std::int64_t profile = DECLenFUNCT::iBankSELECTED;
        if (copyDatabase) {
            if (!fs::exists(CAMTMT940::fDATAdb, ec)) return fail(4, "geen data database om te kopiëren");
            std::string message;
            if (!copyDataDatabase(CAMTMT940::fDATAdb, output, message)) return fail(4, message);
            return 0;
        }
        CAMTMT940::sBANKtype.set(target->code);
        target->write(converter, profile);
        const std::string writeProblem = reportedProblem(headerRows);
        if (!writeProblem.empty()) return fail(4, "schrijven mislukt: " + writeProblem);
        if (!fs::exists(output, ec)) return fail(4, "geen uitvoer geschreven naar " + output.string());
        return 0;
    } catch (const std::exception& e) {
        return fail(5, std::string("onverwachte fout: ") + e.what());
    } catch (...) {
        return fail(5, "onverwachte fout");
    }
}
