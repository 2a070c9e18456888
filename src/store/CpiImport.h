#pragma once
// Import of the corruption-perception scores into cpiindex.db (table CPIindex: ISO2 TEXT, CPIscore
// INTEGER, YEAR INTEGER) from Transparency International's CPI results file that the user downloads
// and saves as CSV. We ship no scores: the user imports them.
//
// The file: UTF-8 (a byte-order mark is skipped) or any ASCII-compatible text; fields separated by
// ";", "," or TAB (the most frequent one on the heading line), fields in double quotes may hold the
// separator. Title and blank lines may stand before the heading line, which is the first line with a
// column headed "ISO3". Every column headed "CPI score YYYY" (letter case and blanks free, also
// "CPI YYYY score") gives that year's scores; other columns are ignored. The ISO3 codes are mapped to
// the two-letter codes through column alpha3 of countryiso.db (Kosovo, which has no ISO code, as
// "XK", the code of its IBANs). An empty score is no score.
//
// Whatever is wrong stops the import with a message that names the line: no heading line, no score
// column, a year twice, an unknown or missing code, a score that is not a whole number from 0 to
// 100, a country with two scores for one year, no score at all. The new database is written beside
// the target and renamed over it only when complete, so an existing cpiindex.db stays otherwise.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace cpiimport {

class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ImportSummary {
    std::size_t scores = 0;  // rows written
    std::vector<int> years;  // the years found, in heading order
};

// Reads csvFile and writes target (normally "cpiindex.db" in the resources folder); countryIsoDb is
// read only. Throws ImportError.
ImportSummary importCpi(const std::filesystem::path& csvFile, const std::filesystem::path& countryIsoDb,
                        const std::filesystem::path& target);

}  // namespace cpiimport
