#include "convert/BankFileType.h"

#include <fstream>

#include "convert/FileKinds.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"

namespace CAMTMT940 {

namespace {

void report(const char* heading, const std::filesystem::path& file) {
    ErrorModule::bIsError = true;
    ErrorModule::AddERRORrow(heading);
    ErrorModule::AddERRORrow("Bestandsnaam        : " + file.filename().string());
    ErrorModule::AddERRORrow("");
}

}  // namespace

std::string sTypeOfBytes(std::string_view bytes) { return filekinds::detect(bytes); }

std::string sGetTypeBankOfFile(const std::filesystem::path& file) {
    std::error_code ec;
    bool exists = std::filesystem::exists(file, ec);
    if (ec) {
        report("BESTAND FOUT / FILE ERROR", file);
        return filekinds::kUnknown;
    }
    if (exists && std::filesystem::is_directory(file, ec)) {
        report("BESTAND FOUT / FILE ERROR", file);
        return filekinds::kUnknown;
    }
    if (!exists) {
        report("BESTAND NIET HERKEND / FILE NOT RECOGNIZED", file);
        return filekinds::kUnknown;
    }
    std::string bytes(kTypeProbeBytes, '\0');
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        report("BESTAND FOUT / FILE ERROR", file);
        return filekinds::kUnknown;
    }
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        report("BESTAND FOUT / FILE ERROR", file);
        return filekinds::kUnknown;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::string code = sTypeOfBytes(bytes);
    if (code == filekinds::kUnknown) report("BESTAND NIET HERKEND / FILE NOT RECOGNIZED", file);
    return code;
}

std::string sGetTypeBank(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(fBankFiles.size())) {
        report("BESTAND NIET HERKEND / FILE NOT RECOGNIZED", std::filesystem::path());
        return filekinds::kUnknown;
    }
    return sGetTypeBankOfFile(fBankFiles[static_cast<std::size_t>(index)]);
}

}  // namespace CAMTMT940
