#include "aichat/AISafety.h"

#include "core/Language.h"
#include "core/Text.h"

namespace aichat {

namespace {

// Why a query is refused, in the order of the list text; the forbidden word fills %1.
std::string rejection(std::size_t which, std::string_view word = {}) {
    return tekstRegel(TextId::TheQueryIsEmpty, which,
                      "De query is leeg.\nAlleen SELECT-query's zijn toegestaan.\nMeerdere SQL-statements zijn niet "
                      "toegestaan.\nHet verboden SQL-commando '%1' is aangetroffen.\nSQLite-systeemtabellen mogen "
                      "niet worden geraadpleegd.",
                      {word});
}

bool wordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// Whether word occurs in text as a whole word, ASCII case ignored (a regular expression \bWORD\b).
bool containsWord(const std::string& text, const std::string& word) {
    const std::string upper = toUpperAscii(text);
    for (std::size_t at = upper.find(word); at != std::string::npos; at = upper.find(word, at + 1)) {
        const bool before = at > 0 && wordChar(upper[at - 1]);
        const bool after = at + word.size() < upper.size() && wordChar(upper[at + word.size()]);
        if (!before && !after) return true;
    }
    return false;
}

}  // namespace

bool IsVeiligeAISQL(const std::string& sql, std::string& reason) {
    reason.clear();
    const std::string normalised = toUpperAscii(trim(sql));
    if (normalised.empty()) {
        reason = rejection(0);
        return false;
    }
    // The first word and any white space after it: models write a query over several lines.
    const auto opensWith = [&normalised](std::string_view word) {
        return startsWith(normalised, word) && normalised.size() > word.size() &&
               std::string_view(" \t\n\r\f\v").find(normalised[word.size()]) != std::string_view::npos;
    };
    if (!opensWith("SELECT") && !opensWith("WITH")) {
        reason = rejection(1);
        return false;
    }
    std::string single = normalised;
    if (endsWith(single, ";")) single.pop_back();
    if (single.find(';') != std::string::npos) {
        reason = rejection(2);
        return false;
    }
    static const char* const kForbidden[] = {"INSERT", "UPDATE", "DELETE", "DROP",   "ALTER",   "CREATE",
                                             "VACUUM", "PRAGMA", "ATTACH", "DETACH", "REINDEX", "TRIGGER"};
    for (const char* word : kForbidden) {
        if (containsWord(sql, word)) {
            reason = rejection(3, word);
            return false;
        }
    }
    if (normalised.find("SQLITE_MASTER") != std::string::npos ||
        normalised.find("SQLITE_SCHEMA") != std::string::npos) {
        reason = rejection(4);
        return false;
    }
    return true;
}

}  // namespace aichat
