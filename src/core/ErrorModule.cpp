#include "core/ErrorModule.h"

#include "core/AXOSVersion.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"

namespace ErrorModule {

std::atomic<bool> bIsError{false};
SharedTextList sErrorData;
std::string sERRORLanguage = "EN";

void ResetERROR() {
    bIsError = false;
    sErrorData.clear();
    const std::string indent(32, ' ');
    const std::string version = AXOSVersion::VersionString();
    const std::string appearance =
        tekstRegel(TextId::DarkModeOnDark, Platform::isDarkAppearance() ? 0 : 1, "Darkmode aan\nDarkmode uit");
    AddERRORrow(indent + "--- FOUTMELDING(EN) / ERROR(S) ---");
    AddERRORrow(indent + DECLenFUNCT::sProgname + " " + DECLenFUNCT::sProgvers);
    AddERRORrow(indent + version);
    AddERRORrow(indent + appearance);
    AddERRORrow(std::string());
    AddERRORrow(std::string(78, '-'));
}

void AddERRORrow(const std::string& row) {
    std::string cleaned;
    cleaned.reserve(row.size());
    for (char ch : row)
        if (ch != '\n' && ch != '\r') cleaned += ch;
    sErrorData.push_back(cleaned);
}

}  // namespace ErrorModule
