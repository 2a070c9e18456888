#pragma once
// Work in the open data set that its statement files cannot give back: accounts renamed, a currency
// conversion, the statement numbering per day (each marked in table Generiek by the change itself,
// in its own transaction, one row "Bewerkt" per kind), and a risk calculation (a risk table with
// rows). Replacing such a data set by a fresh import or a .KVS copy asks first unless it is parked
// (importexport/ReplaceQuestion.h).

#include <filesystem>
#include <vector>

class Db;

namespace DataSetWork {

// In the order of the language table's list of work kinds.
enum class Work { AccountsRenamed = 0, CurrencyConverted = 1, StatementsPerDay = 2, RiskCalculation = 3 };

// Records, inside the caller's transaction on the data database, that the rows now hold this work.
// Throws DbError as the caller's other statements do; a database without Generiek records nothing.
void mark(Db& db, Work work);

// The work the data set holds, in the enum's order; empty when it holds none, when there is no
// data set, or when it cannot be read (nothing then proves that work would be lost).
std::vector<Work> heldWork(const std::filesystem::path& dataFile);

// The fact key of the marks in Generiek.
inline constexpr const char* kFactKey = "Bewerkt";

}  // namespace DataSetWork
