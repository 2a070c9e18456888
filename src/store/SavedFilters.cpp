/*
 * Keeps filter definitions as rows of table Filters: it lists them, adds one under a generated
 * code, hands back the JSON text of a code and deletes by code. The functions that touch the table
 * first ask for the settings connection of this thread. When it does not open, noDatabase() builds
 * their answer, except in sUniekID, which gives kNoCode. A new code runs from codePrefix through
 * counter to uniqueCode, and add does that search and its insert in one transaction. Database
 * errors come back as outcome Failed with a message; only sUniekID lets DbError through.
 */
#include "store/SavedFilters.h"

#include "core/Db.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/TextToolkit.h"

namespace SavedFilters {

namespace {

// What an operation answers when the general database does not open: the reason for the user.
template <typename Result>
Result noDatabase(const DECLenFUNCT::GeneralConnection& db) {
    Result r;
    r.outcome = Outcome::NoDatabase;
    r.message = DECLenFUNCT::generalDbProblemText(db);
    return r;
}

// The capital of a letter of the ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic ranges; any
// other code point is its own capital.
unsigned capital(unsigned cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 32;
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
    if (cp == 0xFF) return 0x178;
    // Capital and small letter alternate here with the capital on the even code point, so clearing
    // the lowest bit gives it: U+0101 becomes U+0100.
    if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) return cp & ~1u;
    // In these ranges the capital is the odd one of the pair, so an even code point goes one down:
    // U+013A becomes U+0139.
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return (cp % 2 == 0) ? cp - 1 : cp;
    // The final sigma U+03C2 is left out because no letter stands 0x20 below it.
    if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) return cp - 0x20;
    if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
    if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
    return cp;
}

bool removedFromCode(char c) { return c == ' ' || c == '&' || c == '.' || c == '\'' || c == '-' || c == '_'; }

std::string counter(long long n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

ListResult list() {
    ListResult result;
    const auto db = DECLenFUNCT::settingsConnection();
    if (!db) return noDatabase<ListResult>(db);
    try {
        // Rows read before a statement fails stay in the result beside Failed, so callers go by
        // the outcome.
        auto st = db.db->prepare("SELECT Code, Naam, Datum FROM Filters");
        while (st.step()) result.rows.push_back({st.getText(0), st.getText(1), st.getText(2)});
    } catch (const DbError& e) {
        result.outcome = Outcome::Failed;
        result.message = e.what();
    }
    return result;
}

// Counts characters, not bytes, so a prefix with accented letters is longer than four bytes. An
// empty name gives "0000".
std::string codePrefix(const std::string& name) {
    std::string prefix;
    int kept = 0;
    for (std::size_t i = 0; i < name.size() && kept < 4;) {
        unsigned cp = 0;
        std::size_t length = 0;
        if (texttool::utf8At(name, i, cp, length)) {
            texttool::appendUtf8(prefix, capital(cp));
            i += length;
            ++kept;
            continue;
        }
        const char c = name[i++];
        if (removedFromCode(c)) continue;
        // A byte that starts no character is kept as it is.
        const auto byte = static_cast<unsigned char>(c);
        prefix += byte < 0x80 ? static_cast<char>(capital(byte)) : c;
        ++kept;
    }
    for (; kept < 4; ++kept) prefix += '0';
    return prefix;
}

namespace {

// The lowest free code of the name on this connection; throws DbError when the search fails.
std::string uniqueCode(Db& db, const std::string& name) {
    // With MAAN01 and MAAN03 in the table the loop stops at n = 2 and answers MAAN02.
    const std::string prefix = codePrefix(name);
    auto st = db.prepare("SELECT COUNT(Code) FROM Filters WHERE Code = ?");
    for (long long n = 1;; ++n) {
        const std::string candidate = prefix + counter(n);
        st.reset();
        st.bind(1, candidate);
        if (st.step() && st.getInt64(0) == 0) return candidate;
    }
}

}  // namespace

std::string sUniekID(const std::string& name) {
    const auto db = DECLenFUNCT::settingsConnection();
    // Reserves nothing: two calls without an add between them answer the same code.
    return db ? uniqueCode(*db.db, name) : kNoCode;
}

AddResult add(const std::string& name, const std::string& json, const std::string& today) {
    const auto db = DECLenFUNCT::settingsConnection();
    if (!db) return noDatabase<AddResult>(db);
    AddResult result;
    try {
        // The free code is looked up and taken in one transaction, so no other writer takes it between.
        Transaction tx(*db.db, true);
        // Set before the insert, so a failed insert still leaves a code in the result; it counts
        // only when the outcome is Done.
        result.code = uniqueCode(*db.db, name);
        auto st = db.db->prepare("INSERT INTO Filters (Code, Naam, JSON, Datum) VALUES (?, ?, ?, ?)");
        st.bind(1, result.code).bind(2, name).bind(3, json).bind(4, today);
        st.run();
        tx.commit();
    } catch (const DbError& e) {
        Platform::logDatabaseError("SavedFilters::add", e.what());
        result.outcome = Outcome::Failed;
        result.message = DECLenFUNCT::generalDbWriteReason(e);
    }
    return result;
}

JsonResult json(const std::string& code) {
    const auto db = DECLenFUNCT::settingsConnection();
    if (!db) return noDatabase<JsonResult>(db);
    JsonResult result;
    try {
        auto st = db.db->prepare("SELECT JSON FROM Filters WHERE Code = ?");
        st.bind(1, code);
        // Only the first row is read. A missing row answers NotFound, which keeps it apart from a
        // row whose JSON is empty.
        if (st.step())
            result.json = st.getText(0);
        else
            result.outcome = Outcome::NotFound;
    } catch (const DbError& e) {
        result.outcome = Outcome::Failed;
        result.message = e.what();
    }
    return result;
}

RemoveResult remove(const std::string& code) {
    const auto db = DECLenFUNCT::settingsConnection();
    if (!db) return noDatabase<RemoveResult>(db);
    try {
        // A code that no row has deletes nothing and still answers Done.
        auto st = db.db->prepare("DELETE FROM Filters WHERE Code = ?");
        st.bind(1, code);
        st.run();
    } catch (const DbError& e) {
        Platform::logDatabaseError("SavedFilters::remove", e.what());
        return {Outcome::Failed, DECLenFUNCT::generalDbWriteReason(e)};
    }
    return {};
}

}  // namespace SavedFilters
