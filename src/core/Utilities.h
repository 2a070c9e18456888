#pragma once
// The main filter's SQL clauses and small text and timing utilities.

#include <cstdint>
#include <string>
#include <vector>

namespace DECLenFUNCT {

// SQL text of the main filter (sMainFilter) for a query on table Transactions:
//   mode 1: " WHERE <accounts> AND <dates>" (either part may be missing; empty without filter)
//   mode 3: " AND <dates>" or empty (for a query that has WHERE conditions of its own)
//   mode 2: the accounts the filter allows joined by " | "; without an account filter the data-set
//           fact IBAN of the data database fappDATA/data.sqlite.
//   other modes: empty.
// Accounts holding a single quote are written with the quote doubled, so they never change the
// query.
std::string sGetFilter(std::int64_t mode);

// Builds the account condition of the main filter: "StmtIBAN IN ('a','b')" with every account
// trimmed and its single quotes doubled; empty when no account is given.
std::string accountCondition(const std::vector<std::string>& accounts);

// The accounts the main filter's account condition names (as stored, quotes undoubled); empty
// without an account filter.
std::vector<std::string> mainFilterAccounts();

// Keeps only tab, line feed, carriage return and bytes 32 to 127; every character outside ASCII is
// dropped whole.
std::string sCleanUFT8(const std::string& text);

}  // namespace DECLenFUNCT

// Today's local date as YYYY-MM-DD.
std::string localDateToday();

namespace CAMTMT940 {

// Waits the given number of milliseconds (at least that long) without burning the processor.
// Other threads go on running; the calling thread sleeps.
void Wacht(std::int64_t milliseconds);

}  // namespace CAMTMT940
