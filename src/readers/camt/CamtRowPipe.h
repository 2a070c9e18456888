#pragma once
// The CAMT event reader's writing thread and its batches (readers/camt/CamtEventReader.h).

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/SqlNumber.h"
#include "readers/camt/CamtEventReader.h"
#include "readers/shared/BatchPipe.h"
#include "readers/shared/PendingRow.h"
#include "readers/shared/RowCheck.h"
#include "store/StoredRowFacts.h"

// Batches of finished rows and the thread that inserts them (readers/shared/BatchPipe.h).
//
// A Transactions row travels packed: three masks of eight bytes (bit c for column c: the columns
// with a value, those of them with a whole number, those with a text that is not empty), then the
// values in column order, eight bytes for a number and a four-byte length and the bytes for a text
// that is not empty (most columns of a row hold the empty text, which needs no more than its bit).
// The thread unpacks it into a row record of its own, so that the reader's rows never pass between
// processor cores, only these few bytes. The thread also passes each row to the row check
// (readers/shared/RowCheck.h) before it stores it, in the order the reader handed them over; a packed
// row carries what the check needs besides its columns (the entry's number in its statement, the
// fields excused).
//
// Rows stored into an empty table are tallied by the thread as it stores them
// (store/StoredRowFacts.h), so that the facts of the batch need not read them all once more.
class Camt053reader::RowPipe {
public:
    struct Batch {
        std::vector<char> tx;  // txCount packed rows in its first txBytes bytes (the rest is room)
        std::size_t txBytes = 0;
        std::size_t txCount = 0;
        std::vector<pendingrow::BalRow> bal;
        std::size_t balCount = 0;
        std::size_t markedTx = kNone;  // row whose rowid the reader needs
        std::int64_t markedRowId = 0;

        bool empty() const { return txCount == 0 && balCount == 0; }
        void clear() {
            txBytes = 0;
            txCount = 0;
            balCount = 0;
            markedTx = kNone;
        }
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // The reader is the slower side: the thread writes a batch in under half the time the reader
    // takes to fill one, and then sleeps. It is woken once three batches wait, not at every batch
    // (each wake-up is a system call on both sides), and six go round, so that the reader still
    // finds an empty one while the thread writes those three.
    static constexpr std::size_t kBatches = 6;
    static constexpr std::size_t kWriteAt = 3;

    RowPipe(Db& db, pendingrow::TxWriter& txWriter, pendingrow::BalWriter& balWriter)
        : db_(db),
          txWriter_(txWriter),
          balWriter_(balWriter),
          tallying_(tableEmpty(db)),
          pipe_([this](Batch& b) { write(b); },
                [this](Batch& b) {
                    if (b.markedTx != kNone) markedRowId_ = b.markedRowId;
                },
                kBatches, 1, {}, 0, kWriteAt) {}
    RowPipe(const RowPipe&) = delete;
    RowPipe& operator=(const RowPipe&) = delete;

    Batch& filling() { return pipe_.filling(); }
    // The row check (readers/shared/RowCheck.h) every packed row passes on the thread, in the order
    // the rows were packed; made by the reader before it packs its first row (later calls find it
    // made and only read it, as the thread does).
    void startCheck(const std::string& fileName) {
        if (!check_) check_.emplace(rowcheck::Format::Camt, fileName);
    }
    // The check's warnings once every row handed over is written (after the last piece).
    std::vector<std::string> rowWarnings() {
        std::string message;
        pipe_.waitIdle(message);
        return check_ ? check_->finish() : std::vector<std::string>();
    }

    // Packs the row into the batch being filled; with sequenceFromId, a blank sequence number
    // (column seq) is packed as the value of column id. The row goes with what its check needs
    // besides its columns: the entry's number in its statement and the fields it is excused.
    void pack(const pendingrow::TxRow& row, bool sequenceFromId, int seq, int id, std::int64_t numberInStatement,
              rowcheck::Fields excused) {
        Batch& batch = pipe_.filling();
        // Only the numbers and the texts that are not empty are visited; the sequence number taken
        // from the id counts as a text.
        const std::uint64_t seqBit = std::uint64_t{1} << seq;
        std::uint64_t present = row.presentMask();
        std::uint64_t numbers = row.numberMask();
        std::uint64_t texts = row.filledMask();
        if (sequenceFromId) {
            present |= seqBit;
            numbers &= ~seqBit;
            texts = row.get(id).empty() ? texts & ~seqBit : texts | seqBit;
        }
        const auto textOf = [&](int c) -> const std::string& {
            return c == seq && sequenceFromId ? row.get(id) : row.get(c);
        };
        std::size_t size = 40;
        for (std::uint64_t m = numbers; m != 0; m &= m - 1) size += 8;
        for (std::uint64_t m = texts; m != 0; m &= m - 1) size += 4 + textOf(std::countr_zero(m)).size();
        // The batch's room grows and is never given back, so that it is not cleared for every row.
        std::vector<char>& out = batch.tx;
        if (batch.txBytes + size > out.size()) out.resize(std::max(out.size() * 2, batch.txBytes + size));
        char* p = out.data() + batch.txBytes;
        std::memcpy(p, &present, 8);
        std::memcpy(p + 8, &numbers, 8);
        std::memcpy(p + 16, &texts, 8);
        const std::uint64_t excusedFields = excused;
        std::memcpy(p + 24, &numberInStatement, 8);
        std::memcpy(p + 32, &excusedFields, 8);
        p += 40;
        for (std::uint64_t m = numbers | texts; m != 0; m &= m - 1) {
            const int c = std::countr_zero(m);
            if (numbers & (m & (~m + 1))) {
                const std::int64_t v = row.number(c);
                std::memcpy(p, &v, 8);
                p += 8;
            } else {
                const std::string& v = textOf(c);
                const std::uint32_t n = static_cast<std::uint32_t>(v.size());
                std::memcpy(p, &n, 4);
                std::memcpy(p + 4, v.data(), v.size());
                p += 4 + v.size();
            }
        }
        batch.txBytes = static_cast<std::size_t>(p - out.data());
        ++batch.txCount;
    }
    pendingrow::BalRow& nextBal() {
        Batch& b = pipe_.filling();
        if (b.balCount == b.bal.size()) b.bal.emplace_back();
        return b.bal[b.balCount++];
    }

    // Hands the batch being filled to the thread (when it holds rows) and takes an empty one, waiting
    // while the thread is two batches behind. False, with the message, once an insert has failed.
    bool handOver(std::string& message) { return pipe_.handOver(message); }
    // The tally of the rows written so far, once every batch is written (waitIdle); none when the
    // table held rows before.
    std::optional<StoredRowFacts::Tally> tally() {
        return pipe_.locked([this] { return tallying_ ? std::optional(tally_) : std::nullopt; });
    }
    // A row written was changed afterwards in a column the tally follows.
    void spoilTally() {
        pipe_.locked([this] { tally_.spoil(); });
    }

    // Waits until every batch handed over is written. The rowid of the last marked row, or 0.
    bool waitIdle(std::string& message, std::int64_t* markedRowId = nullptr) {
        const bool ok = pipe_.waitIdle(message);
        if (markedRowId) *markedRowId = pipe_.locked([this] { return markedRowId_; });
        return ok;
    }

private:
    // A packed row read in place: its texts are views of the batch's bytes, which stay as they are
    // until the row is stored. It reads as a row record does (the writer binds from it directly).
    struct PackedRow {
        std::uint64_t present = 0, numbers = 0, texts = 0;
        std::array<std::string_view, CAMTMT940::kTransactionColumns.size()> text{};
        std::array<std::int64_t, CAMTMT940::kTransactionColumns.size()> whole{};

        std::uint64_t presentMask() const { return present; }
        std::uint64_t numberMask() const { return numbers; }
        std::uint64_t filledMask() const { return texts; }
        bool has(int c) const { return (present >> c) & 1; }
        bool isNumber(int c) const { return (numbers >> c) & 1; }
        std::int64_t number(int c) const { return whole[static_cast<std::size_t>(c)]; }
        // The text, empty for a column without one (or with a number).
        std::string_view get(int c) const {
            return (texts >> c) & 1 ? text[static_cast<std::size_t>(c)] : std::string_view();
        }
    };

    void write(Batch& b) {
        const char* p = b.tx.data();
        for (std::size_t i = 0; i < b.txCount; ++i) {
            PackedRow& row = row_;
            std::memcpy(&row.present, p, 8);
            std::memcpy(&row.numbers, p + 8, 8);
            std::memcpy(&row.texts, p + 16, 8);
            std::int64_t numberInStatement;
            std::uint64_t excused;
            std::memcpy(&numberInStatement, p + 24, 8);
            std::memcpy(&excused, p + 32, 8);
            p += 40;
            for (std::uint64_t m = row.numbers | row.texts; m != 0; m &= m - 1) {
                const int c = std::countr_zero(m);
                if (row.numbers & (m & (~m + 1))) {
                    std::memcpy(&row.whole[static_cast<std::size_t>(c)], p, 8);
                    p += 8;
                } else {
                    std::uint32_t n;
                    std::memcpy(&n, p, 4);
                    row.text[static_cast<std::size_t>(c)] = std::string_view(p + 4, n);
                    p += 4 + n;
                }
            }
            if (check_) checkRow(numberInStatement, static_cast<rowcheck::Fields>(excused));
            txWriter_.insert(row);
            if (tallying_) tallyRow();
            if (i == b.markedTx) b.markedRowId = db_.lastInsertRowId();
        }
        for (std::size_t i = 0; i < b.balCount; ++i) balWriter_.insert(b.bal[i]);
    }

    static bool tableEmpty(Db& db) {
        try {
            Statement any = db.prepare("SELECT 1 FROM Transactions LIMIT 1");
            return !any.step();
        } catch (const DbError&) {
            return false;
        }
    }

    // Passes row_ to the row check as a reader passes its row record: the statement is named by the
    // packed sequence number, which holds the statement's id when the row has none.
    void checkRow(std::int64_t numberInStatement, rowcheck::Fields excused) {
        pendingrow::checkRow(*check_, row_, row_.get(pendingrow::tx("StmtElctrncSeqNb")), numberInStatement, excused);
    }

    // Tallies row_ as txWriter_ stored it: texts as texts, an amount column as the number it was
    // bound as. An amount text that is no number (stored as text) spoils the tally; an empty one
    // adds nothing, as its product in the query is a whole 0.
    void tallyRow() {
        using pendingrow::tx;
        const auto text = [this](int c) -> std::optional<std::string_view> {
            if (!row_.has(c)) return std::nullopt;
            if (row_.isNumber(c)) tally_.spoil();
            return row_.get(c);
        };
        const std::optional<std::string_view> details = text(tx("Details"));
        const int amountColumn = details && *details == "true" ? tx("AmtDtlsAmt") : tx("Amt");
        std::optional<double> value;
        if (row_.has(amountColumn) && row_.isNumber(amountColumn)) {
            value = static_cast<double>(row_.number(amountColumn));
        } else if (row_.has(amountColumn) && !row_.get(amountColumn).empty()) {
            value = txWriter_.numberBound(amountColumn);  // the row's text as it was bound just now
            if (!value) tally_.spoil();
        }
        const bool onAmt = amountColumn == tx("Amt");
        tally_.add(text(tx("CdtDbtInd")), details, onAmt ? value : std::nullopt, onAmt ? std::nullopt : value,
                   text(tx("BookgDt")), text(tx("StmtCcy")));
    }

    Db& db_;
    pendingrow::TxWriter& txWriter_;
    pendingrow::BalWriter& balWriter_;
    PackedRow row_;                   // the thread's: the row being stored
    const bool tallying_;             // the table was empty when the reader began
    StoredRowFacts::Tally tally_;     // the thread's while it writes; read under the pipe's lock
    std::optional<rowcheck::RowCheck> check_;  // the thread's while it writes; read once it is idle
    std::int64_t markedRowId_ = 0;    // under the pipe's lock
    readers::BatchPipe<Batch> pipe_;  // last: its thread stops before the members above go
};
