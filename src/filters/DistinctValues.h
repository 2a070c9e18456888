#pragma once
// What the distinct-value picker reads and answers, without widgets: the distinct values of one
// column of the data database (at most kMaxDistinctValues, ascending as SQLite orders them), and
// the answer text built from the chosen values. No Qt here: headless.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace filterpicker {

constexpr std::size_t kMaxDistinctValues = 30000;

struct Values {
    std::vector<std::string> values;  // in the database's ascending order; NULL as the empty text
    std::string error;                // why nothing (or only part) was read; empty when all went well
    // The data database is there but could not be opened or read (locked, damaged, a failed query):
    // the user is told. A missing data database or a name that is no real table or column is not
    // such a failure: the list is simply empty.
    bool readFailed = false;
    std::string reason;  // that failure in the user's words (the file's state where that is the cause)
};

// The statement for a table and a field that were checked to exist (quoted identifiers).
std::string distinctSql(const std::string& table, const std::string& field);

// Reads the distinct values of `field` in `table` of the data database `dataDb`. The table must be
// one of the two the smart filter offers and the field one of its real columns (compared without
// regard to case); otherwise, and when the file is missing or cannot be read, the list is empty.
Values distinctValues(const std::filesystem::path& dataDb, const std::string& table, const std::string& field);

// The picker's answer: the chosen values joined by "|" in their order; when that is empty, the
// top-most selected distinct value; else empty. On a number field (FilterQuery::numberField) a value
// is listed as the database writes it ("1.085"), while the smart filter reads its value as the user
// types numbers: in Dutch and German "1.085" is one thousand and eighty-five. A listed number that
// would be read as another number is answered in the interface language's form ("1,085"); every
// other value stays as listed.
std::string answer(const std::vector<std::string>& chosen, const std::vector<std::string>& selectedDistinct,
                   const std::string& field = {});

}  // namespace filterpicker
