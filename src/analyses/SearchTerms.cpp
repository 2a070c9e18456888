// Search terms: the built-in groups, the active term list, the hit counts and the details.
//
// The counts and details read Transactions once for all terms. A plain term in a plain text is
// looked for as the database's LIKE does: terms without "%" and "_" together by one multi-pattern
// automaton (ASCII letters folded, as LIKE does), a term that holds a wildcard with the database's own
// LIKE function. Where the term or the text holds any other character, the text's search form (folded
// once per row) is searched for the terms' search forms the same two ways. The results equal the
// per-term LIKE statements over the search forms (see ScreeningLiteral.h and its test).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Language.h"

#include "analyses/AnalysisSupport.h"
#include "analyses/MultiPattern.h"
#include "analyses/Screening.h"
#include "core/Db.h"
#include "core/DbFunctions.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/UnicodeText.h"
#include "store/PagedRows.h"

namespace Dunmere {

bool plainSearchText(std::string_view text) {
    bool ascii = true;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) continue;  // the common case: a printable ASCII character
        if (c >= 0x80)
            ascii = false;
        else if (unicodetext::isHiddenControl(c))
            return false;
    }
    return ascii || utf8Length(text) == static_cast<std::int64_t>(text.size());
}

namespace {
// The name plainSearchText is given as on a connection (giveSearchFunctions).
constexpr const char* kPlainTextFunction = "kv_plain_text";
}  // namespace

std::string plainSearchTextCondition(const std::string& value) {
    // A function of ours: a GLOB over the hidden controls cost each row of a scan more than the rest of
    // the statement.
    return std::string(kPlainTextFunction) + "(" + value + ")";
}

void giveSearchFunctions(Db& db) {
    addTextFunction(db, kSearchFormFunction, &searchTermForm);
    addTextTest(db, kPlainTextFunction, &plainSearchText);
}

std::string searchTermForm(std::string_view text) {
    return unicodetext::skeleton(unicodetext::foldTextKeepingEdges(text));
}

std::string searchTermPattern(std::string_view term) {
    std::string pattern = "%";
    const auto piece = [&pattern](std::string_view part) {
        for (char c : searchTermForm(part)) {
            if (c == '%' || c == '_' || c == '\\') pattern += '\\';
            pattern += c;
        }
    };
    std::size_t from = 0;
    for (std::size_t wild; (wild = term.find_first_of("%_", from)) != std::string_view::npos; from = wild + 1) {
        piece(term.substr(from, wild - from));
        pattern += term[wild];
    }
    piece(term.substr(from));
    return pattern + "%";
}

std::string searchTermCondition(const std::string& column, const std::string& term, const std::string& pattern,
                                const std::string& form) {
    return "CASE WHEN " + plainSearchTextCondition(term) + " AND " + plainSearchTextCondition(column) + " THEN " +
           column + " LIKE '%' || " + term + " || '%' ELSE " + form + " LIKE " + pattern + " ESCAPE '\\' END";
}

namespace {

// Finds which terms a text contains.
class TermMatcher {
public:
    explicit TermMatcher(const std::vector<std::string>& terms) : stamp_(terms.size(), 0), plainTerm_(terms.size()) {
        for (std::size_t i = 0; i < terms.size(); ++i) {
            const int t = static_cast<int>(i);
            const bool plain = plainSearchText(terms[i]);
            plainTerm_[i] = plain;
            if (!plain) ++termsBeyondPlain_;
            if (hasLikeWildcard(terms[i])) {
                if (plain) wild_.push_back({t, "%" + terms[i] + "%"});
                foldedWild_.push_back({t, searchTermPattern(terms[i])});
            } else {
                if (plain) {
                    plain_.add(terms[i]);
                    plainTermOf_.push_back(t);
                }
                folded_.add(searchTermForm(terms[i]));
                foldedTerm_.push_back(t);
            }
        }
        plain_.build();
        folded_.build();
    }

    // Appends to `found` the index of every term the text contains, each once (order undefined).
    void match(const std::string& text, std::vector<int>& found) {
        ++round_;
        const auto mark = [&](int t) {
            if (stamp_[static_cast<std::size_t>(t)] != round_) {
                stamp_[static_cast<std::size_t>(t)] = round_;
                found.push_back(t);
            }
        };
        const bool plainText = plainSearchText(text);
        if (plainText) {
            plain_.scan(text, [&](int id) { mark(plainTermOf_[static_cast<std::size_t>(id)]); });
            for (const auto& w : wild_)
                if (sqlLike(w.pattern, text)) mark(w.term);
            // Plain text is searched in its search form only for the terms beyond plain.
            if (termsBeyondPlain_ == 0) return;
        }
        // A plain term in a plain text was looked for above, as it is.
        const auto wanted = [&](int t) { return !plainText || !plainTerm_[static_cast<std::size_t>(t)]; };
        form_ = searchTermForm(text);
        folded_.scan(form_, [&](int id) {
            const int t = foldedTerm_[static_cast<std::size_t>(id)];
            if (wanted(t)) mark(t);
        });
        for (const auto& w : foldedWild_)
            if (wanted(w.term) && sqlLike(w.pattern, form_, '\\')) mark(w.term);
    }

private:
    struct Wild {
        int term;
        std::string pattern;
    };
    // The plain terms as they are, for plain text.
    MultiPattern plain_;
    std::vector<int> plainTermOf_;
    std::vector<Wild> wild_;
    // Every term in its search form, for text beyond plain (and the terms beyond plain in plain text).
    MultiPattern folded_;
    std::vector<int> foldedTerm_;
    std::vector<Wild> foldedWild_;
    std::vector<std::uint64_t> stamp_;
    std::vector<bool> plainTerm_;
    std::size_t termsBeyondPlain_ = 0;
    std::uint64_t round_ = 0;
    std::string form_;
};

// "No connection to the settings database" and "the search terms could not be read", from the list
// texts of the search-term window.
std::string noConnection() {
    return tekstRegel(TextId::CannotConnectToThe, 0, "Kan geen verbinding maken met de database.");
}
std::string termsNotRead(const std::string& why) {
    return tekstRegel(TextId::ErrorWhileReadingThe, 1,
                      "Fout bij ophalen van groepen: %1\nFout bij ophalen van zoektermen: %1", {why});
}

// Opens the data database for a scan; on failure the result says so.
std::optional<Db> openDataForScan(ScanResult& result, const ScanControl& control) {
    std::error_code ec;
    if (!std::filesystem::exists(control.dataPath(), ec)) {
        result.end = RunEnd::Failed;
        result.message = noBankFilesYetText();
        return std::nullopt;
    }
    try {
        return Db(control.dataPath().string(), std::string(), OpenMode::ReadOnly);
    } catch (const DbError& e) {
        result.end = RunEnd::Failed;
        result.message =
            tekst(TextId::ConnectingToTheDatabase, "Verbinding met database mislukt: %1", {failureInWords(e)});
        return std::nullopt;
    }
}

// Rows of Transactions, for progress figures (0 when unknown).
std::int64_t transactionRows(Db& data, const std::string& where) {
    try {
        Statement st = data.prepare("SELECT COUNT(*) FROM Transactions" + where);
        return st.step() ? st.getInt64(0) : 0;
    } catch (const DbError&) {
        return 0;
    }
}

}  // namespace

std::string noBankFilesYetText() {
    return tekst(TextId::NoBankFilesHave, "Er zijn nog geen bankbestanden ingelezen: lees eerst bankbestanden in.");
}

void ScanControl::progress(std::int64_t count, std::int64_t total) const {
    if (onProgress) {
        onProgress(count, total);
    } else {
        CAMTMT940::iBANKtotal = total;
        CAMTMT940::iBANKcurrent = count;
    }
}

std::filesystem::path ScanControl::dataPath() const {
    return dataDb.empty() ? DECLenFUNCT::fappDATA / "data.sqlite" : dataDb;
}

std::shared_ptr<Dataset> emptyCountTable() {
    auto t = std::make_shared<Dataset>();
    t->AddHead("Zoekterm", kTypeText);
    t->AddHead("CountInUstrd", kTypeCount);
    t->AddHead("CountInAddtlNtryInf", kTypeCount);
    return t;
}

std::shared_ptr<Dataset> emptyDetailTable() {
    auto t = std::make_shared<Dataset>();
    const std::pair<const char*, std::int64_t> heads[] = {
        {"Zoekterm", kTypeText},  {"MatchIn", kTypeCode},  {"StmtIBAN", kTypeText},  {"BookgDt", kTypeDate},
        {"ValDt", kTypeDate},     {"Amount", kTypeAmount}, {"StmtCcy", kTypeCode},   {"Ustrd", kTypeText},
        {"RmtInfRef", kTypeText}, {"PartyNm", kTypeText},  {"PartyIBAN", kTypeText}, {"AddtlNtryInf", kTypeText}};
    for (const auto& [title, type] : heads) t->AddHead(title, type);
    return t;
}

TermList LaadZoektermenFraude(bool store) {
    TermList list;
    // This thread's settings connection: opening the keyed database again would derive the key again.
    Db* db = DECLenFUNCT::settingsConnection().db;
    if (!db) {
        list.notices.push_back(noConnection());
    } else {
        try {
            Statement st = db->prepare(
                "SELECT DISTINCT Zoekterm FROM Zoektermen WHERE Zoekgroep IN (SELECT Zoektgroep FROM Zoekgroep "
                "WHERE GroepAanUit = 'aan') ORDER BY Zoekterm");
            while (st.step())
                if (!st.isNull(0)) list.terms.push_back(st.getText(0));
        } catch (const DbError& e) {
            list.notices.push_back(termsNotRead(failureInWords(e)));
        }
    }
    if (store) CAMTMT940::sZoektermen = list.terms;
    return list;
}

std::shared_ptr<Dataset> searchTermCounts(Db& data, const std::vector<std::string>& terms, const ScanControl& control) {
    auto table = emptyCountTable();
    const auto n = static_cast<std::int64_t>(terms.size());
    control.progress(0, n);
    if (terms.empty()) return table;

    const std::int64_t rows = transactionRows(data, control.where);
    TermMatcher matcher(terms);
    std::vector<std::int64_t> inUstrd(terms.size(), 0), inAddtl(terms.size(), 0);
    std::vector<int> found;
    Statement st = data.prepare("SELECT Ustrd, AddtlNtryInf FROM Transactions" + control.where);
    std::int64_t done = 0;
    int lastTerm = -1;
    while (st.step()) {
        if ((++done & 1023) == 0) {
            if (control.stopRequested()) return nullptr;
            // The window reads the status twice a second: hand it the latest term here, not per hit.
            if (lastTerm >= 0) control.setStatus(terms[static_cast<std::size_t>(lastTerm)]);
            // The counter walks through the terms as the rows pass.
            if (rows > 0) control.progress(std::min(n, n * done / rows), n);
        }
        for (int col = 0; col < 2; ++col) {
            if (st.isNull(col)) continue;
            found.clear();
            matcher.match(st.getText(col), found);
            auto& counts = col == 0 ? inUstrd : inAddtl;
            for (int t : found) ++counts[static_cast<std::size_t>(t)];
            if (!found.empty()) lastTerm = found.front();
        }
    }
    control.progress(n, n);
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (inUstrd[i] == 0 && inAddtl[i] == 0) continue;
        table->appendCell(terms[i]);
        table->appendCell(std::to_string(inUstrd[i]));
        table->appendCell(std::to_string(inAddtl[i]));
    }
    table->updateRowcount();
    if (!terms.empty()) control.setStatus(terms.back());
    return table;
}

namespace {

// The two cells of a details row that the data set does not have: the term and where it matched.
// Each row keeps its term's number and its place in one 32-bit code (term << 2 | place).
class TermHitCells final : public HeldCells {
public:
    static constexpr std::uint32_t kUstrd = 1, kAddtl = 2, kBoth = 3;

    TermHitCells(std::vector<std::string> terms, std::vector<std::uint32_t> codes)
        : terms_(std::move(terms)), codes_(std::move(codes)) {}
    std::size_t columns() const override { return 2; }
    std::string_view cell(std::size_t row, std::size_t column) const override {
        if (row >= codes_.size()) return {};
        const std::uint32_t code = codes_[row];
        if (column == 0) return terms_[code >> 2];
        if (column != 1) return {};
        switch (code & 3) {
            case kBoth: return "BEIDE";
            case kUstrd: return "Ustrd";
            default: return "AddtlNtryInf";
        }
    }
    std::size_t memoryBytes() const override {
        std::size_t bytes = codes_.capacity() * sizeof(std::uint32_t) + terms_.capacity() * sizeof(std::string);
        for (const auto& t : terms_) bytes += t.capacity();
        return bytes;
    }

private:
    std::vector<std::string> terms_;
    std::vector<std::uint32_t> codes_;
};

}  // namespace

std::shared_ptr<Dataset> searchTermDetails(Db& data, const std::vector<std::string>& terms,
                                           const ScanControl& control) {
    control.progress(0, static_cast<std::int64_t>(terms.size()));
    if (terms.empty()) return emptyDetailTable();

    // The list is read by page: per hit only the row's number, its booking date's number (for the
    // order) and the term with where it matched. The rows are found through the list's own
    // connection, so that the cells read later are those of the rows the scan saw.
    auto source =
        std::make_shared<RowSource>(data.path(), support::transactionListRow(), support::transactionListRange());
    struct Hit {
        std::int64_t rowid;
        std::uint32_t date;  // 0: no booking date; else 1 + the date's number among the distinct dates
        std::uint32_t code;  // term << 2 | where it matched
    };
    TermMatcher matcher(terms);
    std::vector<Hit> hits;
    std::vector<int> inUstrd, inAddtl;
    std::vector<std::uint8_t> where(terms.size(), 0);
    std::unordered_map<std::string, std::uint32_t> dateNumber;
    std::vector<std::string_view> dates;  // by number - 1: the date's text (the map's key)
    {
        Statement st =
            source->db().prepare("SELECT rowid, BookgDt, Ustrd, AddtlNtryInf FROM Transactions" + control.where);
        std::int64_t done = 0;
        std::string key;
        while (st.step()) {
            if ((++done & 1023) == 0) {
                if (control.stopRequested()) return nullptr;
                if (!hits.empty()) control.setStatus(terms[hits.back().code >> 2]);
            }
            inUstrd.clear();
            inAddtl.clear();
            if (!st.isNull(2)) matcher.match(st.getText(2), inUstrd);
            if (!st.isNull(3)) matcher.match(st.getText(3), inAddtl);
            if (inUstrd.empty() && inAddtl.empty()) continue;
            for (int t : inUstrd) where[static_cast<std::size_t>(t)] |= TermHitCells::kUstrd;
            for (int t : inAddtl) where[static_cast<std::size_t>(t)] |= TermHitCells::kAddtl;
            std::uint32_t date = 0;
            if (!st.isNull(1)) {
                key.assign(st.textView(1));
                auto [it, added] = dateNumber.try_emplace(key, static_cast<std::uint32_t>(dates.size() + 1));
                if (added) dates.push_back(it->first);
                date = it->second;
            }
            const std::int64_t rowid = st.getInt64(0);
            auto record = [&](int t) {
                std::uint8_t& w = where[static_cast<std::size_t>(t)];
                if (w == 0) return;
                hits.push_back({rowid, date, static_cast<std::uint32_t>(t) << 2 | w});
                w = 0;
            };
            for (int t : inUstrd) record(t);
            for (int t : inAddtl) record(t);
        }
    }
    if (!hits.empty()) control.setStatus(terms[hits.back().code >> 2]);
    if (control.stopRequested()) return nullptr;
    // By term (the list is in byte order), then booking date (NULL first, as the database sorts it,
    // then by the bytes of its text), then rowid.
    std::vector<std::uint32_t> rank(dates.size() + 1, 0);
    {
        std::vector<std::uint32_t> byText(dates.size());
        for (std::size_t i = 0; i < byText.size(); ++i) byText[i] = static_cast<std::uint32_t>(i);
        std::sort(byText.begin(), byText.end(), [&](std::uint32_t a, std::uint32_t b) { return dates[a] < dates[b]; });
        for (std::size_t r = 0; r < byText.size(); ++r) rank[byText[r] + 1] = static_cast<std::uint32_t>(r + 1);
    }
    dateNumber = {};
    for (Hit& h : hits) h.date = rank[h.date];
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if ((a.code >> 2) != (b.code >> 2)) return (a.code >> 2) < (b.code >> 2);
        if (a.date != b.date) return a.date < b.date;
        return a.rowid < b.rowid;
    });

    auto table = emptyDetailTable();
    std::vector<std::int64_t> rowids(hits.size());
    std::vector<std::uint32_t> codes(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        rowids[i] = hits[i].rowid;
        codes[i] = hits[i].code;
    }
    hits = {};
    // Zoekterm and MatchIn are held, the other ten read from the data set.
    std::vector<int> columns = {PagedRows::heldColumn(0), PagedRows::heldColumn(1)};
    for (int c = 0; c < source->columns(); ++c) columns.push_back(c);
    table->paged = std::make_shared<PagedRows>(std::move(source), std::move(columns));
    table->paged->hold(std::make_shared<TermHitCells>(terms, std::move(codes)));
    table->paged->assign(std::move(rowids));
    table->bRowtag = true;
    table->updateRowcount();
    return table;
}

namespace {

// Loads the active terms and runs one scan over them: finished with its table, cancelled, or failed
// with the prefix and the database's message.
template <class Scan>
ScanResult runTermScan(const ScanControl& control, Scan scan, TextId failure, const char* failureFallback) {
    ScanResult result;
    TermList list = LaadZoektermenFraude();
    result.notices = list.notices;
    control.progress(0, static_cast<std::int64_t>(list.terms.size()));
    auto data = openDataForScan(result, control);
    if (!data) return result;
    try {
        auto table = scan(*data, list.terms, control);
        if (!table) {
            result.end = RunEnd::Cancelled;
            return result;
        }
        result.end = RunEnd::Finished;
        result.table = std::move(table);
    } catch (const DbError& e) {
        result.end = RunEnd::Failed;
        result.message = tekst(failure, failureFallback, {failureInWords(e)});
    }
    return result;
}

}  // namespace

ScanResult DSzoektermenFIN(const ScanControl& control) {
    return runTermScan(
        control, [](auto& db, const auto& terms, const ScanControl& c) { return searchTermCounts(db, terms, c); },
        TextId::CountingTheSearchTerms, "Zoektermen tellen mislukt: %1");
}

ScanResult DSzoektermdetailsFIN(const ScanControl& control) {
    return runTermScan(
        control, [](auto& db, const auto& terms, const ScanControl& c) { return searchTermDetails(db, terms, c); },
        TextId::FindingTheSearchTerm, "Zoektermen details mislukt: %1");
}

}  // namespace Dunmere

namespace DECLenFUNCT {

const std::vector<BuiltInGroup>& builtInSearchGroups() {
    static const std::vector<BuiltInGroup> groups = {
        {"StandaardNL", {"fraude",         "omkoping",          "corruptie",        "gift",          "betaling contant",
                         "onder de tafel", "onregelmatigheid",  "dubbele betaling", "verduistering", "onterecht",
                         "zwarte kas",     "anonieme betaling", "commissie",        "contant",       "horloge",
                         "rolex",          "sieraden",          "giftcard",         "divers",        "bonus",
                         "boete",          "advocaat",          "schikking",        "reis",          "hotel",
                         "representatie",  "entertainment",     "parfum",           "wellness"}},
        {"StandaardEN",
         {"fraud",        "bribe",          "corruption",    "kickback",      "cash payment",  "under the table",
          "irregularity", "double payment", "embezzlement",  "unauthorized",  "slush fund",    "anonymous payment",
          "commission",   "cash",           "watch",         "jewelry",       "gift card",     "fine",
          "lawyer",       "settlement",     "bonus",         "miscellaneous", "entertainment", "luxury",
          "travel",       "reimbursement",  "representation"}},
    };
    return groups;
}

bool isBuiltInSearchGroup(const std::string& name) {
    for (const auto& g : builtInSearchGroups())
        if (textEquals(name, g.name)) return true;
    return false;
}

std::vector<std::string> SyncZoekgroepen() {
    std::vector<std::string> messages;
    // This thread's settings connection: opening the keyed database again would derive the key again.
    Db* db = settingsConnection().db;
    if (!db) {
        messages.push_back(Dunmere::noConnection());
        return messages;
    }
    for (const auto& group : builtInSearchGroups()) {
        const std::string name = group.name;
        try {
            bool rewrite = false;
            Statement version = db->prepare("SELECT versie FROM Zoekgroep WHERE Zoektgroep = ?");
            version.bind(1, name);
            if (!version.step()) {
                Statement insert =
                    db->prepare("INSERT INTO Zoekgroep (Zoektgroep, GroepAanUit, versie) VALUES (?, ?, ?)");
                insert.bind(1, name).bind(2, "aan").bind(3, "1");
                insert.run();
                rewrite = true;
            } else if (version.getText(0) != "1") {
                Statement update = db->prepare("UPDATE Zoekgroep SET versie = ? WHERE Zoektgroep = ?");
                update.bind(1, "1").bind(2, name);
                update.run();
                rewrite = true;
            }
            version = Statement();
            if (rewrite) {
                Statement del = db->prepare("DELETE FROM Zoektermen WHERE Zoekgroep = ?");
                del.bind(1, name);
                del.run();
            }
            Statement exists = db->prepare("SELECT 1 FROM Zoektermen WHERE Zoekterm = ? AND Zoekgroep = ?");
            Statement insert = db->prepare("INSERT INTO Zoektermen (Zoekterm, Zoekgroep) VALUES (?, ?)");
            for (const char* term : group.terms) {
                exists.reset();
                exists.bind(1, term).bind(2, name);
                const bool present = exists.step();
                exists.reset();
                if (present) continue;
                insert.reset();
                insert.bind(1, term).bind(2, name);
                insert.run();
            }
        } catch (const DbError& e) {
            const std::string reason = generalDbWriteReason(e);
            if (reason == tekst(TextId::AnUnexpectedDatabaseError, "een onverwachte fout van de database")) {
                messages.push_back("Fout bij verwerken van groep " + name + ": " + e.what());
                continue;
            }
            // A settings file that does not take the write (it or its folder may only be read, a full
            // disk): one sentence in our words.
            Platform::logDatabaseError("SyncZoekgroepen", e.what());
            messages.push_back(tekst(TextId::TheBuiltInSearch,
                                     "De ingebouwde zoektermen van groep %1 zijn niet bijgewerkt: het "
                                     "instellingenbestand %2 kan niet worden beschreven (%3); de zoektermen die er al "
                                     "stonden, worden gebruikt.",
                                     {name, DBfolderALG.string(), reason}));
        }
    }
    return messages;
}

}  // namespace DECLenFUNCT
