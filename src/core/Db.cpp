#define SQLITE_HAS_CODEC 1
#include "core/Db.h"

#include <sqlite3.h>

#include <openssl/crypto.h>

#include <fcntl.h>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <unistd.h>
#include <algorithm>
#include <future>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "core/DbFunctions.h"
#include "core/KeyDerivation.h"
#include "core/Language.h"
#include "core/SqlText.h"
#include "core/SystemReason.h"
#include "core/Text.h"

namespace {

// What the file is in the user's words rather than SQLite's: held by another connection past the
// busy wait ("database is locked"), one that may only be read, the file itself or its folder
// ("attempt to write a readonly database"), damaged or no database this key opens ("database disk
// image is malformed", "file is not a database"); empty for any other failure.
std::string fileReason(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY: return tekst(TextId::AnotherProgramHoldsThe, "een ander programma houdt het bestand bezet");
        case SQLITE_READONLY:
            return tekst(TextId::TheFileOrIts, "het bestand of zijn map mag alleen worden gelezen");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return tekst(TextId::TheFileIsDamaged, "het bestand is beschadigd of de sleutel past niet");
        default: return {};
    }
}

// Whether the system refuses this process a write in `place` (one that is not there is no refusal).
bool writeRefused(const std::filesystem::path& place) {
    if (place.empty() || ::access(place.c_str(), W_OK) == 0) return false;
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

// A failure told in the user's words instead of SQLite's: a write the system refused (a full disk,
// a file-size limit) with the system's wording, not as SQLite's "disk I/O error", and the file's
// state (fileReason); answers empty for any other failure.
std::string userReason(sqlite3* db, int rc) {
    if (std::string reason = fileReason(rc); !reason.empty()) return reason;
    const int primary = rc & 0xff;
    // No journal could be made beside the file ("unable to open database file"): its folder, or the
    // file system, may only be read. SQLite says so itself (SQLITE_READONLY) only where the system
    // answered "no access"; on a file system that may only be read, or a folder marked unchangeable,
    // its second try leaves "no such file" as the system's answer, so the folder is asked.
    if (db && primary == SQLITE_CANTOPEN) {
        const char* name = sqlite3_db_filename(db, "main");
        if (name && *name) {
            const std::filesystem::path file(name);
            if (writeRefused(file.parent_path()) || writeRefused(file))
                return tekst(TextId::TheFileOrIts, "het bestand of zijn map mag alleen worden gelezen");
        }
    }
    if (!db || (primary != SQLITE_IOERR && primary != SQLITE_FULL)) return {};
    // SQLite answers a write cut short by a full disk with SQLITE_FULL and no error number.
    const int error = primary == SQLITE_FULL ? ENOSPC : sqlite3_system_errno(db);
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? sysreason::fromErrno(error) : std::string();
}

// Why opening failed: the file's state in the user's words (fileReason), otherwise SQLite's message.
std::string openReason(sqlite3* db, int rc) {
    if (std::string reason = fileReason(rc); !reason.empty()) return reason;
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

[[noreturn]] void fail(sqlite3* db, int rc, const std::string& what) {
    if (std::string reason = userReason(db, rc); !reason.empty()) throw DbError(reason, rc);
    std::string message = what;
    if (db) {
        message += ": ";
        message += sqlite3_errmsg(db);
    } else {
        message += ": ";
        message += sqlite3_errstr(rc);
    }
    throw DbError(message, rc);
}

}  // namespace

// ---------------------------------------------------------------- Statement

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

void Statement::check(int rc, const char* what) const {
    if (rc != SQLITE_OK) fail(db_, rc, what);
}

Statement& Statement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value), "bind");
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check(sqlite3_bind_double(stmt_, index, value), "bind");
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8), "bind");
    return *this;
}

Statement& Statement::bindStatic(int index, std::string_view value) {
    // An empty view may have no address; SQLite would read that as NULL, so it gets one.
    const char* text = value.data() ? value.data() : "";
    check(sqlite3_bind_text64(stmt_, index, text, value.size(), SQLITE_STATIC, SQLITE_UTF8), "bind");
    return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
    check(sqlite3_bind_null(stmt_, index), "bind");
    return *this;
}

int Statement::parameterCount() const { return sqlite3_bind_parameter_count(stmt_); }

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string message = userReason(db_, rc);
    if (message.empty()) message = std::string("step: ") + sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    throw DbError(message, rc);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() { sqlite3_reset(stmt_); }
void Statement::clearBindings() { sqlite3_clear_bindings(stmt_); }

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::columnName(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return name ? name : "";
}

std::int64_t Statement::getInt64(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::getDouble(int column) const { return sqlite3_column_double(stmt_, column); }

std::string_view Statement::textView(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    if (!text) return {};
    return std::string_view(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool Statement::readOnly() const { return stmt_ && sqlite3_stmt_readonly(stmt_) != 0; }

std::string Statement::getText(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int Statement::columnType(int column) const { return sqlite3_column_type(stmt_, column); }

std::string_view Statement::typedView(int column, int& type) const {
    // The column's own value, read as sqlite3_column_type and sqlite3_column_text read it (this
    // statement is used on one thread at a time, as every statement here is).
    sqlite3_value* value = sqlite3_column_value(stmt_, column);
    type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) return {};
    const unsigned char* text = sqlite3_value_text(value);
    if (!text) return {};
    return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

// ---------------------------------------------------------------- ValueReader

ValueReader::ValueReader(Db& db, const char* table, const char* column, std::int64_t rowid) : db_(db.handle()) {
    const int rc = sqlite3_blob_open(db_, "main", table, column, rowid, 0, &blob_);
    if (rc != SQLITE_OK) {
        // The handle may be set even when opening failed; it is closed all the same.
        std::string message = userReason(db_, rc);
        if (message.empty()) message = std::string("open value: ") + sqlite3_errmsg(db_);
        sqlite3_blob_close(blob_);
        blob_ = nullptr;
        throw DbError(message, rc);
    }
    size_ = static_cast<std::size_t>(sqlite3_blob_bytes(blob_));
}

ValueReader::~ValueReader() {
    if (blob_) sqlite3_blob_close(blob_);
}

std::size_t ValueReader::read(std::size_t offset, char* out, std::size_t room) {
    if (offset >= size_) return 0;
    // A value holds at most 2^31 - 1 bytes, so a piece and its offset fit the C API's int.
    const std::size_t n = std::min(room, size_ - offset);
    const int rc = sqlite3_blob_read(blob_, out, static_cast<int>(n), static_cast<int>(offset));
    if (rc != SQLITE_OK) fail(db_, rc, "read value");
    return n;
}

// ---------------------------------------------------------------- DbError

bool DbError::writeRefused() const {
    const int primary = code_ & 0xFF;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

bool DbError::locked() const {
    const int primary = code_ & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool DbError::readOnly() const { return (code_ & 0xFF) == SQLITE_READONLY; }

bool DbError::notADatabase() const { return (code_ & 0xFF) == SQLITE_NOTADB; }

bool DbError::fileFailed() const {
    const int primary = code_ & 0xFF;
    return locked() || damaged() || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
}

bool DbError::damaged() const {
    const int primary = code_ & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string failureInWords(const std::exception& error) {
    const auto* db = dynamic_cast<const DbError*>(&error);
    if (!db) {
        if (const auto* system = dynamic_cast<const std::system_error*>(&error))
            if (std::string reason = sysreason::fromCode(system->code()); !reason.empty()) return reason;
        return error.what();
    }
    if (db->locked()) return tekst(TextId::AnotherProgramHoldsThe, "een ander programma houdt het bestand bezet");
    if (db->damaged()) return tekst(TextId::TheFileIsDamaged, "het bestand is beschadigd of de sleutel past niet");
    if (db->readOnly()) return tekst(TextId::TheFileOrIts, "het bestand of zijn map mag alleen worden gelezen");
    return tekst(TextId::AnUnexpectedDatabaseError, "een onverwachte fout van de database") + " (" + error.what() + ")";
}

// ---------------------------------------------------------------- Db

namespace {

// SQLCipher 3's form: the salt of the key derivation is the first 16 bytes of the file.
constexpr std::size_t kSaltSize = 16;
constexpr int kKeyRounds = 64000;
constexpr std::size_t kKeySize = 32;

// The salt of an encrypted file that is already there; none for a file that is not there, too short
// to hold a salt, or a plain SQLite file (its header in place of a salt).
std::optional<std::string> saltOfExistingFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char salt[kSaltSize];
    const ssize_t got = ::pread(fd, salt, sizeof salt, 0);
    ::close(fd);
    if (got != static_cast<ssize_t>(sizeof salt)) return std::nullopt;
    const std::string_view saltText(salt, sizeof salt);
    if (saltText == std::string_view("SQLite format 3\0", kSaltSize)) return std::nullopt;
    return std::string(saltText);
}

// The name SQLite opens `path` under: URI names are understood (attachReadOnly asks for mode=ro), so
// a plain file name that happens to begin with "file:" is made a relative path that stays plain.
std::string plainOpenName(const std::string& path) { return path.rfind("file:", 0) == 0 ? "./" + path : path; }

// The raw key text for an encrypted file that is already there; empty where it has no salt.
std::string rawKeyOfExistingFile(const std::string& file, const std::string& passPhrase) {
    const std::optional<std::string> salt = saltOfExistingFile(file);
    if (!salt) return {};
    std::string derived = keyderivation::pbkdf2HmacSha1(passPhrase, *salt, kKeyRounds, kKeySize);
    std::string raw = keyderivation::rawKeyText(derived, *salt);
    OPENSSL_cleanse(derived.data(), derived.size());
    return raw;
}

// ---------------------------------------------------------------- the memory budget of a thread

// What a MemoryBudget allows the thread that set it. Plain values that start as zero, so a thread
// pays nothing to set them up; SQLite's allocator (below) reads them at every allocation.
struct ThreadBudget {
    bool active;
    bool exceeded;
    std::int64_t room;  // bytes SQLite may still take on this thread
};
constinit thread_local ThreadBudget threadBudget{false, false, 0};

// SQLite's own allocator, which the budget's allocator passes every request on to.
sqlite3_mem_methods baseMemory{};

void* budgetMalloc(int bytes) {
    ThreadBudget& budget = threadBudget;
    if (!budget.active) return baseMemory.xMalloc(bytes);
    if (bytes > budget.room) {
        budget.exceeded = true;
        return nullptr;
    }
    void* p = baseMemory.xMalloc(bytes);
    if (p) budget.room -= baseMemory.xSize(p);
    return p;
}

void budgetFree(void* p) {
    ThreadBudget& budget = threadBudget;
    if (budget.active && p) budget.room += baseMemory.xSize(p);
    baseMemory.xFree(p);
}

void* budgetRealloc(void* p, int bytes) {
    ThreadBudget& budget = threadBudget;
    if (!budget.active) return baseMemory.xRealloc(p, bytes);
    const int before = p ? baseMemory.xSize(p) : 0;
    if (bytes > before && bytes - before > budget.room) {
        budget.exceeded = true;
        return nullptr;  // SQLite keeps p and reports SQLITE_NOMEM
    }
    void* grown = baseMemory.xRealloc(p, bytes);
    if (grown) budget.room -= baseMemory.xSize(grown) - before;
    return grown;
}

// Sets SQLite up once, before it starts (settings made later change nothing); answers whether the
// budget's allocator is in place.
bool configureLibrary() {
    static const bool budgets = [] {
        // SQLite keeps counts of its memory under one process-wide lock taken at every allocation;
        // nothing here asks for those counts.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        // Every allocation goes through the budget's allocator, which costs a thread without a
        // budget one test.
        if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &baseMemory) != SQLITE_OK) return false;
        sqlite3_mem_methods methods = baseMemory;
        methods.xMalloc = budgetMalloc;
        methods.xFree = budgetFree;
        methods.xRealloc = budgetRealloc;
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    }();
    return budgets;
}

}  // namespace

MemoryBudget::MemoryBudget(std::int64_t bytes)
    : wasActive_(threadBudget.active), wasExceeded_(threadBudget.exceeded), wasRoom_(threadBudget.room) {
    if (!configureLibrary()) return;
    threadBudget = ThreadBudget{true, false, std::max<std::int64_t>(bytes, 0)};
}

MemoryBudget::~MemoryBudget() { threadBudget = ThreadBudget{wasActive_, wasExceeded_, wasRoom_}; }

bool MemoryBudget::exceeded() const { return threadBudget.exceeded; }

namespace {

std::atomic<bool> triggersForTests{false};

// What a connection of the program leaves of a file's own SQL (Db::allowTriggersForTests above the
// class tells what). Answers SQLITE_OK or the first refusal.
int keepOutSchemaCode(sqlite3* db, bool defensive) {
    int off = 0;
    const int triggers = triggersForTests.load(std::memory_order_relaxed) ? 1 : 0;
    int rc = sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &off);
    if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, triggers, &off);
    if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &off);
    if (rc == SQLITE_OK && defensive) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &off);
    return rc;
}

}  // namespace

void Db::allowTriggersForTests(bool allowed) { triggersForTests.store(allowed, std::memory_order_relaxed); }

// The file system of TempData::InMemoryFiles (core/DbMemoryFiles.cpp), registered on first use.
const char* dbMemoryFilesVfs();
// The file system of Writes::Behind (core/DbWriteBehind.cpp), registered on first use.
const char* dbWriteBehindVfs();

Db::Db(const std::string& path, const std::string& key, OpenMode mode, TempData temp, Writes writes) : path_(path) {
    // Each is a file system of its own: a connection takes one or the other.
    if (writes == Writes::Behind && temp == TempData::InMemoryFiles)
        throw std::logic_error("a connection that writes behind keeps its temporary data as SQLite does");
    const std::string openName = plainOpenName(path);
    // The library's set-up and the connection (which reads nothing of the file yet).
    auto connect = [&]() -> int {
        configureLibrary();
        // A connection is used by one thread at a time (workers open their own), so SQLite's own
        // per-connection mutex is not needed; URI names are understood (plainOpenName).
        int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
        switch (mode) {
            case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
            case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
            case OpenMode::CreateReadWrite: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
        }
        if (mode == OpenMode::CreateReadWrite && !path.empty() && path != ":memory:") {
            // A new database is the user's alone from its first byte: made here with mode 0600 (SQLite
            // would make it 0644), and its journal files take the same mode from it.
            const int fd = ::open(openName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
        }
        const char* vfs = writes == Writes::Behind            ? dbWriteBehindVfs()
                          : temp == TempData::InMemoryFiles ? dbMemoryFilesVfs()
                                                            : nullptr;
        return sqlite3_open_v2(openName.c_str(), &db_, flags, vfs);
    };
    // An existing file's key is derived from the salt at its start, as SQLCipher 3 derives it
    // (PBKDF2-HMAC-SHA1, 64,000 rounds, 32 bytes) but faster, and handed over below in SQLCipher's raw
    // form; a new or empty file gets the pass phrase and a salt of its own. The derivation is what
    // the window program's start waits for: this thread starts on it at once, and the connection is
    // made meanwhile on a thread of its own (here where no thread starts).
    std::string raw;
    int rc = SQLITE_OK;
    if (key.empty()) {
        rc = connect();
    } else {
        std::future<int> connection;
        try {
            connection = std::async(std::launch::async, connect);
        } catch (const std::system_error&) {
            connection = std::async(std::launch::deferred, connect);
        }
        try {
            raw = rawKeyOfExistingFile(openName, key);
        } catch (...) {
            // A connection made on its thread is closed again; one not begun (no thread) is not made.
            if (connection.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) connection.wait();
            if (db_) sqlite3_close_v2(db_);
            db_ = nullptr;
            throw;
        }
        rc = connection.get();
    }
    if (rc != SQLITE_OK) {
        std::string message = "open " + path + ": " + openReason(db_, rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DbError(message, rc);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    // Before the first statement reads the file's schema.
    failOpenUnless(keepOutSchemaCode(db_, true), path);
    if (!key.empty()) {
        const std::string& given = raw.empty() ? key : raw;
        rc = sqlite3_key(db_, given.data(), static_cast<int>(given.size()));
        if (rc != SQLITE_OK) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw DbError("open " + path + ": the key was not accepted", rc);
        }
        // Keyed files are read and written in SQLCipher 3's form (1024-byte pages, PBKDF2-HMAC-SHA1
        // with 64,000 iterations, HMAC-SHA1 per page): every main.sqlite written so far has it, and the
        // previous releases of the program open only that form (see ARCHITECTURE.md, "The store").
        failOpenUnless(sqlite3_exec(db_, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr), path);
    }
    // Temporary data in files, which that file system keeps in memory.
    if (temp == TempData::InMemoryFiles)
        failOpenUnless(sqlite3_exec(db_, "PRAGMA temp_store = FILE", nullptr, nullptr, nullptr), path);
    // Reading the schema proves that the file is a database and that the key (if any) fits.
    failOpenUnless(sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), path);
}

void Db::deriveKeyAhead(const std::string& path, const std::string& key) {
    if (key.empty()) return;
    if (const std::optional<std::string> salt = saltOfExistingFile(plainOpenName(path)))
        keyderivation::deriveAhead(key, *salt, kKeyRounds, kKeySize);
}

void Db::failOpenUnless(int rc, const std::string& path) {
    if (rc == SQLITE_OK) return;
    std::string message = "open " + path + ": " + openReason(db_, rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw DbError(message, rc);
}

Db::~Db() { close(); }

Db::Db(Db&& other) noexcept : db_(std::exchange(other.db_, nullptr)), path_(std::move(other.path_)) {}

Db& Db::operator=(Db&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

void Db::stopWhen(const std::stop_token* token) noexcept {
    if (!db_) return;
    if (!token) {
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(
        db_, 4000, [](void* t) -> int { return static_cast<const std::stop_token*>(t)->stop_requested() ? 1 : 0; },
        const_cast<std::stop_token*>(token));
}

void Db::stopBy(const StopRule* rule) noexcept {
    if (!db_) return;
    if (!rule) {
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(
        db_, 4000,
        [](void* r) -> int {
            const auto* stopRule = static_cast<const StopRule*>(r);
            if (stopRule->stop && stopRule->stop->load(std::memory_order_relaxed)) return 1;
            return std::chrono::steady_clock::now() >= stopRule->deadline ? 1 : 0;
        },
        const_cast<StopRule*>(rule));
}

void Db::limitValueLength(int bytes) noexcept {
    if (db_) sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, bytes);
}

void Db::close() {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Db::exec(const std::string& sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = userReason(db_, rc);
        if (message.empty()) message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw DbError(message, rc);
    }
}

bool Db::execIgnore(const std::string& sql) noexcept {
    if (!db_) return false;
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

Statement Db::prepare(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, "prepare");
    return Statement(db_, stmt);
}

Statement Db::prepareSingle(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) fail(db_, rc, "prepare");
    Statement statement(db_, stmt);
    if (!stmt) throw DbError("prepare: no statement", SQLITE_MISUSE);
    const std::size_t end = tail ? static_cast<std::size_t>(tail - sql.c_str()) : sql.size();
    if (!sqltext::onlyFillerFrom(sql, end)) throw DbError("prepare: more than one statement", SQLITE_MISUSE);
    return statement;
}

namespace {

int readingOnly(void* list, int action, const char*, const char* function, const char*, const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_RECURSIVE: return SQLITE_OK;
        case SQLITE_FUNCTION: {
            auto* functions = static_cast<Db::FunctionList*>(list);
            if (!functions) return SQLITE_OK;
            const char* name = function ? function : "";
            for (const std::string& allowed : functions->names)
                if (textEquals(allowed, name)) return SQLITE_OK;
            functions->refused = name;
            return SQLITE_DENY;
        }
        default: return SQLITE_DENY;
    }
}

}  // namespace

void Db::allowReadingOnly(FunctionList* functions) { sqlite3_set_authorizer(db_, readingOnly, functions); }

void Db::interrupt() {
    if (db_) sqlite3_interrupt(db_);
}

std::int64_t Db::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
int Db::changes() const { return sqlite3_changes(db_); }
bool Db::inTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }
std::string Db::lastError() const { return db_ ? sqlite3_errmsg(db_) : std::string(); }

std::vector<std::string> Db::columnNames(const std::string& table) {
    std::vector<std::string> names;
    // The name is quoted, never spliced raw.
    Statement st = prepare("PRAGMA table_info(" + quoteIdentifier(table) + ")");
    while (st.step()) names.push_back(st.getText(1));
    return names;
}

bool Db::tableExists(const std::string& table) {
    Statement st = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.bind(1, table);
    return st.step();
}

void Db::setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

namespace {

// A name of the program's own: letters, digits and '_' (and '-' where asked).
bool plainName(const std::string& name, bool dash) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              (dash && c == '-')))
            return false;
    return true;
}

// SQLite shares a database in memory between connections that name it with the same file system:
// the system's own, named in the name, whatever file system the connection's own file goes through.
std::string sharedMemoryUri(const std::string& name) {
    const sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
    return "file:" + name + "?mode=memory&cache=shared&vfs=" + (system ? system->zName : "unix");
}

}  // namespace

namespace {

// The argument's text as the function gets it: false, with NULL or the failure as the result, where
// there is none.
bool argumentText(sqlite3_context* context, sqlite3_value* value, std::string_view& text) {
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return false;
    }
    const unsigned char* bytes = sqlite3_value_text(value);
    if (!bytes) {
        sqlite3_result_error_nomem(context);
        return false;
    }
    text = std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_value_bytes(value)));
    return true;
}

void callTextTest(sqlite3_context* context, int, sqlite3_value** argv) {
    std::string_view text;
    if (!argumentText(context, argv[0], text)) return;
    const TextTest fn = *static_cast<TextTest*>(sqlite3_user_data(context));
    sqlite3_result_int(context, fn(text) ? 1 : 0);
}

void callTextFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    std::string_view text;
    if (!argumentText(context, argv[0], text)) return;
    const TextFunction fn = *static_cast<TextFunction*>(sqlite3_user_data(context));
    try {
        const std::string out = fn(text);
        sqlite3_result_text64(context, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

// Gives the connection the SQL function `name` of one argument, marked deterministic and innocuous:
// `call` with the caller's `fn` as its user data.
template <class Fn>
void addFunction(Db& db, const std::string& name, Fn fn, void (*call)(sqlite3_context*, int, sqlite3_value**)) {
    if (!plainName(name, false) || !fn) throw DbError("function: not a function name", SQLITE_MISUSE);
    auto* held = new Fn(fn);
    // SQLite calls the destructor also when the function cannot be made.
    const int rc = sqlite3_create_function_v2(db.handle(), name.c_str(), 1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, held, call,
                                              nullptr, nullptr, [](void* p) { delete static_cast<Fn*>(p); });
    if (rc != SQLITE_OK) throw DbError("function " + name + ": " + sqlite3_errmsg(db.handle()), rc);
}

}  // namespace

void addTextFunction(Db& db, const std::string& name, TextFunction fn) { addFunction(db, name, fn, callTextFunction); }

void addTextTest(Db& db, const std::string& name, TextTest fn) { addFunction(db, name, fn, callTextTest); }

void Db::attachReadOnly(const std::string& path, const std::string& schema) {
    if (!plainName(schema, false)) throw DbError("attach: not a schema name", SQLITE_MISUSE);
    // A URI file name: the path made absolute and percent-encoded where a URI needs it.
    std::string uri = "file:";
    const std::string absolute = path.empty() || path[0] == '/' ? path : "./" + path;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : absolute) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7F) {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        } else {
            uri += static_cast<char>(c);
        }
    }
    uri += "?mode=ro";
    Statement st = prepare("ATTACH DATABASE ? AS " + schema);
    st.bind(1, uri);
    st.run();
}

Db Db::sharedInMemory(const std::string& name) {
    if (!plainName(name, true)) throw DbError("open: not a name for a database in memory", SQLITE_MISUSE);
    configureLibrary();
    Db db;
    db.path_ = name;
    const int rc = sqlite3_open_v2(sharedMemoryUri(name).c_str(), &db.db_,
                                   SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "open " + name + ": " + (db.db_ ? sqlite3_errmsg(db.db_) : sqlite3_errstr(rc));
        sqlite3_close_v2(std::exchange(db.db_, nullptr));
        throw DbError(message, rc);
    }
    sqlite3_extended_result_codes(db.db_, 1);
    // Its tables are made from a data set's definitions; it keeps its journal off, which SQLite's
    // defensive mode would not allow, and holds nothing but what the program writes into it.
    if (const int config = keepOutSchemaCode(db.db_, false); config != SQLITE_OK)
        throw DbError("open " + name + ": " + sqlite3_errstr(config), config);
    return db;
}

void Db::attachSharedInMemory(const std::string& name, const std::string& schema) {
    if (!plainName(name, true) || !plainName(schema, false))
        throw DbError("attach: not a name for a database in memory", SQLITE_MISUSE);
    exec("PRAGMA read_uncommitted = 1");
    // An empty key: the database in memory is never encrypted, whatever this connection's file is.
    Statement st = prepare("ATTACH DATABASE ? AS " + schema + " KEY ''");
    st.bind(1, sharedMemoryUri(name));
    st.run();
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Db& db, bool immediate) : db_(db) {
    db_.exec(immediate ? "BEGIN IMMEDIATE TRANSACTION" : "BEGIN TRANSACTION");
    active_ = true;
}

Transaction::~Transaction() {
    if (active_) db_.execIgnore("ROLLBACK");
}

void Transaction::commit() {
    if (!active_) return;
    db_.exec("COMMIT");
    active_ = false;
}

void Transaction::rollback() {
    if (!active_) return;
    active_ = false;
    db_.exec("ROLLBACK");
}

bool sqlLike(const std::string& pattern, const std::string& text) {
    return sqlite3_strlike(pattern.c_str(), text.c_str(), 0) == 0;
}

bool sqlLike(const std::string& pattern, const std::string& text, char escape) {
    return sqlite3_strlike(pattern.c_str(), text.c_str(), static_cast<unsigned char>(escape)) == 0;
}

std::string quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}
