#pragma once
// What the MT940 reader's parsing thread hands to its storing thread (readers/mt940/MT940Store.h): batches
// of packed records in file order, and the notes that reach the report once the rows before them
// are stored.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/mt940/MT940Row.h"

namespace mt940 {

// Rows go to the thread that stores them in batches of this many; of more where they are built
// ahead (fewer hand-overs between more threads, and fewer statements that move them).
inline constexpr std::size_t kBatchRows = 256;
inline constexpr std::size_t kBatchRowsBuiltAhead = 2048;
// How many batches go round between the two threads, and how many must be free before the parsing
// thread, which waits for one, is woken (readers/shared/BatchPipe.h). Where the storing thread's rows are
// built ahead by threads of their own (readers/mt940/MT940Store.h), more go round, each with a database in
// memory of its own (SQLite attaches at most ten databases to a connection).
inline constexpr std::size_t kPipeBatches = 6;
inline constexpr std::size_t kPipeBatchesBuiltAhead = 8;
inline constexpr std::size_t kPipeWakeAt = 3;
// The storing thread inserts this many rows with one statement (27 parameters a row; a statement
// takes at most 999).
inline constexpr std::size_t kGroupRows = 16;

// What the reader hands to the storing thread, in file order: records of one kind byte and their
// fields, numbers in eight bytes and texts as their length and their characters (a length below
// kLongText in one byte, otherwise kLongText and four bytes).
//   kTxRecord:  the editor line, the entry number, the entry number of the first row of its
//               statement (as the row check counts: from the row where the account or the statement
//               number changed), then per column with a value its number and its text (an amount that
//               is a number: its number plus kNumberMark, and the number's eight bytes; a text the
//               column had in the row before it in the same batch: its number plus kSameMark and
//               nothing else); one byte kRowEnd ends the row. A batch's records thus stand on their
//               own: no record refers to another batch.
//   kBalRecord: the editor line, then the nine values of the Balansen insert (an empty amount or
//               mark is stored as NULL).
//   kNoteRecord: the next text of the batch's notes (a warning, or an account read): it reaches the
//               report only when every row before it was stored, as it did when rows were stored at
//               once.
inline constexpr char kTxRecord = 'T';
inline constexpr char kBalRecord = 'B';
inline constexpr char kNoteRecord = 'N';
inline constexpr unsigned char kRowEnd = 0xFF;
inline constexpr unsigned char kNumberMark = 0x80;
inline constexpr unsigned char kSameMark = 0x40;
static_assert(kColCount < kSameMark, "a column number leaves room for its marks");
static_assert(kColCount < 32, "the columns of a row fit one bit each in 32 bits");
inline constexpr unsigned char kLongText = 0xFF;

struct Note {
    bool account = false;  // an account read (for the batch's account list); otherwise a warning text
    std::string text;
};

// The packed records of a batch. The parsing thread writes each record straight at its end: the
// buffer grows without first filling what it grows by with zeros (as a vector of bytes would), and
// always has kSpare bytes of room beyond what was asked for last, so the bytes of a record other
// than its texts' characters (at most kSpare) are written without a check once the record has begun.
class PackedBytes {
public:
    static constexpr std::size_t kSpare = 1 + 8 + 8 + kColCount * (1 + 8) + 1;

    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    // Takes back what was written after the first n bytes (a record left unfinished).
    void truncate(std::size_t n) { size_ = std::min(size_, n); }

    // Starts the next record: room for its bytes other than its texts.
    void begin() {
        if (size_ + kSpare > capacity_) grow(0);
    }
    void byte(char c) { bytes_[size_++] = c; }
    void number(std::int64_t v) { put(&v, 8); }
    void real(double v) { put(&v, sizeof v); }
    // A text as its length (below kLongText in one byte, otherwise kLongText and four bytes) and its
    // characters.
    void text(std::string_view v) {
        const auto n = static_cast<std::uint32_t>(v.size());
        if (size_ + 5 + v.size() + kSpare > capacity_) grow(5 + v.size());
        if (n < kLongText) {
            byte(static_cast<char>(n));
        } else {
            byte(static_cast<char>(kLongText));
            put(&n, 4);
        }
        if (!v.empty()) put(v.data(), v.size());
    }

private:
    void put(const void* from, std::size_t n) {
        std::memcpy(bytes_.get() + size_, from, n);
        size_ += n;
    }
    // Room for n more bytes and kSpare beyond them.
    void grow(std::size_t n) {
        const std::size_t capacity = std::max(2 * capacity_, std::max<std::size_t>(size_ + n + kSpare, 1024));
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
        bytes_ = std::move(bigger);
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0, capacity_ = 0;
};

// A warning of the row check on a stored row: the number of notes before its row, and its row's
// entry number.
struct RowNote {
    std::size_t notesBefore = 0;
    std::string text;
    std::int64_t entry = 0;
};

// What the tally of the stored rows (store/StoredRowFacts.h) takes of a row built ahead; the texts
// lie in the batch's bytes.
struct TalliedRow {
    std::optional<std::string_view> side, details, booked, currency;
    std::optional<double> amount;
    bool amountText = false;
};

struct Batch {
    PackedBytes bytes;
    std::size_t rows = 0;  // Transactions rows among the records
    std::vector<Note> notes;  // in the order of their records
    // The thread's answer: how far it came, and the warnings of the row check on the rows stored.
    std::vector<RowNote> rowNotes;
    std::size_t notesReached = 0;
    std::int64_t rowsStored = 0;
    std::int64_t failedLine = 0;  // the editor line of the record that could not be stored; 0: none
    // Built ahead (readers/mt940/MT940Store.h): whether that failed, the rows for the tally, and the last
    // row's entry number.
    bool buildFailed = false;
    std::vector<TalliedRow> tallied;
    std::int64_t lastEntry = 0;
    // The database in memory the batch is built into, the same for as long as the batch goes round;
    // -1 until it is first built.
    int part = -1;
    // Whether the storing thread wrote the batch: one passed over after a failure may have been
    // built all the same, and what its build answered counts for nothing.
    bool written = false;

    bool empty() const { return bytes.empty(); }
    // What the storing side made of the batch is forgotten; its records stay.
    void clearAnswer() {
        rowNotes.clear();
        notesReached = 0;
        rowsStored = 0;
        failedLine = 0;
        buildFailed = false;
        tallied.clear();
        lastEntry = 0;
    }
    void clear() {
        bytes.clear();
        rows = 0;
        notes.clear();
        clearAnswer();
        written = false;
    }
};

inline std::int64_t takeNumber(const char*& p) {
    std::int64_t v;
    std::memcpy(&v, p, 8);
    p += 8;
    return v;
}
inline std::string_view takeText(const char*& p) {
    std::uint32_t n = static_cast<unsigned char>(*p++);
    if (n == kLongText) {
        std::memcpy(&n, p, 4);
        p += 4;
    }
    const std::string_view v(p, n);
    p += n;
    return v;
}

}  // namespace mt940
