// Double transactions and counterparty amounts per month. Both read the rows once, in one
// statement, and form their groups here instead of running a query per group or per month.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"
#include "analyses/ValueIndex.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Text.h"

namespace Dunmere {

using namespace support;

namespace {

// A value as the database groups it: NULL, a number or a text (blobs compare as texts here).
struct GroupValue {
    int kind = 0;  // 0 NULL, 1 number, 2 text
    double number = 0;
    std::string textValue;

    static GroupValue of(const Statement& st, int column) {
        GroupValue v;
        int type = st.columnType(column);
        if (type == 5) return v;
        if (type == 1 || type == 2) {
            v.kind = 1;
            v.number = st.getDouble(column);
        } else {
            v.kind = 2;
            v.textValue = st.getText(column);
        }
        return v;
    }
    bool operator==(const GroupValue& o) const {
        if (kind != o.kind) return false;
        if (kind == 1) return number == o.number;
        if (kind == 2) return textValue == o.textValue;
        return true;
    }
};

// "#.##": at most two decimals, no trailing zeros.
std::string percentText(double score) {
    std::string s = formatFixed(score * 100.0, 2);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

}  // namespace

// ------------------------------------------------------------------ double transactions

std::shared_ptr<Dataset> DSdubbeleTransacties(const std::string& side, std::int64_t maxDays) {
    auto table = std::make_shared<Dataset>();
    auto db = openDataDb();
    if (db) {
        table->AddHead("amnt", kTypeAmount);
        table->AddHead("CdtDbtInd", kTypeCode);
        table->AddHead("PartyIBAN", kTypeText);
        table->AddHead("PartyNm", kTypeText);
        table->AddHead("CountDouble", kTypeCount);
        table->AddHead("Remark1", kTypeText);
        table->AddHead("Remark2", kTypeText);
        table->AddHead("Remark3", kTypeText);
        try {
            // Groups are the runs of equal (own amount, counterparty IBAN) in this order; within a
            // group the rows come by booking date, as the pair of a two-row group is compared.
            std::string own = kOwnAmount;
            Statement st = db->prepare("SELECT " + own +
                                       " AS amnt, CdtDbtInd, PartyIBAN, UPPER(PartyNm), BookgDt, Ustrd, RmtInfRef "
                                       "FROM Transactions WHERE CdtDbtInd = ?" +
                                       mainFilterAsAnd() + " ORDER BY amnt, PartyIBAN, BookgDt, rowid");
            st.bind(1, side);

            struct Row {
                std::string amnt, side, iban, name, booked, ustrd, ref;
            };
            std::vector<Row> group;
            GroupValue groupAmount, groupIban;
            auto finishGroup = [&] {
                if (group.size() < 2) return;
                const Row& shown = group.back();
                table->appendCell(shown.amnt);
                table->appendCell(shown.side);
                table->appendCell(shown.iban);
                table->appendCell(shown.name);
                table->appendCell(std::to_string(group.size()));
                std::string remark1, remark2, remark3;
                // The pair of a two-row group is looked up by its amount as a number and its IBAN:
                // a group without a numeric amount or without an IBAN value finds no pair.
                if (group.size() == 2 && groupAmount.kind == 1 && groupIban.kind != 0) {
                    const Row& a = group[0];
                    const Row& b = group[1];
                    auto d1 = daysFromIsoDate(a.booked);
                    auto d2 = daysFromIsoDate(b.booked);
                    if (d1 && d2) {
                        std::int64_t days = std::llabs(*d2 - *d1);
                        if (days <= maxDays) remark1 = "Double within " + std::to_string(days) + " days";
                    }
                    if (a.ustrd.empty() && b.ustrd.empty()) {
                        remark2 = "Ustrd both empty";
                        if (!(a.ref.empty() && b.ref.empty())) {
                            double s = DECLenFUNCT::JaroWinkler(a.ref, b.ref);
                            if (s > 0.5) remark3 = "RmtInfRef matchscore: " + percentText(s) + " %";
                        }
                    } else {
                        double s = DECLenFUNCT::JaroWinkler(a.ustrd, b.ustrd);
                        if (s > 0.5) remark2 = "Ustrd matchscore: " + percentText(s) + " %";
                    }
                }
                table->appendCell(remark1);
                table->appendCell(remark2);
                table->appendCell(remark3);
            };
            while (st.step()) {
                GroupValue amount = GroupValue::of(st, 0);
                GroupValue iban = GroupValue::of(st, 2);
                if (group.empty() || !(amount == groupAmount) || !(iban == groupIban)) {
                    finishGroup();
                    group.clear();
                    groupAmount = amount;
                    groupIban = iban;
                }
                group.push_back(Row{st.getText(0), st.getText(1), st.getText(2), st.getText(3), st.getText(4),
                                    st.getText(5), st.getText(6)});
            }
            finishGroup();
        } catch (const std::exception& e) {
            logFailure("DSdubbeleTransacties", e);
            table->sData.resize(0);
        }
        table->updateRowcount();
    }
    DECLenFUNCT::sExtraInfo = tekst(TextId::GroupsOfTransactionsOn);
    return table;
}

// ------------------------------------------------------------------ counterparty amounts per month

namespace {

// The months strftime('%Y-%m', BookgDt) gives, numbered from 0 in order of first appearance. A plain
// "YYYY-MM-DD" text of a calendar date is cut here (its month is its first seven characters); any
// other value (a time after the date, a day past the month's end, a number, a blank) goes to the
// database once per distinct value, so every month is the database's own answer.
class MonthOfDate {
public:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};  // strftime gives NULL

    explicit MonthOfDate(Db& db) : db_(db) {}

    std::uint32_t of(const Statement& st, int column) {
        const int type = st.columnType(column);
        if (type == 5) return kNone;
        const std::string_view date = st.textView(column);
        if (type == 3 && date.size() == 10 && daysFromIsoDate(date)) {
            const unsigned year = digits(date, 0, 4);
            // Early years go the slow way: the database's calendar arithmetic is not checked there.
            if (year >= 1600) {
                const std::size_t n = (year - 1600) * 12 + digits(date, 5, 2) - 1;
                if (n >= byNumber_.size()) byNumber_.resize(n + 1, kNone);
                if (byNumber_[n] == kNone) byNumber_[n] = intern(date.substr(0, 7));
                return byNumber_[n];
            }
        }
        return odd(st, column, type, date);
    }
    const std::vector<std::string>& texts() const { return texts_; }

private:
    static unsigned digits(std::string_view text, std::size_t from, std::size_t count) {
        unsigned v = 0;
        for (std::size_t i = from; i < from + count; ++i) v = v * 10 + static_cast<unsigned>(text[i] - '0');
        return v;
    }
    std::uint32_t intern(std::string_view month) {
        auto [it, added] = byText_.try_emplace(std::string(month), static_cast<std::uint32_t>(texts_.size()));
        if (added) texts_.emplace_back(month);
        return it->second;
    }
    std::uint32_t odd(const Statement& st, int column, int type, std::string_view value) {
        key_.assign(1, static_cast<char>('0' + type));
        key_.append(value);
        auto found = odd_.find(key_);
        if (found != odd_.end()) return found->second;
        if (!slow_.valid()) slow_ = db_.prepare("SELECT strftime('%Y-%m', ?)");
        slow_.reset();
        // A text and a blob are read by strftime as the same characters; a number stays a number.
        if (type == 1)
            slow_.bind(1, st.getInt64(column));
        else if (type == 2)
            slow_.bind(1, st.getDouble(column));
        else
            slow_.bind(1, value);
        std::uint32_t month = kNone;
        if (slow_.step() && !slow_.isNull(0)) month = intern(slow_.textView(0));
        odd_.emplace(key_, month);
        return month;
    }

    Db& db_;
    Statement slow_;
    std::vector<std::uint32_t> byNumber_;  // (year - 1600) * 12 + month - 1 -> month number
    std::unordered_map<std::string, std::uint32_t> byText_;
    std::unordered_map<std::string, std::uint32_t> odd_;  // type digit + value -> month number
    std::vector<std::string> texts_;
    std::string key_;
};

// One row's contribution to the sum of its group's month, kept until the groups are complete.
struct MonthEntry {
    std::uint32_t group;
    std::uint32_t month : 30;
    std::uint32_t kind : 2;  // 0 NULL, 1 integer, 2 real
    union {
        std::int64_t integer;
        double real;
    };
};

}  // namespace

std::shared_ptr<Dataset> DStransactiesPerPeriode() {
    auto table = std::make_shared<Dataset>();
    auto db = openDataDb();
    if (!db) return table;

    // A group is a distinct (PartyIBAN, CdtDbtInd) pair, as GROUP BY PartyIBAN, CdtDbtInd forms them.
    struct Group {
        std::uint32_t iban = 0, side = 0;
        bool haveName = false;
        std::string name;  // MIN(UPPER(PartyNm))
        SqlSum saldo;
        std::int64_t rows = 0;
    };
    std::vector<Group> groups;
    Values ibans, sides, pairs;
    std::vector<MonthEntry> entries;
    MonthOfDate months(*db);
    try {
        // The two amounts are worked out by the database, so each has the type the conditional sums
        // of the grouped statement would add up.
        const std::string own = kOwnAmount;
        Statement st = db->prepare(
            "SELECT PartyIBAN, CdtDbtInd, UPPER(PartyNm), BookgDt, CASE WHEN CdtDbtInd = 'DBIT' "
            "THEN -1 * " +
            own + " WHEN CdtDbtInd = 'CRDT' THEN " + own +
            " ELSE 0 END, "
            "CASE WHEN CdtDbtInd = 'DBIT' THEN -1 * " +
            own + " ELSE " + own + " END FROM Transactions");
        std::string key;
        auto addPart = [&key](const Statement& row, int column) {
            const int type = row.columnType(column);
            const std::string_view bytes = type == 5 ? std::string_view() : row.textView(column);
            const auto size = static_cast<std::uint32_t>(bytes.size());
            key += static_cast<char>('0' + type);
            key.append(reinterpret_cast<const char*>(&size), sizeof size);
            key.append(bytes);
        };
        while (st.step()) {
            key.clear();
            addPart(st, 0);
            addPart(st, 1);
            const std::uint32_t number = pairs.ofText(key);
            if (number > groups.size()) {
                groups.emplace_back();
                groups.back().iban = ibans.of(st, 0);
                groups.back().side = sides.of(st, 1);
            }
            Group& g = groups[number - 1];
            ++g.rows;
            if (st.columnType(2) != 5) {
                const std::string_view name = st.textView(2);
                if (!g.haveName || name < g.name) {
                    g.name.assign(name);
                    g.haveName = true;
                }
            }
            g.saldo.add(st, 5);
            // A booking date that is no date has no month: it counts in Saldo only.
            const std::uint32_t month = months.of(st, 3);
            if (month == MonthOfDate::kNone) continue;
            MonthEntry& e = entries.emplace_back();
            e.group = number - 1;
            e.month = month;
            switch (st.columnType(4)) {
                case 5: e.kind = 0; break;
                case 1:
                    e.kind = 1;
                    e.integer = st.getInt64(4);
                    break;
                default: e.kind = 2; e.real = st.getDouble(4);
            }
        }
    } catch (const std::exception& e) {
        logFailure("DStransactiesPerPeriode", e);
        return std::make_shared<Dataset>();
    }

    // Month columns in text order, which is calendar order for "YYYY-MM".
    const std::vector<std::string>& monthTexts = months.texts();
    std::vector<std::uint32_t> columnOrder(monthTexts.size());
    for (std::size_t i = 0; i < columnOrder.size(); ++i) columnOrder[i] = static_cast<std::uint32_t>(i);
    std::sort(columnOrder.begin(), columnOrder.end(),
              [&](std::uint32_t a, std::uint32_t b) { return monthTexts[a] < monthTexts[b]; });
    std::vector<std::uint32_t> columnOfMonth(monthTexts.size());
    for (std::size_t c = 0; c < columnOrder.size(); ++c) columnOfMonth[columnOrder[c]] = static_cast<std::uint32_t>(c);

    table->AddHead("PartyIBAN", kTypeText);
    table->AddHead("PartyNm", kTypeText);
    table->AddHead("CdtDbtInd", kTypeCode);
    for (std::uint32_t m : columnOrder) table->AddHead(monthTexts[m], kTypeAmount);
    table->AddHead("Saldo", kTypeAmount);

    // Groups in the database's GROUP BY order: NULL first, then texts by their bytes.
    std::vector<std::uint32_t> order(groups.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        const Group& a = groups[x];
        const Group& b = groups[y];
        if (a.iban != b.iban) return ibans.less(a.iban, b.iban);
        return sides.less(a.side, b.side);
    });

    // The entries of each group together, in reading order (a counting sort by group).
    std::vector<std::size_t> firstEntry(groups.size() + 1, 0);
    for (const MonthEntry& e : entries) ++firstEntry[e.group + 1];
    for (std::size_t g = 0; g < groups.size(); ++g) firstEntry[g + 1] += firstEntry[g];
    std::vector<MonthEntry> byGroup(entries.size());
    {
        std::vector<std::size_t> next(firstEntry.begin(), firstEntry.end() - 1);
        for (const MonthEntry& e : entries) byGroup[next[e.group]++] = e;
    }
    std::vector<MonthEntry>().swap(entries);

    table->sData.reserve(groups.size() * static_cast<std::size_t>(table->colcount));
    // Each month's sum adds the group's rows of that month; every other row of the group adds a 0,
    // so a month without rows shows "0", and a month of NULL amounts shows "0" when other rows exist.
    std::vector<SqlSum> sums(monthTexts.size());
    std::vector<std::int64_t> sumRows(monthTexts.size(), 0);
    char buffer[kNumberTextSize];
    for (std::uint32_t i : order) {
        const Group& g = groups[i];
        for (std::size_t k = firstEntry[i]; k < firstEntry[i + 1]; ++k) {
            const MonthEntry& e = byGroup[k];
            const std::uint32_t c = columnOfMonth[e.month];
            ++sumRows[c];
            if (e.kind == 1)
                sums[c].addInteger(e.integer);
            else if (e.kind == 2)
                sums[c].addReal(e.real);
        }
        table->appendCell(ibans.text(g.iban));
        table->appendCell(g.name);
        table->appendCell(sides.text(g.side));
        for (std::size_t c = 0; c < sums.size(); ++c) {
            if (sumRows[c] == 0) {
                table->appendCell("0");
                continue;
            }
            std::string_view text = sums[c].text(buffer);
            if (text.empty() && g.rows > sumRows[c]) text = "0";
            table->appendCell(text);
            sums[c] = SqlSum();
            sumRows[c] = 0;
        }
        table->appendCell(g.saldo.text(buffer));
    }
    table->updateRowcount();
    return table;
}

}  // namespace Dunmere
