// The CAMT.053 writer: the data database as one bank-to-customer statement file, shaped by a bank
// profile (1 ING, 2 ABN AMRO, 3 Rabobank, 4 Swiss SPS 1.7, 5 SNS/ASN, 6 ABN AMRO structured,
// 7 Triodos, 66 Swiss SPS 2.0, 99 generic; any other value follows the generic branches).
//
// The profile decides the message version (camt.053.001.02, .001.04 for 4, .001.08 for 66) and the
// form of almost every element. Whatever the data holds, the file is a valid document of its
// version: values from the data are cleaned and escaped and cut to the schema's length, optional
// elements that would be empty are left out, an account that is no IBAN goes under Othr/Id, a
// code or BIC that cannot be valid is left out, and an empty message or statement identification
// is made as the ING profile makes its own.
//
// Rows come from the export kernel (ExportKernel.h): statement totals before the entries, one
// entry per row, opening balances from the store's balance index.
#include <cctype>
#include <string>

#include "core/Globals.h"
#include "core/Text.h"
#include "core/Utilities.h"
#include "store/BICloader.h"
#include "store/Statements.h"
#include "writers/ExportKernel.h"
#include "writers/Writers.h"

namespace {

using namespace exportkernel;

// Keeps each part of a date or time at two digits, so 7 becomes 07 and the stamps and identifiers
// built from such parts keep a fixed width.
std::string two(int v) { return zeroPad(v, 2); }

// A code of the bank transaction code list (1 to 4 characters), escaped; empty when it cannot be one.
std::string validCode(std::string_view raw) {
    // The length is checked on the cleaned text before escaping: an ampersand counts as one
    // character here, although it is written as five.
    const std::string s = cleanText(raw);
    if (s.empty() || charCount(s) > 4) return {};
    return escapeXMLdata(s);
}

// Writes the document in one forward pass: write() moves the reader from statement to statement,
// statement() writes the header parts from the totals and then uses up the rows, and entry()
// writes one row. The elements stand in the order the schema prescribes, so calls that write
// siblings cannot be swapped. statement() sets ccy_ and ccyValid_ before anything that writes an
// amount or an account uses them.
class CamtWriter {
public:
    // The run, its output, the reader and the creation instant are held by reference, so they must
    // outlive the writer. t_ is bound in the initializer list because ymd() and the stamp in the
    // body already read it.
    CamtWriter(std::int64_t profile, ExportRun& run, StatementReader& rows)
        : p_(profile), run_(run), out_(run.output()), rows_(rows), t_(run.instant()) {
        version_ = p_ == 4 ? 4 : p_ == 66 ? 8 : 2;
        // One stamp is made for the whole file, so the group header and every statement carry the
        // same CreDtTm. For 5 March 2024, 09:07:03 it is 2024-03-05T09:07:03.000 followed by the
        // UTC offset.
        stamp_ = ymd("-") + "T" + two(t_.hour) + ":" + two(t_.minute) + ":" + two(t_.second) + ".000" + utcOffsetText(t_);
    }

    void write() {
        // The first statement is fetched before the header is written, because groupHeader() may
        // need its IBAN or message identification. If there is none, the loop is skipped and the
        // document holds a group header without any Stmt.
        bool more = rows_.nextStatement();
        run_.begin(total_);
        documentStart();
        groupHeader(more);
        while (more) {
            statement();
            run_.checkCancel();
            more = rows_.nextStatement();
        }
        out_.line(1, "</BkToCstmrStmt>");
        out_.line(0, "</Document>");
        // Comes after the loop, when the opening and closing balances of all statements have been
        // handed to balanceNotes_.
        balanceNotes_.finish();
    }

    // Must be set before write() is called, which passes it to run_.begin(); left alone it is 0.
    std::int64_t total_ = 0;

private:
    bool is(std::int64_t a) const { return p_ == a; }
    // The separator decides the form: "-" gives 2024-03-05 for dates, an empty one gives 20240305
    // for use inside identifiers.
    std::string ymd(const char* sep) const { return std::to_string(t_.year) + sep + two(t_.month) + sep + two(t_.day); }
    std::string ymdhm() const { return ymd("") + two(t_.hour) + two(t_.minute); }
    std::string ymdhms() const { return ymdhm() + two(t_.second); }
    // Version .001.02 names this element BIC, the later versions BICFI; account() and parties()
    // both ask here so that the tag follows version_.
    const char* bicTag() const { return version_ == 2 ? "BIC" : "BICFI"; }
    void line(int depth, std::string_view text) { out_.line(depth, text); }
    void element(int depth, std::string_view tag, std::string_view value) { out_.element(depth, tag, value); }

    // Leaves Document and BkToCstmrStmt open; write() closes both after the last statement.
    void documentStart() {
        if (is(1))
            line(0, "<?xml version='1.0' encoding='UTF-8'?>");
        else if (is(5) || is(7))
            line(0, R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
        else
            line(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
        const std::string xsi = "http://www.w3.org/2001/XMLSchema-instance";
        if (is(4)) {
            line(0, R"(<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.04" xmlns:xsi=")" + xsi +
                        R"(" xsi:schemaLocation="urn:iso:std:iso:20022:tech:xsd:camt.053.001.04">)");
        } else if (is(66)) {
            // The adjacent raw literals are joined by the compiler, so the blank at the end of the
            // first one is what separates the namespace from the schema file name in
            // schemaLocation.
            line(0, R"(<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.08" xmlns:xsi=")" + xsi +
                        R"(" xsi:schemaLocation="urn:iso:std:iso:20022:tech:xsd:camt.053.001.08 )"
                        R"(camt.053.001.08.xsd">)");
        } else if (is(5) || is(7)) {
            line(0, R"(<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02" xmlns:xsi=")" + xsi +
                        R"(" xsi:schemaLocation="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02">)");
        } else {
            line(0, R"(<Document xmlns:xsi=")" + xsi +
                        R"(" xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
                        R"(xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02" )"
                        R"(xsi:schemaLocation="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02 camt.053.001.02.xsd">)");
        }
        line(1, "<BkToCstmrStmt>");
    }

    // Has 8 + 8 + 14 + 3 = 33 characters, for example 202403050000000_20240305090703000, and so
    // fits the limit of 35. That matters because identifier() does not cut its fallback.
    std::string ingMessageId() const { return ymd("") + "0000000_" + ymdhms() + "000"; }
    // The 14 digits of date and time and 10 fixed digits make 24 characters, again within the 35
    // that identifier() does not enforce on a fallback.
    std::string ingStatementId() const { return ymdhms() + "0130000001"; }

    // The identifier as written: cleaned, cut to 35 characters and escaped; fallback when empty.
    static std::string identifier(const std::string& raw, const std::string& fallback) {
        // Cutting comes before escaping, so that the limit counts real characters and the cut
        // cannot fall inside an entity such as &amp;.
        std::string s = cutChars(cleanText(raw), 35);
        if (s.empty()) s = fallback;
        return escapeXMLdata(s);
    }

    // haveRow tells whether a first statement exists; without one the IBAN and the stored message
    // identification are taken as empty instead of being read from the totals.
    void groupHeader(bool haveRow) {
        const StatementTotals& first = rows_.totals();
        const std::string iban = haveRow ? first.iban : std::string();
        std::string id;
        // Profiles 2 and 5 build the identification from the account and the date. Profile 2 takes
        // the last 10 characters, a dot and the 10 of the date, 21 in all; profile 5 takes the
        // whole IBAN, which makes 18 + 1 + 10 = 29 for a Dutch one. Profiles 3, 4, 66, 1 and 7
        // need no data, and the rest use the stored value.
        if (is(1))
            id = ingMessageId();
        else if (is(2))
            id = lastChars(cleanText(iban), 10) + "." + ymd("-");
        else if (is(3))
            id = "CAMT053PRO000000000001";
        else if (is(4) || is(66))
            id = ymdhms() + "000000000";
        else if (is(5))
            id = cleanText(iban) + "." + ymd("-");
        else if (is(7))
            id = "TRIODOS/NL/" + ymdhm() + "0";
        else
            id = haveRow ? first.msgId : std::string();
        line(2, "<GrpHdr>");
        element(3, "MsgId", identifier(id, ingMessageId()));
        element(3, "CreDtTm", stamp_);
        // The whole export is one message on one page, so the page number and the last-page flag
        // are constants.
        if (is(2) || is(4) || is(66)) {
            line(3, "<MsgPgntn>");
            line(4, "<PgNb>1</PgNb>");
            line(4, "<LastPgInd>true</LastPgInd>");
            line(3, "</MsgPgntn>");
        }
        if (is(4)) line(3, "<AddtlInf>SPS/1.7/PROD</AddtlInf>");
        if (is(66)) line(3, "<AddtlInf>SPS/2.0/PROD</AddtlInf>");
        line(2, "</GrpHdr>");
    }

    // The account identification: an IBAN (blanks removed) or, for anything else, Othr/Id.
    void accountId(int depth, const std::string& raw) {
        // An empty result is the sign that the text is no IBAN. Both the statement's own account
        // and the counterparty's account pass through here.
        const std::string compact = compactIban(raw);
        line(depth, "<Id>");
        if (!compact.empty()) {
            element(depth + 1, "IBAN", compact);
        } else {
            std::string other = xmlData(raw, 34);
            // Othr/Id may not be empty, and an Id element is required once the account is written,
            // so a blank account number gets a fixed word instead.
            if (trim(other).empty()) other = "NOTPROVIDED";
            line(depth + 1, "<Othr>");
            element(depth + 2, "Id", other);
            line(depth + 1, "</Othr>");
        }
        line(depth, "</Id>");
    }

    // Expects the reader to stand on a statement that nextStatement() has just delivered. It
    // writes everything that depends on the totals first, then calls nextRow() until it returns
    // false, so the caller can move on to the next statement.
    void statement() {
        const StatementTotals& st = rows_.totals();
        const std::string rawCcy = toUpperAscii(trim(st.currency));
        // Accepts exactly three capital letters after trimming and raising: " eur" becomes EUR,
        // while "EU" or "E1R" is refused. The casts are needed because isupper is undefined for
        // negative char values.
        const bool ccyValid = rawCcy.size() == 3 && std::isupper(static_cast<unsigned char>(rawCcy[0])) &&
                              std::isupper(static_cast<unsigned char>(rawCcy[1])) &&
                              std::isupper(static_cast<unsigned char>(rawCcy[2]));
        // Amt must have a Ccy attribute, so a refused currency is written there as XXX, the ISO
        // 4217 code for no currency. The optional Ccy elements are left out instead, which is why
        // ccyValid_ is kept beside it.
        ccy_ = ccyValid ? rawCcy : "XXX";
        ccyValid_ = ccyValid;
        line(2, "<Stmt>");
        // Raised before its first use, so the first statement is number 1. In profile 3 the third
        // statement gets an Id ending in 0003 and the sequence number 00003.
        ++counter_;

        // Identification.
        std::string id;
        if (is(1))
            id = ingStatementId();
        else if (is(2))
            id = lastChars(cleanText(st.iban), 10) + "." + ymd("-");
        else if (is(3))
            id = "CAMT0530000000000000" + zeroPad(counter_, 4);
        else if (is(4) || is(66))
            id = ymdhms() + "000000000";
        else if (is(5))
            id = cleanText(st.iban) + "." + ymd("-");
        else if (is(7))
            id = ymdhm() + "0/1";
        else
            id = st.stmtId;
        element(3, "Id", identifier(id, ingStatementId()));
        // The width of the sequence number differs by profile: statement 3 is 00003 in profile 3
        // and 003 in profiles 4 and 66. Profile 7 writes LglSeqNb instead, and profile 1 and the
        // generic ones write neither.
        if (is(2))
            line(3, "<ElctrncSeqNb>0000000000000" + zeroPad(counter_, 5) + "</ElctrncSeqNb>");
        else if (is(3))
            element(3, "ElctrncSeqNb", zeroPad(counter_, 5));
        else if (is(4) || is(66))
            element(3, "ElctrncSeqNb", zeroPad(counter_, 3));
        else if (is(5))
            line(3, "<ElctrncSeqNb>1</ElctrncSeqNb>");
        else if (is(7))
            line(3, "<LglSeqNb>1</LglSeqNb>");
        element(3, "CreDtTm", stamp_);

        // Period.
        const std::string fromDate = sMinusOnedayDATA(st.firstDate);
        // The period runs from fromDate, which is also the date put on the opening balances, to
        // the end of the last day.
        if (is(1) || is(4) || is(66) || is(7)) {
            line(3, "<FrToDt>");
            line(4, "<FrDtTm>" + fromDate + "T00:00:00</FrDtTm>");
            line(4, "<ToDtTm>" + st.lastDate + "T23:59:59</ToDtTm>");
            line(3, "</FrToDt>");
        }

        account(st, ccyValid);
        balances(st, fromDate);
        // The test names 99 itself, so an unlisted profile number gets no summary, just as it gets
        // no CACC type in account().
        if (is(1) || is(3) || is(99)) summary(st);
        while (rows_.nextRow()) entry();
        line(2, "</Stmt>");
    }

    void account(const StatementTotals& st, bool ccyValid) {
        line(3, "<Acct>");
        accountId(4, st.iban);
        if (is(1) || is(99)) {
            line(4, "<Tp>");
            line(5, "<Cd>CACC</Cd>");
            line(4, "</Tp>");
        }
        // Left out for a refused currency; XXX appears only in the amounts.
        if (ccyValid) element(4, "Ccy", ccy_);
        if (is(3) || is(7)) {
            line(4, "<Nm>company name</Nm>");
        } else if (is(4) || is(66)) {
            line(4, "<Ownr>");
            line(5, "<Nm>company name</Nm>");
            line(4, "</Ownr>");
        }
        // Profiles 1 and 2 name their own bank. Profiles 5 and 7 look the BIC up from the account,
        // and validBic() may leave it empty; then the whole Svcr block is dropped, as it is for
        // the remaining profiles, since an empty BIC element would break the schema.
        std::string bic;
        if (is(1))
            bic = "INGBNL2A";
        else if (is(2))
            bic = "ABNANL2A";
        else if (is(5) || is(7))
            bic = validBic(BICloader::sBICcodeGET(st.iban));
        if (!bic.empty()) {
            line(4, "<Svcr>");
            line(5, "<FinInstnId>");
            element(6, bicTag(), bic);
            line(5, "</FinInstnId>");
            line(4, "</Svcr>");
        }
        line(3, "</Acct>");
    }

    // Writes one Bal block in the statement's currency, so ccy_ must be set. The direction is
    // taken from the sign of the amount, and a zero balance counts as CRDT.
    void balance(const char* code, double amount, const std::string& date) {
        line(3, "<Bal>");
        line(4, "<Tp>");
        line(5, "<CdOrPrtry>");
        element(6, "Cd", code);
        line(5, "</CdOrPrtry>");
        line(4, "</Tp>");
        line(4, "<Amt Ccy=\"" + ccy_ + "\">" + formatAmount(amount, false) + "</Amt>");
        element(4, "CdtDbtInd", (amount >= 0 ? "CRDT" : "DBIT"));
        line(4, "<Dt>");
        element(5, "Dt", date);
        line(4, "</Dt>");
        line(3, "</Bal>");
    }

    void balances(const StatementTotals& st, const std::string& fromDate) {
        // The opening balance is looked up by account, statement number, first date and currency
        // key. The closing balance is computed from it, so the two must stay in this order, and
        // both pass through checkedBalance() before they are noted or written.
        const double opening = checkedBalance(run_.saldo().dGetSaldo(st.iban, st.number, st.firstDate, false, st.currencyKey), st);
        const double closing = checkedBalance(closingBalance(opening, st), st);
        const std::string closingDay = closingDate(st);
        // Every profile writes the opening balance (as PRCD, OPBD or both).
        balanceNotes_.opening(st, opening);
        balanceNotes_.closing(st, opening, closing, true);
        // The conditions together give these sets: profile 1 writes PRCD, OPBD, CLBD, CLAV and two
        // FWAV, six blocks; profile 3 the same with one FWAV; 4 and 66 write OPBD, CLBD, CLAV and
        // FWAV; 5 writes OPBD and CLBD; 7 writes PRCD, OPBD and CLBD; 2 and the generic ones write
        // PRCD and CLBD.
        if (!(is(4) || is(5) || is(66))) balance("PRCD", opening, fromDate);
        if (is(1) || is(3) || is(4) || is(5) || is(66) || is(7)) balance("OPBD", opening, fromDate);
        balance("CLBD", closing, closingDay);
        if (is(1) || is(3) || is(4) || is(66)) {
            // The available and forward balances repeat the closing balance and its date; no
            // separate figure is calculated for them.
            balance("CLAV", closing, closingDay);
            for (int i = 0; i < (is(1) ? 2 : 1); ++i) balance("FWAV", closing, closingDay);
        }
    }

    // Used by profile 3 only. There bankTransactionCode() gives every entry the same code per
    // direction, so the total of a direction is also the total of its code. The codes here must
    // stay equal to the ones written there. With a single direction in the block, the sum and the
    // net amount are the same figure.
    void perCodeTotal(std::int64_t count, double sum, bool debit) {
        line(4, "<TtlNtriesPerBkTxCd>");
        element(5, "NbOfNtries", std::to_string(count));
        element(5, "Sum", formatAmount(sum, true));
        element(5, "TtlNetNtryAmt", formatAmount(sum, true));
        element(5, "CdtDbtInd", (debit ? "DBIT" : "CRDT"));
        line(5, "<BkTxCd>");
        line(6, "<Domn>");
        line(7, "<Cd>PMNT</Cd>");
        line(7, "<Fmly>");
        element(8, "Cd", (debit ? "ICDT" : "RCDT"));
        line(8, "<SubFmlyCd>ESCT</SubFmlyCd>");
        line(7, "</Fmly>");
        line(6, "</Domn>");
        line(6, "<Prtry>");
        line(7, "<Cd>501</Cd>");
        line(7, "<Issr>RABOBANK</Issr>");
        line(6, "</Prtry>");
        line(5, "</BkTxCd>");
        line(4, "</TtlNtriesPerBkTxCd>");
    }

    // All figures come from the statement totals, which are known before the rows are read; that
    // is what allows this block to stand ahead of the entries.
    void summary(const StatementTotals& st) {
        line(3, "<TxsSummry>");
        line(4, "<TtlNtries>");
        element(5, "NbOfNtries", std::to_string(st.rows));
        element(5, "Sum", formatAmount(st.creditSum + st.debitSum, true));
        line(4, "</TtlNtries>");
        line(4, "<TtlCdtNtries>");
        element(5, "NbOfNtries", std::to_string(st.creditCount));
        element(5, "Sum", formatAmount(st.creditSum, true));
        line(4, "</TtlCdtNtries>");
        line(4, "<TtlDbtNtries>");
        element(5, "NbOfNtries", std::to_string(st.debitCount));
        element(5, "Sum", formatAmount(st.debitSum, true));
        line(4, "</TtlDbtNtries>");
        if (is(3)) {
            // A direction without entries gets no block, while the credit and debit totals above
            // are written even when their count is 0.
            if (st.debitCount > 0) perCodeTotal(st.debitCount, st.debitSum, true);
            if (st.creditCount > 0) perCodeTotal(st.creditCount, st.creditSum, false);
        }
        line(3, "</TxsSummry>");
    }

    void entry() {
        run_.entry();
        // This one number is padded into both NtryRef and AcctSvcrRef, so the two references of an
        // entry agree: 42 ends a 27-digit NtryRef and a 32-digit AcctSvcrRef in profile 1.
        const std::int64_t n = CAMTMT940::iBANKcurrent;
        const bool debit = rows_.debit();
        // The amount and indicator are built as whole lines because profiles 4 and 66 write them a
        // second time inside TxDtls.
        const std::string amount = "<Amt Ccy=\"" + ccy_ + "\">" + formatAmount(rows_.amount(), true) + "</Amt>";
        const std::string indicator = std::string("<CdtDbtInd>") + (debit ? "DBIT" : "CRDT") + "</CdtDbtInd>";

        line(3, "<Ntry>");
        // Only profile 99 takes the reference from the data, where it can be empty; profiles 2, 3
        // and the unlisted ones have none, and the element is then left out.
        std::string ref;
        if (is(1) || is(7))
            ref = zeroPad(n, 27);
        else if (is(4) || is(66))
            ref = zeroPad(n, 17);
        else if (is(5))
            ref = zeroPad(n, 19);
        else if (is(99))
            ref = xmlData(rows_.text(col("NtryRef")), 35);
        if (!ref.empty()) element(4, "NtryRef", ref);
        line(4, amount);
        line(4, indicator);
        if (is(4) || is(66)) line(4, "<RvslInd>false</RvslInd>");
        // Version .001.08 turned the status into a choice with a Cd child; the earlier versions
        // hold the code as plain text.
        if (is(66)) {
            line(4, "<Sts>");
            line(5, "<Cd>BOOK</Cd>");
            line(4, "</Sts>");
        } else {
            line(4, "<Sts>BOOK</Sts>");
        }
        // A row without booking date (value-date mode) has none in the file either.
        if (const std::string booking = rows_.bookingDate(); !booking.empty()) {
            line(4, "<BookgDt>");
            element(5, "Dt", booking);
            line(4, "</BookgDt>");
        }
        line(4, "<ValDt>");
        element(5, "Dt", rows_.valueDate());
        line(4, "</ValDt>");
        // Profile 3 adds a fixed ending to nine digits, so entry 42 becomes 000000042:CI000DI.
        // Profiles 4, 5, 7 and the generic ones write no such reference.
        std::string servicer;
        if (is(1))
            servicer = zeroPad(n, 32);
        else if (is(2))
            servicer = zeroPad(n, 19);
        else if (is(3))
            servicer = zeroPad(n, 9) + ":CI000DI";
        else if (is(66))
            servicer = zeroPad(n, 16);
        if (!servicer.empty()) element(4, "AcctSvcrRef", servicer);

        bankTransactionCode(debit);

        line(4, "<NtryDtls>");
        line(5, "<TxDtls>");
        references();
        if (is(4) || is(66)) {
            line(6, amount);
            line(6, indicator);
        }
        if (!is(66)) parties(debit);
        remittance();
        line(5, "</TxDtls>");
        line(4, "</NtryDtls>");
        if (!is(7)) {
            const std::string raw = rows_.text(col("AddtlNtryInf"));
            if (!raw.empty()) {
                // The text is cut to 500 characters first and loses its :86: marker afterwards, so
                // the marker counts towards the limit. Text made of the marker alone ends up
                // empty, hence the second test. Escaping comes last, so that it cannot be cut
                // through.
                const std::string info = removeFirst(cutChars(cleanText(raw), 500), ":86:");
                if (!info.empty()) element(4, "AddtlNtryInf", escapeXMLdata(info));
            }
        }
        line(3, "</Ntry>");
    }

    // Writes up to two descriptions of the same entry: the ISO domain with family and subfamily,
    // and the bank's proprietary code. Profile 5 has only the proprietary one, the generic
    // profiles at most the domain.
    void bankTransactionCode(bool debit) {
        line(4, "<BkTxCd>");
        if (!is(5)) {
            std::string domain, family, subFamily;
            const bool fixedDomain = is(1) || is(2) || is(3) || is(4) || is(66);
            // Profile 7 is mixed: its family and subfamily are fixed, but its domain comes from
            // the data.
            const bool fixedFamily = fixedDomain || is(7);
            domain = fixedDomain ? "PMNT" : validCode(rows_.text(col("DomnCd")));
            if (fixedFamily) {
                family = debit ? "ICDT" : "RCDT";
                subFamily = (is(4) || is(66)) ? "AUTT" : "ESCT";
            } else {
                family = validCode(rows_.text(col("FmlyCd")));
                subFamily = validCode(rows_.text(col("SubFmlyCd")));
            }
            // The schema wants all three codes inside Domn, so one missing code drops the whole
            // block. In profile 7 a stored domain of five characters is refused by validCode(),
            // and only the proprietary code ET remains.
            if (!domain.empty() && !family.empty() && !subFamily.empty()) {
                line(5, "<Domn>");
                element(6, "Cd", domain);
                line(6, "<Fmly>");
                element(7, "Cd", family);
                element(7, "SubFmlyCd", subFamily);
                line(6, "</Fmly>");
                line(5, "</Domn>");
            }
        }
        const char* code = nullptr;
        const char* issuer = nullptr;
        if (is(1))
            code = "00100", issuer = "ING Group";
        else if (is(2))
            code = "N654", issuer = "ABNAMRO";
        else if (is(3))
            code = "501", issuer = "RABOBANK";
        else if (is(5))
            code = "Overschrijving", issuer = "REGIOBANK";
        else if (is(7))
            code = "ET";
        if (code) {
            line(5, "<Prtry>");
            element(6, "Cd", code);
            // The issuer is optional and stays null for profile 7.
            if (issuer) element(6, "Issr", issuer);
            line(5, "</Prtry>");
        }
        line(4, "</BkTxCd>");
    }

    void references() {
        // Being static, the table resolves its columns once, on the first call. Its order is the
        // order of the elements in the file and must remain that of the schema.
        static const std::pair<int, const char*> kRefs[] = {{col("RefsMsgId"), "MsgId"},
                                                            {col("RefsAcctSvcrRef"), "AcctSvcrRef"},
                                                            {col("RefsEndToEndId"), "EndToEndId"},
                                                            {col("RefsMndtId"), "MndtId"}};
        // The values are collected before anything is written, because Refs may only be opened
        // when at least one of them is filled.
        std::string values[4];
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            values[i] = xmlData(rows_.text(kRefs[i].first), 35);
            any = any || !values[i].empty();
        }
        if (!any) return;
        line(6, "<Refs>");
        for (int i = 0; i < 4; ++i)
            if (!values[i].empty()) element(7, kRefs[i].second, values[i]);
        line(6, "</Refs>");
    }

    // Writes the counterparty, its account and its bank, each step depending on the one before:
    // without a name nothing is written, and without an account there is no agent either, even if
    // a BIC is stored.
    void parties(bool debit) {
        const std::string name = xmlData(rows_.text(col("PartyNm")), 140);
        if (name.empty()) return;
        const std::string type = trim(rows_.text(col("PartyType")));
        std::string role;
        // A stored type decides the role, and anything other than these two values falls back on
        // the direction of the entry. The role then forms the tags: Cdtr gives Cdtr, CdtrAcct and
        // CdtrAgt.
        if (textEquals(type, "Cdtr"))
            role = "Cdtr";
        else if (textEquals(type, "Dbtr"))
            role = "Dbtr";
        else
            role = debit ? "Cdtr" : "Dbtr";  // on a credit the counterparty paid

        const std::string partyIban = rows_.text(col("PartyIBAN"));
        // Tests only for presence. An account that is no IBAN still counts, and accountId() puts
        // it under Othr.
        const bool withAccount = !cleanText(partyIban).empty();
        line(6, "<RltdPties>");
        line(7, "<" + role + ">");
        element(8, "Nm", name);
        line(7, "</" + role + ">");
        if (withAccount) {
            line(7, "<" + role + "Acct>");
            accountId(8, partyIban);
            line(8, "<Tp>");
            line(9, "<Prtry>General</Prtry>");
            line(8, "</Tp>");
            if (ccyValid_) element(8, "Ccy", ccy_);
            line(7, "</" + role + "Acct>");
        }
        line(6, "</RltdPties>");
        if (!withAccount) return;
        const std::string storedBic = rows_.text(col("PartyBIC"));
        // The stored BIC comes first, and the lookup by account is used only when that field is
        // blank. A stored BIC that validBic() refuses is not replaced by a lookup; the agent is
        // left out.
        const std::string bic = validBic(!trim(storedBic).empty() ? storedBic : BICloader::sBICcodeGET(partyIban));
        if (bic.empty()) return;
        line(6, "<RltdAgts>");
        line(7, "<" + role + "Agt>");
        line(8, "<FinInstnId>");
        element(9, bicTag(), bic);
        line(8, "</FinInstnId>");
        line(7, "</" + role + "Agt>");
        line(6, "</RltdAgts>");
    }

    // Profiles 4, 66, 99 and the unlisted ones write no remittance text.
    void remittance() {
        if (!(is(1) || is(2) || is(3) || is(5) || is(7))) return;
        const std::string raw = rows_.text(col("Ustrd"));
        if (raw.empty()) return;
        // Follows the same order as AddtlNtryInf in entry(): clean, cut, remove the marker,
        // escape. ":86:Invoice 12" becomes "Invoice 12", and a longer text that has the marker
        // within its first 140 characters keeps 136 of them.
        const std::string text = removeFirst(cutChars(cleanText(raw), 140), ":86:");
        if (text.empty()) return;
        // Profile 7 carries the text as additional transaction information, directly under TxDtls
        // and without a RmtInf wrapper.
        if (is(7)) {
            element(6, "AddtlTxInf", escapeXMLdata(text));
        } else {
            line(6, "<RmtInf>");
            element(7, "Ustrd", escapeXMLdata(text));
            line(6, "</RmtInf>");
        }
    }

    std::int64_t p_;
    int version_ = 2;
    ExportRun& run_;
    OutputFile& out_;
    StatementReader& rows_;
    const CreationInstant& t_;
    std::string stamp_;
    std::string ccy_;
    bool ccyValid_ = false;
    // Counts the statements of the whole file and is not reset between them.
    std::int64_t counter_ = 0;
    BalanceNotes balanceNotes_;
};

}  // namespace

// Sets up one export run and does all its work inside the function given to execute(), so the
// reader and the writer live only as long as that call. The filter and the date mode are read
// once, when the reader is made.
void WriteCAMT053(std::int64_t iBankProfile) {
    ExportRun run(kindcode::kCamt);
    run.execute([&](ExportRun& r) {
        StatementReader rows(r.db(), DECLenFUNCT::sGetFilter(1), DECLenFUNCT::bUSEvalDT.load());
        CamtWriter writer(iBankProfile, r, rows);
        // Has to come before write(), which reports the total when it begins the run.
        writer.total_ = rows.totalRows();
        writer.write();
    });
}
