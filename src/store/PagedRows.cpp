#include "store/PagedRows.h"

#include <algorithm>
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
    : serial_(newSerial()), db_(dataFile.string(), std::string(), OpenMode::ReadOnly) {
    byRowid_ = db_.prepare(select);
    columns_ = byRowid_.columnCount();
    for (int c = 0; c < columns_; ++c) names_.push_back(byRowid_.columnName(c));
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
    ++cache.clock;
    Page* oldest = &cache.pages[0];
    for (Page& p : cache.pages) {
        if (p.list == list && p.number == number) {
            p.used = cache.clock;
            return p;
        }
        if (p.used < oldest->used) oldest = &p;
    }
    const std::size_t first = number * kPageRows;
    const std::size_t rows = std::min(kPageRows, count - first);
    oldest->list = list;
    oldest->number = number;
    oldest->used = cache.clock;
    oldest->rows = rows;
    fill(*oldest, rowids + first, rows);
    return *oldest;
}

void RowSource::fill(Page& page, const std::int64_t* rowids, std::size_t count) const {
    page.text.clear();
    page.ends.clear();
    page.ends.reserve(count * static_cast<std::size_t>(columns_ + 1));
    auto endCell = [&page] { page.ends.push_back(static_cast<std::uint32_t>(page.text.size())); };
    std::lock_guard lock(mutex_);
    fetched_.fetch_add(1, std::memory_order_relaxed);
    bool failed = false;
    bool gone = false;
    try {
        gone = staleLocked();
    } catch (const std::exception& e) {
        Platform::logDatabaseError("RowSource", e.what());
        failed = true;
    }
    for (std::size_t i = 0; i < count; ++i) {
        char digits[24];
        const auto done = std::to_chars(digits, digits + sizeof digits, rowids[i]);
        page.text.append(digits, done.ptr);
        endCell();
        const std::size_t tagEnd = page.ends.size();
        bool found = false;
        if (!failed && !gone) {
            try {
                byRowid_.bind(1, rowids[i]);
                if (byRowid_.step()) {
                    found = true;
                    for (int c = 0; c < columns_; ++c) {
                        page.text.append(byRowid_.textView(c));
                        endCell();
                    }
                }
                byRowid_.reset();
            } catch (const std::exception& e) {
                // A read that fails (the file damaged or gone underneath) leaves the cells empty; the
                // database's message goes to the error report once per page.
                Platform::logDatabaseError("RowSource", e.what());
                try {
                    byRowid_.reset();
                } catch (...) {
                }
                failed = true;
                page.ends.resize(tagEnd);
                page.text.resize(page.ends.back());
                found = false;
            }
        }
        if (!found)
            for (int c = 0; c < columns_; ++c) endCell();
    }
}

std::string_view RowSource::field(const Page& page, std::size_t rowInPage, std::size_t field) {
    const std::size_t width = page.ends.size() / (page.rows ? page.rows : 1);
    const std::size_t k = rowInPage * width + field;
    if (rowInPage >= page.rows || field >= width) return {};
    const std::uint32_t begin = k == 0 ? 0 : page.ends[k - 1];
    return std::string_view(page.text).substr(begin, page.ends[k] - begin);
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
