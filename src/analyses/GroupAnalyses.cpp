// Double transactions and counterparty amounts per month. Both read the rows once, in one
// statement, and form their groups here instead of running a query per group or per month.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"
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

std::shared_ptr<Dataset> DStransactiesPerPeriode() {
    auto table = std::make_shared<Dataset>();
    auto db = openDataDb();
    if (!db) return table;

    struct MonthSum {
        SqlSum sum;
        std::int64_t rows = 0;
    };
    struct Group {
        GroupValue iban, side;
        std::string ibanText, sideText;
        bool haveName = false;
        std::string name;
        std::unordered_map<int, MonthSum> months;  // by month number (order of first appearance)
        SqlSum saldo;
        std::int64_t rows = 0;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> index;
    std::unordered_map<std::string, int> monthNumbers;
    std::vector<std::string> monthTexts;
    try {
        std::string own = kOwnAmount;
        Statement st = db->prepare(
            "SELECT PartyIBAN, CdtDbtInd, UPPER(PartyNm), strftime('%Y-%m', BookgDt), "
            "CASE WHEN CdtDbtInd = 'DBIT' THEN -1 * " +
            own + " WHEN CdtDbtInd = 'CRDT' THEN " + own +
            " ELSE 0 END, "
            "CASE WHEN CdtDbtInd = 'DBIT' THEN -1 * " +
            own + " ELSE " + own + " END FROM Transactions");
        std::string key, month;
        while (st.step()) {
            GroupValue iban = GroupValue::of(st, 0);
            GroupValue side = GroupValue::of(st, 1);
            key.clear();
            key += static_cast<char>('0' + iban.kind);
            key += iban.kind == 1 ? st.getText(0) : iban.textValue;
            key += '\x01';
            key += static_cast<char>('0' + side.kind);
            key += side.kind == 1 ? st.getText(1) : side.textValue;
            auto [it, added] = index.emplace(key, groups.size());
            if (added) {
                Group g;
                g.iban = iban;
                g.side = side;
                g.ibanText = st.getText(0);
                g.sideText = st.getText(1);
                groups.push_back(std::move(g));
            }
            Group& g = groups[it->second];
            ++g.rows;
            if (st.columnType(2) != 5) {
                std::string name = st.getText(2);
                if (!g.haveName || name < g.name) {
                    g.name = std::move(name);
                    g.haveName = true;
                }
            }
            g.saldo.add(st, 5);
            // A booking date that is no date has no month: it counts in Saldo only.
            if (st.columnType(3) != 5) {
                month = st.getText(3);
                auto [m, newMonth] = monthNumbers.emplace(month, static_cast<int>(monthTexts.size()));
                if (newMonth) monthTexts.push_back(month);
                MonthSum& sum = g.months[m->second];
                ++sum.rows;
                sum.sum.add(st, 4);
            }
        }
    } catch (const std::exception& e) {
        logFailure("DStransactiesPerPeriode", e);
        return std::make_shared<Dataset>();
    }

    // Month columns in text order, which is calendar order for "YYYY-MM".
    std::vector<int> columnOrder(monthTexts.size());
    for (std::size_t i = 0; i < columnOrder.size(); ++i) columnOrder[i] = static_cast<int>(i);
    std::sort(columnOrder.begin(), columnOrder.end(), [&](int a, int b) {
        return monthTexts[static_cast<std::size_t>(a)] < monthTexts[static_cast<std::size_t>(b)];
    });
    std::vector<int> columnOfMonth(monthTexts.size());
    for (std::size_t c = 0; c < columnOrder.size(); ++c)
        columnOfMonth[static_cast<std::size_t>(columnOrder[c])] = static_cast<int>(c);

    table->AddHead("PartyIBAN", kTypeText);
    table->AddHead("PartyNm", kTypeText);
    table->AddHead("CdtDbtInd", kTypeCode);
    for (int m : columnOrder) table->AddHead(monthTexts[static_cast<std::size_t>(m)], kTypeAmount);
    table->AddHead("Saldo", kTypeAmount);

    // Groups in the database's GROUP BY order: NULL first, then numbers, then texts by their bytes.
    auto less = [](const GroupValue& a, const GroupValue& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.kind == 1) return a.number < b.number;
        return a.textValue < b.textValue;
    };
    std::vector<std::size_t> order(groups.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const Group& a = groups[x];
        const Group& b = groups[y];
        if (!(a.iban == b.iban)) return less(a.iban, b.iban);
        return less(a.side, b.side);
    });
    table->sData.reserve(groups.size() * static_cast<std::size_t>(table->colcount));
    // Per group only its own months are filled in; every other month cell is "0".
    std::vector<int> slotOfColumn(monthTexts.size(), -1);
    std::vector<std::string> sums;
    for (std::size_t i : order) {
        const Group& g = groups[i];
        table->appendCell(g.ibanText);
        table->appendCell(g.name);
        table->appendCell(g.sideText);
        sums.clear();
        for (const auto& [m, sum] : g.months) {
            std::string text = sum.sum.text();
            // The other rows of the group add a 0 to the month's sum, so it is never empty then.
            if (text.empty() && g.rows > sum.rows) text = "0";
            slotOfColumn[static_cast<std::size_t>(columnOfMonth[static_cast<std::size_t>(m)])] =
                static_cast<int>(sums.size());
            sums.push_back(std::move(text));
        }
        for (int& slot : slotOfColumn) {
            table->appendCell(slot < 0 ? std::string_view("0")
                                       : std::string_view(sums[static_cast<std::size_t>(slot)]));
            slot = -1;
        }
        table->appendCell(g.saldo.text());
    }
    table->updateRowcount();
    return table;
}

}  // namespace Dunmere
