/* The store's own limit: the least time SQLite takes to store a conversion's rows.
 *
 *   bench_store_limit SOURCE.sqlite TARGET.sqlite
 *
 * Reads every row of Transactions and Balansen of SOURCE (a data database a conversion wrote) into
 * memory, with the statements that made the tables, before the clock starts. Then, timed: makes
 * TARGET as the program makes a new data database (pages of 64 KB, no sync while writing, the same
 * tables, the connection set up as the program's), inserts the same rows in the same order in one transaction, 16 rows per prepared INSERT
 * (the rest one by one; texts bound in place, without a copy), commits and closes it. The file is
 * not synced to disk: that is the disk's time, not the store's (the program's conversion does sync
 * its output before it puts it in place). Built from the same SQLCipher amalgamation as the
 * program, with the same options.
 *
 * Prints "ROWS n", "SECONDS s" and "CPUSECONDS s" (the timed part, by the clock and by processor
 * time) on standard output; exit status 1 on any failure.
 */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "sqlite3.h"

enum { kGroupRows = 16 };

typedef struct {
    int type; /* SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL */
    sqlite3_int64 whole;
    double real;
    char* bytes;
    int size;
} Cell;

typedef struct {
    char* create; /* CREATE TABLE statement */
    int columns;
    long rows;
    Cell* cells; /* rows * columns */
} Table;

static void fail(sqlite3* db, const char* what) {
    fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    exit(1);
}

static double clockSeconds(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The loaded texts, one after the other in pieces of 16 MB, as the program holds a batch's. */
static char* arena(size_t size) {
    enum { kPiece = 16 << 20 };
    static char* piece = NULL;
    static size_t used = kPiece;
    if (size > kPiece) return malloc(size);
    if (used + size > kPiece) {
        piece = malloc(kPiece);
        used = 0;
    }
    char* at = piece + used;
    used += size;
    return at;
}

static void load(sqlite3* src, const char* name, Table* t) {
    sqlite3_stmt* st = NULL;
    char sql[256];
    snprintf(sql, sizeof sql, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%s'", name);
    if (sqlite3_prepare_v2(src, sql, -1, &st, NULL) != SQLITE_OK) fail(src, "schema");
    if (sqlite3_step(st) != SQLITE_ROW) fail(src, name);
    t->create = strdup((const char*)sqlite3_column_text(st, 0));
    sqlite3_finalize(st);

    snprintf(sql, sizeof sql, "SELECT * FROM %s ORDER BY rowid", name);
    if (sqlite3_prepare_v2(src, sql, -1, &st, NULL) != SQLITE_OK) fail(src, "select");
    t->columns = sqlite3_column_count(st);
    long capacity = 1024;
    t->rows = 0;
    t->cells = malloc(sizeof(Cell) * (size_t)capacity * (size_t)t->columns);
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (t->rows == capacity) {
            capacity *= 2;
            t->cells = realloc(t->cells, sizeof(Cell) * (size_t)capacity * (size_t)t->columns);
        }
        for (int c = 0; c < t->columns; ++c) {
            Cell* cell = &t->cells[t->rows * t->columns + c];
            cell->type = sqlite3_column_type(st, c);
            cell->bytes = NULL;
            cell->size = 0;
            if (cell->type == SQLITE_INTEGER) {
                cell->whole = sqlite3_column_int64(st, c);
            } else if (cell->type == SQLITE_FLOAT) {
                cell->real = sqlite3_column_double(st, c);
            } else if (cell->type != SQLITE_NULL) {
                const void* v = cell->type == SQLITE_TEXT ? (const void*)sqlite3_column_text(st, c)
                                                          : sqlite3_column_blob(st, c);
                cell->size = sqlite3_column_bytes(st, c);
                cell->bytes = arena((size_t)cell->size + 1);
                if (cell->size) memcpy(cell->bytes, v, (size_t)cell->size);
                cell->bytes[cell->size] = 0;
            }
        }
        ++t->rows;
    }
    sqlite3_finalize(st);
}

static sqlite3_stmt* prepareInsert(sqlite3* db, const char* name, int columns, int rows) {
    size_t size = 64 + (size_t)rows * ((size_t)columns * 2 + 4);
    char* sql = malloc(size);
    size_t at = (size_t)snprintf(sql, size, "INSERT INTO %s VALUES ", name);
    for (int r = 0; r < rows; ++r) {
        sql[at++] = r ? ',' : ' ';
        sql[at++] = '(';
        for (int c = 0; c < columns; ++c) {
            if (c) sql[at++] = ',';
            sql[at++] = '?';
        }
        sql[at++] = ')';
    }
    sql[at] = 0;
    sqlite3_stmt* st = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK) fail(db, "prepare insert");
    free(sql);
    return st;
}

static void bindCell(sqlite3_stmt* st, int index, const Cell* cell) {
    switch (cell->type) {
        case SQLITE_INTEGER: sqlite3_bind_int64(st, index, cell->whole); break;
        case SQLITE_FLOAT: sqlite3_bind_double(st, index, cell->real); break;
        case SQLITE_TEXT: sqlite3_bind_text(st, index, cell->bytes, cell->size, SQLITE_STATIC); break;
        case SQLITE_BLOB: sqlite3_bind_blob(st, index, cell->bytes, cell->size, SQLITE_STATIC); break;
        default: sqlite3_bind_null(st, index); break;
    }
}

static void store(sqlite3* db, const char* name, const Table* t) {
    sqlite3_stmt* group = prepareInsert(db, name, t->columns, kGroupRows);
    sqlite3_stmt* one = prepareInsert(db, name, t->columns, 1);
    long r = 0;
    for (; r + kGroupRows <= t->rows; r += kGroupRows) {
        int p = 1;
        for (long k = r; k < r + kGroupRows; ++k)
            for (int c = 0; c < t->columns; ++c) bindCell(group, p++, &t->cells[k * t->columns + c]);
        if (sqlite3_step(group) != SQLITE_DONE) fail(db, "insert");
        sqlite3_reset(group);
    }
    for (; r < t->rows; ++r) {
        for (int c = 0; c < t->columns; ++c) bindCell(one, c + 1, &t->cells[r * t->columns + c]);
        if (sqlite3_step(one) != SQLITE_DONE) fail(db, "insert");
        sqlite3_reset(one);
    }
    sqlite3_finalize(group);
    sqlite3_finalize(one);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SOURCE.sqlite TARGET.sqlite\n", argv[0]);
        return 2;
    }
    /* As the program sets SQLite up: no memory counts, connections without a mutex of their own. */
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3* src = NULL;
    if (sqlite3_open_v2(argv[1], &src, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) fail(src, "open source");
    Table tx, bal;
    load(src, "Transactions", &tx);
    load(src, "Balansen", &bal);
    sqlite3_close(src);
    unlink(argv[2]);

    const double t0 = clockSeconds(CLOCK_MONOTONIC);
    const double c0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, NULL) != SQLITE_OK)
        fail(db, "open target");
    if (sqlite3_exec(db, "PRAGMA page_size = 65536; PRAGMA synchronous = OFF", NULL, NULL, NULL) != SQLITE_OK)
        fail(db, "pragmas");
    if (sqlite3_exec(db, "BEGIN", NULL, NULL, NULL) != SQLITE_OK) fail(db, "begin");
    if (sqlite3_exec(db, tx.create, NULL, NULL, NULL) != SQLITE_OK) fail(db, "create Transactions");
    if (sqlite3_exec(db, bal.create, NULL, NULL, NULL) != SQLITE_OK) fail(db, "create Balansen");
    store(db, "Transactions", &tx);
    store(db, "Balansen", &bal);
    if (sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) != SQLITE_OK) fail(db, "commit");
    if (sqlite3_close(db) != SQLITE_OK) fail(db, "close");
    const double seconds = clockSeconds(CLOCK_MONOTONIC) - t0;
    const double cpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0;

    printf("ROWS %ld\nSECONDS %.6f\nCPUSECONDS %.6f\n", tx.rows + bal.rows, seconds, cpu);
    return 0;
}
