#pragma once
// Every statement checks itself: what a reader stored of one statement against the totals that the
// statement carries (opening and closing balance, the count and sum of its entries per side, a
// payment file's number of transactions and control sum, the number and total of a batch of one
// entry). The reader feeds it while it stores and asks for the warnings when the statement ends; a
// statement that adds up gives none. Each difference is one warning naming the file, the account,
// the statement and the figures (expected, stored, difference = stored - expected) in the user's
// language. Every reader reports them through its own warning channel, so the command line prints
// them and exits 1.
//
//   stmtcheck::StatementCheck check;
//   check.begin(fileName, account, statementNumber);
//   check.opening(amount);  ...  check.stored(Side::Credit, amount);  ...  check.closing(amount);
//   (or each balance as the file gives it: check.balance({BalanceKind::Opening, ":60F:", ...}))
//   for (const std::string& w : check.finish()) warn(w);

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TextIds.h"
#include "core/TextToolkit.h"
#include "readers/shared/StatementFingerprint.h"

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

// ---- The balances a statement carries ----
// Beside the sums, every balance checks itself: its currency against the statement's (a balance in
// another currency, or with none that can be read, is reported and not compared), the account and
// the statement number it names (CODA) against the statement's, a balance without its credit/debit
// side, a second balance of one kind that differs from the first (":60F:" beside ":60M:", two
// "CLBD"), an interim booked balance against the opening plus the entries before it, and a page's
// opening against the closing of the page before it.

enum class BalanceKind {
    Opening,          // MT940 :60F:/:60M:, CAMT OPBD, CODA record 1
    OpeningFallback,  // compared only when there is no Opening (CAMT PRCD)
    Closing,          // MT940 :62F:/:62M:, CAMT CLBD, CODA record 8
    Interim,          // an interim booked balance (CAMT ITBD): compared with the entries booked before it
    Other,            // compared by its currency only (MT940 :64:/:65:, CAMT available balances)
};

// Pages of one statement (MT940): a page that ends in a balance the next page continues (:62M:),
// and a page that continues the one before it (:60M:).
enum class Page { None, ContinuedAfter, ContinuesBefore };

struct Balance {
    BalanceKind kind = BalanceKind::Other;
    std::string label;                  // how the format names it (":62F:", "CLBD", "record 8")
    std::string written;                // as written, for a balance that cannot be read
    std::optional<ExactAmount> amount;  // signed (negative: debit); none when it could not be read
    std::string currency;               // as written; without three letters the balance cannot be read
    bool hasSide = true;                // false: written without a credit/debit side
    std::optional<std::string> account;  // the account the balance names, where the format names one
    std::optional<std::string> statement;  // the statement number it names, where the format names one (CODA)
    std::string date;                   // Interim: its date, or date and time
    Page page = Page::None;
};

// Three ASCII letters (in any case): a currency a balance can be read in.
bool isCurrencyCode(std::string_view code);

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
    void opening(const ExactAmount& balance);
    void closing(const ExactAmount& balance);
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

    // ---- Every balance the statement carries (the block before this class) ----
    // The statement's own currency (an account's currency the format names); without it the first
    // balance with a readable currency stands for the statement's.
    void statementCurrency(std::string currency) { currency_ = std::move(currency); }
    // The currency of the statement's entries, for a statement without balances (a notification, a
    // payment block): its fingerprint holds it.
    void entriesCurrency(std::string currency) {
        if (currency_.empty()) currency_ = std::move(currency);
    }
    // One balance as the file gives it, in the order of the file. The opening and closing balances
    // given this way are the ones compared with the entries (the first of each kind).
    void balance(const Balance& b);
    // A totals line in another currency than the statement's (an MT942 ":90D:" in USD beside a
    // ":34F:" in EUR): reported; its sum is not compared (its count is, through expectCount).
    void totalsInAnotherCurrency(std::string label, std::string currency, std::string statementCurrency);
    // When an entry stored with stored() was booked ("YYYY-MM-DD" or an ISO date-time; empty when
    // the file does not say), with its side and amount again: an interim balance is compared with
    // the entries booked before it, and with the running totals through the entries of its day whose
    // order is not certain (interimsToCheck in StatementCheck.cpp says which are).
    void bookedOn(std::string_view when, Side side, const std::optional<ExactAmount>& magnitude);
    // The booking day of the entry stored last, where the format has no interim balance to compare
    // (MT940, CODA, a payment block's requested day): for the statement's fingerprint only.
    void entryDay(std::string_view day) {
        print_.bookedOn(day);
        if (paging_) page_.bookedOn(day);
    }

    // What was stored so far.
    const SideTotals& credits() const { return credit_; }
    const SideTotals& debits() const { return debit_; }

    // ---- The statement's fingerprint (readers/shared/StatementFingerprint.h) ----
    // Every entry stored, its booking date and the opening and closing balances make the statement's
    // fingerprint, which finish() adds to the batch's list under the statement's names; the pages of
    // one statement (a closing that the next page continues) make one. The names beside account and
    // number, where the format gives them: the statement's own identification when the number the
    // check names is another (CAMT: its electronic sequence number), its sequence number and its own
    // creation time (an MT942 ":13D:", a CAMT statement's CreDtTm).
    void identity(std::string statementId, std::string sequence, std::string created);
    void createdAt(std::string created) { created_ = std::move(created); }
    // The format the statements are read from ("MT940", "CAMT", "CODA", "pain"), and whether they are
    // reports during the day or notifications (MT942, camt.052, camt.054), whose creation time is
    // part of what they are; kept from one statement to the next.
    void printFormat(std::string format, bool intraday) {
        format_ = std::move(format);
        intraday_ = intraday;
    }
    // The entry stored last: its own reference and its counterparty (account, else name), where the
    // format gives them; two transactions alike but for these are no statement given twice.
    void entryDetail(std::string_view reference, std::string_view counterpartyAccount,
                     std::string_view counterpartyName) {
        print_.detail(reference, counterpartyAccount, counterpartyName);
        if (paging_) page_.detail(reference, counterpartyAccount, counterpartyName);
    }
    // The statement goes on in its next page (CAMT StmtPgntn): the pages before keep their own
    // digests, each as it would be read alone, so that a page given again on its own is told.
    void nextPage();
    // The page being read (CAMT StmtPgntn): the statement it belongs to (account, identification and
    // sequence number in one text), its number as written and whether it is the last. A statement
    // whose pages are not all in this file (its first page here is no page 1, or its last page here
    // is not its last) leaves its pages' balances to the batch (pagesAcrossFiles) while a batch
    // collects pages; outside a batch it compares what it holds.
    void page(std::string key, std::string number, std::optional<bool> last);
    // A check of totals that are no statement of their own (a payment file's group header) leaves
    // no fingerprint.
    void leaveNoPrint() { printing_ = false; }

    // The warnings of the statement (empty when it adds up) and the end of the statement.
    // A statement of several pages adds up page by page, as the pages of an MT940 statement: a page
    // with its own opening and closing balance against its own entries, the opening of a page against
    // the closing of the page before (the opening of a page after one without a closing balance is
    // only the same balance given again); pages without balances between them are taken together, so
    // a statement that gives its opening on its first page and its closing on its last is compared
    // once, as a whole, and so is one whose every page repeats the same opening and closing balance
    // (the whole statement's).
    std::vector<std::string> finish();

private:
    void reset();
    stmtprint::PageFigures& currentPage();
    void endPageFigures();
    void forgetSummary();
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
    SideTotals creditBeforePage_, debitBeforePage_;  // the entries of the pages before the current one
    struct BatchDifference {
        std::string name;
        Figure figure;
        std::string expected, stored, difference;
    };
    std::vector<BatchDifference> batches_;  // in the order of the file

    // ---- The balances (balance(), statementCurrency(), bookedOn()) ----
    struct Issue {
        TextId id;
        const char* fallback;
        std::array<std::string, 6> args;  // %4 ... %9
    };
    struct PageEnd {  // the closing balance of a page that the next page continues
        ExactAmount amount;
        std::string currency, label, statement;
    };
    void balanceIssue(TextId id, const char* fallback, std::array<std::string, 6> args);
    void datesInOrder();
    void pageContinued(const Balance& b);
    void interimsToCheck(std::vector<std::string>& out, const ExactAmount& opening, const ExactAmount& net);
    std::string currency_;             // the statement's, or its first balance's
    std::optional<int> openingRank_;   // the kind of the opening kept (Opening before OpeningFallback)
    std::vector<Balance> kept_;        // the first balance of each label that has an amount
    std::vector<Balance> interims_;
    std::string lastBooked_;           // the latest booking date of an entry stored
    bool undatedEntry_ = false;
    // The booked entries, kept once an interim balance is known (a CAMT statement gives its balances
    // before its entries): when each was booked (as written) and what it adds, signed.
    struct Booked {
        std::string when;
        ExactAmount net;
    };
    std::vector<Booked> booked_;
    bool bookedBeforeInterim_ = false;  // entries were stored before the first interim balance came
    std::vector<Issue> issues_;
    // Pages whose continuation has not come yet, by account; kept from one statement to the next.
    std::vector<std::pair<std::string, PageEnd>> openPages_;

    // ---- The fingerprint ----
    void endPrint();
    bool printing_ = true;
    stmtprint::Builder print_;
    // A page that continues the one before: its own print beside the statement's (paging_), so that
    // the page given again alone is known.
    stmtprint::Builder page_;
    bool paging_ = false;
    std::vector<std::uint64_t> pages_;          // the digests of the pages before it
    std::string statementId_, sequence_, created_;
    std::string format_;
    bool intraday_ = false;
    bool continuedAfter_ = false;               // its closing is continued by the next page
    std::optional<std::size_t> continues_;      // the place of the print of the page it continues
    struct OpenPrint {                          // a page's print that the next page continues
        std::string account;
        stmtprint::Builder print;
        std::size_t place = 0;
        std::vector<std::uint64_t> pages;        // the digests of its pages so far
    };
    std::vector<OpenPrint> openPrints_;

    // ---- The pages of one statement (nextPage, page) ----
    // The current page last; one for a statement without pages. Each page's balances, transactions
    // summary and entries (endPageFigures).
    std::vector<stmtprint::PageFigures> figures_;
    std::size_t pageKept_ = 0;                     // the place in kept_ where the current page's balances begin
    std::optional<int> pageOpeningRank_;           // the kind of the current page's opening
    ExactAmount netBeforePage_;                    // what the pages before the current one add up to
    std::string pageKey_;
    std::optional<bool> lastPage_;
};

// The balances of the statements whose pages lie in several files of a batch (the runs their files
// left, stmtprint::pagesToJoin): the pages of one statement in the order of their numbers, each page
// once (the first read), compared as finish() compares the pages of one file. A page missing between
// two breaks the comparison there (the batch tells the missing page). The warnings name the file of
// the balance that does not agree.
std::vector<std::string> pagesAcrossFiles(const std::vector<stmtprint::PageRun>& runs);

// The warning of one difference, as finish() words it (also for a reader that compares on its own).
std::string differenceText(const std::string& file, const std::string& account, const std::string& statement,
                           Figure figure, const std::string& expected, const std::string& stored,
                           const std::string& difference);

}  // namespace stmtcheck
