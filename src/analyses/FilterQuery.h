#pragma once
// The smart filter's query: a pure builder (definition and the table's real columns -> SQL text and
// one type letter per result column) and the run that executes it on the data database.
//
// Field and table names are checked against the table's real columns (only "Transactions" and
// "Balansen" are offered) and written as quoted identifiers. Values are written as quoted text
// literals with every single quote doubled: complete for SQLite, and a picked list of thousands of
// values does not run into the limit on bound parameters.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/FilterDefinition.h"
#include "core/TaskRun.h"

class Dataset;

namespace FilterQuery {

// The four text functions of the query builder.
std::string escapeSQL(std::string_view value);    // every ' doubled
std::string splitwaarde(std::string_view value);  // a|b -> 'a', 'b' ; "" -> ''
std::string sColnaam(std::string_view value);     // keeps 0-9, A-Z, a-z and the blank
std::string Repeat(std::string_view piece, std::int64_t count);

// The two tables the smart filter offers ("Transactions", "Balansen") in their real spelling, for a
// name in any letter case; empty for any other name.
std::string resolveTable(std::string_view name);

// Whether a field is one of the number columns of the two tables (REAL and INTEGER in the data
// database's schema), any letter case: a condition on it compares numbers.
bool numberField(std::string_view field);
// Whether a condition on `field` with the operator caption `caption` compares numbers: a number field
// with any known operator but "contains" and "does not contain" (those match the stored text). Its
// value is read as numbers, so the language it was typed in matters.
bool comparesNumbers(std::string_view field, std::string_view caption);

struct Built {
    std::string sql;       // empty when error is set
    std::string types;     // one type letter per result column ("S", "R", "I", "D", "C")
    bool rowTags = false;  // the last selected column is the rowid (not a result column)
    std::string rowSql;    // with rowTags: the result columns of one row, its rowid the one parameter
    std::string rangeSql;  // with rowTags: the same columns of the rows whose rowid lies between its two
                           // parameters, rowid first, in rising rowid order
    std::string error;     // why no statement could be built
};

// Filter mode. `columns` are the chosen table's real column names.
Built buildFilter(const SmartFilterDefinition& def, const std::vector<std::string>& columns);
// Pivot mode, step 1: the statement that lists the column field's distinct values.
Built buildPivotDistinct(const SmartFilterDefinition& def, const std::vector<std::string>& columns);
// A listed value of the column field as the database holds it: a text, or a number (a whole number or
// a real) with its value. The distinct-value step reads each value's storage class.
struct PivotValue {
    enum class Kind { Text, Whole, Real, Null };
    std::string text;  // as the database writes it ("145.42", "10000.0")
    Kind kind = Kind::Text;
    double number = 0;
};
// Pivot mode, step 2: the cross table over the listed values (at most kMaxPivotValues, in the order
// the database returned them; they are sorted here). When every listed value that is not NULL is a
// number, the column field is numeric: its columns come in the order of their values and are headed
// by the value in the interface language's number form (pivotHeading); otherwise each column is
// named by sColnaam and the columns are ordered by sortPivotValues.
Built buildPivot(const SmartFilterDefinition& def, const std::vector<std::string>& columns,
                 const std::vector<PivotValue>& values);
// Texts only (every value a text).
Built buildPivot(const SmartFilterDefinition& def, const std::vector<std::string>& columns,
                 const std::vector<std::string>& values);
constexpr std::size_t kMaxPivotValues = 255;

// A number of a pivot's column or row field as the interface language writes it: a whole number
// without decimals, a real with two decimals, or as many more as it needs (at most nine), so that
// "145.42", "10000.0" and "188046.3" read "145,42", "10.000,00" and "188.046,30" in Dutch.
std::string pivotHeading(double value, bool whole);

// The pivot columns' order: values right-aligned with blanks to the longest (in characters), then
// by the ordinary text comparison, ties keeping their order.
std::vector<std::string> sortPivotValues(std::vector<std::string> values);

// The task: opens data.sqlite read-only, builds, runs and copies the rows (and row tags) into a new
// table. Finished with the table, Cancelled, or Failed with a message (missing data database or
// table, no table chosen, unknown field or operator, no output field, a rejected statement).
TaskResult run(TaskContext& task);

}  // namespace FilterQuery
