#pragma once
// Parked data sets: byte-for-byte copies of data.sqlite kept beside the general database under a
// short code ("DEVR01" -> file "DEVR01.swap"), each with one row (Code, IBAN, LastDT, Datum) in
// table Swap of main.sqlite. The row is the index: a copy without a row is never listed, and its
// file name still counts as taken so that it is never overwritten.
//
// Codes hold only letters and digits, so a code is always a plain file name inside the folder; a
// code read back from Swap that breaks this rule is refused. Every value reaches SQL bound.
//
// The program's own general database is reached through this thread's connection of the settings
// store (DECLenFUNCT::settingsConnection), so the key is not derived again per operation; another
// place gets a connection of its own per operation.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ParkedDataSets {

// Where the operations work: the general database (and its key), the folder of the parked copies
// and the current data database.
struct Place {
    std::filesystem::path generalDb;
    std::string key;
    std::filesystem::path swapFolder;
    std::filesystem::path dataFile;
};
// The place the program uses: DBfolderALG, sALGkey, fSWAPfolder and fappDATA / "data.sqlite".
Place currentPlace();

struct Row {
    std::string code;    // Code
    std::string name;    // IBAN: the name the user gave
    std::string period;  // LastDT: StartDate "/" EndDate
    std::string date;    // Datum: local date of parking, YYYY-MM-DD
};

// The letters and digits of `name`, the first four in upper case, padded with "0" to four.
std::string codeStem(const std::string& name);
// Whether a code may name a file: non-empty, letters and digits only.
bool isSafeCode(const std::string& code);
// The lowest free code of the name: stem and a counter of at least two digits (DEVR01, DEVR100).
// A code is taken when a row of Swap has it or its file exists. "NIL" when the general database
// cannot be opened or read.
std::string sUniekID(const Place& place, const std::string& name);
inline constexpr const char* kNoCode = "NIL";

// The file of a code: swapFolder / (code + ".swap").
std::filesystem::path parkedFile(const Place& place, const std::string& code);

enum class Outcome {
    Done,
    NoGeneralDb,  // the general database cannot be opened: nothing changed; `message` tells the user why
    NoDataSet,    // park: there is no data.sqlite
    NoCode,       // park: no code could be made ("NIL")
    RefusedCode,  // restore/delete: the code is not a plain file name
    Missing,      // restore: the parked file is gone; its row was removed
    Failed,       // a copy, rename, delete or statement failed; `message` says why
};

struct ListResult {
    std::vector<Row> rows;  // in the order the database returns them
    // Done, NoGeneralDb (`error` tells the user why) or Failed (`error` is the database's message);
    // rows is empty unless Done.
    Outcome outcome = Outcome::Done;
    std::string error;
};
ListResult list(const Place& place);

struct Result {
    Outcome outcome = Outcome::Done;
    std::string code;
    std::string message;
    bool ok() const { return outcome == Outcome::Done; }
};

// Copies data.sqlite to a temporary file beside the code's file (core/TempFiles.h: named after this
// process), written whole and to disk; then records the row (Code, the name as typed, the data set's
// period and `today`) and gives the copy its name by a rename. A failed copy writes no row; a failed
// insert or rename removes the copy and the row again. A run killed at any moment leaves either a
// temporary file without a row (removed at the next start) or a row with its complete copy under the
// temporary name, which the next start puts in place (finishInterruptedParking).
Result park(const Place& place, const std::string& name, const std::string& today);

// Replaces data.sqlite by a copy of the parked file. `replace(source, dataFile)` does the
// replacement (copy to a temporary file, check, atomic rename) and answers an empty text when it
// succeeded or the reason it did not; data.sqlite must stay as it was on failure. The parked file
// and its row stay. A missing parked file removes the row and answers Missing.
using ReplaceFunction =
    std::function<std::string(const std::filesystem::path& source, const std::filesystem::path& dataFile)>;
Result restore(const Place& place, const std::string& code, const ReplaceFunction& replace);

// Deletes the parked file (when present), then its row.
Result remove(const Place& place, const std::string& code);

// Whether the current data set is kept in a parked copy: NoDataSet without data.sqlite; Parked
// when a copy listed in Swap holds exactly the same bytes; NotParked otherwise, also when the list
// cannot be read (nothing then proves that a copy exists). Restoring over a NotParked data set
// loses it, so the window asks first.
enum class CurrentState { NoDataSet, Parked, NotParked };
CurrentState currentState(const Place& place);

// What a killed park left in the folder of the copies, tidied at start, so that the list and the
// files agree: a complete copy whose row was written takes its name, every other temporary file of
// a process that is gone is removed (core/TempFiles.h), and so is an earlier release's unfinished
// copy "CODE.swap.tmp". Links and files of other users are left alone; nothing is done when the
// general database cannot be read. Answers how many files were put in place or removed.
int finishInterruptedParking(const Place& place);

// Today's local date as YYYY-MM-DD.
std::string localDate();

// The accounts of a set (its account list, " | " between them) as a question names them: the first
// three and how many more there are ("NL01… | NL02… | NL03… … and 147 more", in the interface
// language), so that a set of hundreds of accounts is asked about in a box that fits the screen.
// A list of four or fewer stays whole.
std::string namedAccounts(const std::string& accounts);

}  // namespace ParkedDataSets
