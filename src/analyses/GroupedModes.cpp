// The grouping analyses over one column of Transactions (IBAN with several names, name with several
// IBANs, invalid counterparty IBANs). Each reads its columns in one plain pass and forms the groups
// here: a GROUP BY over an unindexed column makes the database sort a million rows first, which
// costs several times the reading. The groups come out as the database forms them: keys ordered
// NULL first, then texts by their bytes (then blobs); values fed in reading order, which is the
// order the database's stable sort feeds each group.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"
#include "analyses/ValueIndex.h"
#include "core/Text.h"

namespace Dunmere::support {

namespace {

// The distinct non-NULL values of a group in order of first appearance: COUNT(DISTINCT) and
// GROUP_CONCAT(DISTINCT), joined by ",".
struct Distinct {
    std::int64_t count = 0;
    std::string joined;
};

// Which (group, value) pairs were met, for one distinct aggregate over all groups.
class DistinctPerGroup {
public:
    void add(std::uint32_t group, std::uint32_t value, const Values& values, Distinct& into) {
        if (value == Values::kNull) return;
        if (!seen_.insert(group, value)) return;
        if (into.count++) into.joined += ',';
        into.joined += values.text(value);
    }

private:
    PairSet seen_;
};

struct Group {
    std::uint32_t key = 0;
    Distinct counted;
    Distinct listed;
};

// The number (from 0) of the group of a key value (a Values number), created on first sight;
// groupOfKey holds each key's group number plus one (0: none yet).
template <class G>
std::uint32_t groupOf(std::uint32_t key, std::vector<std::uint32_t>& groupOfKey, std::vector<G>& groups) {
    if (key >= groupOfKey.size()) groupOfKey.resize(key + 1, 0);
    std::uint32_t& slot = groupOfKey[key];
    if (slot == 0) {
        groups.emplace_back();
        groups.back().key = key;
        slot = static_cast<std::uint32_t>(groups.size());
    }
    return slot - 1;
}

// One value of a statement's first column, grouped as GROUP BY groups it: numbers by value (-0 is 0),
// then texts, then blobs, the last two by their bytes.
struct GroupedValue {
    int kind = 0;  // 1 number, 2 text, 3 blob
    double number = 0;
    std::string bytes;  // a text's or blob's bytes
    std::string shown;  // the value's text
    std::int64_t lines = 0;
};

// The order GROUP BY (and ORDER BY) gives two grouped values.
bool groupedBefore(const GroupedValue& a, const GroupedValue& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.kind == 1) return a.number < b.number;
    return a.bytes < b.bytes;
}

// The groups of a statement's first column, in the order their first row came; Group extends
// GroupedValue with what the caller adds up.
template <class Group>
class ValueGroups {
public:
    Group& of(Statement& st) {
        const int type = st.columnType(0);
        key_.clear();
        double number = 0;
        if (type == 1 || type == 2) {
            number = st.getDouble(0);
            if (number == 0) number = 0;  // -0 is 0
            key_ += '\x01';
            key_.append(reinterpret_cast<const char*>(&number), sizeof number);
        } else {
            key_ += type == 4 ? '\x03' : '\x02';
            key_.append(st.textView(0));
        }
        const std::uint32_t k = keys_.ofText(key_);
        if (k >= groupOfKey_.size()) groupOfKey_.resize(k + 1, 0);
        if (groupOfKey_[k] == 0) {
            Group& g = groups.emplace_back();
            g.kind = key_[0];
            g.number = number;
            if (g.kind != 1) g.bytes = key_.substr(1);
            g.shown = st.getText(0);
            groupOfKey_[k] = static_cast<std::uint32_t>(groups.size());
        }
        return groups[groupOfKey_[k] - 1];
    }

    std::vector<Group> groups;

private:
    Values keys_;
    std::vector<std::uint32_t> groupOfKey_;
    std::string key_;
};

}  // namespace

// TRIM(x) of SQLite: blanks (only " ") off both ends.
std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The normalised name of the analysis, as its statement forms it: UPPER(TRIM(COALESCE(PartyNm, '')))
// (ASCII letters only), then ".", "'", "’", " " and "-" removed, one after the other in that
// order (a removal can join the bytes of a later one).
void normaliseName(std::string_view trimmed, std::string& out) {
    toUpperAscii(trimmed, out);
    auto removeChar = [&](char c) { out.erase(std::remove(out.begin(), out.end(), c), out.end()); };
    removeChar('.');
    removeChar('\'');
    for (auto at = out.find("\xE2\x80\x99"); at != std::string::npos; at = out.find("\xE2\x80\x99", at))
        out.erase(at, 3);
    removeChar(' ');
    removeChar('-');
}

void ibanWithSeveralNames(Db& db, Dataset& table) {
    // The rows the grouping sees: a name that is not empty once normalised and an IBAN that is not
    // blank. The names are trimmed and normalised here (the database's REPLACE chain costs more than
    // reading the whole table).
    Statement st = db.prepare("SELECT PartyIBAN, PartyNm FROM Transactions " + mainFilter());
    Values ibans, names, normalisedNames;
    DistinctPerGroup normalisedSeen, namesSeen;
    std::vector<Group> groups;
    std::vector<std::uint32_t> groupOfKey;
    // The normalised form of each trimmed name, worked out once per name (kNull: empty once normalised).
    constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
    std::vector<std::uint32_t> normalisedOf;
    std::string normalised;
    RowPairs pairs;
    while (st.step()) {
        if (!pairs.firstSight(st, 0, 1)) continue;
        if (st.columnType(0) == 5 || trimBlanks(st.textView(0)).empty()) continue;
        const std::string_view trimmed = trimBlanks(st.textView(1));
        const std::uint32_t name = names.ofText(trimmed);
        if (name >= normalisedOf.size()) normalisedOf.resize(name + 1, kUnknown);
        if (normalisedOf[name] == kUnknown) {
            normaliseName(trimmed, normalised);
            normalisedOf[name] = normalised.empty() ? Values::kNull : normalisedNames.ofText(normalised);
        }
        const std::uint32_t normalisedName = normalisedOf[name];
        if (normalisedName == Values::kNull) continue;
        const std::uint32_t g = groupOf(ibans.of(st, 0), groupOfKey, groups);
        normalisedSeen.add(g, normalisedName, normalisedNames, groups[g].counted);
        namesSeen.add(g, name, names, groups[g].listed);
    }
    std::vector<const Group*> shown;
    for (const Group& g : groups)
        if (g.counted.count > 1) shown.push_back(&g);
    // ORDER BY countPartyNM DESC, PartyIBAN.
    std::sort(shown.begin(), shown.end(), [&](const Group* a, const Group* b) {
        if (a->counted.count != b->counted.count) return a->counted.count > b->counted.count;
        return ibans.less(a->key, b->key);
    });
    table.AddHead("PartyIBAN", kTypeText);
    table.AddHead("countPartyNM", kTypeCount);
    table.AddHead("DoubleNames", kTypeText);
    for (const Group* g : shown) {
        table.appendCell(ibans.text(g->key));
        table.appendCell(std::to_string(g->counted.count));
        table.appendCell(g->listed.joined);
    }
    table.updateRowcount();
}

void nameWithSeveralIbans(Db& db, Dataset& table) {
    // Grouped by UPPER(PartyNM): NULL, or the text with its ASCII letters in upper case.
    Statement st = db.prepare("SELECT PartyNM, PartyIBAN FROM Transactions " + mainFilter());
    Values names, ibans;
    DistinctPerGroup seen;
    std::vector<Group> groups;
    std::vector<std::uint32_t> groupOfKey;
    std::string upper;
    RowPairs pairs;
    while (st.step()) {
        if (!pairs.firstSight(st, 0, 1)) continue;
        std::uint32_t name = Values::kNull;
        if (st.columnType(0) != 5) {
            toUpperAscii(st.textView(0), upper);
            name = names.ofText(upper);
        }
        const std::uint32_t g = groupOf(name, groupOfKey, groups);
        seen.add(g, ibans.of(st, 1), ibans, groups[g].counted);
    }
    // ORDER BY countIBAN DESC as SQLite sorts it: groups of one count come out in the reverse of the
    // GROUP BY order.
    std::sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) { return names.less(b.key, a.key); });
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.counted.count > b.counted.count; });
    table.AddHead("PartyNM", kTypeText);
    table.AddHead("countIBAN", kTypeCount);
    table.AddHead("IBANlijst", kTypeText);
    for (const Group& g : groups) {
        table.appendCell(names.text(g.key));
        table.appendCell(std::to_string(g.counted.count));
        table.appendCell(g.counted.joined);
    }
    table.updateRowcount();
}

std::vector<std::string> distinctCounterpartyIbans(Db& db) {
    Statement st = db.prepare("SELECT PartyIBAN FROM Transactions" + mainFilter());
    Values ibans;
    std::vector<char> met(1, 0);
    std::vector<std::uint32_t> keys;
    while (st.step()) {
        const std::uint32_t id = ibans.of(st, 0);
        if (id >= met.size()) met.resize(id + 1, 0);
        if (!met[id]) {
            met[id] = 1;
            keys.push_back(id);
        }
    }
    std::sort(keys.begin(), keys.end(), [&](std::uint32_t a, std::uint32_t b) { return ibans.less(a, b); });
    std::vector<std::string> out;
    out.reserve(keys.size());
    for (std::uint32_t id : keys) out.emplace_back(ibans.text(id));
    return out;
}

void sumsPerCounterpartyIban(Db& db, Dataset& table) {
    // The three summed expressions are worked out by the database, so each value has the type the
    // grouped statement would sum; the sums are made in reading order, as the database feeds them.
    const std::string own = kOwnAmount;
    Statement st = db.prepare("SELECT PartyIBAN, PartyNm, CASE WHEN CdtDbtInd = 'CRDT' THEN " + own +
                              " ELSE 0 END, CASE WHEN CdtDbtInd = 'DBIT' THEN " + own + " ELSE 0 END, " +
                              std::string(kSignedAmount) + " FROM Transactions " + mainFilter());
    struct Sums {
        std::uint32_t key = 0;
        bool haveName = false;
        std::string name;  // MIN(UPPER(PartyNm))
        std::int64_t lines = 0;
        SqlSum in, out, saldo;
    };
    Values ibans;
    std::vector<Sums> groups;
    std::vector<std::uint32_t> groupOfKey;
    std::string upper;
    while (st.step()) {
        const std::uint32_t key = ibans.of(st, 0);
        Sums& g = groups[groupOf(key, groupOfKey, groups)];
        ++g.lines;  // every row of the group, also the group without a counterparty IBAN
        if (st.columnType(1) != 5) {
            toUpperAscii(st.textView(1), upper);
            if (!g.haveName || upper < g.name) {
                g.name = upper;
                g.haveName = true;
            }
        }
        g.in.add(st, 2);
        g.out.add(st, 3);
        g.saldo.add(st, 4);
    }
    std::sort(groups.begin(), groups.end(), [&](const Sums& a, const Sums& b) { return ibans.less(a.key, b.key); });
    table.AddHead("PartyIBAN", kTypeText);
    table.AddHead("PartyNm", kTypeText);
    table.AddHead("LineCount", kTypeCount);
    table.AddHead("CashIN", kTypeAmount);
    table.AddHead("CashOUT", kTypeAmount);
    table.AddHead("Saldo", kTypeAmount);
    for (const Sums& g : groups) {
        table.appendCell(ibans.text(g.key));
        table.appendCell(g.name);
        table.appendCell(std::to_string(g.lines));
        table.appendCell(g.in.text());
        table.appendCell(g.out.text());
        table.appendCell(g.saldo.text());
    }
    table.updateRowcount();
}

void riskScoreSummary(Db& db, Dataset& table) {
    // GROUP BY COALESCE(RiskScore, 0): numbers by value, then texts, then blobs by their bytes, shown
    // ORDER BY ... DESC; each group sums ABS(COALESCE(Amt, 0)) as the database works it out.
    Statement st = db.prepare("SELECT COALESCE(RiskScore, 0), ABS(COALESCE(Amt, 0)) FROM RisicoclassificatieKV");
    struct Score : GroupedValue {
        SqlSum sum;
    };
    ValueGroups<Score> grouping;
    while (st.step()) {
        Score& s = grouping.of(st);
        ++s.lines;
        s.sum.add(st, 1);
    }
    std::vector<Score>& scores = grouping.groups;
    std::sort(scores.begin(), scores.end(), [](const Score& a, const Score& b) { return groupedBefore(b, a); });
    table.AddHead("RiskScore", kTypeCode);
    table.AddHead("LinesCount", kTypeCount);
    table.AddHead("TotalABSamnt", kTypeAmount);
    for (const Score& s : scores) {
        table.appendCell(s.shown);
        table.appendCell(std::to_string(s.lines));
        table.appendCell(s.sum.text());
    }
    table.updateRowcount();
}

void riskFlagSummary(Db& db, Dataset& table, std::span<const RiskFlag> flags) {
    // One pass in place of one pass per flag: the database tells for each flag whether "flag = 1".
    std::string sql = "SELECT ABS(COALESCE(Amt, 0))";
    for (const RiskFlag& flag : flags) sql += std::string(", ") + flag.column + " = 1";
    Statement st = db.prepare(sql + " FROM RisicoclassificatieKV");
    struct Flag {
        const char* column;
        std::string explanation;
        std::int64_t lines = 0;
        SqlSum sum;
    };
    std::vector<Flag> counts;
    for (const RiskFlag& flag : flags) counts.push_back(Flag{flag.column, riskFlagExplanation(flag), 0, SqlSum()});
    const int n = static_cast<int>(flags.size());
    while (st.step()) {
        for (int f = 0; f < n; ++f) {
            if (st.columnType(f + 1) != 1 || st.getInt64(f + 1) != 1) continue;
            Flag& c = counts[static_cast<std::size_t>(f)];
            ++c.lines;
            c.sum.add(st, 0);
        }
    }
    // Only flags with rows form a group; ORDER BY LinesCount DESC, flag.
    std::erase_if(counts, [](const Flag& c) { return c.lines == 0; });
    std::sort(counts.begin(), counts.end(), [](const Flag& a, const Flag& b) {
        if (a.lines != b.lines) return a.lines > b.lines;
        return std::string_view(a.column) < std::string_view(b.column);
    });
    table.AddHead("flag", kTypeCode);
    table.AddHead("Explanation", kTypeText);
    table.AddHead("LinesCount", kTypeCount);
    table.AddHead("TotalABSamnt", kTypeAmount);
    for (const Flag& c : counts) {
        table.appendCell(c.column);
        table.appendCell(c.explanation);
        table.appendCell(std::to_string(c.lines));
        table.appendCell(c.sum.text());
    }
    table.updateRowcount();
}

void amountsWithFirstDigit(Db& db, Dataset& table, const std::string& digit) {
    // The statement's own rows (its test on the text of the amount stays the database's), grouped
    // here by amount: numbers by value, then texts, then blobs by their bytes; then ORDER BY the
    // count DESC as SQLite sorts it, groups of one count in the reverse of that order.
    // The main filter goes first, so the dear test on the amount's text runs only for rows it keeps.
    const std::string own = kOwnAmount;
    const std::string filter = mainFilter();
    Statement st = db.prepare("SELECT " + own + " FROM Transactions" + (filter.empty() ? " WHERE" : filter + " AND") +
                              " (substr(CAST(ABS(" + own + " * 100) AS TEXT),1,1) = ?)");
    st.bind(1, digit);
    ValueGroups<GroupedValue> grouping;
    while (st.step()) {
        if (st.columnType(0) == 5) continue;  // COUNT(amount) leaves NULL out; its test never holds for NULL anyway
        ++grouping.of(st).lines;
    }
    std::vector<GroupedValue>& amounts = grouping.groups;
    std::sort(amounts.begin(), amounts.end(),
              [](const GroupedValue& a, const GroupedValue& b) { return groupedBefore(b, a); });
    std::stable_sort(amounts.begin(), amounts.end(),
                     [](const GroupedValue& a, const GroupedValue& b) { return a.lines > b.lines; });
    table.AddHead("amnt", kTypeText);
    table.AddHead("LinesCount", kTypeCount);
    table.sData.reserve(amounts.size() * 2);
    for (const GroupedValue& a : amounts) {
        table.appendCell(a.shown);
        table.appendCell(std::to_string(a.lines));
    }
    table.updateRowcount();
}

}  // namespace Dunmere::support
