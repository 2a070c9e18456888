#pragma once
// The one check before anything takes the place of the data set (data.sqlite): the import batch's
// rename, a .KVS copy brought back, a parked set restored. A data set that cannot be opened or read
// (not an SQLite file, cut short, damaged, unreadable) may be one the user can still recover: it is
// never replaced as it is, but first moved aside in its folder under a name with the date and time
// ("data-kept-2026-03-01-142501.sqlite"), its journal with it. A file of another user is never
// replaced at all. The start tells the user of such a data set (inspect, startMessage).

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

class Db;

namespace DataSetGuard {

enum class Condition {
    Missing,       // nothing there (an empty file counts as nothing: it holds no data)
    Usable,        // an SQLite file this user owns whose schema reads
    NotADatabase,  // no SQLite file at all (random bytes, another kind of file)
    CutShort,      // an SQLite file shorter than its header says
    Damaged,       // SQLite finds the file damaged
    Unreadable,    // the file cannot be opened or read
    Foreign,       // the file belongs to another user
    NotAFile,      // a folder or another kind of entry
    OwnCode,       // an SQLite file that holds SQL of its own (foreignCode): never opened, kept as it is
};

struct Verdict {
    Condition condition = Condition::Missing;
    std::string reason;  // what is wrong, in the interface language; empty when Missing or Usable
    bool usable() const { return condition == Condition::Missing || condition == Condition::Usable; }
};

// Looks at the data set without changing it: its owner, its header, and its schema read by SQLite.
// A file that another program holds locked counts as usable (nothing says it is damaged).
Verdict inspect(const std::filesystem::path& dataFile);

// The SQL a data set brought with it, which no data set of this program holds: a trigger, a view, a
// virtual table, a generated column, a CHECK constraint, a DEFAULT that is an expression (a literal
// value is none), an index on an expression or a partial index, a collation named for a column or an
// index key (the program's tables compare as SQLite's BINARY does), a column under one of the row
// number's names (rowid, oid, _rowid_, which SQL then reads instead of the row's number) or a table
// WITHOUT ROWID (the program finds its rows by their row numbers). Read from the schema alone (nothing
// of it runs); the first one found is answered, in the interface language, empty when there is none.
// Every form of the data set's tables the program ever wrote passes: plain columns with a declared
// type, no constraints but the cache table's PRIMARY KEY.
std::string foreignCode(Db& db);
// The same for one table's definition (the text of CREATE TABLE): CHECK, generated columns and
// collations.
std::string foreignCodeInTable(const std::string& table, const std::string& definition);

// The bytes the database file holds by its header: the page count times the page size where the
// header's count holds, else the file's size rounded up to whole pages. A file that is no SQLite file
// or whose header names more pages than it holds gets that verdict (not usable).
Verdict judgeSize(const std::filesystem::path& file, std::uint64_t& databaseBytes);

// What the start tells the user about a data set that is not usable (by name and reason, and what
// will happen to it); empty for a usable or missing one.
std::string startMessage(const std::filesystem::path& dataFile, const Verdict& verdict);

// At the start: a data set that holds SQL of its own is moved aside at once (as clearForReplacement
// does), so nothing opens it; answers what to tell the user (inspect's verdict otherwise, as
// startMessage words it), empty when there is nothing to tell.
std::string checkAtStart(const std::filesystem::path& dataFile, std::time_t now = std::time(nullptr));

struct Clearance {
    bool mayReplace = true;
    std::filesystem::path keptAs;  // where the data set that could not be opened was moved
    std::string message;           // for the user: where it was kept, or why nothing may replace it
};

// Makes way for a new data set at `dataFile`: nothing to do for a missing or usable one; one that
// cannot be opened or read is moved aside (keptAs, with its -journal, -wal and -shm); one of another
// user, or one that cannot be moved, may not be replaced (mayReplace false, nothing changed).
// `now` gives the date and time of the name.
Clearance clearForReplacement(const std::filesystem::path& dataFile, std::time_t now = std::time(nullptr));

// The name a data set kept at `now` gets beside `dataFile`, before any counter for a name taken.
std::filesystem::path keptName(const std::filesystem::path& dataFile, std::time_t now);

}  // namespace DataSetGuard
