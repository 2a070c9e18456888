#pragma once
// The export's order of rows as the statement reader keeps it, and the SQL pieces its parts
// (ExportRowSelection.cpp, ExportStatements.cpp, ExportRowWarnings.cpp) share: the temporary
// tables, the select over them, a column or NULL, a row's amount, the main filter with one more
// condition, and how many rows of one problem are told one by one. Only the export kernel's own
// files include it.

#include <string>
#include <string_view>
#include <vector>

#include "core/Text.h"

namespace exportkernel::rowsql {

// Both cursors walk the export's order, kept once as a list of row ids in a temporary table whose
// own row id is the position: only the sort keys are sorted, never whole rows, and each row is then
// fetched by its row id.
inline constexpr const char* kOrderTable = "temp.kv_export_order";
// The accounts whose rows are in more than one currency.
inline constexpr const char* kAccountsTable = "temp.kv_export_currencies";

inline std::string ordered(const std::string& columns) {
    return "SELECT " + columns + " FROM " + kOrderTable + " o JOIN Transactions t ON t.rowid = o.r ORDER BY o.rowid";
}

// Columns of the look-ahead cursor.
enum Ahead { aRowid, aIBAN, aSeq, aCcy, aInd, aDetails, aAmt, aDtlAmt, aBookg, aVal, aMsgId, aStmtId, aFile, aKey };

// SQL: the column when the table has it, else NULL.
inline std::string columnOrNull(const std::vector<std::string>& present, std::string_view name) {
    for (const auto& p : present)
        if (textEquals(p, name)) return std::string(name);
    return "NULL";
}

// SQL: a row's amount as rowAmount takes it, the detail amount where Details is "true".
inline std::string rowAmountSql(const std::vector<std::string>& present) {
    return "(CASE WHEN lower(" + columnOrNull(present, "Details") + ") = 'true' THEN " +
           columnOrNull(present, "AmtDtlsAmt") + " ELSE " + columnOrNull(present, "Amt") + " END)";
}

// The main filter (" WHERE ..." or empty) with one more condition.
inline std::string withCondition(const std::string& filter, const std::string& condition) {
    const std::string where = " WHERE ";
    if (filter.compare(0, where.size(), where) == 0)
        return where + "(" + filter.substr(where.size()) + ") AND (" + condition + ")";
    return where + condition;
}

inline constexpr int kReportedRows = 10;

}  // namespace exportkernel::rowsql
