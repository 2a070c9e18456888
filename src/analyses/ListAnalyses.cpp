// Balances per statement, invalid counterparty IBANs and round amounts.

#include <algorithm>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Text.h"
#include "store/IBANclass.h"

namespace Dunmere {

using namespace support;

// ------------------------------------------------------------------ balances per statement

std::shared_ptr<Dataset> DSSaldoOverzicht() {
    auto table = std::make_shared<Dataset>();
    auto db = openDataDb();
    if (!db) return table;
    table->AddHead("StmtIBAN", kTypeText);
    table->AddHead("StmtId", kTypeText);
    table->AddHead("Ccy", kTypeCode);
    table->AddHead("OpeningDt", kTypeDate);
    table->AddHead("OpeningAmt", kTypeAmount);
    table->AddHead("ClosingDt", kTypeDate);
    table->AddHead("ClosingAmt", kTypeAmount);

    // One row per account and statement: an opening balance and a closing balance share a row only
    // when they belong to the same statement of the same account. A statement identification that
    // holds several closing balances (the day statements of two years share a day number, the pages
    // of a CAMT statement each give their own balances) gives one row per closing balance, each with
    // its own opening: the one stored last before it (a statement or page stores its opening before
    // its closing) of a date not after it, else the latest opening not after it.
    struct Balance {
        std::string tp, date, amount, ccy;
        std::int64_t rowid = 0;
    };
    struct Group {
        std::string iban, id;
        std::vector<Balance> openings, closings;  // closings in date order
    };
    Group group;
    bool haveGroup = false;
    auto emit = [&](const Balance* opening, const Balance* closing) {
        static const std::string none;
        table->appendCell(group.iban);
        table->appendCell(group.id);
        table->appendCell(opening ? opening->ccy : none);
        table->appendCell(opening ? opening->date : none);
        table->appendCell(opening ? opening->amount : none);
        table->appendCell(closing ? closing->date : none);
        table->appendCell(closing ? closing->amount : none);
    };
    auto flush = [&] {
        if (haveGroup && group.closings.size() <= 1) {
            // An OPBD row wins over a PRCD row of the same statement.
            const Balance* opening = nullptr;
            for (const Balance& b : group.openings)
                if (!opening || b.tp == "OPBD" || opening->tp != "OPBD") opening = &b;
            const Balance* closing = group.closings.empty() ? nullptr : &group.closings.back();
            if (opening || closing) emit(opening, closing);
        } else if (haveGroup) {
            // Here too an OPBD row wins over a PRCD row of the same statement (the same date).
            std::erase_if(group.openings, [&](const Balance& b) {
                return b.tp == "PRCD" && std::any_of(group.openings.begin(), group.openings.end(), [&](const Balance& o) {
                           return o.tp == "OPBD" && o.date == b.date;
                       });
            });
            std::stable_sort(group.openings.begin(), group.openings.end(),
                             [](const Balance& a, const Balance& b) { return a.date < b.date; });
            std::vector<bool> used(group.openings.size(), false);
            constexpr std::size_t kNone = static_cast<std::size_t>(-1);
            for (const Balance& closing : group.closings) {
                // Page 2's opening carries the date of page 1's closing: the date alone would pair
                // them, so an opening stored before the closing comes first.
                auto before = [&](std::size_t i) { return group.openings[i].rowid < closing.rowid; };
                std::size_t pick = kNone;
                for (std::size_t i = group.openings.size(); i-- > 0;) {
                    if (used[i] || group.openings[i].date > closing.date) continue;
                    if (pick == kNone || (before(i) && (!before(pick) ||
                                                        group.openings[i].rowid > group.openings[pick].rowid)))
                        pick = i;
                }
                const Balance* opening = nullptr;
                if (pick != kNone) {
                    used[pick] = true;
                    opening = &group.openings[pick];
                }
                emit(opening, &closing);
            }
            for (std::size_t i = 0; i < group.openings.size(); ++i)
                if (!used[i]) emit(&group.openings[i], nullptr);
        }
        group = Group();
        haveGroup = false;
    };
    try {
        Statement st = db->prepare(
            "SELECT StmtIBAN, StmtId, Tp, Dt, Amt, Ccy, CdtDbtInd, rowid FROM Balansen "
            "ORDER BY StmtIBAN asc, StmtId asc, Tp DESC, Dt asc, rowid asc");
        while (st.step()) {
            std::string iban = st.getText(0);
            std::string id = st.getText(1);
            if (!haveGroup || iban != group.iban || id != group.id) {
                flush();
                group.iban = iban;
                group.id = id;
                haveGroup = true;
            }
            std::string tp = st.getText(2);
            std::string amount = st.getText(4);
            if (!amount.empty() && st.getText(6) != "CRDT") amount = "-" + amount;
            if (tp == "PRCD" || tp == "OPBD")
                group.openings.push_back({tp, st.getText(3), amount, st.getText(5), st.getInt64(7)});
            else if (tp == "CLBD")
                group.closings.push_back({tp, st.getText(3), amount, st.getText(5), st.getInt64(7)});
        }
        flush();
    } catch (const std::exception& e) {
        logFailure("DSSaldoOverzicht", e);
        table->sData.resize(0);
    }
    table->updateRowcount();
    return table;
}

// ------------------------------------------------------------------ invalid counterparty IBANs

std::shared_ptr<Dataset> DSongeldigeIBAN() {
    auto table = std::make_shared<Dataset>();
    auto db = openDataDb();
    if (db) {
        table->AddHead("PartyIBAN", kTypeText);
        try {
            // Each value is checked exactly as stored; the distinct ones that fail come in the order
            // of GROUP BY PartyIBAN.
            forDistinctCounterpartyIbans(
                *db, [](std::string_view iban) { return !IBANclass::checkHolds(iban); },
                [&](std::string_view iban) { table->appendCell(iban); },
                [&](std::size_t values, std::size_t bytes) { table->sData.reserve(values, bytes); });
        } catch (const std::exception& e) {
            logFailure("DSongeldigeIBAN", e);
        }
        table->updateRowcount();
    }
    DECLenFUNCT::sExtraInfo = tekst(TextId::CounterAccountsWhoseIBAN);
    return table;
}

// ------------------------------------------------------------------ round amounts

std::shared_ptr<Dataset> DSrondeBedragen(std::int64_t unit) {
    auto table = std::make_shared<Dataset>();
    table->AddHead("StmtIBAN", kTypeText);
    table->AddHead("BookgDt", kTypeDate);
    table->AddHead("ValDt", kTypeDate);
    table->AddHead("Ustrd", kTypeText);
    table->AddHead("Amount", kTypeAmount);
    table->AddHead("PartyNm", kTypeText);
    table->AddHead("PartyIBAN", kTypeText);
    table->AddHead("AddtlNtryInf", kTypeText);
    auto db = openDataDb();
    if (!db) return table;
    try {
        // The test is made in whole cents, rounded: 17000.01 is not a multiple of 1000.
        Statement st = db->prepare(std::string("SELECT rowid, StmtIBAN, BookgDt, ValDt, Ustrd, ") + kSignedAmount +
                                   " AS Amount, PartyNm, PartyIBAN, AddtlNtryInf FROM Transactions "
                                   "WHERE ABS(CAST(ROUND(Amount * 100) AS INTEGER) % ?) = 0 AND ABS(Amount) >= 1");
        st.bind(1, unit * 100);
        while (st.step()) {
            table->sRowtag.push_back(st.getText(0));
            for (int c = 1; c <= 4; ++c) table->appendCell(st.getText(c));
            table->appendCell(formatNumber(st.getDouble(5)));
            for (int c = 6; c <= 8; ++c) table->appendCell(st.getText(c));
        }
    } catch (const std::exception& e) {
        logFailure("DSrondeBedragen", e);
        table->sData.resize(0);
        table->sRowtag.clear();
    }
    table->updateRowcount();
    table->bRowtag = true;
    return table;
}

}  // namespace Dunmere
