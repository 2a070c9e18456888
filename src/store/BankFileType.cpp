#include "store/BankFileType.h"

#include <fstream>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Utilities.h"

namespace CAMTMT940 {

namespace {

bool has(std::string_view bytes, std::string_view marker) { return bytes.find(marker) != std::string_view::npos; }

void report(const char* heading, const std::filesystem::path& file) {
    ErrorModule::bIsError = true;
    ErrorModule::AddERRORrow(heading);
    ErrorModule::AddERRORrow("Bestandsnaam        : " + file.filename().string());
    ErrorModule::AddERRORrow("");
}

}  // namespace

std::string sTypeOfBytes(std::string_view bytes) {
    if (bytes.size() > kTypeProbeBytes) bytes = bytes.substr(0, kTypeProbeBytes);
    if (has(bytes, "ToCstmrStmt><GrpHdr>")) return "10";
    if (has(bytes, "xsd:camt.052")) return "10";
    if (has(bytes, "xsd:camt.053")) return "10";
    if (has(bytes, "xsd:camt.054")) return "10";
    if (has(bytes, "<BkToCstmrAcctRpt><GrpHdr>")) return "10";
    if (has(bytes, ":100") && has(bytes, ":OFXSGML")) return "11";
    if (has(bytes, ":25:") && has(bytes, ":34F:")) return "21";
    if (has(bytes, ":20:") && has(bytes, ":25:")) return "20";
    {
        // A CODA file may begin with a UTF-8 byte-order mark.
        std::string_view coda = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
        if (coda.size() >= 128 && coda.substr(0, 5) == "00000" && coda[127] == '2') return "30";
    }
    if (has(DECLenFUNCT::sCleanUFT8(std::string(bytes)), "{\"BankAccountId\":")) return "40";
    if (has(bytes, "xsd:pain.001")) return "50";
    if (has(bytes, "xsd:pain.008")) return "51";
    return "00";
}

std::string sGetTypeBankOfFile(const std::filesystem::path& file) {
    std::error_code ec;
    bool exists = std::filesystem::exists(file, ec);
    if (ec) {
        report("BESTAND FOUT / FILE ERROR", file);
        return "00";
    }
    if (exists && std::filesystem::is_directory(file, ec)) {
        report("BESTAND FOUT / FILE ERROR", file);
        return "00";
    }
    if (!exists) {
        report("BESTAND NIET HERKEND / FILE NOT RECOGNIZED", file);
        return "00";
    }
    std::string bytes(kTypeProbeBytes, '\0');
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        report("BESTAND FOUT / FILE ERROR", file);
        return "00";
    }
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        report("BESTAND FOUT / FILE ERROR", file);
        return "00";
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::string code = sTypeOfBytes(bytes);
    if (code == "00") report("BESTAND NIET HERKEND / FILE NOT RECOGNIZED", file);
    return code;
}

std::string sGetTypeBank(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(fBankFiles.size())) {
        report("BESTAND NIET HERKEND / FILE NOT RECOGNIZED", std::filesystem::path());
        return "00";
    }
    return sGetTypeBankOfFile(fBankFiles[static_cast<std::size_t>(index)]);
}

}  // namespace CAMTMT940
