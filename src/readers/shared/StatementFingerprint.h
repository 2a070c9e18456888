#pragma once
// A statement's fingerprint: what it holds, taken while its rows are stored, so that the end of an
// import batch can tell a statement read more than once (convert/RepeatedStatements.h) without
// reading the rows again.
//
// The fingerprint is a digest of the statement's names (account, number, sequence number, and the
// creation time of a report or notification: a final statement sent again with a new creation time
// is the same statement) and of its content: its currency, its entries in order (side, amount,
// booking date, and where the format gives them the entry's own reference and its counterparty) and
// its opening and closing balances (amount and date). Two statements are the same statement only
// when names and content are the same: the pages of one statement, two reports of one number at
// other times, our own exports with one identification for several statements, two entries alike
// in one statement and two transactions alike but for their reference or counterparty are none of
// them a statement given twice. Beside it a final statement keeps what every format of it carries
// (account in electronic form, number without leading zeros, currency, entries' side, amount and
// booking day, the balances' amounts and the closing date), so that the same statement read in two
// formats is told; and a statement of several pages keeps each page's own digest, so that a page
// given again on its own is told.
//
// The readers feed it where they check a statement (readers/shared/StatementCheck.h keeps one for every
// statement it checks) or where they store a row (OFX, JSON); the statement's end adds it to the
// batch's list, which the import batch empties when it begins and takes back to a mark when a file
// stores nothing.
//
//   stmtprint::Builder print;
//   print.entry(true, amount); print.bookedOn("2024-05-02"); print.detail(ref, iban, name); ...
//   print.balance(true, closing, date);
//   print.end({file, account, statement, "", "", "CAMT"}, "EUR");  // one Print more in the batch's list

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TextToolkit.h"

namespace stmtprint {

// The names a statement is known by (the texts of the batch end name it by these).
struct Names {
    std::string_view file, account, statement, sequence, created;
    // The format the statement was read from ("MT940", "CAMT", ...): the same statement in two
    // formats is compared by what both carry.
    std::string_view format = {};
    // A report during the day or a notification (MT942, camt.052, camt.054): its creation time is
    // part of what it is, also when it carries a closing balance.
    bool intraday = false;
};

// One statement read, as the batch end compares it: small, as a batch may hold many statements.
struct Print {
    enum Field { File, Account, Statement, Sequence, Created, ClosingDate, FirstBooking, LastBooking, kFields };

    std::uint64_t digest = 0;  // names and content
    // A final statement (a closing balance, no intraday report): what every format of it carries,
    // with its names in one form (0: none).
    std::uint64_t common = 0;
    std::int64_t entries = 0;
    bool closing = false;       // it carries a closing balance
    bool final = false;         // its creation time is no part of it
    std::string format;
    // A statement of several pages: each page's own digest, as a page read alone would give it.
    std::vector<std::uint64_t> pages;
    // The names, the date of its (first) closing balance and its first and last booking date, in the
    // order of Field, each ended by a unit separator.
    std::string fields;

    std::string_view field(Field f) const;
};

class Builder {
public:
    // One entry as stored: its side and amount (a magnitude; none when it could not be read).
    void entry(bool credit, const std::optional<texttool::ExactAmount>& magnitude);
    // One entry from a stored row's texts: side ("CRDT"/"DBIT") and amount as stored.
    void entryText(std::string_view side, std::string_view amount);
    // The booking date of the entry fed last.
    void bookedOn(std::string_view date);
    // The entry fed last's own reference and its counterparty (account, else name), where the format
    // gives them: what tells two transactions alike in side, amount and day apart.
    void detail(std::string_view reference, std::string_view counterpartyAccount, std::string_view counterpartyName);
    // An opening (closing false) or closing balance, signed (negative: debit); none when unreadable.
    void balance(bool closing, const std::optional<texttool::ExactAmount>& amount, std::string_view date);
    void balanceText(bool closing, std::string_view side, std::string_view amount, std::string_view date);

    bool empty() const { return entries_ == 0 && !balances_; }
    // The print of what was fed, with these names (the content is not forgotten).
    Print print(const Names& names, std::string_view currency) const;
    // Adds the print to the batch's list and starts the next statement afresh.
    void end(const Names& names, std::string_view currency);
    void reset() { *this = Builder(); }

private:
    // A date "YYYY-MM-DD" (or what stood there, cut to ten characters), kept without a heap.
    struct Day {
        char text[10] = {};
        unsigned char size = 0;
        std::string_view view() const { return {text, size}; }
        bool operator==(std::string_view d) const;
        void assign(std::string_view d);
    };
    static std::uint64_t step(std::uint64_t h, std::uint64_t word);
    static std::uint64_t mixed(std::uint64_t h, std::string_view bytes);
    void mix(std::string_view bytes) { digest_ = mixed(digest_, bytes); }
    static std::uint64_t mixedUnits(std::uint64_t h, const std::optional<texttool::ExactAmount>& amount);
    void mixUnits(const std::optional<texttool::ExactAmount>& amount) { digest_ = mixedUnits(digest_, amount); }

    std::uint64_t digest_ = 0x243F6A8885A308D3ULL;    // the entries, as every format carries them
    std::uint64_t balanceDigest_ = 0xA4093822299F31D0ULL;  // the balances in their order
    std::uint64_t detail_ = 0x13198A2E03707344ULL;    // references, counterparties, the opening's date
    // The first opening and closing balance, which every format of a statement carries wherever it
    // puts them (a CAMT statement before its entries, an MT940 statement around them).
    std::optional<texttool::ExactAmount> firstOpening_, firstClosing_;
    bool openingSeen_ = false;
    std::int64_t entries_ = 0;
    bool balances_ = false, closing_ = false;
    Day closingDate_, firstBooking_, lastBooking_, lastSeen_;
};

// ---- The batch's list ----
// Thread-safe; the readers add to it on the thread that checks their statements.

// A batch begins: the list is emptied.
void beginBatch();
// The list's length, to take it back to when the file being read stores nothing.
std::size_t mark();
void backTo(std::size_t mark);
// Adds a print; answers its place in the list.
std::size_t add(Print print);
// Puts a print in the place of one added before (a statement whose next page continued it).
void replace(std::size_t place, Print print);
// The prints of the batch so far, in the order added.
std::vector<Print> batch();
// Hands the prints of the batch so far to `look` without a copy (the list is locked meanwhile).
void inspect(const std::function<void(const std::vector<Print>&)>& look);

// ---- A statement's pages across the files of a batch ----
// A statement may come in pages (CAMT StmtPgntn), and its pages in several files of one batch. A file
// whose last page of a statement is not the statement's last leaves that page open. While a batch
// collects them (PageCollection, the window's import), the reader leaves here every page it reads and
// every page left open, and the batch end tells an open page whose next page no file of the batch
// holds (convert/RepeatedStatements.h); outside a batch the reader tells it at the file's end.

struct PageEdge {
    std::string key;                       // the statement: account, identification, sequence number
    std::string file, account, statement;  // as the reader's texts name them
    std::string page;                      // PgNb as written
};

// Collects the pages' edges from its start (an empty list) to its end; one at a time.
class PageCollection {
public:
    PageCollection();
    ~PageCollection();
    PageCollection(const PageCollection&) = delete;
    PageCollection& operator=(const PageCollection&) = delete;
};
bool collectingPages();
void pageLeftOpen(PageEdge edge);
void pageRead(PageEdge edge);
// The pages left open and the pages read, each in the order read (empty outside a collection).
void inspectPages(
    const std::function<void(const std::vector<PageEdge>& leftOpen, const std::vector<PageEdge>& pagesRead)>& look);

// The balances of a statement whose pages lie in several files are compared at the batch's end, as
// one statement: the statement check of each file (readers/shared/StatementCheck.h) leaves here what
// its pages carry instead of comparing it, and the batch end compares the pages of all files in the
// order of their numbers (stmtcheck::pagesAcrossFiles).
struct PageFigures {
    std::string number;  // PgNb as written
    // The page's own opening (the first of its best kind) and closing balance, signed.
    std::optional<texttool::ExactAmount> opening, closing;
    std::string openingLabel, closingLabel;
    texttool::ExactAmount net;  // its booked entries: credits minus debits
    // Its transactions summary as the file gives it (each figure optional), and its own entries, every
    // status (count and sum of the magnitudes per side): a page's summary tells either its own entries
    // or the whole statement's.
    std::optional<std::int64_t> creditCount, debitCount, entryCount;
    std::optional<texttool::ExactAmount> creditSum, debitSum, entrySum, netSum;
    std::int64_t ownCredits = 0, ownDebits = 0;
    texttool::ExactAmount ownCreditSum, ownDebitSum;
};
struct PageRun {  // the pages of one statement that one file holds, in the order read
    std::string key, file, account, statement;
    std::vector<PageFigures> pages;
};
void pagesToJoin(PageRun run);
// A page number as written (PgNb): digits only; none for anything else.
std::optional<std::uint64_t> pageNumber(std::string_view written);
// The runs left, in the order left (empty outside a collection).
void inspectPageRuns(const std::function<void(const std::vector<PageRun>&)>& look);

}  // namespace stmtprint
