#include "readers/StatementCheck.h"

#include "core/Language.h"

namespace stmtcheck {

namespace {

std::string signedText(const ExactAmount& a) { return a.negative() ? a.text() : "+" + a.text(); }
std::string signedCount(std::int64_t n) { return (n < 0 ? "" : "+") + std::to_string(n); }

std::string doesNotAddUp(const std::string& file, const std::string& account, const std::string& statement,
                         const std::string& what, const std::string& expected, const std::string& stored,
                         const std::string& difference) {
    return tekst(TextId::StatementDoesNotAdd,
                 "Afschrift %2 van rekening %3 in bestand %1 klopt niet: %4 volgens het bestand %5, ingelezen %6, "
                 "verschil %7.",
                 {file, statement.empty() ? "-" : statement, account.empty() ? "-" : account, what, expected, stored,
                  difference});
}

}  // namespace

void StatementCheck::reset() {
    credit_ = {};
    debit_ = {};
    outsideNet_ = {};
    opening_.reset();
    closing_.reset();
    creditCount_.reset();
    debitCount_.reset();
    entryCount_.reset();
    creditSum_.reset();
    debitSum_.reset();
    entrySum_.reset();
    netSum_.reset();
    records_.reset();
    batches_.clear();
}

void StatementCheck::begin(std::string file, std::string account, std::string statement) {
    reset();
    begun_ = true;
    file_ = std::move(file);
    account_ = std::move(account);
    statement_ = std::move(statement);
}

void StatementCheck::stored(Side side, const std::optional<ExactAmount>& magnitude) {
    SideTotals& t = side == Side::Credit ? credit_ : debit_;
    ++t.count;
    if (magnitude) t.sum += magnitude->abs();
}

void StatementCheck::storedOutsideBalance(Side side, const std::optional<ExactAmount>& magnitude) {
    stored(side, magnitude);
    if (!magnitude) return;
    if (side == Side::Credit)
        outsideNet_ += magnitude->abs();
    else
        outsideNet_ -= magnitude->abs();
}

void StatementCheck::expectCount(Side side, std::int64_t count) {
    (side == Side::Credit ? creditCount_ : debitCount_) = count;
}

void StatementCheck::expectSum(Side side, const ExactAmount& magnitude) {
    (side == Side::Credit ? creditSum_ : debitSum_) = magnitude.abs();
}

void StatementCheck::batch(const std::string& name, const std::optional<std::int64_t>& expectedCount,
                           std::int64_t storedCount, const std::optional<ExactAmount>& expectedTotal,
                           const ExactAmount& storedTotal) {
    if (expectedCount && *expectedCount != storedCount)
        batches_.push_back({name, Figure::BatchCount, std::to_string(*expectedCount), std::to_string(storedCount),
                            signedCount(storedCount - *expectedCount)});
    if (expectedTotal && !(*expectedTotal == storedTotal))
        batches_.push_back({name, Figure::BatchTotal, expectedTotal->text(), storedTotal.text(),
                            signedText(storedTotal - *expectedTotal)});
}

void StatementCheck::add(std::vector<std::string>& out, Figure figure, const std::string& expected,
                         const std::string& stored, const std::string& difference) const {
    out.push_back(differenceText(file_, account_, statement_, figure, expected, stored, difference));
}

std::vector<std::string> StatementCheck::finish() {
    std::vector<std::string> out;
    if (begun_) {
        const ExactAmount net = credit_.sum - debit_.sum;
        auto amounts = [&](Figure f, const std::optional<ExactAmount>& expected, const ExactAmount& stored) {
            if (expected && !(*expected == stored))
                add(out, f, expected->text(), stored.text(), signedText(stored - *expected));
        };
        auto counts = [&](Figure f, const std::optional<std::int64_t>& expected, std::int64_t stored) {
            if (expected && *expected != stored)
                add(out, f, std::to_string(*expected), std::to_string(stored), signedCount(stored - *expected));
        };
        if (opening_ && closing_) amounts(Figure::ClosingBalance, closing_, *opening_ + net - outsideNet_);
        counts(Figure::EntryCount, entryCount_, credit_.count + debit_.count);
        amounts(Figure::EntrySum, entrySum_, credit_.sum + debit_.sum);
        amounts(Figure::NetSum, netSum_, net);
        counts(Figure::CreditCount, creditCount_, credit_.count);
        amounts(Figure::CreditSum, creditSum_, credit_.sum);
        counts(Figure::DebitCount, debitCount_, debit_.count);
        amounts(Figure::DebitSum, debitSum_, debit_.sum);
        if (records_) counts(Figure::RecordCount, records_->first, records_->second);
        for (const BatchDifference& b : batches_) {
            const std::string what =
                tekstRegel(TextId::NumberOfTransactionsOf, b.figure == Figure::BatchCount ? 0 : 1,
                           "aantal transacties van batch %1\ntotaal van batch %1", {b.name});
            out.push_back(doesNotAddUp(file_, account_, statement_, what, b.expected, b.stored, b.difference));
        }
    }
    reset();
    begun_ = false;
    return out;
}

std::string differenceText(const std::string& file, const std::string& account, const std::string& statement,
                           Figure figure, const std::string& expected, const std::string& stored,
                           const std::string& difference) {
    const std::string what = tekstRegel(TextId::ClosingBalanceNumberOf, static_cast<std::size_t>(figure),
                                        "eindsaldo\naantal bijschrijvingen\nsom van de bijschrijvingen\n"
                                        "aantal afschrijvingen\nsom van de afschrijvingen\naantal posten\n"
                                        "som van de posten\nsaldo van de posten\naantal records");
    return doesNotAddUp(file, account, statement, what, expected, stored, difference);
}

}  // namespace stmtcheck
