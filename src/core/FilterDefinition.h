#pragma once
// One smart-filter or pivot definition as the smart-filter window hands it to the query task. A plain
// copy: the task reads it on its worker thread while the window waits, so it never reads the window
// or the smart-filter globals itself.

#include <string>
#include <vector>

struct SmartFilterDefinition {
    std::string table;                      // "Transactions" or "Balansen"; empty when none was chosen
    bool pivot = false;                     // false: field list with conditions; true: cross table
    std::vector<std::string> fields;        // output fields, in order (field-list mode)
    std::vector<std::string> condField;     // per condition row: field name
    std::vector<std::string> condOperator;  // per condition row: operator caption as shown
    std::vector<std::string> condValue;     // per condition row: value text ("|" separates list items)
    std::string pivotColumn;                // field whose distinct values become the columns
    std::string pivotRow;                   // field grouped on: one result row per value
    std::string pivotValue;                 // field the aggregate works on
    std::string pivotAggregate;             // "Som", "Aantal", "Gemiddeld", "Laagste" or "Hoogste"

    // The definition held in the smart-filter globals (CAMTMT940::filter...) plus the chosen table.
    static SmartFilterDefinition fromGlobals(const std::string& table);
};
