#pragma once
// Country and currency names by ISO code, from "countryiso.db" (table 'ISO landen': name, code,
// ..., ordered by column iso) and "curiso.db" (table isovaluta: code, name, ..., ordered by column
// CURcode) in the resources folder. Loaded once at start-up; a missing or unreadable database
// leaves its lists empty and its lookups answer the empty text.
//
// Where a table also has a column per interface language (NL, EN, DE, FR), a lookup answers the
// name in the current language DECLenFUNCT::sTaal, falling back on the table's first name column.

#include <string>
#include <vector>

namespace ISOloader {

extern std::vector<std::string> sLANDISONAME;
extern std::vector<std::string> sLANDISOCODE;
extern std::vector<std::string> sCURISOCODE;
extern std::vector<std::string> sCURISONAME;

void OpenISOcountryList();
void OpenISOcurrencyList();

// The name of the first row with this code (ASCII case-insensitive); empty when there is none.
std::string sISOcountryNAME(const std::string& code);
std::string sISOcurNAME(const std::string& code);

// Empties every list (tests; the start-up loads once per run).
void clearLists();

}  // namespace ISOloader
