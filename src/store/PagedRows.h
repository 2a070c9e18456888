#pragma once
// A list of transactions that is read by page instead of held whole: the rows' numbers (rowids) in
// list order, 8 bytes a row, and their cells fetched from the data set as they are read, a page of
// rows at a time, into a small cache of pages per reading thread.
//
// RowSource holds one read-only connection on the data file, opened when the list is made; the list's
// rowids are read through that same connection. A data set put in the file's place later (an import,
// a copy restored, another program) leaves the file this connection opened readable to it, so the list
// keeps showing the rows it was made from, as a list held in memory did. Rows changed in place in that
// same file (an account renamed, amounts converted: DataSetChange::dataSetChanged with RowsChanged, and
// the file written since the list was made) make the source stale: from then on every cell reads as
// empty text and stale() says so, so that no list mixes rows from before and after the change.
//
// A page is read in one read transaction of that connection, so it never holds rows from before and
// after a change. Its rows are read in rising rowid order: a run of close rowids (a list in SQL order,
// the rows of one account in booking-date order, the same read backwards or in another order within
// the page) by one statement over the run's rowids (the range statement, when the source has one),
// a rowid far from the others by its own look-up. The cells a page holds are the same either way.
//
// Threads: the window's thread and an export's worker read the same list at once. Each thread has its
// own cache of pages; the fetch itself (the one connection) is serialised by a mutex. A view of a cell
// stays valid for the thread that read it until that thread has read kPages other pages since.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Db.h"
#include "store/Dataset.h"

class RowSource {
public:
    static constexpr std::size_t kPageRows = 256;
    static constexpr std::size_t kPages = 16;

    // Opens the data file read-only; select reads the cells of one row by its rowid (its one parameter),
    // one column per cell. Throws DbError when the file cannot be opened or the statement prepared.
    RowSource(const std::filesystem::path& dataFile, const std::string& select);
    // As above, with the range statement: the rows whose rowid lies between its two parameters (from,
    // to), in rising rowid order, the rowid first and then the same cells as select gives.
    RowSource(const std::filesystem::path& dataFile, const std::string& select, const std::string& range);
    ~RowSource();
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;

    // The connection the list's rowids are read through, before the list is handed to readers (the
    // thread that makes the list only).
    Db& db() { return db_; }
    int columns() const { return columns_; }
    std::string columnName(int column) const { return names_.at(static_cast<std::size_t>(column)); }
    // The rows were changed in place since the list was made: cells read as empty text. Cheap while
    // no change of rows was told (two atomic loads); the file's version is asked once per change told.
    bool stale() const;
    // Why a page this thread read could not be read (the file held by another program past the busy
    // wait, damaged, a failed read), in the user's words: its cells read as empty text, which no export
    // may pass as the list's; empty while every page read. Asked before dropThreadCache.
    const std::string& unreadReason() const;

    // One page of one list as a thread keeps it: each row's tag (the rowid as text) and its cells.
    struct Page {
        std::uint64_t list = 0;  // the list's serial; 0: empty slot
        std::size_t number = 0;  // the page's number in the list
        std::uint64_t used = 0;  // the cache's clock at its last use
        std::size_t rows = 0;
        std::size_t width = 1;            // fields a row: the tag and the cells
        std::string text;                 // every cell's text back to back
        std::vector<std::uint32_t> ends;  // end offset of each field, `width` per row read, tag first
        // The row read for each of the page's rows when they were read in another order than the
        // list's (rising rowids) or a rowid stands twice; empty: row i is the i-th row read.
        std::vector<std::uint32_t> order;
    };
    struct Cache {
        Page pages[kPages];
        std::uint64_t clock = 0;
        Page* last = nullptr;  // the page read last, asked first
        std::string unread;    // why the first page of this thread that failed was not read
    };

    // The page of the list holding row0, fetched when this thread does not hold it; field 0 is the
    // tag, field c + 1 the cell of source column c.
    const Page& page(std::uint64_t list, const std::int64_t* rowids, std::size_t count, std::size_t row0) const;
    static std::string_view field(const Page& page, std::size_t rowInPage, std::size_t field);

    // Lets go of the calling thread's cached pages (an export's worker when it is done).
    void dropThreadCache() const;
    // Pages fetched from the database so far, by all threads (for tests and the benchmark).
    std::uint64_t pagesFetched() const { return fetched_.load(std::memory_order_relaxed); }
    // Rows read by the range statement so far (the rest were looked up one by one).
    std::uint64_t rowsReadByRange() const { return rangeRows_.load(std::memory_order_relaxed); }

private:
    Cache& threadCache() const;
    // Fills the page; answers why it could not be read, in the user's words (empty when it was read,
    // or when the source is stale).
    std::string fill(Page& page, const std::int64_t* rowids, std::size_t count) const;
    // With mutex_ held: appends the fields of the rows with the given rising, distinct rowids.
    void readRows(Page& page, const std::int64_t* rowids, std::size_t count) const;
    // With mutex_ held: compares the file's version with the one at the start once the count of
    // changes told has moved past `checked_`.
    bool staleLocked() const;

    const std::uint64_t serial_;
    mutable std::mutex mutex_;  // guards db_, byRowid_, caches_ and the staleness check
    Db db_;
    mutable Statement byRowid_;
    mutable Statement byRange_;  // invalid: every row is looked up by its rowid
    mutable Statement begin_;
    mutable Statement commit_;
    mutable Statement rollback_;
    mutable Statement dataVersion_;
    int columns_ = 0;
    std::vector<std::string> names_;
    std::int64_t versionAtStart_ = 0;
    mutable std::atomic<std::uint64_t> checked_{0};  // the count of changes told, last compared
    mutable std::atomic<bool> stale_{false};
    mutable std::atomic<std::uint64_t> fetched_{0};
    mutable std::atomic<std::uint64_t> rangeRows_{0};
    mutable std::map<std::thread::id, std::unique_ptr<Cache>> caches_;
};

// Cells a list holds itself beside the rows it reads by page: the columns a result has of its own
// that are not in the data set (a risk score, a reason, a doubles group, a field looked up by row).
// Row r is the row of the list the cells were made for (its origin row); they never change once the
// list is handed to readers, so any thread may read them.
class HeldCells {
public:
    virtual ~HeldCells() = default;
    virtual std::size_t columns() const = 0;
    // The text of held column `column` of origin row `row`; empty outside the cells held.
    virtual std::string_view cell(std::size_t row, std::size_t column) const = 0;
    virtual std::size_t memoryBytes() const = 0;
};

// Held cells as texts, a row's columns together, appended row by row.
class HeldTexts final : public HeldCells {
public:
    explicit HeldTexts(std::size_t columns) : columns_(columns) {}
    void append(std::string_view text) { texts_.push_back(text); }
    void reserve(std::size_t rows, std::size_t bytes = 0) { texts_.reserve(rows * columns_, bytes); }
    std::size_t columns() const override { return columns_; }
    std::string_view cell(std::size_t row, std::size_t column) const override {
        return column < columns_ ? texts_.view(row * columns_ + column) : std::string_view();
    }
    std::size_t memoryBytes() const override { return texts_.memoryBytes(); }

private:
    std::size_t columns_;
    CellStore texts_;
};

// The rows of one list: its rowids in order and which of the source's columns it shows, in which
// order. Lists derived from a list (a filter, a search, a column removed) share its source.
// A list may also show held columns (HeldCells): a shown column numbered -1 - k is held column k.
// The held cells of a list's row are those of its origin row: the row itself in the list the cells
// were made for, and in a list derived from it the row it was taken from (`appendFrom`).
class PagedRows {
public:
    PagedRows(std::shared_ptr<RowSource> source, std::vector<int> columns);

    const std::shared_ptr<RowSource>& source() const { return source_; }
    const std::vector<int>& columns() const { return columns_; }
    std::size_t size() const { return rowids_.size(); }
    std::int64_t rowid(std::size_t row0) const { return rowids_[row0]; }
    void reserve(std::size_t n) { rowids_.reserve(n); }
    void append(std::int64_t rowid) { rowids_.push_back(rowid); }
    void assign(std::vector<std::int64_t> rowids) { rowids_ = std::move(rowids); }
    // Bytes of the rowids, the origin rows and the held cells (the list's own memory; pages are the
    // source's).
    std::size_t memoryBytes() const {
        return rowids_.capacity() * sizeof(std::int64_t) + origin_.capacity() * sizeof(std::uint32_t) +
               (held_ ? held_->memoryBytes() : 0);
    }

    // The cell (column counted from 0 among the list's columns) and the row's tag; empty outside the list.
    std::string_view cell(std::size_t row0, std::size_t col0) const;
    std::string_view tag(std::size_t row0) const;

    // The list's held cells (none: null), set before rows are added; a list derived from this one
    // (`derived`) shares them.
    void hold(std::shared_ptr<const HeldCells> cells) { held_ = std::move(cells); }
    const std::shared_ptr<const HeldCells>& held() const { return held_; }
    // The shown column number of held column k.
    static int heldColumn(std::size_t k) { return -1 - static_cast<int>(k); }
    // The row of the held cells that row0 shows.
    std::size_t originRow(std::size_t row0) const { return origin_.empty() ? row0 : origin_[row0]; }
    // An empty list of the same source and held cells that shows `columns`.
    std::shared_ptr<PagedRows> derived(std::vector<int> columns) const;
    // Appends row0 of `from` (a list of the same source and held cells): its rowid and origin row.
    void appendFrom(const PagedRows& from, std::size_t row0);

private:
    std::shared_ptr<RowSource> source_;
    std::vector<int> columns_;
    std::vector<std::int64_t> rowids_;
    std::uint64_t serial_;
    std::shared_ptr<const HeldCells> held_;
    std::vector<std::uint32_t> origin_;  // empty: row0 is its own origin row
};
