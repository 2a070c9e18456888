// Sanctions screening and entity details.
//
// The screening normalises every distinct counterparty name once, reads the listed names of
// sanctions.db (attached read-only) once, and finds the pairs in memory: equal normal forms by a
// hash look-up, containment in both directions by two multi-pattern automata (listed names found in
// counterparty names, counterparty names found in listed names). A name holding "%" or "_" is a LIKE
// pattern in the containment test, so such names are tested with the database's own LIKE. The hits
// equal those of the two INSERT ... SELECT passes over every pair (ScreeningLiteral.h, tested).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "analyses/AnalysisSupport.h"
#include "analyses/MultiPattern.h"
#include "analyses/Screening.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "core/UnicodeText.h"

namespace Dunmere {

namespace {

std::uint32_t upperCodePoint(std::uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0x80) return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c == 0xB5) return 0x39C;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A: pairs of upper and lower case, upper first, except two runs where the
        // lower case letter comes second in an odd/even shifted pairing.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x3AC && c <= 0x3AF) {
        static const std::uint32_t accented[] = {0x386, 0x388, 0x389, 0x38A};
        return accented[c - 0x3AC];
    }
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

bool isTrimSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimSpaces(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isTrimSpace(s[b])) ++b;
    while (e > b && isTrimSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Replaces every occurrence of `from` by `to`, scanning left to right and not looking again at
// what was put in.
void replaceEvery(std::string& s, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = s.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(s, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    if (pos == 0) return;
    out.append(s, pos, std::string::npos);
    s = std::move(out);
}

constexpr const char* kExactExplanation = "Exacte match op genormaliseerde tegenpartijnaam";
constexpr const char* kContainsExplanation =
    "Mogelijke match: naam bevat sanctienaam of sanctienaam bevat tegenpartijnaam";
// The same for a counterparty name that holds hidden or text-direction characters.
constexpr const char* kHiddenExplanations =
    "Exacte match op genormaliseerde tegenpartijnaam; let op: de naam bevat verborgen tekens of richtingstekens\n"
    "Mogelijke match: naam bevat sanctienaam of sanctienaam bevat tegenpartijnaam; let op: de naam bevat verborgen "
    "tekens of richtingstekens";

// The explanation of a hit in the interface language; the table keeps the words it was written with.
std::string shownExplanation(const std::string& stored) {
    constexpr const char* kShown =
        "Exacte match op genormaliseerde tegenpartijnaam\n"
        "Mogelijke match: naam bevat sanctienaam of sanctienaam bevat tegenpartijnaam";
    if (stored == kExactExplanation) return tekstRegel(TextId::ExactMatchOnThe, 0, kShown);
    if (stored == kContainsExplanation) return tekstRegel(TextId::ExactMatchOnThe, 1, kShown);
    if (stored == sanctionExplanation(true, true))
        return tekstRegel(TextId::ExactMatchOnThe_2053, 0, kHiddenExplanations);
    if (stored == sanctionExplanation(false, true))
        return tekstRegel(TextId::ExactMatchOnThe_2053, 1, kHiddenExplanations);
    return stored;
}

struct Party {
    std::string name;
    std::string normalized;
    std::int64_t count;
    bool hidden;  // the name holds hidden or text-direction characters
};

struct Listed {
    std::string entity, original, normalized, subjectTypeCode, programme;
    bool nullEntity, nullOriginal, nullSubject, nullProgramme;
};

void bindText(Statement& st, int index, const std::string& value, bool isNull) {
    if (isNull)
        st.bindNull(index);
    else
        st.bind(index, value);
}

}  // namespace

std::string upperCaseUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            ++i;
            continue;
        }
        // Two-byte sequences cover every letter this function changes.
        if ((c & 0xE0) == 0xC0 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            const std::uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            if (cp >= 0x80) {
                texttool::appendUtf8(out, upperCodePoint(cp));
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
        ++i;
    }
    return out;
}

const std::string& sanctionExplanation(bool exact, bool hiddenInName) {
    static const std::string plain[] = {kContainsExplanation, kExactExplanation};
    static const std::string hidden[] = {
        std::string(kContainsExplanation) + "; let op: de naam bevat verborgen tekens of richtingstekens",
        std::string(kExactExplanation) + "; let op: de naam bevat verborgen tekens of richtingstekens"};
    return (hiddenInName ? hidden : plain)[exact ? 1 : 0];
}

std::string SanctionMatchForm(const std::string& name) {
    // Every dash separates words as the hyphen does. The skeleton writes a look-alike of a separator
    // as the ASCII character it looks like (a Unicode minus as "-", a curly apostrophe as "'", a
    // fraction slash as "/"): the form is normalised once more, so that those separate words as the
    // characters they imitate do.
    const std::string folded = unicodetext::dashesAsHyphens(unicodetext::foldText(name));
    return NormalizeSanctionName(unicodetext::skeleton(NormalizeSanctionName(folded)));
}

std::string NormalizeSanctionName(const std::string& name) {
    std::string s = trimSpaces(upperCaseUtf8(name));
    for (char c : {'.', ',', '-', '_', '/', '\'', '"', '(', ')'}) std::replace(s.begin(), s.end(), c, ' ');
    s = " " + s + " ";
    for (const char* form : {" B V ", " BV ", " LTD ", " LIMITED ", " GMBH ", " SA ", " LLC ", " INC "})
        replaceEvery(s, form, " ");
    while (s.find("  ") != std::string::npos) replaceEvery(s, "  ", " ");
    return trimSpaces(s);
}

namespace {

// The screening's steps and messages, and the captions of an entity's details: list texts of the
// language table in the order of these enums.
enum Message {
    kFetchHits,
    kCollectNames,
    kNoData,
    kNoList,
    kNoNameTable,
    kNoNameColumn,
    kFailed,
    kDetailsFailed,
    kNoNames
};
// A sanctions list that cannot be used (no name table, a column missing, no names): its text is
// already the sentence the user reads.
struct ListUnusable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string message(Message which, std::string_view arg = {}) {
    return tekstRegel(TextId::FetchingTheHitsCollecting, which,
                      "Hits ophalen\nUnieke partyNames verzamelen\nKan data.sqlite niet openen: %1\nsanctions.db niet "
                      "gevonden in Resources.\ntabel SanctionSearchName ontbreekt in sanctions.db\nkolom %1 ontbreekt "
                      "in SanctionSearchName\nSanctieanalyse mislukt: %1\nDetails ophalen mislukt: %1\nsanctions.db bevat "
                      "geen namen",
                      {arg});
}
enum Caption {
    kEuReference,
    kUnId,
    kDesignated,
    kType,
    kProgramme,
    kRegulation,
    kPublication,
    kRemark,
    kListDate,
    kAliases,
    kName,
    kFunction,
    kAddresses,
    kAddress,
    kIdentifications,
    kIdentification,
    kValidFrom,
    kValidTo
};
std::string caption(Caption which, std::string_view arg = {}) {
    return tekstRegel(TextId::EUReferenceUNID, which,
                      "EU referentie\nVN ID\nDatum aanwijzing\nType\nProgramma\nRegeling\nPublicatie "
                      "URL\nOpmerking\nLijstdatum\nAliassen / namen\nNaam\nFunctie\nAdressen\nAdres\nIdentificaties\n"
                      "Identificatie\nvanaf %1\nt/m %1",
                      {arg});
}

}  // namespace

std::string sanctionsDbPath() { return (Platform::resourcesFolder() / "sanctions.db").string(); }

std::string sanctionsListDate() {
    const std::string path = sanctionsDbPath();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    try {
        Db list(path, std::string(), OpenMode::ReadOnly);
        Statement st = list.prepare("SELECT MAX(FileGenerationDate) FROM SanctionEntity");
        return st.step() && !st.isNull(0) ? trim(st.getText(0)) : std::string();
    } catch (const std::exception& e) {
        support::logFailure("sanctionsListDate", e);
        return {};
    }
}

bool sanctionsListIsOld(const std::string& listDate, const std::string& today) {
    auto day = [](const std::string& text) -> std::optional<std::chrono::sys_days> {
        if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
        int y = 0;
        unsigned m = 0, d = 0;
        if (std::sscanf(text.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3) return std::nullopt;
        const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
        if (!ymd.ok()) return std::nullopt;
        return std::chrono::sys_days(ymd);
    };
    const auto list = day(listDate);
    const auto now = day(today);
    if (!list || !now) return true;
    return *now - *list > std::chrono::days(365);
}

const char* const kCreateSanctionPartyHits =
    "CREATE TABLE SanctionPartyHits (PartyNm TEXT, PartyNmNormalized TEXT, TransactionsCount INTEGER, "
    "EntityLogicalId TEXT, SanctionName TEXT, SanctionNameNormalized TEXT, SubjectTypeCode TEXT, Programme TEXT, "
    "MatchType TEXT, MatchScore INTEGER, Explanation TEXT)";

// Read in the order that puts the best match of each counterparty name and listed entity first;
// readSanctionHits keeps that one.
const char* const kSelectSanctionHits =
    "SELECT PartyNm, TransactionsCount, SanctionName, Programme, MatchType, MatchScore, Explanation, EntityLogicalId "
    "FROM SanctionPartyHits ORDER BY PartyNm, EntityLogicalId, MatchScore DESC, SanctionName, MatchType";

std::shared_ptr<Dataset> readSanctionHits(Db& data, const ScanControl& control) {
    auto table = std::make_shared<Dataset>();
    const std::pair<const char*, std::int64_t> heads[] = {
        {"PartyNm", kTypeText},   {"Hits count", kTypeCount}, {"SanctionNm", kTypeText}, {"ProgramNm", kTypeText},
        {"MatchType", kTypeText}, {"Score", kTypeCount},      {"Uitleg", kTypeText}};
    for (const auto& [title, type] : heads) table->AddHead(title, type);
    std::int64_t total = 0;
    {
        Statement count = data.prepare("SELECT COUNT(*) FROM SanctionPartyHits");
        if (count.step()) total = count.getInt64(0);
    }
    control.setStatus(message(kFetchHits));
    control.progress(0, total);
    // One hit per counterparty name and listed entity: an entity found through several of its names
    // (aliases that normalise alike, an exact and a containing match) is shown once, with its best
    // match (highest score, then the first sanction name).
    struct Hit {
        std::string cells[7];
        std::string entity;
        bool nullEntity = false;
        std::int64_t score = 0;
        std::int64_t count = 0;
    };
    std::vector<Hit> hits;
    Statement st = data.prepare(kSelectSanctionHits);
    std::int64_t done = 0;
    while (st.step()) {
        const std::string party = st.getText(0);
        const bool nullEntity = st.isNull(7);
        const std::string entity = st.getText(7);
        const bool same = !hits.empty() && hits.back().cells[0] == party && hits.back().nullEntity == nullEntity &&
                          hits.back().entity == entity;
        if (!same) {
            Hit h;
            for (int c = 0; c < 7; ++c) h.cells[c] = st.getText(c);
            h.entity = entity;
            h.nullEntity = nullEntity;
            h.count = st.getInt64(1);
            h.score = st.getInt64(5);
            hits.push_back(std::move(h));
        }
        if ((++done & 255) == 0) {
            control.progress(done, total);
            if (control.stopRequested()) return nullptr;
        }
    }
    // Shown by score (best first), then by the number of transactions, the name and the listed name.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.count != b.count) return a.count > b.count;
        if (a.cells[0] != b.cells[0]) return a.cells[0] < b.cells[0];
        return a.cells[2] < b.cells[2];
    });
    for (const Hit& h : hits) {
        for (const std::string& cell : h.cells) table->appendCell(cell);
        table->sRowtag.push_back(h.entity);
    }
    control.progress(done, total);
    table->bRowtag = true;
    table->updateRowcount();
    return table;
}

void showSanctionHitsInLanguage(Dataset& table) {
    const std::int64_t column = table.SearchCol("Uitleg");
    if (column < 0) return;
    table.sHead[static_cast<std::size_t>(column)] = tekst(TextId::Explanation, "Uitleg");
    for (std::int64_t row = 1; row <= table.rowcount; ++row) {
        const std::string stored = table.GetCell(row, column + 1);
        const std::string shown = shownExplanation(stored);
        if (shown != stored) table.AddCell(shown, row, column + 1);
    }
}

ScanResult DSSanctionPartyHits(const ScanControl& control) {
    ScanResult result;
    std::optional<Db> data;
    std::error_code noFile;
    if (!std::filesystem::exists(control.dataPath(), noFile)) {
        result.message = noBankFilesYetText();
        return result;
    }
    try {
        data.emplace(control.dataPath().string(), std::string(), OpenMode::ReadWrite);
    } catch (const DbError& e) {
        result.message = message(kNoData, failureInWords(e));
        return result;
    }
    const std::string listPath = sanctionsDbPath();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(listPath, ec)) {
        result.message = message(kNoList);
        return result;
    }
    bool attached = false;
    try {
        data->attachReadOnly(listPath, "sanc");
        attached = true;
        // A list without its name table (or with other columns) is a list that cannot be read.
        const std::vector<std::string> need = {"EntityLogicalId", "NameOriginal", "NameNormalized", "SubjectTypeCode",
                                               "Programme"};
        std::vector<std::string> have;
        {
            Statement info = data->prepare("PRAGMA sanc.table_info(SanctionSearchName)");
            while (info.step()) have.push_back(info.getText(1));
        }
        if (have.empty()) throw ListUnusable(message(kNoNameTable));
        for (const auto& column : need)
            if (std::find_if(have.begin(), have.end(), [&](const std::string& h) { return textEquals(h, column); }) ==
                have.end())
                throw ListUnusable(message(kNoNameColumn, column));

        data->exec("DROP TABLE IF EXISTS SanctionPartyHits");
        data->exec(kCreateSanctionPartyHits);

        // The counterparty names, each normalised once.
        control.setStatus(message(kCollectNames));
        std::vector<Party> parties;
        {
            Statement names = data->prepare(
                "SELECT PartyNm, COUNT(*) AS Cnt FROM Transactions" +
                (control.where.empty() ? std::string(" WHERE") : control.where + " AND") +
                " PartyNm IS NOT NULL AND TRIM(PartyNm) <> '' GROUP BY PartyNm");
            std::vector<std::pair<std::string, std::int64_t>> collected;
            while (names.step()) collected.emplace_back(names.getText(0), names.getInt64(1));
            const auto total = static_cast<std::int64_t>(collected.size());
            control.progress(0, total);
            std::int64_t done = 0;
            for (auto& [name, count] : collected) {
                std::string normalized = SanctionMatchForm(name);
                const bool hidden = unicodetext::hasHidden(name);
                if (utf8Length(normalized) >= 4)
                    parties.push_back({std::move(name), std::move(normalized), count, hidden});
                if ((++done & 255) == 0) {
                    control.progress(done, total);
                    if (control.stopRequested()) {
                        result.end = RunEnd::Cancelled;
                        data->execIgnore("DETACH DATABASE sanc");
                        return result;
                    }
                }
            }
            control.progress(done, total);
        }

        // The listed names, each normal form of the list folded once.
        std::vector<Listed> listed;
        {
            std::unordered_map<std::string, std::string> folded;
            Statement st = data->prepare(
                "SELECT EntityLogicalId, NameOriginal, NameNormalized, SubjectTypeCode, Programme "
                "FROM sanc.SanctionSearchName");
            while (st.step()) {
                if (st.isNull(2)) continue;  // a NULL name matches nothing
                std::string normalized = st.getText(2);
                auto it = folded.find(normalized);
                if (it == folded.end()) it = folded.emplace(normalized, SanctionMatchForm(normalized)).first;
                listed.push_back({st.getText(0), st.getText(1), it->second, st.getText(3), st.getText(4), st.isNull(0),
                                  st.isNull(1), st.isNull(3), st.isNull(4)});
            }
        }
        // A list without a single name would answer "no hits" for every counterparty: that is no
        // screening, and is told as a failure.
        if (listed.empty()) throw ListUnusable(message(kNoNames));
        if (control.stopRequested()) {
            result.end = RunEnd::Cancelled;
            data->execIgnore("DETACH DATABASE sanc");
            return result;
        }

        // Distinct normal forms on both sides, each with the rows that carry it.
        std::unordered_map<std::string, std::vector<std::size_t>> partyForms, listedForms;
        for (std::size_t i = 0; i < parties.size(); ++i) partyForms[parties[i].normalized].push_back(i);
        for (std::size_t i = 0; i < listed.size(); ++i) listedForms[listed[i].normalized].push_back(i);
        std::vector<const std::string*> partyKeys, listedKeys;
        std::vector<const std::vector<std::size_t>*> partyRows, listedRows;
        std::vector<std::int64_t> listedLength;
        for (const auto& [form, rowsOfForm] : partyForms)
            if (utf8Length(form) >= 8) {
                partyKeys.push_back(&form);
                partyRows.push_back(&rowsOfForm);
            }
        for (const auto& [form, rowsOfForm] : listedForms) {
            listedKeys.push_back(&form);
            listedRows.push_back(&rowsOfForm);
            listedLength.push_back(utf8Length(form));
        }

        // Exact pass: equal forms of at least 4 characters.
        std::vector<std::pair<std::size_t, std::size_t>> exact;  // (party row, listed row)
        for (std::size_t k = 0; k < listedKeys.size(); ++k) {
            if (listedLength[k] < 4) continue;
            auto it = partyForms.find(*listedKeys[k]);
            if (it == partyForms.end()) continue;
            for (std::size_t p : it->second)
                for (std::size_t s : *listedRows[k]) exact.emplace_back(p, s);
        }

        // Containment pass: forms of at least 8 characters on both sides that differ, either one
        // inside the other. Pairs of distinct forms, each found once.
        std::vector<std::pair<std::size_t, std::size_t>> contains;  // (party key, listed key)
        {
            std::vector<std::size_t> longListed;
            for (std::size_t k = 0; k < listedKeys.size(); ++k)
                if (listedLength[k] >= 8) longListed.push_back(k);

            MultiPattern listedInParty, partyInListed;
            std::vector<std::size_t> listedPlain, partyPlain, listedWild, partyWild;
            for (std::size_t k : longListed) {
                if (hasLikeWildcard(*listedKeys[k])) {
                    listedWild.push_back(k);
                } else {
                    listedInParty.add(*listedKeys[k]);
                    listedPlain.push_back(k);
                }
            }
            // A party form that needs more bytes than the longest listed form holds lies inside none:
            // it is no pattern of the listed side (each byte but "%" matches one byte or more), so a
            // name of many megabytes from a data set made elsewhere does not become an automaton of as
            // many states, nor a LIKE pattern copied for every listed form.
            std::size_t longestListed = 0;
            for (std::size_t k : longListed) longestListed = std::max(longestListed, listedKeys[k]->size());
            for (std::size_t k = 0; k < partyKeys.size(); ++k) {
                const std::string& form = *partyKeys[k];
                if (form.size() - static_cast<std::size_t>(std::count(form.begin(), form.end(), '%')) > longestListed)
                    continue;
                if (hasLikeWildcard(*partyKeys[k])) {
                    partyWild.push_back(k);
                } else {
                    partyInListed.add(*partyKeys[k]);
                    partyPlain.push_back(k);
                }
            }
            listedInParty.build();
            partyInListed.build();

            std::vector<std::pair<std::size_t, std::size_t>> found;
            for (std::size_t p = 0; p < partyKeys.size(); ++p) {
                listedInParty.scan(*partyKeys[p],
                                   [&](int id) { found.emplace_back(p, listedPlain[static_cast<std::size_t>(id)]); });
                for (std::size_t k : listedWild)
                    if (sqlLike("%" + *listedKeys[k] + "%", *partyKeys[p])) found.emplace_back(p, k);
                if ((p & 255) == 0 && control.stopRequested()) {
                    result.end = RunEnd::Cancelled;
                    data->execIgnore("DETACH DATABASE sanc");
                    return result;
                }
            }
            for (std::size_t k : longListed) {
                partyInListed.scan(*listedKeys[k],
                                   [&](int id) { found.emplace_back(partyPlain[static_cast<std::size_t>(id)], k); });
                for (std::size_t p : partyWild)
                    if (sqlLike("%" + *partyKeys[p] + "%", *listedKeys[k])) found.emplace_back(p, k);
            }
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            for (const auto& [p, k] : found)
                if (*partyKeys[p] != *listedKeys[k]) contains.emplace_back(p, k);
        }
        if (control.stopRequested()) {
            result.end = RunEnd::Cancelled;
            data->execIgnore("DETACH DATABASE sanc");
            return result;
        }

        // The hits, written in one transaction.
        {
            Transaction tx(*data);
            Statement insert = data->prepare("INSERT INTO SanctionPartyHits VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            auto write = [&](const Party& p, const Listed& s, const char* type, std::int64_t score, bool exactMatch) {
                insert.reset();
                insert.bind(1, p.name).bind(2, p.normalized).bind(3, p.count);
                bindText(insert, 4, s.entity, s.nullEntity);
                bindText(insert, 5, s.original, s.nullOriginal);
                insert.bind(6, s.normalized);
                bindText(insert, 7, s.subjectTypeCode, s.nullSubject);
                bindText(insert, 8, s.programme, s.nullProgramme);
                insert.bind(9, type).bind(10, score).bind(11, sanctionExplanation(exactMatch, p.hidden));
                insert.run();
            };
            for (const auto& [p, s] : exact) write(parties[p], listed[s], "EXACT", 100, true);
            for (const auto& [pk, sk] : contains)
                for (std::size_t p : *partyRows[pk])
                    for (std::size_t s : *listedRows[sk]) write(parties[p], listed[s], "CONTAINS", 80, false);
            tx.commit();
        }
        data->exec("CREATE INDEX idx_hits_party ON SanctionPartyHits(PartyNmNormalized)");
        data->exec("CREATE INDEX idx_hits_score ON SanctionPartyHits(MatchScore)");

        auto table = readSanctionHits(*data, control);
        data->execIgnore("DETACH DATABASE sanc");
        if (!table) {
            result.end = RunEnd::Cancelled;
            return result;
        }
        result.end = RunEnd::Finished;
        result.table = std::move(table);
        return result;
    } catch (const std::exception& e) {
        if (attached) data->execIgnore("DETACH DATABASE sanc");
        result.end = RunEnd::Failed;
        result.message = message(kFailed, failureInWords(e));
        return result;
    }
}

// ------------------------------------------------------------------ entity details

std::string sanctionAddressLine(const std::string& street, const std::string& city, const std::string& zip,
                                const std::string& region, const std::string& countryIso2,
                                const std::string& countryDescription) {
    std::string line = trimSpaces(street) + " " + trimSpaces(zip) + " " + trimSpaces(city) + " " + trimSpaces(region) +
                       " " + trimSpaces(countryDescription);
    const std::string code = trimSpaces(countryIso2);
    if (!code.empty()) line += " (" + code + ")";
    while (line.find("  ") != std::string::npos) replaceEvery(line, "  ", " ");
    return trimSpaces(line);
}

std::string sanctionIdentificationLine(const std::string& number, const std::string& typeDescription,
                                       const std::string& countryIso2, const std::string& validFrom,
                                       const std::string& validTo) {
    std::string line;
    if (const std::string t = trimSpaces(typeDescription); !t.empty()) line += t + ": ";
    line += trimSpaces(number);
    if (const std::string c = trimSpaces(countryIso2); !c.empty()) line += " " + c;
    if (const std::string f = trimSpaces(validFrom); !f.empty()) line += " " + caption(kValidFrom, f);
    if (const std::string t = trimSpaces(validTo); !t.empty()) line += " " + caption(kValidTo, t);
    return trimSpaces(line);
}

DetailsResult DSGetSanctionDetails(const std::string& entityId) {
    DetailsResult result;
    std::optional<Db> data;
    try {
        data.emplace((DECLenFUNCT::fappDATA / "data.sqlite").string(), std::string(), OpenMode::ReadOnly);
    } catch (const DbError&) {
        return result;
    }
    const std::string listPath = sanctionsDbPath();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(listPath, ec)) return result;
    try {
        data->attachReadOnly(listPath, "sanc");
        auto table = std::make_shared<Dataset>();
        table->AddHead("Onderdeel", kTypeText);
        table->AddHead("Waarde", kTypeText);
        auto row = [&](const std::string& caption, const std::string& value) {
            table->appendCell(caption);
            table->appendCell(value);
        };
        {
            Statement st = data->prepare(
                "SELECT EntityLogicalId, EUReferenceNumber, UnitedNationId, DesignationDate, SubjectTypeCode, "
                "SubjectType, Programme, RegulationNumberTitle, PublicationUrl, Remark, FileGenerationDate "
                "FROM sanc.SanctionEntity WHERE EntityLogicalId = ?");
            st.bind(1, entityId);
            if (st.step()) {
                const std::pair<std::string, int> fields[] = {{"EntityLogicalId", 0},    {caption(kEuReference), 1},
                                                              {caption(kUnId), 2},       {caption(kDesignated), 3},
                                                              {caption(kType), 5},       {caption(kProgramme), 6},
                                                              {caption(kRegulation), 7}, {caption(kPublication), 8},
                                                              {caption(kRemark), 9},     {caption(kListDate), 10}};
                for (const auto& [caption, column] : fields) row(caption, st.getText(column));
            }
        }
        // A part of the details: a blank row, its heading, then what each record of its statement
        // (bound to the entity) adds.
        auto part = [&](Caption heading, const char* sql, const auto& add) {
            row("", "");
            row(caption(heading), "");
            Statement st = data->prepare(sql);
            st.bind(1, entityId);
            while (st.step()) add(st);
        };
        part(kAliases,
             "SELECT WholeName, LastName, FirstName, MiddleName, Gender, Function FROM sanc.SanctionAlias "
             "WHERE EntityLogicalId = ? ORDER BY WholeName",
             [&](const Statement& st) {
                 if (const std::string name = trimSpaces(st.getText(0)); !name.empty()) row(caption(kName), name);
                 if (const std::string function = trimSpaces(st.getText(5)); !function.empty())
                     row(caption(kFunction), function);
             });
        part(kAddresses,
             "SELECT Street, City, ZipCode, Region, CountryIso2Code, CountryDescription FROM sanc.SanctionAddress "
             "WHERE EntityLogicalId = ?",
             [&](const Statement& st) {
                 const std::string line = sanctionAddressLine(st.getText(0), st.getText(1), st.getText(2),
                                                              st.getText(3), st.getText(4), st.getText(5));
                 if (!line.empty()) row(caption(kAddress), line);
             });
        part(kIdentifications,
             "SELECT Number, TypeDescription, CountryIso2Code, ValidFrom, ValidTo FROM sanc.SanctionIdentification "
             "WHERE EntityLogicalId = ?",
             [&](const Statement& st) {
                 const std::string line = sanctionIdentificationLine(st.getText(0), st.getText(1), st.getText(2),
                                                                     st.getText(3), st.getText(4));
                 if (!line.empty()) row(caption(kIdentification), line);
             });
        data->execIgnore("DETACH DATABASE sanc");
        table->updateRowcount();
        result.table = std::move(table);
    } catch (const DbError& e) {
        data->execIgnore("DETACH DATABASE sanc");
        result.message = message(kDetailsFailed, failureInWords(e));
    }
    return result;
}

}  // namespace Dunmere
