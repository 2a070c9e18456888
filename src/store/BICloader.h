#pragma once
// The BIC reference table in memory: the BIC of the bank behind a Dutch or Belgian IBAN.
// Loaded once at start-up; afterwards only read (lookups may come from the export worker).

#include <filesystem>
#include <string>
#include <vector>

namespace BICloader {

// Parallel lists, entry i of each from the same row of biccodes.db.
extern std::vector<std::string> sBICBANKNAME;
extern std::vector<std::string> sBICCODE;
extern std::vector<std::string> sBICSEARCHCODE;

// Appends every row of table biccodes of the given file ("biccodes.db" in the resources folder,
// Platform::resourcesFolder(), when none is given) to
// the lists. A missing or unreadable file (or one without the table) loads nothing; never throws.
void OpenBICcodesLIST(const std::filesystem::path& bicCodesDb);
void OpenBICcodesLIST();

// The BIC of an IBAN: search code "NL" + characters 5-8 or "BE" + characters 5-7; the first entry
// with that search code wins. Empty when not found or for any other country.
std::string sBICcodeGET(const std::string& iban);

// Empties the lists (tests).
void clear();

}  // namespace BICloader

namespace BICloader {

// Builds a biccodes.db from a CSV text source with the header "Land,Bankcode,BIC,Banknaam" (UTF-8,
// fields in double quotes where they hold a comma). Table biccodes (ID, Land, BIC, Banknaam,
// Search) with Search = Land + Bankcode. Throws std::runtime_error on a missing or malformed source.
void buildBicCodesDb(const std::filesystem::path& csvFile, const std::filesystem::path& outFile);

}  // namespace BICloader
