#include "core/ISOloader.h"

#include <filesystem>
#include <map>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Text.h"

namespace ISOloader {

std::vector<std::string> sLANDISONAME;
std::vector<std::string> sLANDISOCODE;
std::vector<std::string> sCURISOCODE;
std::vector<std::string> sCURISONAME;

namespace {

// Names per interface language ("NL", "EN", "DE", "FR"), parallel to the code lists, for the
// reference tables that carry a column per language.
std::map<std::string, std::vector<std::string>> countryNamesByLanguage;
std::map<std::string, std::vector<std::string>> currencyNamesByLanguage;

struct Loaded {
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::map<std::string, std::vector<std::string>> byLanguage;
};

// Runs the query on the reference database and appends its rows to the lists. A missing or
// unreadable database leaves everything as it was; so does a query that fails halfway.
void load(const char* routine, const char* fileName, const char* sql, std::vector<std::string>& first,
          std::vector<std::string>& second, std::map<std::string, std::vector<std::string>>& byLanguage,
          bool nameFirst) {
    const std::filesystem::path file = Platform::resourcesFolder() / fileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return;
    Loaded loaded;
    try {
        Db db(file.string(), {}, OpenMode::ReadOnly);
        Statement st = db.prepare(sql);
        if (st.columnCount() < 2) return;
        std::vector<std::pair<std::string, int>> languageColumns;
        for (int c = 2; c < st.columnCount(); ++c)
            for (const auto& code : DECLenFUNCT::kLanguageCodes)
                if (textEquals(st.columnName(c), code)) languageColumns.emplace_back(code, c);
        while (st.step()) {
            loaded.first.push_back(st.getText(0));
            loaded.second.push_back(st.getText(1));
            for (const auto& [code, column] : languageColumns) loaded.byLanguage[code].push_back(st.getText(column));
        }
    } catch (const DbError& e) {
        Platform::logDatabaseError(routine, e.what());
        return;
    }
    const std::size_t before = first.size();
    first.insert(first.end(), loaded.first.begin(), loaded.first.end());
    second.insert(second.end(), loaded.second.begin(), loaded.second.end());
    // Language lists stay parallel to the code list: earlier rows without them get empty names.
    const std::vector<std::string>& codes = nameFirst ? second : first;
    for (const auto& code : DECLenFUNCT::kLanguageCodes) {
        auto found = loaded.byLanguage.find(code);
        std::vector<std::string>& names = byLanguage[code];
        names.resize(before);
        if (found != loaded.byLanguage.end()) names.insert(names.end(), found->second.begin(), found->second.end());
        names.resize(codes.size());
    }
}

std::string lookup(const std::string& code, const std::vector<std::string>& codes,
                   const std::vector<std::string>& names,
                   const std::map<std::string, std::vector<std::string>>& byLanguage) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (!textEquals(codes[i], code)) continue;
        for (const auto& [language, translated] : byLanguage)
            if (textEquals(language, DECLenFUNCT::sTaal) && i < translated.size() && !translated[i].empty())
                return translated[i];
        return i < names.size() ? names[i] : std::string();
    }
    return {};
}

}  // namespace

void OpenISOcountryList() {
    load("OpenISOcountryList", "countryiso.db", "SELECT * FROM 'ISO landen' ORDER BY iso asc", sLANDISONAME,
         sLANDISOCODE, countryNamesByLanguage, true);
}

void OpenISOcurrencyList() {
    load("OpenISOcurrencyList", "curiso.db", "SELECT * FROM isovaluta ORDER BY CURcode asc", sCURISOCODE, sCURISONAME,
         currencyNamesByLanguage, false);
}

std::string sISOcountryNAME(const std::string& code) {
    return lookup(code, sLANDISOCODE, sLANDISONAME, countryNamesByLanguage);
}

std::string sISOcurNAME(const std::string& code) {
    return lookup(code, sCURISOCODE, sCURISONAME, currencyNamesByLanguage);
}

void clearLists() {
    sLANDISONAME.clear();
    sLANDISOCODE.clear();
    sCURISOCODE.clear();
    sCURISONAME.clear();
    countryNamesByLanguage.clear();
    currencyNamesByLanguage.clear();
}

}  // namespace ISOloader
