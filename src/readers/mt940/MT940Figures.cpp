// The MT940/MT942 reader's statement figures (readers/mt940/MT940Reader.h): the balance lines, the MT942
// totals lines, and the statement check (readers/shared/StatementCheck.h), which is called here and
// nowhere else: what was stored of a statement against its totals when it ends.

#include <string>
#include <string_view>

#include "core/Language.h"
#include "core/Text.h"
#include "readers/mt940/MT940Reader.h"
#include "readers/shared/PendingRow.h"

namespace mt940 {

// A statement begins: its account as far as it is known.
void Reader::statementBegins() {
    check_.begin(fileName_, sStmtIBAN_, "");
    check_.printFormat("MT940", mt942_);
}
void Reader::statementNumberRead() { check_.setStatement(sStmtId_); }
void Reader::accountRead() { check_.setAccount(sStmtIBAN_); }
// The entry just packed, when it has a side.
void Reader::countEntry() {
    if (!entryCounted_) return;
    check_.stored(entrySide_, entryAmount_);
    check_.entryDay(row_.get(BookgDt));
    // Its reference, or without one its information text, which holds what the bank gives of it.
    const std::string_view reference = row_.get(RefsEndToEndId);
    check_.entryDetail(reference.empty() ? row_.get(AddtlNtryInf) : reference, row_.get(PartyIBAN), row_.get(PartyNm));
}

// A balance line (":60F:C230315EUR100,00"): mark, date, currency, amount. An amount that is no
// amount of the format, or a mark other than C or D, is reported and the balance stored without
// amount (and, for the mark, without mark): never as 0.00, never as the other side. A currency that
// is not three letters makes the balance unreadable (":62F:C020315105000,00" has none): it is
// stored without amount and currency, and the statement check reports it. A date that is not six
// digits is stored empty. The statement check gets the balance with its kind and page. A second
// opening or closing line of the statement (secondBalance) is not stored: the check compares it
// with the first and reports one that differs.
void Reader::balance(std::string_view tp, std::string_view l, stmtcheck::BalanceKind kind, stmtcheck::Page page) {
    balanceLine(tp, l, kind, page, true);
}

void Reader::secondBalance(std::string_view l, stmtcheck::BalanceKind kind) {
    balanceLine({}, l, kind, stmtcheck::Page::None, false);
}

void Reader::balanceLine(std::string_view tp, std::string_view l, stmtcheck::BalanceKind kind, stmtcheck::Page page,
                         bool store) {
    const std::int64_t line = editorLine(iRegel_);
    const char mark = upperAscii(charAt(l, 6));
    std::string_view sign = mark == 'C' ? "CRDT" : mark == 'D' ? "DBIT" : "";
    const std::string_view currency = mid(l, 13, 3);
    const bool currencyRead = stmtcheck::isCurrencyCode(currency);
    const std::string_view rawAmount = mid(l, 16);
    const std::optional<texttool::Amount> amount = texttool::readAmount(rawAmount, kAmountForm);
    std::string amt;
    std::optional<ExactAmount> stored;
    if (sign.empty()) {
        entryWarning(TextId::Line1OfFile_502,
                     "Regel %1 van bestand %2: de credit/debet-aanduiding ontbreekt of is onbekend ('%3'); "
                     "opgeslagen zonder bedrag en zonder aanduiding.",
                     {std::to_string(line), fileName_, std::string(trimView(mid(l, 6, 20)))});
    } else if (!currencyRead) {
        // Reported by the statement check below.
    } else if (!amount) {
        reportAmount(line, rawAmount);
    } else {
        amt = amount->exact.text();
        stored = mark == 'D' ? -amount->exact : amount->exact;
    }
    const std::string_view rawDate = mid(l, 7, 6);
    std::string dt;
    if (checkedDate(line, rawDate, 6)) {
        dt = sConvDatumMT940(rawDate, "");
        checkCalendarDate(line, rawDate, dt);
    }
    // The balance's own currency (the statement's, written alike, as the statement writes it).
    const std::string_view ccy = !currencyRead                     ? std::string_view()
                                 : textEquals(currency, sStmtCcy_) ? std::string_view(sStmtCcy_)
                                                                   : currency;
    if (store) storeBalance(tp, amt, ccy, sign, dt);
    stmtcheck::Balance b;
    b.kind = kind;
    b.label = l.substr(0, 5);
    b.written = trimView(mid(l, 6));
    b.amount = stored;
    b.currency = currency;
    b.page = page;
    b.date = dt;
    check_.balance(b);
}

// An available balance after the closing line (":64:C230315EUR100,00", ":65:..."): not stored;
// the statement check compares its currency.
void Reader::availableBalance(std::string_view l) {
    const char mark = upperAscii(charAt(l, 5));
    stmtcheck::Balance b;
    b.label = l.substr(0, 4);
    b.written = trimView(mid(l, 5));
    b.currency = mid(l, 12, 3);
    b.hasSide = mark == 'C' || mark == 'D';
    check_.balance(b);
}

// An MT942 totals line (":90D:2EUR6,25"): the number and the sum of the message's debit (D) or
// credit (C) entries, which the entries stored must match. One that cannot be read is reported.
void Reader::summary(std::string_view l) {
    const std::string_view rest = mid(l, 6);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    const std::string_view currency = rest.substr(digits, 3);
    const bool currencyOk =
        currency.size() == 3 && isAsciiLetter(currency[0]) && isAsciiLetter(currency[1]) && isAsciiLetter(currency[2]);
    const std::optional<texttool::Amount> sum =
        currencyOk ? texttool::readAmount(rest.substr(digits + 3), kAmountForm) : std::nullopt;
    if (digits == 0 || digits > 15 || !sum) {
        entryWarning(TextId::Line1OfFile_922,
                     "Regel %1 van bestand %2: de totaalregel '%3' is niet te lezen; aantal en som van de posten "
                     "aan die kant zijn niet gecontroleerd.",
                     {std::to_string(editorLine(iRegel_)), fileName_, trimView(l).substr(0, 40)});
        return;
    }
    const auto side = upperAscii(charAt(l, 4)) == 'C' ? stmtcheck::Side::Credit : stmtcheck::Side::Debit;
    std::int64_t count = 0;
    for (std::size_t k = 0; k < digits; ++k) count = count * 10 + (rest[k] - '0');
    check_.expectCount(side, count);
    // A sum in another currency than the message's (":34F:") cannot be compared with its entries.
    if (stmtcheck::isCurrencyCode(sStmtCcy_) && !textEquals(currency, sStmtCcy_)) {
        check_.totalsInAnotherCurrency(std::string(l.substr(0, 5)), std::string(currency), sStmtCcy_);
        return;
    }
    check_.expectSum(side, sum->exact);
}

// The statement being read has ended (the next one begins, or the file ends): what was stored of
// it is compared with its totals, a difference reported.
void Reader::endCheck() {
    if (!check_.begun()) return;
    for (std::string& warning : check_.finish()) entryWarning(std::move(warning));
}

}  // namespace mt940
