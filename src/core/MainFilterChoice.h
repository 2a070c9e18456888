#pragma once
// What the main filter window makes of the user's choice when it is confirmed: the filter string
// sMainFilter (account clause "|" date clause, read back through sGetFilter), the date option, the
// period and the description shown in the main window's filter label.
//
//   sMainFilter forms:   "|"                     no account filter, no date filter
//                        "StmtIBAN IN ('A')|"    some but not all accounts
//                        "|(BookgDt BETWEEN '2024-01-01' AND '2024-03-31')"
//                        "StmtIBAN IN ('A','B')|(BookgDt BETWEEN ...)"
//
// Choosing no account or every account is no account filter. Accounts are trimmed and a quote in
// an account is doubled, so no account text can change the SQL the analyses build from it.

#include <string>
#include <vector>

namespace DECLenFUNCT {

struct MainFilterChoice {
    // One element per account row: a flag ("1" chosen, anything else not), "|" and the account.
    std::vector<std::string> accountOptions;
    bool dateFilter = false;
    std::string startDate;  // "YYYY-MM-DD", the start field; may be after endDate
    std::string endDate;
};

struct MainFilterResult {
    std::string accountClause;     // empty or "StmtIBAN IN (...)"
    std::string dateClause;        // empty or "(BookgDt BETWEEN 'earlier' AND 'later')"
    std::string mainFilter;        // accountClause + "|" + dateClause
    std::string filterOptionDate;  // "false||" or "true|earlier|later"
    std::string earlierDate;       // with dateFilter: the earlier and the later of the two dates
    std::string laterDate;
    std::string label;  // the main window's filter label; empty without any filter
};

MainFilterResult buildMainFilter(const MainFilterChoice& choice);

// The main window's filter label for a filter string of the forms above, in the interface language
// loaded now; empty for "|" (no filter) or a text without "|". A change of language builds the label
// again from sMainFilter, so that it never keeps the words of the language it was made in.
std::string mainFilterLabel(const std::string& mainFilter);

// Stores a confirmed choice: sMainFilter and sFilteroptionDATE, and with a date filter sStartDATE
// and sEndDATE (the earlier date first); without one the period keeps its value. Answers the text
// for the main window's filter label.
std::string confirmMainFilter(const MainFilterChoice& choice);

// No main filter any more: sMainFilter and sFilteroptionDATE as at start-up; every element of
// sFILTERoptionsIBAN chosen again. The period (sStartDATE, sEndDATE) is the data set's to set.
void resetMainFilter();

}  // namespace DECLenFUNCT
