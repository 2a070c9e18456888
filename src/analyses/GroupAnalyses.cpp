// Double transactions and counterparty amounts per month. Both read the rows in one statement and
// form their groups here instead of running a query per group or per month; the double
// transactions then read what they show and compare of the grouped rows again by row id, many rows
// per statement.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"
#include "analyses/RowsAhead.h"
#include "analyses/ScratchBuffer.h"
#include "analyses/ValueIndex.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"

namespace Dunmere {

using namespace support;

namespace {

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
            // Both passes read one snapshot of the data.
            Transaction snapshot(*db);
            // Groups are the runs of equal (own amount, counterparty IBAN) in the order of ORDER BY
            // amnt, PartyIBAN. Only the keys and row ids of all rows are kept and sorted here; the
            // rows of groups of two or more are then read again by row id.
            const std::string own = kOwnAmount;
            Statement st = db->prepare("SELECT " + own + ", PartyIBAN, rowid FROM Transactions WHERE CdtDbtInd = ?" +
                                       mainFilterAsAnd());
            st.bind(1, side);
            struct Key {
                std::uint64_t amount;  // see amountKey
                std::uint32_t iban;    // Values number, later its rank
                std::int64_t rowid;
            };
            // An amount as a number that orders as the database orders it: NULL first (0), then numbers
            // (their bits made to sort as unsigned numbers), then texts and blobs (by rank, set later).
            constexpr std::uint64_t kTextBase = 0xFFF1000000000000ULL;  // above every number, below NaNs
            Values ibans, texts;
            ScratchBuffer<Key> keys;
            while (st.step()) {
                Key& k = *keys.extend(1);
                const int type = st.columnType(0);
                if (type == 5) {
                    k.amount = 0;
                } else if (type == 1 || type == 2) {
                    k.amount = orderedBits(st.getDouble(0));  // -0 groups with 0
                } else {
                    k.amount = kTextBase + texts.of(st, 0);
                }
                k.iban = ibans.of(st, 1);
                k.rowid = st.getInt64(2);
            }
            st = Statement();
            // Ranks of the IBANs and of the amount texts in the database's order.
            const std::vector<std::uint32_t> ibanRank = ibans.ranks();
            const std::vector<std::uint32_t> textRank = texts.ranks();
            for (Key& k : keys) {
                k.iban = ibanRank[k.iban];
                if (k.amount >= kTextBase) k.amount = kTextBase + textRank[k.amount - kTextBase];
            }
            std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
                if (a.amount != b.amount) return a.amount < b.amount;
                if (a.iban != b.iban) return a.iban < b.iban;
                return a.rowid < b.rowid;
            });

            // The groups of two or more rows, and the row ids of their rows in ascending order.
            struct Run {
                std::size_t from, to;  // in keys
            };
            std::vector<Run> runs;
            std::vector<std::int64_t> wanted;
            for (std::size_t i = 0; i < keys.size();) {
                std::size_t j = i + 1;
                while (j < keys.size() && keys[j].amount == keys[i].amount && keys[j].iban == keys[i].iban) ++j;
                if (j - i >= 2) {
                    runs.push_back({i, j});
                    for (std::size_t k = i; k < j; ++k) wanted.push_back(keys[k].rowid);
                }
                i = j;
            }
            std::sort(wanted.begin(), wanted.end());
            struct Row {
                std::string amnt, side, iban, name, ustrd, ref;
                int bookedType = 5;  // storage class of BookgDt: NULL first, then texts, then blobs
                std::string booked;
            };
            // rows[i] is the row wanted[i]. They are read again by row id, a piece of up to kPiece
            // rows per statement (fewer statements than groups: every group has two rows or more).
            std::vector<Row> rows(wanted.size());
            {
                constexpr std::size_t kPiece = 999;  // the fewest bound values any SQLite build takes
                auto select = [&](std::size_t count) {
                    std::string sql = "SELECT rowid, " + own +
                                      ", CdtDbtInd, PartyIBAN, PartyNm, BookgDt, Ustrd, RmtInfRef "
                                      "FROM Transactions WHERE rowid IN (?";
                    for (std::size_t i = 1; i < count; ++i) sql += ",?";
                    return db->prepare(sql + ")");
                };
                Statement full, last;
                for (std::size_t from = 0; from < wanted.size(); from += kPiece) {
                    const std::size_t count = std::min(kPiece, wanted.size() - from);
                    Statement& piece = count == kPiece ? full : last;
                    if (!piece.valid()) piece = select(count);
                    piece.reset();
                    for (std::size_t i = 0; i < count; ++i) piece.bind(static_cast<int>(i + 1), wanted[from + i]);
                    const auto first = wanted.begin() + static_cast<std::ptrdiff_t>(from);
                    std::size_t found = 0;
                    while (piece.step()) {
                        const auto at =
                            std::lower_bound(first, first + static_cast<std::ptrdiff_t>(count), piece.getInt64(0));
                        Row& r = rows[static_cast<std::size_t>(at - wanted.begin())];
                        r.amnt = exactCellText(piece, 1);
                        r.side = piece.getText(2);
                        r.iban = piece.getText(3);
                        // UPPER(PartyNm): the database's UPPER changes the ASCII letters only.
                        toUpperAscii(piece.textView(4), r.name);
                        r.bookedType = piece.columnType(5);
                        r.booked = piece.getText(5);
                        r.ustrd = piece.getText(6);
                        r.ref = piece.getText(7);
                        ++found;
                    }
                    if (found != count) throw std::runtime_error("a transaction disappeared while it was read");
                }
            }
            auto rowOf = [&](std::int64_t rowid) -> const Row& {
                return rows[static_cast<std::size_t>(std::lower_bound(wanted.begin(), wanted.end(), rowid) -
                                                     wanted.begin())];
            };
            // The class of a booking date in ORDER BY BookgDt: NULL, texts, blobs (the column's text
            // affinity stores no numbers).
            auto dateClass = [](int type) { return type == 5 ? 0 : type == 4 ? 2 : 1; };

            std::vector<std::pair<const Row*, std::int64_t>> group;
            for (const Run& run : runs) {
                // Within a group the rows come by booking date, then row id.
                group.clear();
                for (std::size_t k = run.from; k < run.to; ++k)
                    group.emplace_back(&rowOf(keys[k].rowid), keys[k].rowid);
                std::stable_sort(group.begin(), group.end(), [&](const auto& x, const auto& y) {
                    const int cx = dateClass(x.first->bookedType), cy = dateClass(y.first->bookedType);
                    if (cx != cy) return cx < cy;
                    return x.first->booked < y.first->booked;
                });
                const Row& shown = *group.back().first;
                table->appendCell(shown.amnt);
                table->appendCell(shown.side);
                table->appendCell(shown.iban);
                table->appendCell(shown.name);
                table->appendCell(std::to_string(group.size()));
                std::string remark1, remark2, remark3;
                // The pair of a two-row group is looked up by its amount as a number and its IBAN:
                // a group without a numeric amount or without an IBAN value finds no pair.
                const Key& key = keys[run.from];
                const bool numeric = key.amount != 0 && key.amount < kTextBase;
                if (group.size() == 2 && numeric && key.iban != ibanRank[Values::kNull]) {
                    const Row& a = *group[0].first;
                    const Row& b = *group[1].first;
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
            }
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

    template <class Row>
    std::uint32_t of(const Row& st, int column) {
        const int type = st.columnType(column);
        if (type == 5) return kNone;
        const std::string_view date = st.textView(column);
        if (type == 3 && date.size() == 10 && calendarDate(date)) {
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
    // Whether a ten-character text is a calendar date "YYYY-MM-DD".
    static bool calendarDate(std::string_view date) { return isoDate(date).has_value(); }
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
    template <class Row>
    std::uint32_t odd(const Row& st, int column, int type, std::string_view value) {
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

// Whether the text with its ASCII letters in upper case sorts before `than` (by bytes).
bool upperLess(std::string_view text, std::string_view than) {
    const std::size_t n = std::min(text.size(), than.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto a = static_cast<unsigned char>(text[i]);
        if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 'a' + 'A');
        const auto b = static_cast<unsigned char>(than[i]);
        if (a != b) return a < b;
    }
    return text.size() < than.size();
}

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

std::shared_ptr<Dataset> DStransactiesPerPeriode(std::int64_t maxCells) {
    auto table = std::make_shared<Dataset>();
    auto db = openDataDb();
    if (!db) return table;

    // A group is a distinct (PartyIBAN, CdtDbtInd) pair, as GROUP BY PartyIBAN, CdtDbtInd forms them:
    // found by the number of its IBAN and then among the few groups of that IBAN (one per side).
    // Its MIN(UPPER(PartyNm)) is kept in the group when it is short, and otherwise in one arena of
    // names (a smaller name is added behind).
    static constexpr std::size_t kNameInGroup = 24;
    struct Group {
        std::uint32_t iban = 0, side = 0;
        std::uint32_t nameSize = 0;
        std::uint32_t nextOfIban = 0;  // 1 + the next group of the same IBAN; 0: none
        bool haveName = false;
        std::uint32_t dated = 0;  // rows with a month
        union {
            std::size_t nameAt = 0;         // a name over kNameInGroup bytes: where it starts in names
            char nameIn[kNameInGroup];  // a shorter name itself
        };
        SqlSum saldo;
        std::int64_t rows = 0;
        MonthEntry first;  // the first row with a month (its group unused); the others go to entries
    };
    // In chunks of 131,072 groups (about 10 MB) in large pages: both passes look groups up all over them.
    ChunkedArray<Group, 17> groups;
    ScratchBuffer<std::uint32_t> firstOfIban;  // by IBAN number: 1 + its first group; 0: none yet
    std::string names;
    auto nameOf = [&names](const Group& g) {
        return g.nameSize <= kNameInGroup ? std::string_view(g.nameIn, g.nameSize)
                                          : std::string_view(names).substr(g.nameAt, g.nameSize);
    };
    Values ibans, sides;
    ScratchBuffer<MonthEntry> entries;
    MonthOfDate months(*db);
    // The table's cells so far (groups by months and the four other columns), checked against
    // maxCells whenever a group or a month is added.
    auto cells = [&] {
        return static_cast<std::int64_t>(groups.size()) * static_cast<std::int64_t>(months.texts().size() + 4);
    };
    bool tooLarge = false;
    try {
        // The two amounts are worked out by the database, so each has the type the conditional sums
        // of the grouped statement would add up.
        const std::string own = kOwnAmount;
        Statement st = db->prepare(
            "SELECT PartyIBAN, CdtDbtInd, PartyNm, BookgDt, CASE WHEN CdtDbtInd = 'DBIT' "
            "THEN -1 * " +
            own + " WHEN CdtDbtInd = 'CRDT' THEN " + own +
            " ELSE 0 END, "
            "CASE WHEN CdtDbtInd = 'DBIT' THEN -1 * " +
            own + " ELSE " + own + " END FROM Transactions");
        RowsAhead rows(st, {0, 1, 2, 3});
        // The few side texts met ("DBIT", "CRDT") with their numbers, compared before a side is hashed.
        struct KnownSide {
            std::string text;
            std::uint32_t number;
        };
        std::vector<KnownSide> knownSides;
        auto sideOf = [&](const RowsAhead::Row& r) {
            if (r.columnType(1) != 3) return sides.of(r, 1);
            const std::string_view text = r.textView(1);
            for (const KnownSide& known : knownSides)
                if (known.text == text) return known.number;
            const std::uint32_t number = sides.of(r, 1);
            if (knownSides.size() < 4) knownSides.push_back({std::string(text), number});
            return number;
        };
        auto ahead = [&](RowsAhead::Row& row) { ibans.remember(row, 0); };
        auto near = [&](const RowsAhead::Row& row) {
            const std::uint32_t probable = ibans.probableRemembered(row, 0);
            if (probable < firstOfIban.size() && firstOfIban[probable]) groups.prefetch(firstOfIban[probable] - 1);
        };
        while (const RowsAhead::Row* row = rows.next(ahead, near)) {
            const RowsAhead::Row& r = *row;
            const std::uint32_t iban = ibans.ofRemembered(r, 0);
            const std::uint32_t side = sideOf(r);
            if (iban >= firstOfIban.size()) firstOfIban.resize(iban + 1);
            std::uint32_t number = firstOfIban[iban];
            while (number != 0 && groups[number - 1].side != side) number = groups[number - 1].nextOfIban;
            if (number == 0) {
                Group& added = groups.emplace_back();
                added.iban = iban;
                added.side = side;
                added.nextOfIban = firstOfIban[iban];
                number = static_cast<std::uint32_t>(groups.size());
                firstOfIban[iban] = number;
                if (cells() > maxCells) {
                    tooLarge = true;
                    break;
                }
            }
            Group& g = groups[number - 1];
            ++g.rows;
            if (r.columnType(2) != 5) {
                // MIN(UPPER(PartyNm)): the database's UPPER changes the ASCII letters only.
                const std::string_view name = r.textView(2);
                if (!g.haveName || upperLess(name, nameOf(g))) {
                    char* out = g.nameIn;
                    if (name.size() > kNameInGroup) {
                        g.nameAt = names.size();
                        names.resize(names.size() + name.size());
                        out = names.data() + g.nameAt;
                    }
                    g.nameSize = static_cast<std::uint32_t>(name.size());
                    for (const char c : name) *out++ = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                    g.haveName = true;
                }
            }
            g.saldo.add(r, 5);
            // A booking date that is no date has no month: it counts in Saldo only.
            const std::size_t monthsBefore = months.texts().size();
            const std::uint32_t month = months.of(r, 3);
            if (months.texts().size() != monthsBefore && cells() > maxCells) {
                tooLarge = true;
                break;
            }
            if (month == MonthOfDate::kNone) continue;
            MonthEntry& e = g.dated++ == 0 ? g.first : *entries.extend(1);
            e.group = number - 1;
            e.month = month;
            switch (r.columnType(4)) {
                case 5: e.kind = 0; break;
                case 1:
                    e.kind = 1;
                    e.integer = r.getInt64(4);
                    break;
                default: e.kind = 2; e.real = r.getDouble(4);
            }
        }
    } catch (const std::exception& e) {
        logFailure("DStransactiesPerPeriode", e);
        return std::make_shared<Dataset>();
    }
    if (tooLarge) {
        auto count = [](std::int64_t n) { return numbertext::shown(static_cast<double>(n), 0); };
        const std::int64_t columns = static_cast<std::int64_t>(months.texts().size()) + 4;
        throw std::runtime_error(tekst(
            TextId::Text1WouldGiveAt,
            "%1 zou ten minste %2 rijen van %3 kolommen geven (%4 cellen), meer dan een resultaattabel kan bevatten "
            "(ten hoogste %5 cellen): er zijn te veel verschillende tegenrekeningen voor een rij per maand. %6 toont "
            "hun totalen zonder de maanden.",
            {tekst(TextId::CounterAccountPerPeriod, "Tegenrekening per periode"),
             count(static_cast<std::int64_t>(groups.size())), count(columns), count(cells()), count(maxCells),
             tekst(TextId::SumPerCounterAccount, "Som per tegenrekening")}));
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

    // The other entries of each group together, in reading order (a counting sort by group); none
    // when every group has one row with a month at most.
    std::vector<std::size_t> firstEntry;
    ScratchBuffer<MonthEntry> byGroup;
    if (!entries.empty()) {
        firstEntry.assign(groups.size() + 1, 0);
        for (const MonthEntry& e : entries) ++firstEntry[e.group + 1];
        for (std::size_t g = 0; g < groups.size(); ++g) firstEntry[g + 1] += firstEntry[g];
        byGroup.resize(entries.size());
        std::vector<std::size_t> next(firstEntry.begin(), firstEntry.end() - 1);
        for (const MonthEntry& e : entries) byGroup[next[e.group]++] = e;
    }
    entries = ScratchBuffer<MonthEntry>();

    table->sData.reserve(groups.size() * static_cast<std::size_t>(table->colcount));
    // Each month's sum adds the group's rows of that month; every other row of the group adds a 0,
    // so a month without rows shows "0", and a month of NULL amounts shows "0" when other rows exist.
    std::vector<SqlSum> sums(monthTexts.size());
    std::vector<std::int64_t> sumRows(monthTexts.size(), 0);
    std::vector<std::uint32_t> touched;  // the columns of the group's months, in column order
    char buffer[kNumberTextSize];
    auto writeRow = [&](std::uint32_t i, std::string_view iban) {
        const Group& g = groups[i];
        touched.clear();
        auto add = [&](const MonthEntry& e) {
            const std::uint32_t c = columnOfMonth[e.month];
            if (sumRows[c]++ == 0) touched.push_back(c);
            if (e.kind == 1)
                sums[c].addInteger(e.integer);
            else if (e.kind == 2)
                sums[c].addReal(e.real);
        };
        if (g.dated) add(g.first);
        if (!firstEntry.empty())
            for (std::size_t k = firstEntry[i]; k < firstEntry[i + 1]; ++k) add(byGroup[k]);
        std::sort(touched.begin(), touched.end());
        table->appendCell(iban);
        table->appendCell(nameOf(g));
        table->appendCell(sides.text(g.side));
        // The months without rows show "0", in runs between the months with rows.
        std::size_t next = 0;
        for (const std::uint32_t c : touched) {
            table->appendCells("0", c - next);
            std::string_view text = sums[c].text(buffer);
            if (text.empty() && g.rows > sumRows[c]) text = "0";
            table->appendCell(text);
            sums[c] = SqlSum();
            sumRows[c] = 0;
            next = c + 1;
        }
        table->appendCells("0", sums.size() - next);
        table->appendCell(g.saldo.text(buffer));
    };

    // Rows in the database's GROUP BY order: the IBANs in their order (NULL first, then texts by their
    // bytes), and the groups of one IBAN by the rank of their side. What a group needs lies in no
    // order in memory: it is asked for in three steps while the IBANs some places ahead come up.
    const std::vector<std::uint32_t> sideRank = sides.ranks();
    auto firstOf = [&](std::uint32_t iban) { return iban < firstOfIban.size() ? firstOfIban[iban] : 0; };
    constexpr std::size_t kComing = 2 * Values::kVisitAhead;
    static_assert(Values::kVisitAhead >= 16);
    std::uint32_t coming[kComing];  // the IBAN of visit j at j % kComing, for j from kVisitAhead on
    std::size_t announced = 0, visited = 0;
    auto known = [&](std::size_t j) { return j >= Values::kVisitAhead && j - Values::kVisitAhead < announced; };
    std::vector<std::uint32_t> ofIban;
    ibans.visitInOrder(
        ibans.sortedLast(), false,
        [&](std::uint32_t iban, std::string_view text) {
            const std::size_t at = visited++;
            if (known(at + 16)) {
                if (const std::uint32_t first = firstOf(coming[(at + 16) % kComing])) {
                    groups.prefetch(first - 1);
                    if (!firstEntry.empty()) __builtin_prefetch(&firstEntry[first - 1]);
                }
            }
            if (known(at + 8)) {
                if (const std::uint32_t first = firstOf(coming[(at + 8) % kComing])) {
                    const Group& soon = groups[first - 1];
                    if (soon.nameSize > kNameInGroup) __builtin_prefetch(names.data() + soon.nameAt);
                    if (!firstEntry.empty()) __builtin_prefetch(&byGroup[firstEntry[first - 1]]);
                }
            }
            ofIban.clear();
            for (std::uint32_t number = firstOf(iban); number != 0; number = groups[number - 1].nextOfIban)
                ofIban.push_back(number - 1);
            if (ofIban.size() > 1)
                std::sort(ofIban.begin(), ofIban.end(), [&](std::uint32_t a, std::uint32_t b) {
                    return sideRank[groups[a].side] < sideRank[groups[b].side];
                });
            for (const std::uint32_t i : ofIban) writeRow(i, text);
        },
        [&](std::uint32_t iban) {
            coming[(announced + Values::kVisitAhead) % kComing] = iban;
            ++announced;
            if (iban < firstOfIban.size()) __builtin_prefetch(&firstOfIban[iban]);
        });
    table->updateRowcount();
    return table;
}

}  // namespace Dunmere
