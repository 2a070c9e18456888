// The table-valued function generate_series(start[, stop[, step]]) that Db::addSeriesTable gives a
// connection: a virtual table that exists under its own name only (nothing can create, change or drop
// it), with the visible column value and the hidden columns start, stop and step through which its
// arguments arrive. It holds no data: each scan counts from start towards stop.

#include <sqlite3.h>

#include <cstdint>
#include <new>

#include "core/Db.h"

namespace {

constexpr std::int64_t kDefaultStop = 4294967295LL;

enum Column { kValue = 0, kStart = 1, kStop = 2, kStep = 3 };
enum Given { kGivenStart = 1, kGivenStop = 2, kGivenStep = 4 };

struct Cursor {
    sqlite3_vtab_cursor base;  // first, as SQLite expects
    std::int64_t start = 0, stop = 0, step = 1;
    std::int64_t value = 0;
    std::int64_t row = 0;
    bool done = true;
};

int connectTable(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
    const int rc = sqlite3_declare_vtab(
        db, "CREATE TABLE x(value INTEGER, start INTEGER HIDDEN, stop INTEGER HIDDEN, step INTEGER HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    auto* made = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!made) return SQLITE_NOMEM;
    *made = sqlite3_vtab{};
    *table = made;
    return SQLITE_OK;
}

int disconnectTable(sqlite3_vtab* table) {
    sqlite3_free(table);
    return SQLITE_OK;
}

// The arguments arrive as equality constraints on the hidden columns. A plan where one of them is
// not known yet (it comes from a table scanned later) is refused, so SQLite orders the scans so that
// it is; a series without a start is an error.
int bestIndex(sqlite3_vtab* table, sqlite3_index_info* info) {
    int usable[4] = {-1, -1, -1, -1};
    bool named[4] = {false, false, false, false};
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (constraint.iColumn < kStart || constraint.iColumn > kStep) continue;
        if (constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        named[constraint.iColumn] = true;
        if (constraint.usable && usable[constraint.iColumn] < 0) usable[constraint.iColumn] = i;
    }
    if (!named[kStart]) {
        sqlite3_free(table->zErrMsg);
        table->zErrMsg = sqlite3_mprintf("generate_series needs a start value: generate_series(start, stop, step)");
        return SQLITE_ERROR;
    }
    int given = 0, argument = 0;
    for (int column = kStart; column <= kStep; ++column) {
        if (named[column] && usable[column] < 0) return SQLITE_CONSTRAINT;
        if (usable[column] < 0) continue;
        info->aConstraintUsage[usable[column]].argvIndex = ++argument;
        info->aConstraintUsage[usable[column]].omit = 1;
        given |= column == kStart ? kGivenStart : column == kStop ? kGivenStop : kGivenStep;
    }
    info->idxNum = given;
    // A series with a stop is far shorter than one that counts to the default stop.
    const bool bounded = (given & kGivenStop) != 0;
    info->estimatedCost = bounded ? 1000.0 : 4294967295.0;
    info->estimatedRows = bounded ? 1000 : 4294967295LL;
    return SQLITE_OK;
}

int openCursor(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    void* room = sqlite3_malloc(sizeof(Cursor));
    if (!room) return SQLITE_NOMEM;
    *cursor = &(new (room) Cursor())->base;
    return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor* cursor) {
    reinterpret_cast<Cursor*>(cursor)->~Cursor();
    sqlite3_free(cursor);
    return SQLITE_OK;
}

bool beyondStop(const Cursor& c) { return c.step > 0 ? c.value > c.stop : c.value < c.stop; }

int startScan(sqlite3_vtab_cursor* base, int given, const char*, int argc, sqlite3_value** argv) {
    Cursor& c = *reinterpret_cast<Cursor*>(base);
    c.start = 0;
    c.stop = kDefaultStop;
    c.step = 1;
    bool none = false;
    int next = 0;
    const auto argument = [&](std::int64_t& into) {
        if (next >= argc) return;
        sqlite3_value* value = argv[next++];
        if (sqlite3_value_type(value) == SQLITE_NULL)
            none = true;
        else
            into = sqlite3_value_int64(value);
    };
    if (given & kGivenStart) argument(c.start);
    if (given & kGivenStop) argument(c.stop);
    if (given & kGivenStep) argument(c.step);
    if (c.step == 0) c.step = 1;
    c.value = c.start;
    c.row = 1;
    c.done = none || beyondStop(c);
    return SQLITE_OK;
}

int nextRow(sqlite3_vtab_cursor* base) {
    Cursor& c = *reinterpret_cast<Cursor*>(base);
    std::int64_t value = 0;
    // A value past the end of the 64-bit range ends the series like the stop does.
    if (__builtin_add_overflow(c.value, c.step, &value)) {
        c.done = true;
        return SQLITE_OK;
    }
    c.value = value;
    ++c.row;
    c.done = beyondStop(c);
    return SQLITE_OK;
}

int atEnd(sqlite3_vtab_cursor* base) { return reinterpret_cast<Cursor*>(base)->done ? 1 : 0; }

int columnValue(sqlite3_vtab_cursor* base, sqlite3_context* context, int which) {
    const Cursor& c = *reinterpret_cast<Cursor*>(base);
    switch (which) {
        case kStart: sqlite3_result_int64(context, c.start); break;
        case kStop: sqlite3_result_int64(context, c.stop); break;
        case kStep: sqlite3_result_int64(context, c.step); break;
        default: sqlite3_result_int64(context, c.value); break;
    }
    return SQLITE_OK;
}

int rowOf(sqlite3_vtab_cursor* base, sqlite3_int64* id) {
    *id = reinterpret_cast<Cursor*>(base)->row;
    return SQLITE_OK;
}

const sqlite3_module& seriesModule() {
    static const sqlite3_module module = [] {
        sqlite3_module m{};
        m.iVersion = 0;
        m.xCreate = nullptr;  // no CREATE VIRTUAL TABLE: the table exists under its own name only
        m.xConnect = connectTable;
        m.xBestIndex = bestIndex;
        m.xDisconnect = disconnectTable;
        m.xDestroy = nullptr;
        m.xOpen = openCursor;
        m.xClose = closeCursor;
        m.xFilter = startScan;
        m.xNext = nextRow;
        m.xEof = atEnd;
        m.xColumn = columnValue;
        m.xRowid = rowOf;
        return m;  // no xUpdate: read only
    }();
    return module;
}

}  // namespace

void Db::addSeriesTable() {
    const int rc = sqlite3_create_module_v2(db_, "generate_series", &seriesModule(), nullptr, nullptr);
    if (rc != SQLITE_OK) throw DbError(std::string("generate_series: ") + sqlite3_errmsg(db_), rc);
}
