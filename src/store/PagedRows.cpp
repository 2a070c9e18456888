#include "store/PagedRows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>

#include "core/Platform.h"
#include "store/DataSetChange.h"

namespace {

std::atomic<std::uint64_t> nextSerial{1};

std::uint64_t newSerial() { return nextSerial.fetch_add(1, std::memory_order_relaxed); }

// The cache the calling thread used last, by its source's serial (never reused, so a source that is
// gone is never taken for a new one).
struct LastCache {
    std::uint64_t source = 0;
    RowSource::Cache* cache = nullptr;
};
thread_local LastCache lastCache;

}  // namespace

RowSource::RowSource(const std::filesystem::path& dataFile, const std::string& select)
    : RowSource(dataFile, select, std::string()) {}

RowSource::RowSource(const std::filesystem::path& dataFile, const std::string& select, const std::string& range)
    : serial_(newSerial()), db_(dataFile.string(), std::string(), OpenMode::ReadOnly) {
    byRowid_ = db_.prepare(select);
    columns_ = byRowid_.columnCount();
    for (int c = 0; c < columns_; ++c) names_.push_back(byRowid_.columnName(c));
    if (!range.empty()) {
        byRange_ = db_.prepare(range);
        if (byRange_.columnCount() != columns_ + 1 || byRange_.parameterCount() != 2)
            throw DbError("the range statement of a list read by page does not match its row statement", 1);
    }
    begin_ = db_.prepare("BEGIN");
    commit_ = db_.prepare("COMMIT");
    rollback_ = db_.prepare("ROLLBACK");
    dataVersion_ = db_.prepare("PRAGMA data_version");
    checked_.store(DataSetChange::rowsChangedCount(), std::memory_order_relaxed);
    if (dataVersion_.step()) versionAtStart_ = dataVersion_.getInt64(0);
    dataVersion_.reset();
}

RowSource::~RowSource() = default;

bool RowSource::stale() const {
    if (stale_.load(std::memory_order_acquire)) return true;
    if (DataSetChange::rowsChangedCount() == checked_.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(mutex_);
    try {
        return staleLocked();
    } catch (const std::exception& e) {
        Platform::logDatabaseError("RowSource", e.what());
        return false;
    }
}

const std::string& RowSource::unreadReason() const { return threadCache().unread; }

bool RowSource::staleLocked() const {
    // The count moves only when rows were changed (rare); the file's version tells whether it was this
    // file that was written, not one put in its place.
    if (stale_.load(std::memory_order_acquire)) return true;
    const std::uint64_t told = DataSetChange::rowsChangedCount();
    if (told == checked_.load(std::memory_order_acquire)) return false;
    std::int64_t version = versionAtStart_;
    if (dataVersion_.step()) version = dataVersion_.getInt64(0);
    dataVersion_.reset();
    if (version != versionAtStart_) stale_.store(true, std::memory_order_release);
    checked_.store(told, std::memory_order_release);
    return stale_.load(std::memory_order_acquire);
}

RowSource::Cache& RowSource::threadCache() const {
    if (lastCache.source == serial_) return *lastCache.cache;
    std::lock_guard lock(mutex_);
    auto& slot = caches_[std::this_thread::get_id()];
    if (!slot) slot = std::make_unique<Cache>();
    lastCache = {serial_, slot.get()};
    return *slot;
}

void RowSource::dropThreadCache() const {
    std::lock_guard lock(mutex_);
    caches_.erase(std::this_thread::get_id());
    if (lastCache.source == serial_) lastCache = {};
}

const RowSource::Page& RowSource::page(std::uint64_t list, const std::int64_t* rowids, std::size_t count,
                                       std::size_t row0) const {
    Cache& cache = threadCache();
    const std::size_t number = row0 / kPageRows;
    // A reader going through the list in order asks for the same page again and again: that one first.
    if (cache.last && cache.last->list == list && cache.last->number == number) return *cache.last;
    ++cache.clock;
    Page* oldest = &cache.pages[0];
    for (Page& p : cache.pages) {
        if (p.list == list && p.number == number) {
            p.used = cache.clock;
            cache.last = &p;
            return p;
        }
        if (p.used < oldest->used) oldest = &p;
    }
    const std::size_t first = number * kPageRows;
    const std::size_t rows = std::min(kPageRows, count - first);
    // Marked empty until it is filled, so that a fill that throws leaves no page of wrong content.
    oldest->list = 0;
    cache.last = nullptr;
    if (std::string why = fill(*oldest, rowids + first, rows); !why.empty() && cache.unread.empty())
        cache.unread = std::move(why);
    oldest->list = list;
    oldest->number = number;
    oldest->used = cache.clock;
    cache.last = oldest;
    return *oldest;
}

namespace {

// Rows this close (in rowids) are read by one statement over them; the rows between that the list
// does not hold are read and passed over, which costs less than a look-up of its own for each.
constexpr std::uint64_t kRunGap = 4;
// The fewest rows a run needs for the range statement.
constexpr std::size_t kRunRows = 3;

}  // namespace

std::string RowSource::fill(Page& page, const std::int64_t* rowids, std::size_t count) const {
    // The rows are read in rising rowid order, each once: a page of the list in another order keeps
    // for each of its rows which row read it.
    page.order.clear();
    std::array<std::int64_t, kPageRows> distinct;
    const std::int64_t* read = rowids;
    std::size_t reads = count;
    bool rising = true;
    for (std::size_t i = 1; i < count && rising; ++i) rising = rowids[i - 1] < rowids[i];
    if (!rising) {
        std::array<std::pair<std::int64_t, std::uint32_t>, kPageRows> byRowid;
        for (std::size_t i = 0; i < count; ++i) byRowid[i] = {rowids[i], static_cast<std::uint32_t>(i)};
        std::sort(byRowid.begin(), byRowid.begin() + static_cast<std::ptrdiff_t>(count));
        page.order.resize(count);
        reads = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (reads == 0 || distinct[reads - 1] != byRowid[i].first) distinct[reads++] = byRowid[i].first;
            page.order[byRowid[i].second] = static_cast<std::uint32_t>(reads - 1);
        }
        read = distinct.data();
    }
    page.rows = count;
    page.width = static_cast<std::size_t>(columns_) + 1;
    page.text.clear();
    page.ends.clear();
    page.ends.reserve(reads * page.width);

    std::lock_guard lock(mutex_);
    fetched_.fetch_add(1, std::memory_order_relaxed);
    bool filled = false;
    std::string failed;
    try {
        // One read transaction for the whole page, so that it holds the rows of one version of the
        // file; a change told meanwhile is compared once more after it.
        if (!staleLocked()) {
            begin_.run();
            begin_.reset();
            readRows(page, read, reads);
            commit_.run();
            commit_.reset();
            filled = !staleLocked();
        }
    } catch (const std::exception& e) {
        // A read that fails (the file damaged or gone underneath) leaves the page's cells empty; the
        // database's message goes to the error report once per page. The transaction is ended, so
        // that the next page can begin one.
        Platform::logDatabaseError("RowSource", e.what());
        failed = failureInWords(e);
        byRowid_.reset();
        if (byRange_.valid()) byRange_.reset();
        try {
            if (db_.inTransaction()) rollback_.run();
        } catch (const std::exception& again) {
            Platform::logDatabaseError("RowSource", again.what());
        }
        rollback_.reset();
    }
    if (filled) return {};
    // Stale or failed: the tags, every cell empty.
    page.text.clear();
    page.ends.clear();
    for (std::size_t i = 0; i < reads; ++i) {
        char digits[24];
        const auto done = std::to_chars(digits, digits + sizeof digits, read[i]);
        page.text.append(digits, done.ptr);
        page.ends.insert(page.ends.end(), page.width, static_cast<std::uint32_t>(page.text.size()));
    }
    return failed;
}

void RowSource::readRows(Page& page, const std::int64_t* rowids, std::size_t count) const {
    auto endField = [&page] { page.ends.push_back(static_cast<std::uint32_t>(page.text.size())); };
    auto tag = [&](std::int64_t rowid) {
        char digits[24];
        const auto done = std::to_chars(digits, digits + sizeof digits, rowid);
        page.text.append(digits, done.ptr);
        endField();
    };
    auto cells = [&](Statement& st, int first) {
        for (int c = 0; c < columns_; ++c) {
            page.text.append(st.textView(first + c));
            endField();
        }
    };
    auto noCells = [&] {
        page.ends.insert(page.ends.end(), static_cast<std::size_t>(columns_),
                         static_cast<std::uint32_t>(page.text.size()));
    };
    std::size_t i = 0;
    while (i < count) {
        std::size_t end = i + 1;
        while (end < count &&
               static_cast<std::uint64_t>(rowids[end]) - static_cast<std::uint64_t>(rowids[end - 1]) <= kRunGap)
            ++end;
        if (byRange_.valid() && end - i >= kRunRows) {
            byRange_.bind(1, rowids[i]).bind(2, rowids[end - 1]);
            bool more = byRange_.step();
            for (std::size_t k = i; k < end; ++k) {
                while (more && byRange_.getInt64(0) < rowids[k]) more = byRange_.step();
                tag(rowids[k]);
                if (more && byRange_.getInt64(0) == rowids[k]) {
                    cells(byRange_, 1);
                    more = byRange_.step();
                } else {
                    noCells();
                }
            }
            byRange_.reset();
            rangeRows_.fetch_add(end - i, std::memory_order_relaxed);
        } else {
            for (std::size_t k = i; k < end; ++k) {
                tag(rowids[k]);
                byRowid_.bind(1, rowids[k]);
                if (byRowid_.step())
                    cells(byRowid_, 0);
                else
                    noCells();
                byRowid_.reset();
            }
        }
        i = end;
    }
}

std::string_view RowSource::field(const Page& page, std::size_t rowInPage, std::size_t field) {
    if (rowInPage >= page.rows || field >= page.width) return {};
    const std::size_t row = page.order.empty() ? rowInPage : page.order[rowInPage];
    const std::size_t k = row * page.width + field;
    if (k >= page.ends.size()) return {};
    const std::uint32_t begin = k == 0 ? 0 : page.ends[k - 1];
    return std::string_view(page.text.data() + begin, page.ends[k] - begin);
}

PagedRows::PagedRows(std::shared_ptr<RowSource> source, std::vector<int> columns)
    : source_(std::move(source)), columns_(std::move(columns)), serial_(newSerial()) {}

std::string_view PagedRows::cell(std::size_t row0, std::size_t col0) const {
    if (row0 >= rowids_.size() || col0 >= columns_.size() || source_->stale()) return {};
    if (const int column = columns_[col0]; column < 0)
        return held_ ? held_->cell(originRow(row0), static_cast<std::size_t>(-1 - column)) : std::string_view();
    const RowSource::Page& p = source_->page(serial_, rowids_.data(), rowids_.size(), row0);
    return RowSource::field(p, row0 % RowSource::kPageRows, static_cast<std::size_t>(columns_[col0]) + 1);
}

std::string_view PagedRows::tag(std::size_t row0) const {
    if (row0 >= rowids_.size()) return {};
    const RowSource::Page& p = source_->page(serial_, rowids_.data(), rowids_.size(), row0);
    return RowSource::field(p, row0 % RowSource::kPageRows, 0);
}

std::shared_ptr<PagedRows> PagedRows::derived(std::vector<int> columns) const {
    auto list = std::make_shared<PagedRows>(source_, std::move(columns));
    list->held_ = held_;
    return list;
}

void PagedRows::appendFrom(const PagedRows& from, std::size_t row0) {
    if (row0 >= from.rowids_.size()) return;
    if (held_) {
        // Origin rows are kept only once a row is not its own (the first row taken out of order).
        const std::size_t origin = from.originRow(row0);
        if (origin_.empty() && origin != rowids_.size()) {
            origin_.reserve(rowids_.capacity());
            for (std::size_t r = 0; r < rowids_.size(); ++r) origin_.push_back(static_cast<std::uint32_t>(r));
        }
        if (!origin_.empty() || origin != rowids_.size()) origin_.push_back(static_cast<std::uint32_t>(origin));
    }
    rowids_.push_back(from.rowids_[row0]);
}
