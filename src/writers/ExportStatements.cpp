// The statements an export forms (writers/ExportKernel.h): the look-ahead cursor groups the rows by
// account, currency and statement number and hands over each statement's totals before its rows;
// its currency, its closing balance (moved by the entries written, or the bank's where entries were
// left out) and the running balance taken back from that closing.
#include "writers/ExportKernel.h"

#include <cmath>
#include <string>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/RunStop.h"
#include "core/Text.h"
#include "writers/ExportRowSql.h"

namespace exportkernel {

using namespace rowsql;

std::string currencyCode(std::string_view raw) {
    const std::string s = toUpperAscii(trim(raw));
    if (s.size() != 3) return {};
    for (char c : s)
        if (c < 'A' || c > 'Z') return {};
    return s;
}

std::string writtenCurrency(const StatementTotals& t) { return t.currency.empty() ? "XXX" : t.currency; }

double checkedBalance(double value, const StatementTotals& t) {
    if (!amountFits(value))
        throw FormatFailure(formatProblemText(FormatProblem::Balance, {cleanText(t.iban), cleanText(t.number)}));
    return value;
}

double closingBalance(double opening, const StatementTotals& t) {
    if (t.leftOut > 0 && t.heldClosing) return *t.heldClosing;
    return opening + t.net;
}

std::string closingDate(const StatementTotals& t) {
    if (t.leftOut > 0 && t.heldClosing) {
        if (const std::string day = leadingDate(t.heldClosingDate); !day.empty()) return day;
    }
    return t.lastDate;
}

void StatementReader::readHeldClosings() {
    try {
        Statement st = db_.prepare(
            "SELECT ifnull(StmtIBAN, ''), ifnull(StmtElctrncSeqNb, ''), Amt, typeof(Amt), ifnull(CdtDbtInd, ''), "
            "ifnull(Dt, ''), ifnull(Ccy, '') FROM Balansen WHERE Tp = 'CLBD' ORDER BY rowid");
        while (st.step()) {
            std::string iban = st.getText(0), number = st.getText(1);
            const std::string key = multiCurrency_.count(iban) ? currencyCode(st.getText(6)) : std::string();
            if (leftOut_.count(groupKey(iban, byAccount_ ? std::string() : number, key)) == 0) continue;
            // A balance that was read: an amount a file can hold, and its side.
            const std::string type = st.getText(3), side = st.getText(4);
            const double amount = st.getDouble(2);
            if ((type != "integer" && type != "real") || !amountFits(amount) ||
                !(textEquals(side, "CRDT") || textEquals(side, "DBIT")))
                continue;
            Held held{rowDebit(side, amount) ? -std::fabs(amount) : std::fabs(amount), st.getText(5),
                      currencyCode(st.getText(6))};
            // The latest by date; of one date the last stored.
            auto [it, added] = held_.try_emplace(groupKey(iban, number, key), held);
            if (!added && held.date >= it->second.date) it->second = std::move(held);
        }
    } catch (const DbError&) {
        // An older data database without Balansen: no closing balances held.
        return;
    }
    // A statement the main filter cuts (some of its rows outside it) ends in the export elsewhere
    // than the bank's closing balance: its closing stays computed.
    const std::string where = " WHERE ";
    if (held_.empty() || filter_.compare(0, where.size(), where) != 0) return;
    Statement cut = db_.prepare("SELECT DISTINCT ifnull(StmtIBAN, ''), ifnull(StmtElctrncSeqNb, '') FROM "
                                "Transactions WHERE NOT ifnull((" +
                                filter_.substr(where.size()) + "), 0)");
    while (cut.step()) {
        // Under its number alone, or with a currency after it (an account of several currencies).
        const std::string iban = cut.getText(0), number = cut.getText(1);
        for (auto it = held_.lower_bound({iban, number}); it != held_.end() && it->first.first == iban &&
                                                           it->first.second.compare(0, number.size(), number) == 0;) {
            const std::string& n = it->first.second;
            if (n.size() == number.size() || n[number.size()] == '\x1f')
                it = held_.erase(it);
            else
                ++it;
        }
    }
}

std::int64_t StatementReader::statementCount() {
    // The groups nextStatement makes: a change of account (as text), of currency (an account of
    // several), or of statement number.
    Statement st = db_.prepare(std::string("SELECT ifnull(t.StmtIBAN, ''), ") +
                               (byAccount_ ? "''" : "ifnull(t.StmtElctrncSeqNb, '')") + ", o.k FROM " + kOrderTable +
                               " o JOIN Transactions t ON t.rowid = o.r ORDER BY o.rowid");
    std::int64_t count = 0;
    std::string iban, number, key;
    bool first = true;
    while (st.step()) {
        std::string i = st.getText(0), n = st.getText(1), k = st.getText(2);
        if (first || i != iban || n != number || k != key) ++count;
        first = false;
        iban = std::move(i);
        number = std::move(n);
        key = std::move(k);
    }
    return count;
}

std::pair<std::string, std::string> StatementReader::groupKey(const std::string& iban, const std::string& number,
                                                              const std::string& currencyKey) {
    // A number never holds the unit separator: an account of several currencies keeps its
    // statements of each currency apart under the same number.
    return {iban, currencyKey.empty() ? number : number + '\x1f' + currencyKey};
}

std::string StatementReader::groupCurrency(const std::string& iban, const std::string& number) const {
    if (!byAccount_)
        if (auto it = balanceCcy_.find({iban, number}); it != balanceCcy_.end()) return it->second;
    if (auto it = accountCcy_.find(iban); it != accountCcy_.end()) return it->second;
    return {};
}

bool StatementReader::stepAhead() {
    if (CAMTMT940::bStopRequested()) throw Cancelled();
    return ahead_.step();
}

bool StatementReader::nextStatement() {
    while (remaining_ > 0) {
        main_.step();
        --remaining_;
    }
    if (!aheadOnRow_) {
        if (aheadDone_ || !stepAhead()) {
            aheadDone_ = true;
            return false;
        }
    }
    totals_ = StatementTotals{};
    totals_.iban = ahead_.getText(aIBAN);
    totals_.number = ahead_.getText(aSeq);
    totals_.file = ahead_.getText(aFile);
    totals_.msgId = ahead_.getText(aMsgId);
    totals_.stmtId = ahead_.getText(aStmtId);
    totals_.currencyKey = ahead_.getText(aKey);
    std::string lastNumber;  // the statement number of the last row (one statement per account)
    for (;;) {
        if (byAccount_) lastNumber = ahead_.getText(aSeq);
        if (totals_.currency.empty()) totals_.currency = currencyCode(ahead_.getText(aCcy));
        const std::string booking = leadingDate(ahead_.getText(aBookg));
        const std::string value = leadingDate(ahead_.getText(aVal));
        std::string date = useValDt_ ? (value.empty() ? booking : value) : (booking.empty() ? value : booking);
        if (!useValDt_ && booking.empty() && ++substituted_ <= kReportedRows)
            ErrorModule::AddERRORrow(tekst(TextId::BookingDateReplacedBy,
                                           "Boekdatum vervangen door valutadatum: bestand %1, rekening %2, afschrift "
                                           "%3, boekdatum '%4' is geen datum; de valutadatum %5 is als boekdatum "
                                           "geschreven.",
                                           {cleanText(ahead_.getText(aFile)), cleanText(totals_.iban),
                                            cleanText(ahead_.getText(aSeq)), cleanText(ahead_.getText(aBookg)), value}));
        const std::string details = ahead_.getText(aDetails);
        const double signedAmt = rowAmount(ahead_.getDouble(aAmt), ahead_.getDouble(aDtlAmt), details);
        const double magnitude = std::fabs(signedAmt);
        if (rowDebit(ahead_.getText(aInd), signedAmt)) {
            ++totals_.debitCount;
            totals_.debitSum += magnitude;
            totals_.net -= magnitude;
        } else {
            ++totals_.creditCount;
            totals_.creditSum += magnitude;
            totals_.net += magnitude;
        }
        if (totals_.rows == 0) totals_.firstDate = date;
        totals_.lastDate = std::move(date);
        ++totals_.rows;
        if (!stepAhead()) {
            aheadOnRow_ = false;
            aheadDone_ = true;
            break;
        }
        if (ahead_.getText(aIBAN) != totals_.iban || ahead_.getText(aKey) != totals_.currencyKey ||
            (!byAccount_ && ahead_.getText(aSeq) != totals_.number)) {
            aheadOnRow_ = true;
            break;
        }
    }
    if (!aheadOnRow_ && substituted_ > kReportedRows)
        ErrorModule::AddERRORrow(tekst(TextId::FurtherTransactionsWithThe,
                                       "Nog meer transacties met hetzelfde probleem: %1.",
                                       {numbertext::shownCount(substituted_ - kReportedRows)}));
    if (totals_.currency.empty()) totals_.currency = groupCurrency(totals_.iban, totals_.number);
    if (const std::string own = currencyCode(totals_.currencyKey); !own.empty()) totals_.currency = own;
    // Entries left out, and then the closing balance the data set holds for the statement.
    current_ = nullptr;
    moved_ = 0;
    if (auto out = leftOut_.find(groupKey(totals_.iban, byAccount_ ? std::string() : totals_.number, totals_.currencyKey));
        out != leftOut_.end()) {
        current_ = &out->second;
        totals_.leftOut = out->second.count;
        const auto held = held_.find(groupKey(totals_.iban, byAccount_ ? lastNumber : totals_.number, totals_.currencyKey));
        if (held != held_.end() &&
            (held->second.currency.empty() || totals_.currency.empty() || held->second.currency == totals_.currency)) {
            totals_.heldClosing = held->second.amount;
            totals_.heldClosingDate = held->second.date;
        }
    }
    remaining_ = totals_.rows;
    return true;
}

std::optional<double> StatementReader::balanceFromClosing() const {
    if (!current_ || !totals_.heldClosing || !current_->placed) return std::nullopt;
    // The row's place in the export's order: its date key (the date column the export orders by, or
    // the other where that is no date) and its row id.
    const std::string booking = main_.getText(col("BookgDt")), value = main_.getText(col("ValDt"));
    const std::string& key = useValDt_ ? (leadingDate(value).empty() ? booking : value)
                                       : (leadingDate(booking).empty() ? value : booking);
    if (key < current_->lastKey || (key == current_->lastKey && rowid() < current_->lastRowid)) return std::nullopt;
    // What the entries after this row move, to a millionth: no rounding noise of the sums in a cell.
    const double after = std::round((totals_.net - moved_) * 1e6) / 1e6;
    return *totals_.heldClosing - after;
}

}  // namespace exportkernel
