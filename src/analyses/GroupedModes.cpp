// The grouping analyses over one column of Transactions (IBAN with several names, name with several
// IBANs, invalid counterparty IBANs). Each reads its columns in one plain pass and forms the groups
// here: a GROUP BY over an unindexed column makes the database sort a million rows first, which
// costs several times the reading. The groups come out as the database forms them: keys ordered
// NULL first, then texts by their bytes (then blobs); values fed in reading order, which is the
// order the database's stable sort feeds each group.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"

namespace Dunmere::support {

namespace {

// A value as the database groups and orders it by the BINARY collation. The columns read here have
// text affinity, so a value is NULL, a text or (only when written as such) a blob.
struct Key {
    int kind = 0;  // 0 NULL, 1 text (numbers as their text), 2 blob
    std::string bytes;

    static Key of(const Statement& st, int column) {
        Key k;
        const int type = st.columnType(column);
        if (type == 5) return k;
        k.kind = type == 4 ? 2 : 1;
        k.bytes.assign(st.textView(column));
        return k;
    }
    bool operator==(const Key& o) const { return kind == o.kind && bytes == o.bytes; }
    bool operator<(const Key& o) const { return kind != o.kind ? kind < o.kind : bytes < o.bytes; }
};

struct KeyHash {
    std::size_t operator()(const Key& k) const { return std::hash<std::string>()(k.bytes) ^ static_cast<std::size_t>(k.kind); }
};

// The distinct non-NULL values of a group in order of first appearance (COUNT(DISTINCT), and
// GROUP_CONCAT(DISTINCT) joined by ",").
struct DistinctValues {
    std::unordered_set<Key, KeyHash> seen;
    std::string joined;
    std::int64_t count = 0;

    void add(const Statement& st, int column) {
        if (st.columnType(column) == 5) return;
        Key k = Key::of(st, column);
        if (seen.count(k)) return;
        if (count++) joined += ',';
        joined += k.bytes;
        seen.insert(std::move(k));
    }
};

struct Group {
    Key key;
    DistinctValues counted;  // the value counted
    DistinctValues listed;   // the value listed (the same as counted, unless told otherwise)
};

// Reads the statement's rows into groups keyed on column `keyColumn`, counting the distinct values
// of `countColumn` and listing those of `listColumn`. Answers the groups in key order.
std::vector<Group> readGroups(Statement& st, int keyColumn, int countColumn, int listColumn) {
    std::vector<Group> groups;
    std::unordered_map<Key, std::size_t, KeyHash> index;
    Key key;
    while (st.step()) {
        key = Key::of(st, keyColumn);
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.emplace(key, groups.size()).first;
            groups.emplace_back();
            groups.back().key = key;
        }
        Group& g = groups[it->second];
        g.counted.add(st, countColumn);
        if (listColumn != countColumn) g.listed.add(st, listColumn);
    }
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.key < b.key; });
    return groups;
}

}  // namespace

void ibanWithSeveralNames(Db& db, Dataset& table) {
    // The rows the grouping sees: a normalised name and an IBAN that is not blank.
    Statement st = db.prepare(
        "SELECT PartyIBAN, TRIM(PartyNm), "
        "NULLIF(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(UPPER(TRIM(COALESCE(PartyNm, ''))), "
        "'.', ''), '''', ''), '\xE2\x80\x99', ''), ' ', ''), '-', ''), ''), "
        "TRIM(COALESCE(PartyIBAN, '')) <> '' FROM Transactions " + mainFilter());
    std::vector<Group> groups;
    {
        std::unordered_map<Key, std::size_t, KeyHash> index;
        Key key;
        while (st.step()) {
            if (st.columnType(2) == 5 || st.getInt64(3) == 0) continue;
            key = Key::of(st, 0);
            auto it = index.find(key);
            if (it == index.end()) {
                it = index.emplace(key, groups.size()).first;
                groups.emplace_back();
                groups.back().key = key;
            }
            Group& g = groups[it->second];
            g.counted.add(st, 2);
            g.listed.add(st, 1);
        }
    }
    std::vector<const Group*> shown;
    for (const Group& g : groups)
        if (g.counted.count > 1) shown.push_back(&g);
    // ORDER BY countPartyNM DESC, PartyIBAN.
    std::sort(shown.begin(), shown.end(), [](const Group* a, const Group* b) {
        if (a->counted.count != b->counted.count) return a->counted.count > b->counted.count;
        return a->key < b->key;
    });
    table.AddHead("PartyIBAN", kTypeText);
    table.AddHead("countPartyNM", kTypeCount);
    table.AddHead("DoubleNames", kTypeText);
    for (const Group* g : shown) {
        table.appendCell(g->key.bytes);
        table.appendCell(std::to_string(g->counted.count));
        table.appendCell(g->listed.joined);
    }
    table.updateRowcount();
}

void nameWithSeveralIbans(Db& db, Dataset& table) {
    Statement st = db.prepare("SELECT UPPER(PartyNM), PartyIBAN FROM Transactions " + mainFilter());
    std::vector<Group> groups = readGroups(st, 0, 1, 1);
    // ORDER BY countIBAN DESC; groups of one count keep their key order.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.counted.count > b.counted.count; });
    table.AddHead("PartyNM", kTypeText);
    table.AddHead("countIBAN", kTypeCount);
    table.AddHead("IBANlijst", kTypeText);
    for (const Group& g : groups) {
        table.appendCell(g.key.bytes);
        table.appendCell(std::to_string(g.counted.count));
        table.appendCell(g.counted.joined);
    }
    table.updateRowcount();
}

std::vector<std::string> distinctCounterpartyIbans(Db& db) {
    Statement st = db.prepare("SELECT PartyIBAN FROM Transactions" + mainFilter());
    std::unordered_set<Key, KeyHash> seen;
    std::vector<Key> keys;
    while (st.step()) {
        Key k = Key::of(st, 0);
        if (seen.insert(k).second) keys.push_back(std::move(k));
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> out;
    out.reserve(keys.size());
    for (Key& k : keys) out.push_back(std::move(k.bytes));
    return out;
}

}  // namespace Dunmere::support
