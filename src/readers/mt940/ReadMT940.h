#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "core/RunReport.h"

// Reads fFile (MT940, or MT942 when bMT942) into the data database fDatabase (which holds the tables
// of a fresh data set): one connection and one transaction per file. Problems of the file go into
// CAMTMT940::sERROR; rows stored before a problem in the file's lines stay. A file that cannot be
// read to its end (a read error half-way) is dropped whole. A statement whose stored entries do not
// give its closing balance (MT942: its ":90D:"/":90C:" totals) is reported, its rows stay as read.
// Raises the batch counters
// and sets CAMTMT940::bBANKklaar when it has finished with the file, whatever happened. Never throws.
// Answers what this run reported (core/RunReport.h).
RunReport ReadMT940(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase, bool bMT942);

// What stands between two messages in CAMTMT940::sERROR: a blank line, a rule of 87 "-", a blank line.
inline std::string mt940MessageSeparator() { return "\n\n" + std::string(87, '-') + "\n\n"; }

// An MT940 date as "YYYY-MM-DD". A six-character date YYMMDD gets the century 20. Any other date is
// read as MMDD in the year of referenceDate ("YYYY-MM-DD"), one year earlier for a December date
// with a January reference and one year later for a January date with a December reference.
// Nothing is validated: whatever comes in is cut up by these rules.
std::string sConvDatumMT940(std::string_view mt940Date, std::string_view referenceDate);
// The same date written into out, without building a text: for a date of six characters, or of four
// with a reference that begins with four digits (a date as stored). False, out unspecified, for any
// other input and for a year that would not have four digits.
bool convDatumInto(std::string_view mt940Date, std::string_view referenceDate, char (&out)[10]);

// An MT940 amount with a decimal comma ("1234,5") as a text with a point and two decimals
// ("1234.50"). Only the first comma counts as the decimal mark; text after the number is ignored;
// no number at all gives "0.00". Halves round away from zero. Independent of the locale.
std::string sConvAmntMT940(std::string_view amount);
