#pragma once
// The MT940 reader's storing thread: takes the batches the parsing thread packs (readers/mt940/MT940Batch.h)
// and stores their records in file order into Transactions and Balansen, on the reader's connection
// and inside its transaction.
//
// Transactions rows are inserted sixteen at a time by one statement where sixteen follow before the
// next balance or the batch's end, the others one by one; a group the database refuses is taken back
// whole by SQLite and stored again row by row up to the row refused. Every row stored passes the row
// check (readers/shared/RowCheck.h) here, the one place the MT940 reader calls it; its warning is passed on
// in the row's place among the notes. Rows stored into an empty table are tallied
// (store/StoredRowFacts.h).
//
// Built ahead: SQLite's own work on a row (making it a record of the table's format and putting it
// on a page) costs several times what parsing it does, while moving stored records into a table of
// the same form costs a fraction of that. So where a few processors are free and the data set's
// tables can take records that way (no trigger or index on them), each batch is first stored by a
// thread of its own, with a RowStore of its own, into a database in memory that belongs to the batch
// (the same tables; attached to the data set's connection), and this thread then moves its rows into
// the data set's tables by one statement per table (INSERT ... SELECT *, which SQLite carries out by
// copying the records), tells the row check's warnings and tallies the rows in file order. A batch
// that could not be built, or whose rows could not be moved, is stored here the usual way, record by
// record, so that the record refused ends the file exactly where it would have.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Db.h"
#include "readers/mt940/MT940Batch.h"
#include "readers/mt940/MT940Row.h"
#include "readers/shared/RowCheck.h"
#include "store/StoredRowFacts.h"

namespace mt940 {

// How many threads build batches ahead (RowStore, below): none on a machine of fewer than four
// processors (the parsing and storing threads would share them with the builders), two on four or
// five, three on more. setBuildAheadThreads sets the number (-1: as the machine allows again).
std::size_t buildAheadThreads();
void setBuildAheadThreads(int threads);
// For tests: called before each move of a batch built ahead into the data set's table ("Transactions",
// then "Balansen"), with the batch's last entry number; a DbError it throws fails that move as
// SQLite's own failure would. Set while no file is read; empty: none.
void setMoveCheckForTesting(std::function<void(std::string_view table, std::int64_t lastEntry)> check);

class RowStore {
public:
    RowStore(bool mt942, const std::string& fileName);

    // The inserts of a Transactions row and of a Balansen row on db (throws DbError); before the thread
    // starts. With parts > 0, also the databases in memory for building that many batches ahead,
    // where db's tables allow it (see the top).
    void prepare(Db& db, std::size_t parts = 0);
    // Whether batches are built ahead: then build runs for each on a thread of its own before write.
    bool buildsAhead() const { return !parts_.empty(); }
    // Stores the batch into its own database in memory; a failure is told by b.buildFailed.
    void build(Batch& b);
    // Before the thread starts: the entry number reached so far, the connection, and whether the rows
    // are tallied (the table is empty).
    void start(Db& db, std::int64_t lastEntry);

    // The two halves of the storing thread's work on a batch (readers::BatchPipe): write stores it
    // (moves the rows built ahead, or stores its records), settle passes on under the pipe's lock
    // what was reached.
    void write(Batch& b);
    void settle(Batch& b);
    // Under the pipe's lock, on the parsing thread: what settle passed on since the last call (the
    // notes, in order, and the number of rows), and the line and entry of a record that could not be
    // stored (left as they are when there was none).
    void passOn(std::vector<Note>& notes, std::int64_t& rows, std::int64_t& failedLine, std::int64_t& failedEntry);

    // The tally of the rows stored, when the table was empty before them; once the thread is idle.
    std::optional<StoredRowFacts::Tally> tally() const {
        if (!tallying_) return std::nullopt;
        return tally_;
    }
    // Every row stored passes it, on the storing thread; the parsing thread asks for its end once that
    // thread is idle.
    rowcheck::RowCheck& rowCheck() { return rowCheck_; }

private:
    // A row taken from a batch and not yet stored: where it lies, and what the tally needs of it.
    struct PendingRow {
        std::int64_t line = 0;
        std::int64_t entry = 0;
        const char* at = nullptr;    // its entry number in the batch's bytes
        std::size_t notesAfter = 0;  // the notes between this row and the next
        std::optional<std::string_view> side, details, booked, currency;
        std::optional<double> amount;
        bool amountText = false;
        std::string lacks;  // the row check's warning; empty when the row holds every field asked
    };

    // What a parameter of an insert is bound to. A text is bound where it lies (in the batch's bytes,
    // which stay while the batch is stored), so the same place and length are the same
    // text and need no new binding; a place since reused holds the row's text as well, and it is read
    // only when the statement runs. A text bound while this batch is stored (the same `batch`) still
    // lies where it was bound, and may be compared with the row's.
    enum class BoundAs : unsigned char { Other, Null, Text };  // Other: a number, or nothing known
    struct Binding {
        BoundAs as = BoundAs::Other;
        std::uint32_t batch = 0;
        const char* data = nullptr;
        std::size_t size = 0;
    };
    using RowBindings = std::array<Binding, kColCount>;

    template <bool Group>
    [[gnu::always_inline]] inline void bindText(Statement& insert, Binding& bound, int index, std::string_view v) const;
    // Taken into its callers as the compiler did when this thread's code was a part of one file: the
    // storing thread is the import's narrowest place, and a call per row costs it about 1 %.
    template <bool Group>
    [[gnu::always_inline]] inline void takeRow(const char*& p, Statement& insert, RowBindings& bound, int first,
                                               PendingRow& row);
    // A batch built ahead: its database in memory, the store that builds into it, the statements
    // that empty it (on its connection) and that move its rows (on the data set's).
    struct Part {
        Db db;
        std::unique_ptr<RowStore> store;
        Statement clearTx, clearBal;
        Statement moveTx, moveBal;
        bool spoiled = false;  // a statement on it failed: it is not used again
    };
    void setUpParts(Db& db, std::size_t count);
    Part& partOf(Batch& b);
    void storeRecords(Batch& b);
    void writeBuilt(Batch& b);
    void storeAgain(Batch& b, std::exception_ptr failure);
    void tally(const std::optional<std::string_view>& side, const std::optional<std::string_view>& details,
               const std::optional<std::string_view>& booked, const std::optional<std::string_view>& currency,
               const std::optional<double>& amount, bool amountText);
    static std::uint32_t checkedColumns(rowcheck::Fields asked);
    void judge(int c);
    [[gnu::cold, gnu::noinline]] std::string lacksText(std::uint32_t set, std::int64_t entry) const;
    bool groupReady();
    void storeRow(Batch& b, const char*& p, std::int64_t line);
    void storeThroughOneRow(Batch& b, PendingRow& row, const char*& p, bool inTable);
    [[gnu::always_inline]] inline void storeGroup(Batch& b);  // likewise
    void storeGroupAgain(Batch& b, std::exception_ptr failure);
    void storeOneByOne(Batch& b, std::size_t count, std::size_t kept);
    void rowStored(Batch& b, PendingRow& row);
    void beginBatch();
    void forgetBatchTexts();
    void writeBalance(const char*& p);
    void writeDeferredBalances(std::size_t beforeRow);
    void dropGroupRowsFrom(std::size_t kept, std::int64_t lastRowId);

    rowcheck::RowCheck rowCheck_;
    const bool mt942_;
    const std::string fileName_;
    const std::uint32_t checkedColumns_;  // the columns of the fields it asks for
    std::vector<std::unique_ptr<Part>> parts_;  // one per batch going round, when built ahead
    std::mutex partsMutex_;                     // assigns a batch its part
    std::size_t partsTaken_ = 0;
    // A part's store: its rows are told and tallied by the store it builds for, in file order.
    bool builtAhead_ = false;
    Db* db_ = nullptr;
    Statement insertTx_;                     // one row
    Statement insertGroup_;                  // kGroupRows rows of the columns groupColumns_; prepared when first needed
    std::uint32_t groupColumns_ = 0;         // one bit per column
    std::array<int, kColCount> groupPos_{};  // a column's place among them
    int groupWidth_ = 0;                     // their number
    std::uint32_t widen_ = 0;                // columns a row of the group had that insertGroup_ leaves out
    std::uint32_t lastColumns_ = 0;          // the columns of the last row taken
    bool defaultsChecked_ = false;           // whether a column of the table has a default other than NULL
    Statement insertBal_;
    RowBindings rowBound_{};  // what the parameters of insertTx_ hold
    // Whether insertTx_ holds the texts of text_ (the last row taken went through it, in this batch).
    bool rowFollows_ = false;
    std::array<RowBindings, kGroupRows> groupBound_{};  // and those of insertGroup_, row by row
    std::array<PendingRow, kGroupRows> group_;          // the rows bound to insertGroup_
    PendingRow single_;                                 // a row stored on its own
    bool groupUnavailable_ = false;                     // insertGroup_ could not be prepared
    std::size_t grouped_ = 0;
    // Balance records met while a group was being bound: written once the group is stored, each
    // after the rows read before it (Balansen and Transactions are tables of their own, so only a
    // failure can tell the order). Where a row of the group is refused, the ones before it are
    // stored and the balances before it written, as one by one.
    struct DeferredBalance {
        const char* at;              // its values in the batch's bytes
        std::int64_t line;           // its editor line
        std::size_t beforeRow;       // the group's rows read before it
        std::size_t notesBefore;     // of the notes after the last of those rows, the ones before it
    };
    std::vector<DeferredBalance> deferred_;
    std::size_t deferredDone_ = 0;  // the first of them written
    std::uint32_t batchNumber_ = 1;  // counts the batches stored (see Binding)
    std::int64_t failingLine_ = 0;   // the editor line of the record being stored
    // What each column of the last row taken held: NULL, the text in text_, or something else (a
    // number, or nothing known). A held text lies in the bytes of the batch being stored.
    enum class Last : unsigned char { Other, Null, Held };
    std::array<Last, kColCount> lastKind_{};
    std::array<std::string_view, kColCount> text_{};
    // text_ and lastKind_ as they were before the group's first row: the group is taken again from there.
    std::array<std::string_view, kColCount> groupText_{};
    std::array<Last, kColCount> groupKind_{};
    // Of the columns the row check asks for, those whose value in the last row taken is one of their
    // field (a text judged when it changed; an amount stored as a number); and as it was before the
    // group's first row.
    std::uint32_t fit_ = 0;
    std::uint32_t groupFit_ = 0;
    std::int64_t lastEntry_ = 0;  // the entry number of the last row reached
    // The entry number of the first row of the statement (account and statement number) the last
    // row taken belongs to, as its record tells.
    std::int64_t statementFirst_ = 0;
    bool tallying_ = false;       // set before the thread starts
    StoredRowFacts::Tally tally_;
    // Passed on by the storing thread, under the pipe's lock.
    std::vector<Note> passedNotes_;
    std::int64_t passedRows_ = 0;
    std::int64_t failedLine_ = 0;
    std::int64_t failedEntry_ = 0;
};

}  // namespace mt940
