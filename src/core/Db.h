#pragma once
// Thin RAII layer over the SQLCipher C API. Every database access of the program goes through
// these classes; nothing else includes sqlite3.h (core/Db.cpp, core/DbSeries.cpp for the series
// table a connection may be given, core/DbMemoryFiles.cpp for the temporary files of TempData, and
// core/DbWriteBehind.cpp for the page writes of Writes::Behind).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;

// A failure of the database. Its text is in the user's words (the language's texts) where the file
// is the cause: held by another program, one that may only be read (the file or its folder), damaged
// or no database this key opens, a write the system refused; any other failure keeps SQLite's words.
class DbError : public std::runtime_error {
public:
    DbError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }
    // Another connection holds a lock that the busy time-out did not outlast (busy or locked).
    bool locked() const;
    // The system refused a write (a full disk, a file-size limit, a failing disk).
    bool writeRefused() const;
    // The file is no database, or not one this key opens (an encrypted file with another key).
    bool notADatabase() const;
    // SQLite found the file damaged (malformed, cut short), or it is no database at all.
    bool damaged() const;
    // The connection may only read: the file or its folder may not be written (no journal can be
    // made beside it), or the connection was opened read-only.
    bool readOnly() const;
    // The file itself stopped the work: held by another program, damaged or no database, a read or
    // write the system failed, or a file that could not be opened.
    bool fileFailed() const;

private:
    int code_;
};

// A failure as the user reads it, in the interface language: a database whose file stopped the work
// by its state (another program holds it, it is damaged or the key does not fit, it may only be
// read), any other failure of the database as an unexpected one with its own text in parentheses; a
// failure the system reported (std::system_error, std::filesystem's errors) by its reason; any other
// failure by its own text.
std::string failureInWords(const std::exception& error);

enum class OpenMode {
    ReadWrite,        // the file must exist
    ReadOnly,         // the file must exist; nothing can be written
    CreateReadWrite,  // created when missing, with mode 0600 (the owner's alone)
};

// Where a connection keeps what a statement gathers beyond its page cache (the rows of a sort,
// temporary tables). InMemory is SQLite's in-memory store: a sort of many rows is then one call that
// no stop rule and no interrupt reaches until every row is sorted. InMemoryFiles keeps it in memory
// too (counted by a MemoryBudget, never on a disk), as files SQLite fills in pieces: a sort then
// stops within moments of its stop rule asking.
enum class TempData { InMemory, InMemoryFiles };

// How a connection's page writes reach the database file. Direct: in the call that writes them.
// Behind: copied into a small ring that a thread of the connection's own hands to the system, so that
// a bulk insert does not wait while the system takes the pages (core/DbWriteBehind.cpp). The file
// reads the same either way (every other call first waits for the ring to be empty), and a write the
// system refused is told at every call on the file after it, so at the latest by the commit, before the
// journal is removed.
enum class Writes { Direct, Behind };

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds are 1-based, as in SQL.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, std::nullptr_t);
    // Binds text without copying it: the characters must stay unchanged and in place until the
    // statement has run and the parameter is bound again (or the statement is reset or destroyed).
    // For rows written in a tight loop from buffers the caller keeps.
    Statement& bindStatic(int index, std::string_view value);
    Statement& bindNull(int index) { return bind(index, nullptr); }
    int parameterCount() const;

    // Runs one step: true while a row is available, false when done. Throws DbError on failure.
    bool step();
    // Runs the statement to its end (for statements that return no rows).
    void run();
    void reset();
    void clearBindings();

    // Columns are 0-based, as in the C API.
    int columnCount() const;
    std::string columnName(int column) const;
    std::int64_t getInt64(int column) const;
    double getDouble(int column) const;
    std::string getText(int column) const;
    // The column's text without a copy; valid until the next step, reset or column read as another type.
    std::string_view textView(int column) const;
    bool isNull(int column) const;
    // SQLite's storage class of the column value: 1 integer, 2 float, 3 text, 4 blob, 5 null.
    int columnType(int column) const;
    // Both at once: the storage class in `type` and the text as textView gives it (empty for NULL),
    // with one look-up of the column instead of one for each.
    std::string_view typedView(int column, int& type) const;

    bool valid() const { return stmt_ != nullptr; }
    // Whether the statement cannot change the database (sqlite3_stmt_readonly).
    bool readOnly() const;

private:
    void check(int rc, const char* what) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class Db {
public:
    Db() = default;
    // Opens (or creates, with CreateReadWrite) a database file. A non-empty key opens it as an
    // encrypted SQLCipher database; the key is checked at once, so a wrong key throws here.
    explicit Db(const std::string& path, const std::string& key = std::string(), OpenMode mode = OpenMode::ReadWrite,
                TempData temp = TempData::InMemory, Writes writes = Writes::Direct);
    ~Db();
    // Starts deriving the key of the existing encrypted file at `path` on threads of their own
    // (core/KeyDerivation.h, deriveAhead): the next Db opened on it with `key` takes that key instead
    // of deriving it. Does nothing for an empty key or a file without a salt (missing, plain).
    static void deriveKeyAhead(const std::string& path, const std::string& key);
    Db(Db&& other) noexcept;
    Db& operator=(Db&& other) noexcept;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    void close();
    const std::string& path() const { return path_; }

    void exec(const std::string& sql);
    // Runs statements whose failure is ignored by design (for example ALTER TABLE that may have run
    // before). Returns whether it succeeded.
    bool execIgnore(const std::string& sql) noexcept;
    Statement prepare(const std::string& sql);
    // Prepares exactly one statement: where it ends is SQLite's parser's judgement, and anything after
    // it but white space, comments and empty statements (";") is refused with a DbError.
    Statement prepareSingle(const std::string& sql);
    // From now on every statement of this connection may only read: writes, ATTACH, DETACH, PRAGMA
    // and every other change are refused when the statement is prepared. With a list of functions,
    // only those SQL functions may be called (names compared without regard to ASCII case); the name
    // of a function refused is left in the list's `refused`. The list must outlive the setting.
    struct FunctionList {
        std::vector<std::string> names;
        std::string refused;
    };
    void allowReadingOnly(FunctionList* functions = nullptr);
    // Gives this connection the table-valued function generate_series(start[, stop[, step]]): a table
    // with the column value holding the whole numbers from start to stop, step apart (a step of 0
    // counts by one, a negative step counts down), stop 4294967295 when not given, no rows when a
    // bound is NULL or past the 64-bit range; the hidden columns start, stop and step hold the bounds.
    // It can only be read.
    void addSeriesTable();
    // Makes a statement that runs on this connection (on any thread) stop with SQLITE_INTERRUPT.
    // Safe to call from another thread while the connection is open.
    void interrupt();

    std::int64_t lastInsertRowId() const;
    int changes() const;
    // Whether a transaction is open (SQLite may have rolled one back on its own after a failure).
    bool inTransaction() const;
    std::string lastError() const;

    // Column names of a table as PRAGMA table_info reports them; empty when the table is missing.
    std::vector<std::string> columnNames(const std::string& table);
    bool tableExists(const std::string& table);

    // Sets the busy time-out in milliseconds (how long to wait for a lock held by another connection).
    void setBusyTimeout(int milliseconds);
    // While a token is set, a statement on this connection stops with DbError code 9
    // (SQLITE_INTERRUPT) soon after the token asks to stop: it is checked every few thousand steps of
    // the statement, so a stop requested from another thread, before or during a statement, is seen.
    // nullptr removes the check. The token must outlive the setting.
    void stopWhen(const std::stop_token* token) noexcept;
    // What else stops a statement of this connection (DbError code 9, SQLITE_INTERRUPT), checked
    // every few thousand steps: a deadline passed, or a flag set by another thread (unlike interrupt(),
    // a flag set before the statement begins also stops it). Replaces stopWhen; nullptr removes the
    // check. The rule and its flag must outlive the setting.
    struct StopRule {
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
        const std::atomic<bool>* stop = nullptr;
    };
    void stopBy(const StopRule* rule) noexcept;
    // The largest text or blob a statement may make, in bytes (SQLITE_LIMIT_LENGTH); a larger one
    // stops the statement with "string or blob too big".
    void limitValueLength(int bytes) noexcept;

    // Attaches another database file read-only under the schema name (a fixed name of the program,
    // checked to be a plain identifier). The path is bound, never spliced into the statement.
    void attachReadOnly(const std::string& path, const std::string& schema);

    // A database held in memory that the connections of this process share by its name (SQLite's
    // shared cache): made by the first that opens it, gone when the last of them closes. The name is
    // the program's own (letters, digits, '_' and '-'), as is the schema name below.
    static Db sharedInMemory(const std::string& name);
    // Attaches such a database under the schema name, without encryption. This connection then
    // reads the shared databases it attaches without their table locks (PRAGMA read_uncommitted):
    // another connection may write one while this one's transaction goes on, so what it reads of
    // them must be told apart by the program (each is read only once its writer is done with it).
    void attachSharedInMemory(const std::string& name, const std::string& schema);

    sqlite3* handle() const { return db_; }

    // Every connection runs no SQL that a database file brought with it: its triggers do not fire and
    // its views cannot be read (the program defines neither), a function in its schema (a generated
    // column, CHECK, DEFAULT or index expression) may only be one SQLite marks harmless
    // (trusted_schema off), and a file connection is in SQLite's defensive mode (no writable schema,
    // no journal switched off, no writes to SQLite's own pages). Tests that make a write fail through a
    // trigger of their own turn triggers on for the connections opened while it is set; the program
    // itself never does.
    static void allowTriggersForTests(bool allowed);

private:
    // While opening: a step that did not answer SQLITE_OK closes the connection and throws DbError
    // with SQLite's message.
    void failOpenUnless(int rc, const std::string& path);
    sqlite3* db_ = nullptr;
    std::string path_;
};

// While alive, SQLite may take at most `bytes` more memory on the calling thread than it held when
// the budget began (what it frees meanwhile makes room again): an allocation past that fails, and
// the statement that asked for it stops with SQLITE_NOMEM. It counts the memory of every connection
// used on this thread and of no other thread, so a statement of one connection (one thread at a
// time) is bounded while the rest of the program allocates as before. Budgets do not nest: a budget
// set while another one is alive replaces it until it ends.
class MemoryBudget {
public:
    explicit MemoryBudget(std::int64_t bytes);
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;
    // Whether an allocation was refused because it did not fit the budget.
    bool exceeded() const;

private:
    bool wasActive_;
    bool wasExceeded_;
    std::int64_t wasRoom_;
};

// A transaction that rolls back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Db& db, bool immediate = false);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();
    bool active() const { return active_; }

private:
    Db& db_;
    bool active_ = false;
};

// One text or blob value of a table row, read in pieces without bringing the whole value into
// memory (SQLite's incremental reading). Table and column are fixed names of the program. Opening
// throws DbError when the row is missing or its value is no text or blob (NULL, a number). Text comes
// as stored, UTF-8 in the program's databases. While open it keeps a read of the database going, so
// other connections cannot change the value under it; a change of the row through the same
// connection makes the next read throw (SQLITE_ABORT). Reads only.
class ValueReader {
public:
    ValueReader(Db& db, const char* table, const char* column, std::int64_t rowid);
    ~ValueReader();
    ValueReader(const ValueReader&) = delete;
    ValueReader& operator=(const ValueReader&) = delete;

    // The value's length in bytes.
    std::size_t size() const { return size_; }
    // Copies up to `room` bytes from `offset` into `out` and answers how many (0 from the end on).
    // Throws DbError when the read fails.
    std::size_t read(std::size_t offset, char* out, std::size_t room);

private:
    sqlite3* db_ = nullptr;
    sqlite3_blob* blob_ = nullptr;
    std::size_t size_ = 0;
};

// SQLite's own LIKE test (no escape character): "%" any run of characters, "_" one character,
// ASCII letters without regard to case. The same function the LIKE operator of a statement uses.
bool sqlLike(const std::string& pattern, const std::string& text);

// Quotes an SQL identifier ("name" with inner quotes doubled). Only for names that were checked
// against a fixed list or a table's real columns first.
std::string quoteIdentifier(std::string_view name);
