#pragma once
// The rows of a statement handed out a few rows after they were read (not for use outside
// src/analyses). An analysis that forms its groups in tables of a million values waits on memory
// at every look-up (one cache miss per row costs several times the reading of the row); with the
// rows read ahead it asks for the places of a row's look-ups when the row is read (Values::prefetch)
// and finds them in the cache when it comes to the row. The rows come in reading order, each
// exactly once: only the moment of the memory's work changes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/Db.h"

namespace Dunmere::support {

class RowsAhead {
public:
    static constexpr std::size_t kAhead = 16;  // rows between a row's reading and its use

    // A copy of one row: text columns keep their bytes (as Statement::textView gives them) and, for
    // a number, its value; the other columns their number (the integer of an integer, the real
    // SQLite reads of any other value).
    class Row {
    public:
        int columnType(int column) const { return cells_[static_cast<std::size_t>(column)].type; }
        bool isNull(int column) const { return columnType(column) == 5; }
        std::string_view textView(int column) const {
            const Cell& c = cells_[static_cast<std::size_t>(column)];
            return std::string_view(text_).substr(c.at, c.size);
        }
        std::int64_t getInt64(int column) const { return cells_[static_cast<std::size_t>(column)].integer; }
        double getDouble(int column) const { return cells_[static_cast<std::size_t>(column)].real; }

        // Free for the caller's `ahead` to note what it worked out for the row (the hash of the value
        // it will look up, Values::remember), so it is not worked out again when the row comes.
        std::uint64_t hash = 0;

    private:
        friend class RowsAhead;
        struct Cell {
            int type = 5;
            std::int64_t integer = 0;
            double real = 0;
            std::size_t at = 0, size = 0;
        };
        std::vector<Cell> cells_;
        std::string text_;
    };

    // textColumns: the columns read as text; every other column is read as a number.
    RowsAhead(Statement& st, std::initializer_list<int> textColumns) : st_(st) {
        const int count = st.columnCount();
        isText_.assign(static_cast<std::size_t>(count), false);
        for (const int c : textColumns) isText_[static_cast<std::size_t>(c)] = true;
        for (Row& r : ring_) r.cells_.resize(static_cast<std::size_t>(count));
    }

    // The next row in reading order (nullptr after the last), valid until the next call. `ahead` is
    // called once for every row as it is read, kAhead rows before next() hands it out (it may set
    // the row's hash).
    template <class Ahead>
    const Row* next(Ahead&& ahead) {
        return next(ahead, [](const Row&) {});
    }
    // The same; `near` is called for every row half way, kAhead / 2 rows before it is handed out:
    // for a second step that needs what the first asked for (the number a value probably has).
    template <class Ahead, class Near>
    const Row* next(Ahead&& ahead, Near&& near) {
        if (!started_) {
            started_ = true;
            while (count_ < kAhead && read(ahead)) {
            }
            for (std::size_t i = 0; i < kAhead / 2 && i < count_; ++i) near(static_cast<const Row&>(ring_[i]));
        }
        if (handedOut_) {
            handedOut_ = false;
            head_ = (head_ + 1) % kAhead;
            --count_;
            read(ahead);
            if (count_ >= kAhead / 2) near(static_cast<const Row&>(ring_[(head_ + kAhead / 2 - 1) % kAhead]));
        }
        if (count_ == 0) return nullptr;
        handedOut_ = true;
        return &ring_[head_];
    }

private:
    template <class Ahead>
    bool read(Ahead& ahead) {
        if (done_ || !st_.step()) {
            done_ = true;
            return false;
        }
        Row& r = ring_[(head_ + count_) % kAhead];
        r.text_.clear();
        for (std::size_t c = 0; c < r.cells_.size(); ++c) {
            Row::Cell& cell = r.cells_[c];
            const int column = static_cast<int>(c);
            cell.type = st_.columnType(column);
            cell.at = cell.size = 0;  // NULL and numbers: no text
            if (cell.type == 5) continue;
            // A number keeps its value also in a text column (read before its text, which does
            // not change its type).
            if (cell.type == 1) {
                cell.integer = st_.getInt64(column);
                cell.real = static_cast<double>(cell.integer);
            } else if (cell.type == 2 || !isText_[c]) {
                cell.real = st_.getDouble(column);
            }
            if (isText_[c]) {
                const std::string_view bytes = st_.textView(column);
                cell.at = r.text_.size();
                cell.size = bytes.size();
                r.text_.append(bytes);
            }
        }
        ++count_;
        ahead(r);
        return true;
    }

    Statement& st_;
    std::vector<bool> isText_;
    Row ring_[kAhead];
    std::size_t head_ = 0, count_ = 0;
    bool started_ = false, handedOut_ = false, done_ = false;
};

}  // namespace Dunmere::support
