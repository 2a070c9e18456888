#pragma once
// Saved smart-filter definitions: rows (Code, Naam, JSON, Datum) of table Filters in the keyed
// general database DECLenFUNCT::DBfolderALG (key DECLenFUNCT::sALGkey). The JSON text is kept and
// handed back unchanged; nothing here looks inside it.
//
// A code is four characters made from the name and a counter of at least two digits ("MAAN01",
// "MAAN100"); the lowest free counter is taken, so the code of a deleted row is given again. Codes
// and every other value reach SQL bound, so a code read back from the table can never change a
// statement. Every operation uses this thread's keyed connection of the settings store
// (DECLenFUNCT::settingsConnection), so the key is not derived again per call.

#include <string>
#include <vector>

namespace SavedFilters {

struct Row {
    std::string code;  // Code
    std::string name;  // Naam, exactly as typed
    std::string date;  // Datum, YYYY-MM-DD
};

enum class Outcome {
    Done,
    NoDatabase,  // the general database does not open: nothing read or changed; `message` tells the user why
    NotFound,    // json: no row has the code
    Failed,      // a statement failed (table missing, file damaged); `message` says why (for add and
                 // remove in the user's words: the file may only be read, the disk is full ...)
};

struct ListResult {
    Outcome outcome = Outcome::Done;
    std::vector<Row> rows;  // in the table's stored order
    std::string message;
};
ListResult list();

// The four-character prefix of a name's code: the name without " ", "&", ".", "'", "-" and "_",
// its first four characters in capitals (ASCII and Latin letters), padded with "0" to four.
std::string codePrefix(const std::string& name);

// The code for a new row of this name: the prefix and the lowest counter (01, 02, ... 99, 100, ...)
// that no row has. "NIL" when the general database does not open; throws DbError when the search
// itself fails.
std::string sUniekID(const std::string& name);
inline constexpr const char* kNoCode = "NIL";

struct AddResult {
    Outcome outcome = Outcome::Done;
    std::string code;
    std::string message;
};
// Stores one row: the code of `name`, `name` as given, `json` and `today`.
AddResult add(const std::string& name, const std::string& json, const std::string& today);

struct JsonResult {
    Outcome outcome = Outcome::Done;
    std::string json;  // the JSON text of the first row with the code
    std::string message;
};
JsonResult json(const std::string& code);

struct RemoveResult {
    Outcome outcome = Outcome::Done;
    std::string message;
};
// Deletes every row with the code.
RemoveResult remove(const std::string& code);

}  // namespace SavedFilters
