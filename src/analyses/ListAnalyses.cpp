// Balances per statement, invalid counterparty IBANs and round amounts.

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
    // when they belong to the same statement of the same account.
    struct Statement7 {
        std::string iban, id, ccy, openDt, openAmt, closeDt, closeAmt;
        bool opening = false, closing = false, fromOPBD = false;
    };
    Statement7 current;
    bool haveCurrent = false;
    auto flush = [&] {
        if (haveCurrent && (current.opening || current.closing)) {
            for (const std::string* cell : {&current.iban, &current.id, &current.ccy, &current.openDt, &current.openAmt,
                                            &current.closeDt, &current.closeAmt})
                table->appendCell(*cell);
        }
        current = Statement7();
        haveCurrent = false;
    };
    try {
        Statement st = db->prepare(
            "SELECT StmtIBAN, StmtId, Tp, Dt, Amt, Ccy, CdtDbtInd FROM Balansen "
            "ORDER BY StmtIBAN asc, StmtId asc, Tp DESC");
        while (st.step()) {
            std::string iban = st.getText(0);
            std::string id = st.getText(1);
            if (!haveCurrent || iban != current.iban || id != current.id) {
                flush();
                current.iban = iban;
                current.id = id;
                haveCurrent = true;
            }
            std::string tp = st.getText(2);
            std::string amount = st.getText(4);
            if (!amount.empty() && st.getText(6) != "CRDT") amount = "-" + amount;
            if (tp == "PRCD" || tp == "OPBD") {
                // An OPBD row wins over a PRCD row of the same statement.
                if (tp == "PRCD" && current.fromOPBD) continue;
                current.opening = true;
                current.fromOPBD = tp == "OPBD";
                current.ccy = st.getText(5);
                current.openDt = st.getText(3);
                current.openAmt = amount;
            } else if (tp == "CLBD") {
                current.closing = true;
                current.closeDt = st.getText(3);
                current.closeAmt = amount;
            }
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
            // Each distinct value is checked once, exactly as stored, in the order of GROUP BY PartyIBAN.
            IBANclass check;
            for (std::string& iban : distinctCounterpartyIbans(*db)) {
                check.sIBAN = iban;
                if (!check.bIBANvalid()) table->appendCell(iban);
            }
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
