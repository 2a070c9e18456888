/* The store's own limit: the least time SQLite takes to store a conversion's rows.
 *
 *   bench_store_limit SOURCE.sqlite TARGET.sqlite
 *
 * SOURCE is a data database a conversion wrote. Before the clock starts its file is read once (so
 * that its pages are in the system's cache, as a conversion's rows are in memory) and the statements
 * that made its tables and indexes are taken. Then, timed: makes TARGET as the program makes a new
 * data database (pages of 64 KB, no sync while writing, a connection without a mutex of its own and
 * no memory counts), here without a journal and with the file locked for this connection alone,
 * makes the same tables and indexes, and fills each table with one `INSERT INTO t SELECT * FROM
 * source.t` in one transaction. SQLite carries such an insert out by copying each stored record as
 * it is into the new table's pages (its transfer of records between tables of the same layout): no
 * value is bound, converted or put into a record. That is the fastest way SQLite can take these
 * rows, and so the limit below which no conversion that stores them through SQLite can go: every
 * conversion has at least to put the same records into the same pages. The file is not synced to
 * disk: that is the disk's time, not the store's (the program's conversion does sync its output
 * before it puts it in place). Built from the same SQLCipher amalgamation as the program, with the
 * same options.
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

enum { kMaxSchema = 64 };

static void fail(sqlite3* db, const char* what) {
    fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    exit(1);
}

static double clockSeconds(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Reads the whole file once, so that the timed part finds its pages in the system's cache. */
static void warm(const char* path) {
    FILE* in = fopen(path, "rb");
    if (!in) fail(NULL, "read source");
    static char piece[1 << 20];
    while (fread(piece, 1, sizeof piece, in) == sizeof piece) {
    }
    fclose(in);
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
    /* The two tables a conversion fills (a fixed list: their names go into the SQL below), then the
     * indexes over them (an index is made over a table that is there). */
    static const char* const tables[] = {"Transactions", "Balansen"};
    enum { kTables = 2 };
    char* schema[kMaxSchema];
    int schemaCount = 0;
    sqlite3_stmt* st = NULL;
    if (sqlite3_prepare_v2(src,
                           "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND tbl_name IN ('Transactions', "
                           "'Balansen') ORDER BY type = 'index', rowid",
                           -1, &st, NULL) != SQLITE_OK)
        fail(src, "schema");
    while (sqlite3_step(st) == SQLITE_ROW && schemaCount < kMaxSchema)
        schema[schemaCount++] = strdup((const char*)sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    long rows = 0;
    for (int t = 0; t < kTables; ++t) {
        char sql[128];
        snprintf(sql, sizeof sql, "SELECT count(*) FROM %s", tables[t]);
        if (sqlite3_prepare_v2(src, sql, -1, &st, NULL) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW)
            fail(src, tables[t]);
        rows += (long)sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(src);
    warm(argv[1]);
    unlink(argv[2]);

    const double t0 = clockSeconds(CLOCK_MONOTONIC);
    const double c0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, NULL) != SQLITE_OK)
        fail(db, "open target");
    if (sqlite3_exec(db,
                     "PRAGMA page_size = 65536; PRAGMA synchronous = OFF; PRAGMA journal_mode = OFF; "
                     "PRAGMA locking_mode = EXCLUSIVE",
                     NULL, NULL, NULL) != SQLITE_OK)
        fail(db, "pragmas");
    {
        sqlite3_stmt* attach = NULL;
        if (sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS source", -1, &attach, NULL) != SQLITE_OK) fail(db, "attach");
        sqlite3_bind_text(attach, 1, argv[1], -1, SQLITE_STATIC);
        if (sqlite3_step(attach) != SQLITE_DONE) fail(db, "attach");
        sqlite3_finalize(attach);
    }
    if (sqlite3_exec(db, "BEGIN", NULL, NULL, NULL) != SQLITE_OK) fail(db, "begin");
    for (int s = 0; s < schemaCount; ++s)
        if (sqlite3_exec(db, schema[s], NULL, NULL, NULL) != SQLITE_OK) fail(db, "create");
    for (int t = 0; t < kTables; ++t) {
        char sql[128];
        snprintf(sql, sizeof sql, "INSERT INTO main.%s SELECT * FROM source.%s", tables[t], tables[t]);
        if (sqlite3_exec(db, sql, NULL, NULL, NULL) != SQLITE_OK) fail(db, "insert");
    }
    if (sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) != SQLITE_OK) fail(db, "commit");
    if (sqlite3_close(db) != SQLITE_OK) fail(db, "close");
    const double seconds = clockSeconds(CLOCK_MONOTONIC) - t0;
    const double cpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0;

    printf("ROWS %ld\nSECONDS %.6f\nCPUSECONDS %.6f\n", rows, seconds, cpu);
    return 0;
}
