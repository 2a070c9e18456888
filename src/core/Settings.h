#pragma once
// The settings store: rows (Tag, Info) of table Algemeen in the keyed general database
// DECLenFUNCT::DBfolderALG, opened with DECLenFUNCT::sALGkey.
//
// Each thread keeps one keyed connection to the general database and reuses it (the key derivation
// costs tens of milliseconds per open); it is reopened when DBfolderALG or sALGkey changes. Every
// call still reads what was committed before it, by any connection.

#include <string>

class Db;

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

// Replaces the tag's rows by one row (tag, value). Writes nothing, silently, when the general
// database cannot be opened.
void SetALGEMEEN(const std::string& tag, const std::string& value);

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

// This thread's connection to the general database, opened when needed (the one the settings
// calls use); nullptr when the database cannot be opened.
Db* settingsConnection();

}  // namespace DECLenFUNCT
