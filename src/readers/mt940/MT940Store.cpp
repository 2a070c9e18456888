// The MT940 reader's storing thread (readers/mt940/MT940Store.h).

#include "readers/mt940/MT940Store.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/SqlNumber.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "store/DataSetGuard.h"

namespace mt940 {

namespace {

// An insert of `rows` rows (parameters row by row).
std::string sqlInsert(std::string_view table, const std::string_view* names, std::size_t count, std::size_t rows = 1) {
    std::string sql = "INSERT INTO ";
    sql += table;
    sql += " (";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) sql += ", ";
        sql += names[i];
    }
    sql += ") VALUES ";
    for (std::size_t r = 0; r < rows; ++r) {
        sql += r ? ", (" : "(";
        for (std::size_t i = 0; i < count; ++i) sql += i ? ", ?" : "?";
        sql += ')';
    }
    return sql;
}

// The editor line of the batch's first record that has one (1 when none has).
std::int64_t firstLine(const Batch& b) {
    for (const char* p = b.bytes.data(); p < b.bytes.data() + b.bytes.size();) {
        if (*p++ == kNoteRecord) continue;
        return takeNumber(p);
    }
    return 1;
}

constexpr std::string_view kBalansenNames[9] = {
    "StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId", "StmtElctrncSeqNb", "FileName"};

std::atomic<int> builderThreads{-1};
std::function<void(std::string_view, std::int64_t)> moveCheck;

}  // namespace

void setMoveCheckForTesting(std::function<void(std::string_view table, std::int64_t lastEntry)> check) {
    moveCheck = std::move(check);
}

std::size_t buildAheadThreads() {
    const int set = builderThreads.load(std::memory_order_relaxed);
    if (set >= 0) return static_cast<std::size_t>(set);
    const unsigned processors = std::thread::hardware_concurrency();
    return processors < 4 ? 0 : processors < 6 ? 2 : 3;
}

void setBuildAheadThreads(int threads) { builderThreads.store(threads < 0 ? -1 : threads, std::memory_order_relaxed); }

RowStore::RowStore(bool mt942, const std::string& fileName)
    : rowCheck_(mt942 ? rowcheck::Format::Mt942 : rowcheck::Format::Mt940, fileName),
      mt942_(mt942),
      fileName_(fileName),
      checkedColumns_(checkedColumns(rowCheck_.asked())) {}

void RowStore::prepare(Db& db, std::size_t parts) {
    insertTx_ = db.prepare(sqlInsert("Transactions", kColNames.data(), kColNames.size()));
    insertBal_ = db.prepare(sqlInsert("Balansen", kBalansenNames, 9));
    if (parts > 0) setUpParts(db, parts);
}

// The databases in memory of the batches built ahead, each attached to db, with the data set's two
// tables as they are written there. Nothing is set up where a table has a trigger or an index (SQLite
// would then not move the records whole: a trigger runs per row, an index needs the table empty), or
// where SQLite would not move them whole for another reason (asked of SQLite's own plan).
void RowStore::setUpParts(Db& db, std::size_t count) {
    static std::atomic<std::uint64_t> made{0};
    std::vector<std::string> attached;
    try {
        Statement other = db.prepare(
            "SELECT count(*) FROM main.sqlite_master WHERE type IN ('trigger', 'index') AND "
            "tbl_name IN ('Transactions', 'Balansen')");
        if (!other.step() || other.getInt64(0) != 0) return;
        // The definitions are copied below: none that holds SQL of its own.
        if (!DataSetGuard::foreignCode(db).empty()) return;
        std::vector<std::string> tables;
        Statement schema = db.prepare(
            "SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name IN ('Transactions', 'Balansen')");
        while (schema.step()) tables.push_back(schema.getText(0));
        if (tables.size() != 2) return;
        Statement pageSize = db.prepare("PRAGMA main.page_size");
        const std::int64_t page = pageSize.step() ? pageSize.getInt64(0) : 0;
        // Moved whole, each record with the next rowid of the data set's table (as an insert gives
        // it; not where the table has a rowid column of its own, whose values would be copied).
        const auto movedWhole = [&db](const std::string& move) {
            Statement plan = db.prepare("EXPLAIN " + move);
            bool copied = false, numbered = false;
            while (plan.step()) {
                copied = copied || plan.textView(1) == "RowCell";
                numbered = numbered || plan.textView(1) == "NewRowid";
            }
            return copied && numbered;
        };
        for (std::size_t i = 0; i < count; ++i) {
            auto part = std::make_unique<Part>();
            const std::string name = "kvrows_" + std::to_string(made.fetch_add(1));
            const std::string schemaName = "kvrows" + std::to_string(i);
            part->db = Db::sharedInMemory(name);
            if (page > 0) part->db.exec("PRAGMA page_size = " + std::to_string(page));
            // No journal: a part whose statement failed is not used again (spoiled), so nothing in
            // it is ever taken back.
            part->db.exec("PRAGMA journal_mode = OFF");
            // The data set's statements, from its file: each must be one CREATE TABLE and nothing
            // after it (else nothing is set up).
            for (const std::string& table : tables) {
                if (!startsWithNoCase(trimmedView(table), "CREATE TABLE")) throw DbError("not a table's definition", 1);
                part->db.prepareSingle(table).run();
            }
            db.attachSharedInMemory(name, schemaName);
            attached.push_back(schemaName);
            const std::string moveTx = "INSERT INTO main.Transactions SELECT * FROM " + schemaName + ".Transactions";
            const std::string moveBal = "INSERT INTO main.Balansen SELECT * FROM " + schemaName + ".Balansen";
            if (i == 0 && (!movedWhole(moveTx) || !movedWhole(moveBal)))
                throw DbError("records are not moved whole", 1);
            part->moveTx = db.prepare(moveTx);
            part->moveBal = db.prepare(moveBal);
            part->clearTx = part->db.prepare("DELETE FROM Transactions");
            part->clearBal = part->db.prepare("DELETE FROM Balansen");
            part->store = std::make_unique<RowStore>(mt942_, fileName_);
            part->store->prepare(part->db);
            part->store->builtAhead_ = true;
            parts_.push_back(std::move(part));
        }
    } catch (const DbError&) {
        // Stored the usual way.
        parts_.clear();
        for (const std::string& schemaName : attached) db.execIgnore("DETACH DATABASE " + schemaName);
    }
}

void RowStore::start(Db& db, std::int64_t lastEntry) {
    lastEntry_ = lastEntry;
    db_ = &db;
    // Rows stored into an empty table are tallied for the facts of the batch
    // (store/StoredRowFacts.h).
    try {
        Statement any = db.prepare("SELECT 1 FROM main.Transactions LIMIT 1");
        tallying_ = !any.step();
    } catch (const DbError&) {
        tallying_ = false;
    }
    for (const auto& part : parts_) {
        part->store->lastEntry_ = lastEntry;
        part->store->db_ = &part->db;
        part->store->tallying_ = tallying_;
    }
}

// The part of a batch: the next one free the first time the batch is built (there are as many as
// batches go round), the same ever after.
RowStore::Part& RowStore::partOf(Batch& b) {
    std::lock_guard lock(partsMutex_);
    if (b.part < 0) {
        if (partsTaken_ >= parts_.size()) throw std::logic_error("more batches than databases to build them in");
        b.part = static_cast<int>(partsTaken_++);
    }
    return *parts_[static_cast<std::size_t>(b.part)];
}

// On a builder's thread: the batch's records stored into its part, emptied first (its rows from the
// last time were moved). A failure leaves the batch to write().
void RowStore::build(Batch& b) {
    Part* part = nullptr;
    try {
        part = &partOf(b);
        if (part->spoiled) throw std::logic_error("a part that failed");
        part->clearTx.run();
        part->clearTx.reset();
        part->clearBal.run();
        part->clearBal.reset();
        part->db.exec("BEGIN");
        part->store->storeRecords(b);
        part->db.exec("COMMIT");
    } catch (...) {
        // Without a journal nothing was taken back: the part holds what it holds, and is not
        // used again; its batch is stored record by record each time.
        if (part != nullptr) part->spoiled = true;
        b.clearAnswer();
        b.buildFailed = true;
    }
}

void RowStore::write(Batch& b) {
    b.written = true;
    if (parts_.empty())
        storeRecords(b);
    else
        writeBuilt(b);
}

// The rows of a batch built ahead moved into the data set's tables, its row check's warnings told and
// its rows tallied in file order. Where it was not built, or a table refuses its rows, the rows
// moved are taken out again and the batch is stored record by record.
void RowStore::writeBuilt(Batch& b) {
    if (!b.buildFailed) {
        Part& part = *parts_[static_cast<std::size_t>(b.part)];
        std::int64_t moved = 0, lastRowId = 0;
        try {
            if (moveCheck) moveCheck("Transactions", b.lastEntry);
            part.moveTx.run();
            part.moveTx.reset();
            moved = db_->changes();
            lastRowId = db_->lastInsertRowId();
            if (moveCheck) moveCheck("Balansen", b.lastEntry);
            part.moveBal.run();
            part.moveBal.reset();
        } catch (const DbError&) {
            part.moveTx.reset();
            part.moveBal.reset();
            b.clearAnswer();
            if (!db_->inTransaction()) {
                // SQLite took back the whole transaction: nothing of the file is kept, and the
                // record refused is found in a transaction taken back as well.
                storeAgain(b, std::current_exception());
                return;
            }
            if (moved > 0) {
                try {
                    Statement drop = db_->prepare("DELETE FROM main.Transactions WHERE rowid > ? AND rowid <= ?");
                    drop.bind(1, lastRowId - moved);
                    drop.bind(2, lastRowId);
                    drop.run();
                } catch (...) {
                    b.failedLine = firstLine(b);
                    throw;
                }
            }
            storeRecords(b);
            return;
        }
        // Told in file order, as when stored here.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < b.rowNotes.size(); ++i) {
            if (!rowCheck_.tell(b.rowNotes[i].entry)) continue;
            if (kept != i) b.rowNotes[kept] = std::move(b.rowNotes[i]);
            ++kept;
        }
        b.rowNotes.resize(kept);
        for (const TalliedRow& t : b.tallied) tally(t.side, t.details, t.booked, t.currency, t.amount, t.amountText);
        if (b.rows > 0) lastEntry_ = b.lastEntry;
        return;
    }
    b.clearAnswer();
    storeRecords(b);
}

// After SQLite took back the whole transaction while rows were moved: the batch is stored record by
// record in a transaction of its own that is taken back too, so that the report tells the record
// refused (or, when every record goes in this time, the batch's first).
void RowStore::storeAgain(Batch& b, std::exception_ptr failure) {
    db_->exec("BEGIN");
    try {
        storeRecords(b);
    } catch (...) {
        if (db_->inTransaction()) db_->execIgnore("ROLLBACK");
        throw;
    }
    db_->execIgnore("ROLLBACK");
    b.failedLine = firstLine(b);
    std::rethrow_exception(failure);
}

void RowStore::passOn(std::vector<Note>& notes, std::int64_t& rows, std::int64_t& failedLine,
                      std::int64_t& failedEntry) {
    notes.swap(passedNotes_);
    rows = passedRows_;
    passedRows_ = 0;
    if (failedLine_ != 0) {
        failedLine = failedLine_;
        failedEntry = failedEntry_;
    }
}

// Stores the batch's records in order; at the first that cannot be stored, notes its line and throws.
//
// Transactions rows are stored kGroupRows at a time by one statement of that many rows (a
// statement run costs SQLite far more than binding a row), as long as that many follow before the
// batch's end; the others go one by one. A balance met inside a group is written once the group
// is stored (a statement of a few dozen entries would otherwise cut the rows into short runs, most
// of them stored one by one). A group that cannot be stored is taken back whole by SQLite and taken
// again row by row with its balances in their places, so that the record refused is found and ends
// the file exactly where it would have one by one.
void RowStore::storeRecords(Batch& b) {
    const char* p = b.bytes.data();
    const char* const end = p + b.bytes.size();
    failingLine_ = 0;
    beginBatch();
    std::size_t rowsTaken = 0;  // Transactions rows
    try {
        while (p < end) {
            const char kind = *p++;
            if (kind == kNoteRecord) {
                // A note is reached once every row before it is stored.
                if (grouped_ == 0)
                    ++b.notesReached;
                else
                    ++group_[grouped_ - 1].notesAfter;
                continue;
            }
            const std::int64_t line = takeNumber(p);
            if (kind == kTxRecord) {
                ++rowsTaken;
                if (grouped_ == 0) {
                    if (b.rows + 1 - rowsTaken < kGroupRows || !groupReady()) {
                        storeRow(b, p, line);
                        continue;
                    }
                    groupText_ = text_;
                    groupKind_ = lastKind_;
                    groupFit_ = fit_;
                }
                PendingRow& row = group_[grouped_];
                row.line = line;
                row.at = p;
                row.notesAfter = 0;
                try {
                    takeRow<true>(p, insertGroup_, groupBound_[grouped_], static_cast<int>(grouped_) * groupWidth_ + 1,
                                  row);
                } catch (...) {
                    // Texts the batch does not hold, or a text SQLite does not take: the rows
                    // before are stored first, as they were read first.
                    groupBound_[grouped_].fill(Binding{});
                    storeOneByOne(b, grouped_ + 1, 0);
                    throw;
                }
                if (widen_ != 0) {
                    // A column the group's statement leaves out: the group so far goes one by
                    // one, the next ones have the column as well.
                    storeOneByOne(b, grouped_ + 1, 0);
                    groupColumns_ |= widen_;
                    widen_ = 0;
                    insertGroup_ = Statement();
                    for (RowBindings& bound : groupBound_) bound.fill(Binding{});
                    continue;
                }
                if (++grouped_ == kGroupRows) storeGroup(b);
            } else if (grouped_ == 0) {
                failingLine_ = line;
                writeBalance(p);
            } else {
                deferred_.push_back({p, line, grouped_, group_[grouped_ - 1].notesAfter});
                for (int field = 0; field < 9; ++field) takeText(p);
            }
        }
        storeOneByOne(b, grouped_, 0);
        if (b.rows > 0) b.lastEntry = lastEntry_;
    } catch (...) {
        b.failedLine = failingLine_ > 0 ? failingLine_ : 1;
        grouped_ = 0;
        deferred_.clear();
        deferredDone_ = 0;
        forgetBatchTexts();
        throw;
    }
}

// Rows of a group compare texts as well: a slot is bound again only when its row's text differs
// from what it held (the one-row insert follows text_, which changes only with the text).
template <bool Group>
void RowStore::bindText(Statement& insert, Binding& bound, int index, std::string_view v) const {
    if (bound.as == BoundAs::Text && bound.size == v.size() &&
        (bound.data == v.data() || v.empty() ||
         (Group && bound.batch == batchNumber_ && sameBytes(bound.data, v.data(), v.size()))))
        return;
    bound.as = BoundAs::Other;
    insert.bindStatic(index, v);
    bound = Binding{BoundAs::Text, batchNumber_, v.data(), v.size()};
}

// Takes the next row from the batch and binds it to the parameters of insert from `first` on.
// Rows stored one by one in a row need not look at the texts they repeat: the one-row insert is
// bound to them already (rowFollows_).
template <bool Group>
void RowStore::takeRow(const char*& p, Statement& insert, RowBindings& bound, int first, PendingRow& row) {
    const bool careful = Group || !rowFollows_;
    if (Group) rowFollows_ = false;
    // The parameter of column c; false for a column the group's statement leaves out.
    const auto at = [&](int c, int& index) {
        if (!Group) {
            index = first + c;
            return true;
        }
        if ((groupColumns_ & (1u << c)) == 0) {
            widen_ |= 1u << c;
            return false;
        }
        index = first + groupPos_[c];
        return true;
    };
    int index = 0;
    row.entry = takeNumber(p);
    statementFirst_ = takeNumber(p);
    lastEntry_ = row.entry;
    failingLine_ = row.line;
    insert.bind(first + NTRYcount, row.entry);
    std::uint32_t set = 1u << NTRYcount;  // the columns with a value, one bit each
    row.amount.reset();
    row.amountText = false;
    for (;;) {
        const auto c = static_cast<unsigned char>(*p++);
        if (c == kRowEnd) break;
        if (c & kNumberMark) {
            const int column = c & ~kNumberMark;
            double number;
            std::memcpy(&number, p, sizeof(double));
            p += sizeof(double);
            set |= 1u << column;
            bound[column].as = BoundAs::Other;
            if (at(column, index)) insert.bind(index, number);
            lastKind_[column] = Last::Other;
            if (column == Amt) {
                row.amount = number;
                fit_ |= 1u << Amt;  // a number of at most 15 digits: held to the cent
            }
            continue;
        }
        if (c & kSameMark) {
            // Most texts are those of the row before (the statement's, often the date): such a
            // text is not sent again but taken from where this thread holds it.
            const int column = c & ~kSameMark;
            if (lastKind_[column] != Last::Held) throw std::logic_error("a repeated text that is not held");
            set |= 1u << column;
            if (careful && at(column, index)) bindText<Group>(insert, bound[column], index, text_[column]);
            continue;
        }
        const std::string_view v = takeText(p);
        set |= 1u << c;
        if (c == Amt) row.amountText = true;
        const bool changed = lastKind_[c] != Last::Held || text_[c].size() != v.size() ||
                             (!v.empty() && !sameBytes(text_[c].data(), v.data(), v.size()));
        if (changed) {
            text_[c] = v;
            lastKind_[c] = Last::Held;
            if (checkedColumns_ & (1u << c)) judge(c);
        }
        if ((careful || changed) && at(c, index)) bindText<Group>(insert, bound[c], index, text_[c]);
    }
    for (std::uint32_t unset = ~set & ((1u << kColCount) - 1); unset != 0; unset &= unset - 1) {
        const int c = std::countr_zero(unset);
        lastKind_[c] = Last::Null;
        if (bound[c].as == BoundAs::Null) continue;
        if (Group && (groupColumns_ & (1u << c)) == 0) continue;
        bound[c].as = BoundAs::Other;
        insert.bindNull(Group ? first + groupPos_[c] : first + c);
        bound[c].as = BoundAs::Null;
    }
    if (tallying_) {
        auto text = [&](Col c) -> std::optional<std::string_view> {
            if ((set & (1u << c)) == 0) return std::nullopt;
            return text_[c];
        };
        row.side = text(CdtDbtInd);
        row.details = text(Details);
        row.booked = text(BookgDt);
        row.currency = text(StmtCcy);
    }
    // The row check: a column it asks for that is NULL or holds no value of its field.
    if (const std::uint32_t lacking = checkedColumns_ & ~(set & fit_); lacking != 0)
        row.lacks = lacksText(set, row.entry);
    else if (!row.lacks.empty())
        row.lacks.clear();
    if (!Group) rowFollows_ = true;
    lastColumns_ = set;
}

// The columns of the fields the row check asks for.
std::uint32_t RowStore::checkedColumns(rowcheck::Fields asked) {
    std::uint32_t columns = 0;
    if (asked & rowcheck::kBookingDate) columns |= 1u << BookgDt;
    if (asked & rowcheck::kAmount) columns |= 1u << Amt;
    if (asked & rowcheck::kSide) columns |= 1u << CdtDbtInd;
    if (asked & rowcheck::kAccount) columns |= 1u << StmtIBAN;
    if (asked & rowcheck::kCurrency) columns |= 1u << StmtCcy;
    return columns;
}

// Whether the text column c now holds (text_) is a value of its field; judged when it changes.
void RowStore::judge(int c) {
    const std::string_view v = text_[c];
    bool ok = false;
    switch (c) {
        case BookgDt: ok = rowcheck::isBookingDate(v); break;
        case CdtDbtInd: ok = rowcheck::isSide(v); break;
        case StmtIBAN: ok = rowcheck::isAccount(v); break;
        case StmtCcy: ok = rowcheck::isCurrency(v); break;
        case Amt: {
            const std::optional<texttool::Amount> amount = texttool::readAmount(v);
            ok = amount && rowcheck::heldToCent(amount->exact);
            break;
        }
        default: ok = true; break;
    }
    fit_ = ok ? fit_ | (1u << c) : fit_ & ~(1u << c);
}

// The warning of the row just taken, whose columns with a value are `set` (seldom asked for).
std::string RowStore::lacksText(std::uint32_t set, std::int64_t entry) const {
    const auto value = [&](Col c) -> std::optional<std::string_view> {
        if ((set & (1u << c)) == 0 || lastKind_[c] != Last::Held) return std::nullopt;
        return text_[c];
    };
    rowcheck::Values v;
    v.bookingDate = value(BookgDt);
    v.amountText = value(Amt);
    v.amountNumber = (set & (1u << Amt)) != 0 && lastKind_[Amt] != Last::Held;
    v.side = value(CdtDbtInd);
    v.account = value(StmtIBAN);
    v.currency = value(StmtCcy);
    // The entry by its number within its statement, and its end-to-end reference where it has one.
    const rowcheck::EntryName name{entry, entry - statementFirst_ + 1,
                                   value(RefsEndToEndId).value_or(std::string_view())};
    return rowCheck_.warning(v, value(StmtId).value_or(std::string_view()), name);
}

// Whether the statement of kGroupRows rows is there, prepared the first time a group is stored.
// Without it (it cannot be prepared) every row is stored one by one.
// It names the columns the rows had so far (the first group those of the row before): a column
// that is NULL in every row is left to its default, NULL, and costs nothing. A table whose
// columns have other defaults gets every column named.
bool RowStore::groupReady() {
    if (insertGroup_.valid()) return true;
    if (groupUnavailable_ || lastColumns_ == 0) return false;
    groupColumns_ |= lastColumns_;
    if (!defaultsChecked_) {
        defaultsChecked_ = true;
        try {
            Statement columns = db_->prepare("PRAGMA table_info(Transactions)");
            while (columns.step())
                if (!columns.isNull(4)) groupColumns_ = (1u << kColCount) - 1;
        } catch (const DbError&) {
            groupColumns_ = (1u << kColCount) - 1;
        }
    }
    std::vector<std::string_view> names;
    for (int c = 0; c < kColCount; ++c) {
        if ((groupColumns_ & (1u << c)) == 0) continue;
        groupPos_[c] = static_cast<int>(names.size());
        names.push_back(kColNames[c]);
    }
    groupWidth_ = static_cast<int>(names.size());
    try {
        insertGroup_ = db_->prepare(sqlInsert("Transactions", names.data(), names.size(), kGroupRows));
    } catch (const DbError&) {
        groupUnavailable_ = true;
    }
    return insertGroup_.valid();
}

// Stores one row through the one-row insert as it is taken.
void RowStore::storeRow(Batch& b, const char*& p, std::int64_t line) {
    PendingRow& row = single_;
    row.line = line;
    row.at = p;
    row.notesAfter = 0;
    storeThroughOneRow(b, row, p, false);
}

// Binds the row at p to the one-row insert and stores it, unless it is in the table already.
void RowStore::storeThroughOneRow(Batch& b, PendingRow& row, const char*& p, bool inTable) {
    try {
        takeRow<false>(p, insertTx_, rowBound_, 1, row);
        if (!inTable) insertTx_.step();
    } catch (...) {
        rowBound_.fill(Binding{});  // what is bound is no longer known for certain
        rowFollows_ = false;
        throw;
    }
    if (!inTable) insertTx_.reset();
    rowStored(b, row);
}

// The group is full: stored by one statement, or, when that fails, row by row.
void RowStore::storeGroup(Batch& b) {
    try {
        insertGroup_.step();
        insertGroup_.reset();
    } catch (...) {
        storeGroupAgain(b, std::current_exception());
        return;
    }
    if (deferred_.empty()) {
        for (std::size_t k = 0; k < kGroupRows; ++k) rowStored(b, group_[k]);
        grouped_ = 0;
        return;
    }
    const std::int64_t lastRowId = db_->lastInsertRowId();
    for (const DeferredBalance& d : deferred_) {
        failingLine_ = d.line;
        const char* p = d.at;
        try {
            writeBalance(p);
        } catch (...) {
            dropGroupRowsFrom(d.beforeRow, lastRowId);
            lastEntry_ = group_[d.beforeRow - 1].entry;  // the file ends after the rows read before it
            group_[d.beforeRow - 1].notesAfter = d.notesBefore;
            for (std::size_t k = 0; k < d.beforeRow; ++k) rowStored(b, group_[k]);
            grouped_ = 0;
            throw;
        }
    }
    deferred_.clear();
    for (std::size_t k = 0; k < kGroupRows; ++k) rowStored(b, group_[k]);
    grouped_ = 0;
}

// A balance written after its group was refused: the group's rows read after it are taken out of
// the table again (the statement gave them the rowids up to lastRowId, one after the other), so
// that the file ends where it would have one by one. A transaction SQLite took back holds none.
void RowStore::dropGroupRowsFrom(std::size_t kept, std::int64_t lastRowId) {
    if (!db_->inTransaction()) return;
    Statement drop = db_->prepare("DELETE FROM Transactions WHERE rowid > ? AND rowid <= ?");
    drop.bind(1, lastRowId - static_cast<std::int64_t>(kGroupRows - kept));
    drop.bind(2, lastRowId);
    drop.run();
}

// Writes the deferred balances not yet written that were read before the group's row beforeRow.
void RowStore::writeDeferredBalances(std::size_t beforeRow) {
    for (; deferredDone_ < deferred_.size() && deferred_[deferredDone_].beforeRow <= beforeRow; ++deferredDone_) {
        failingLine_ = deferred_[deferredDone_].line;
        const char* p = deferred_[deferredDone_].at;
        writeBalance(p);
    }
}

// The group's statement failed. SQLite took back its rows (a trigger's RAISE(FAIL) keeps the
// ones before the refused row: those count as stored), and the rest are stored one by one, up
// to the one refused. When SQLite took back the whole transaction (RAISE(ROLLBACK), some full
// disks), the rows are tried again in a transaction of their own that is taken back as well:
// nothing of the file is kept, as before, and the report still tells the row refused.
void RowStore::storeGroupAgain(Batch& b, std::exception_ptr failure) {
    for (RowBindings& bound : groupBound_) bound.fill(Binding{});
    if (db_->inTransaction()) {
        const std::size_t kept = std::min(static_cast<std::size_t>(std::max(db_->changes(), 0)), kGroupRows);
        storeOneByOne(b, kGroupRows, kept);
        return;
    }
    db_->exec("BEGIN");
    try {
        storeOneByOne(b, kGroupRows, 0);
    } catch (...) {
        if (db_->inTransaction()) db_->execIgnore("ROLLBACK");
        throw;
    }
    // Every row went in this time: the group's failure is told at its first row.
    db_->execIgnore("ROLLBACK");
    failingLine_ = group_[0].line;
    std::rethrow_exception(failure);
}

// Stores the first `count` rows of the group through the one-row insert, taking them from the
// batch again; the first `kept` of them are in the table already. At the first row that cannot
// be stored, notes its line and throws.
void RowStore::storeOneByOne(Batch& b, std::size_t count, std::size_t kept) {
    grouped_ = 0;
    if (count == 0) return;
    text_ = groupText_;
    lastKind_ = groupKind_;
    fit_ = groupFit_;
    rowFollows_ = false;
    for (std::size_t k = 0; k < count; ++k) {
        if (!deferred_.empty()) writeDeferredBalances(k);
        PendingRow& row = group_[k];
        const char* p = row.at;
        storeThroughOneRow(b, row, p, k < kept);
    }
    if (!deferred_.empty()) {
        writeDeferredBalances(count);
        deferred_.clear();
        deferredDone_ = 0;
    }
}

void RowStore::rowStored(Batch& b, PendingRow& row) {
    ++b.rowsStored;
    // Built ahead, the rows are told and tallied once the batch is written, in file order.
    if (!row.lacks.empty() && (builtAhead_ || rowCheck_.tell(row.entry)))
        b.rowNotes.push_back(RowNote{b.notesReached, std::move(row.lacks), row.entry});
    b.notesReached += row.notesAfter;
    if (!tallying_) return;
    if (builtAhead_)
        b.tallied.push_back(TalliedRow{row.side, row.details, row.booked, row.currency, row.amount, row.amountText});
    else
        tally(row.side, row.details, row.booked, row.currency, row.amount, row.amountText);
}

void RowStore::tally(const std::optional<std::string_view>& side, const std::optional<std::string_view>& details,
                     const std::optional<std::string_view>& booked, const std::optional<std::string_view>& currency,
                     const std::optional<double>& amount, bool amountText) {
    // An amount stored as text is not followed (the table's REAL column would make a number of some).
    if (amountText)
        tally_.spoil();
    else
        tally_.add(side, details, amount, std::nullopt, booked, currency);
}

// A batch's records refer to no other batch's: what the last row of the batch before held is
// forgotten (the bindings stay: a text bound in place is the same text wherever the same place and
// length hold it).
void RowStore::beginBatch() {
    ++batchNumber_;
    rowFollows_ = false;
    lastKind_.fill(Last::Other);
    text_.fill(std::string_view());
}

// After a failure: no text in the batch's bytes is used again; the next row binds anew.
void RowStore::forgetBatchTexts() {
    beginBatch();
    rowBound_.fill(Binding{});
    for (RowBindings& bound : groupBound_) bound.fill(Binding{});
}

// The texts are bound where they lie in the batch's bytes, which stay while the statement runs;
// every parameter is bound anew for each balance.
void RowStore::writeBalance(const char*& p) {
    std::string_view v[9];
    for (auto& field : v) field = takeText(p);
    insertBal_.bindStatic(1, v[0]);
    insertBal_.bindStatic(2, v[1]);
    if (v[2].empty())
        insertBal_.bindNull(3);
    else if (const auto number = sqlNumberOfText(v[2]))
        insertBal_.bind(3, *number);
    else
        insertBal_.bindStatic(3, v[2]);
    insertBal_.bindStatic(4, v[3]);
    if (v[4].empty())
        insertBal_.bindNull(5);
    else
        insertBal_.bindStatic(5, v[4]);
    for (int i = 5; i < 9; ++i) insertBal_.bindStatic(i + 1, v[i]);
    insertBal_.step();
    insertBal_.reset();
}

// Runs on the storing thread under the pipe's lock after every batch: passes on the notes whose
// place was reached, the rows stored and a failure.
void RowStore::settle(Batch& b) {
    // A batch passed over after a failure: nothing of it was stored, whatever its build answered.
    if (!b.written) b.clearAnswer();
    // The row check's warnings stand before the notes that came after their rows.
    std::size_t k = 0;
    for (std::size_t i = 0; i < b.notesReached && i < b.notes.size(); ++i) {
        for (; k < b.rowNotes.size() && b.rowNotes[k].notesBefore <= i; ++k)
            passedNotes_.push_back(Note{false, std::move(b.rowNotes[k].text)});
        passedNotes_.push_back(std::move(b.notes[i]));
    }
    for (; k < b.rowNotes.size(); ++k) passedNotes_.push_back(Note{false, std::move(b.rowNotes[k].text)});
    passedRows_ += b.rowsStored;
    if (b.failedLine != 0) {
        failedLine_ = b.failedLine;
        failedEntry_ = lastEntry_;
    }
}

}  // namespace mt940
