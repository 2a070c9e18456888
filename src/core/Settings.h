#pragma once
// The settings store: rows (Tag, Info) of table Algemeen in the keyed general database
// DECLenFUNCT::DBfolderALG, opened with DECLenFUNCT::sALGkey.
//
// Each thread keeps one keyed connection to the general database and reuses it (the key derivation
// costs tens of milliseconds per open); it is reopened when DBfolderALG or sALGkey changes. Every
// call still reads what was committed before it, by any connection.

#include <functional>
#include <string>

class Db;
class DbError;

namespace DECLenFUNCT {

// The general database's key: a fixed text of 16 characters, the same in every run. The start-up
// copies it into sALGkey. Never log or show it.
extern const char* const kGeneralDatabaseKey;

// The value of the single row with this tag; the empty text when no row or several rows have it,
// or when the general database cannot be opened. Throws DbError when the query itself fails
// (for example a general database without table Algemeen).
std::string sGetALGEMEEN(const std::string& tag);

// The same without throwing: the value, or fallback when it is empty or cannot be read. A query that
// fails is written to the debug log. Use it wherever a missing setting simply means "not set".
std::string settingOr(const std::string& tag, const std::string& fallback = {}) noexcept;

// Replaces the tag's rows by one row (tag, value); answers whether it was kept. A value the general
// database did not take (a file or folder that may only be read, a full disk, a file that does not
// open) is used for the rest of this run all the same: sGetALGEMEEN answers it. The first such
// failure after a write that was kept (or since the start) calls the notice of
// setSettingsNotKeptNotice. Nothing is written or told when DBfolderALG is not set.
bool SetALGEMEEN(const std::string& tag, const std::string& value);

// Called on the writing thread when a setting was not kept (see SetALGEMEEN); the text to show is
// settingsNotKeptText(), composed when it is shown, in the language of that moment. An empty
// function (the default) only writes the failure to the debug log.
void setSettingsNotKeptNotice(std::function<void()> notice);
// "The settings file X cannot be written (why): settings you change apply until Korvalis closes,
// but are not kept." for the last setting that was not kept; empty when every write was kept.
std::string settingsNotKeptText();
// The same for a conversion, which ends when the file is written.
std::string settingsNotKeptInConversionText();
// How many writes of this run were not kept (a caller compares it before and after a step).
long long settingsNotKeptCount();
// Forgets the values that were not kept and the failure told (resetToInitial does this).
void forgetSettingsNotKept();

// Walks the stored program version up to sProgvers one version step at a time ("1.0" -> "1.1" ...
// "1.6" -> "1.7"). A version that no step names stops the walk. No step changes stored data.
// Answers the number of steps taken.
int Updatebegeleider(const std::string& storedVersion);

// Closes this thread's connection to the general database (for example before the file is
// replaced or removed). The next call opens a new one.
void closeSettingsConnection();

// Hands this thread's settings store an open connection to the general database DBfolderALG
// opened with sALGkey, so the next calls reuse it instead of deriving the key again. A connection
// that is not open is dropped.
void adoptSettingsConnection(Db&& db);

// Why the general database did not open.
enum class GeneralDbProblem {
    None,
    Missing,      // no file at DBfolderALG (or DBfolderALG is not set)
    NotReadable,  // the key does not fit or the file is no database
    Locked,       // another connection holds a lock longer than the busy time-out
    Failed,       // any other failure; `detail` says which
};

// This thread's connection to the general database, or why there is none.
struct GeneralConnection {
    Db* db = nullptr;  // the connection the settings calls use; nullptr when it did not open
    GeneralDbProblem problem = GeneralDbProblem::None;
    std::string detail;  // the database's own message (it never holds the key)
    explicit operator bool() const { return db != nullptr; }
};

// This thread's connection to the general database, opened when needed.
GeneralConnection settingsConnection();

// Why a write of the general database failed, in the current language: our own words (a file or
// folder that may only be read, a full disk, another program holding it ...), never the database
// library's text.
std::string generalDbWriteReason(const DbError& error);
// The same when the general database did not open for the write.
std::string generalDbWriteReason(const GeneralConnection& connection);

// The problem a failed open of a general database reports.
GeneralDbProblem generalDbProblem(const DbError& error);

// What the user is told when the general database `file` did not open: which file, why, and that
// nothing was changed. In the current language.
std::string generalDbProblemText(GeneralDbProblem problem, const std::string& file, const std::string& detail);
// The same for this thread's connection (file DBfolderALG).
std::string generalDbProblemText(const GeneralConnection& connection);

}  // namespace DECLenFUNCT
