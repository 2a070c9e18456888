#pragma once
// Every statement checks itself: what a reader stored of one statement against the totals that the
// statement carries (opening and closing balance, the count and sum of its entries per side, a
// payment file's number of transactions and control sum, the number and total of a batch of one
// entry). The reader feeds it while it stores and
// asks for the warnings when the statement ends; a statement that adds up gives none. Each
// difference is one warning naming the file, the account, the statement and the figures (expected,
// stored, difference = stored - expected) in the user's language. Every reader reports them through
// its own warning channel, so the command line prints them and exits 1.
//
//   stmtcheck::StatementCheck check;
//   check.begin(fileName, account, statementNumber);
//   check.opening(amount);  ...  check.stored(Side::Credit, amount);  ...  check.closing(amount);
//   for (const std::string& w : check.finish()) warn(w);

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/TextToolkit.h"

namespace stmtcheck {

using texttool::ExactAmount;

enum class Side { Credit, Debit };

// What a difference is about (the item of the figure names' list text).
enum class Figure {
    ClosingBalance,  // opening + entries against closing
    CreditCount,
    CreditSum,
    DebitCount,
    DebitSum,
    EntryCount,  // all entries, both sides (CAMT TtlNtries, pain NbOfTxs)
    EntrySum,    // the sum of all entries' magnitudes (pain CtrlSum, CAMT TtlNtries/Sum)
    NetSum,      // credits minus debits (CAMT TtlNtries/TtlNetNtry)
    RecordCount, // records of a file (CODA record 9)
    // A batch of an entry (CAMT NtryDtls/Btch), named in the warning.
    BatchCount,  // its NbOfTxs against its details
    BatchTotal,  // its TtlAmt against what its details add up to
};

// The totals of one side of a statement, as stored.
struct SideTotals {
    std::int64_t count = 0;
    ExactAmount sum;  // magnitudes
};

class StatementCheck {
public:
    // Starts a statement (and forgets the previous one). The names may also be set later, when the
    // format gives them after the first entries.
    void begin(std::string file, std::string account, std::string statement);
    void setAccount(std::string account) { account_ = std::move(account); }
    void setStatement(std::string statement) { statement_ = std::move(statement); }
    bool begun() const { return begun_; }

    // One entry the reader stored, on its side; its amount as a magnitude (sign ignored), or none when
    // the amount could not be read (the entry counts, its amount adds nothing).
    void stored(Side side, const std::optional<ExactAmount>& magnitude);
    // One stored entry with a signed amount (negative: debit).
    void storedSigned(const ExactAmount& amount) { stored(amount.negative() ? Side::Debit : Side::Credit, amount); }
    // One stored entry that the statement's balances leave out (a CAMT entry still pending): it counts
    // in the counts and sums of its side like stored(), but not in opening + entries = closing.
    void storedOutsideBalance(Side side, const std::optional<ExactAmount>& magnitude);

    // The totals the statement carries; each is optional, a check runs only where its figures are
    // present. A balance is signed (negative: a debit balance).
    void opening(const ExactAmount& balance) { opening_ = balance; }
    void closing(const ExactAmount& balance) { closing_ = balance; }
    void expectCount(Side side, std::int64_t count);
    void expectSum(Side side, const ExactAmount& magnitude);
    void expectEntryCount(std::int64_t count) { entryCount_ = count; }
    void expectEntrySum(const ExactAmount& magnitude) { entrySum_ = magnitude; }
    void expectNetSum(const ExactAmount& signedNet) { netSum_ = signedNet; }
    // A count of records that the caller tallied itself (CODA record 9).
    void expectRecords(std::int64_t expected, std::int64_t stored) { records_ = {expected, stored}; }

    // A batch of one entry: the number of transactions and the total it carries (each may be left
    // out) against its details as stored, the total on the batch's side. A difference is a warning
    // of the statement, naming the batch.
    void batch(const std::string& name, const std::optional<std::int64_t>& expectedCount, std::int64_t storedCount,
               const std::optional<ExactAmount>& expectedTotal, const ExactAmount& storedTotal);

    // What was stored so far.
    const SideTotals& credits() const { return credit_; }
    const SideTotals& debits() const { return debit_; }

    // The warnings of the statement (empty when it adds up) and the end of the statement.
    std::vector<std::string> finish();

private:
    void reset();
    void add(std::vector<std::string>& out, Figure figure, const std::string& expected, const std::string& stored,
             const std::string& difference) const;

    bool begun_ = false;
    std::string file_, account_, statement_;
    SideTotals credit_, debit_;
    ExactAmount outsideNet_;  // credits minus debits of the entries the balances leave out
    std::optional<ExactAmount> opening_, closing_;
    std::optional<std::int64_t> creditCount_, debitCount_, entryCount_;
    std::optional<ExactAmount> creditSum_, debitSum_, entrySum_, netSum_;
    std::optional<std::pair<std::int64_t, std::int64_t>> records_;
    struct BatchDifference {
        std::string name;
        Figure figure;
        std::string expected, stored, difference;
    };
    std::vector<BatchDifference> batches_;  // in the order of the file
};

// The warning of one difference, as finish() words it (also for a reader that compares on its own).
std::string differenceText(const std::string& file, const std::string& account, const std::string& statement,
                           Figure figure, const std::string& expected, const std::string& stored,
                           const std::string& difference);

}  // namespace stmtcheck
