#include "aichat/AISafety.h"

#include "core/Language.h"
#include "core/SqlText.h"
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

// Whether word occurs in upper (a text in ASCII capitals) as a whole word (a regular expression \bWORD\b).
bool containsWord(const std::string& upper, std::string_view word) {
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
    const std::string_view text(sql);
    std::size_t at = sqltext::skipFiller(text, 0);
    if (at == text.size()) {
        reason = rejection(0);
        return false;
    }
    // Models open a query with a comment, or put it in parentheses, and write it over several lines:
    // the first word after those, followed by any white space.
    while (at < text.size() && text[at] == '(') at = sqltext::skipFiller(text, at + 1);
    const std::string start = toUpperAscii(text.substr(at, 7));
    const auto opensWith = [&start](std::string_view word) {
        return startsWith(start, word) && start.size() > word.size() &&
               std::string_view(" \t\n\r\f\v").find(start[word.size()]) != std::string_view::npos;
    };
    if (!opensWith("SELECT") && !opensWith("WITH")) {
        reason = rejection(1);
        return false;
    }
    // One statement: a ";" outside the quoted texts and comments may only be followed by empty ones.
    const std::size_t end = sqltext::findOutside(text, at, ";");
    if (!sqltext::onlyFillerFrom(text, end)) {
        reason = rejection(2);
        return false;
    }
    const std::string normalised = toUpperAscii(sql);
    static const char* const kForbidden[] = {"INSERT", "UPDATE", "DELETE", "DROP",   "ALTER",   "CREATE",
                                             "VACUUM", "PRAGMA", "ATTACH", "DETACH", "REINDEX", "TRIGGER"};
    for (const char* word : kForbidden) {
        if (containsWord(normalised, word)) {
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
