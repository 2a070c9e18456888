#pragma once
// The conversion of a data set's amounts into another currency, without windows: every
// Transactions row of the source currency gets the rate of its booking date, in one transaction
// together with the balances of the converted accounts and the data set's "Currency" fact.
// A failure rolls everything back: the data database is either converted or left as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/NumberText.h"

namespace Currency {

// Today's local date, "YYYY-MM-DD" (the last day of a daily-rate request).
std::string today();

// Whether a currency code is the euro (letter case ignored).
bool isEuro(const std::string& code);

// The rate text of the conversion dialog read as a number: its first "," taken as ".", then a
// plain decimal number. *ok is false when it is not one.
double readRateText(const std::string& text, bool* ok = nullptr);

// The rate the user typed in the conversion dialog, read two ways: as the interface language writes
// numbers (numbertext::typedNumber with the signs given: "1.450,5" in Dutch, "1,450.5" in English,
// "1 450,5" in French, or the stored form "1.0855") and as the field has always been read
// (readRateText: "1,0", "0,92", "0.92" in every language). A text that only one reading takes, or
// that both take as the same number, is that number. A text the two read as different numbers
// ("1,450" in English: 1450 or 1.45; "1.085" in Dutch: 1085 or 1.085) is ambiguous: the amounts are
// divided by the rate, so a guess would be a thousand times off.
struct TypedRate {
    enum class Kind { Number, NoNumber, Ambiguous };
    Kind kind = Kind::NoNumber;
    double value = 0;      // Number: the rate; Ambiguous: the language's reading
    double otherValue = 0;  // Ambiguous: the reading with the first "," as decimal mark
};
TypedRate readTypedRate(const std::string& text, const numbertext::Signs& signs);

struct ConversionRequest {
    std::filesystem::path dataFile;  // data.sqlite
    std::string source;              // rows whose StmtCcy equals this text exactly are converted
    std::string target;              // their new StmtCcy
    // The rate of a booking date: units of the target per unit of the source. A value that is not
    // greater than zero (no rate for that date) leaves the row as it is.
    std::function<double(const std::string& date)> rateFor;
};

enum class ConversionOutcome {
    Converted,      // committed (rows without a rate are counted, not converted)
    NoDatabase,     // the data database cannot be opened
    NoRows,         // no row has the source currency; nothing changed
    DatabaseError,  // rolled back; message holds the database's message
};

struct ConversionReport {
    ConversionOutcome outcome = ConversionOutcome::DatabaseError;
    std::int64_t converted = 0;            // Transactions rows converted
    std::int64_t withoutRate = 0;          // Transactions rows of the source currency left as they were
    std::int64_t balancesConverted = 0;    // Balansen rows converted
    std::int64_t balancesWithoutRate = 0;  // Balansen rows of converted accounts left as they were
    std::string message;
};

// Converts, per row of Transactions with StmtCcy = source (in the order SQLite returns them):
// Amt (and AmtDtlsAmt of a detail row, Details = "true") multiplied by the rate of BookgDt, StmtCcy
// set to the target. Then the Balansen rows of the accounts (StmtIBAN) that had a row converted and
// whose Ccy is the source: Amt multiplied by the rate of Dt, Ccy set to the target. Then the fact
// "Currency" is derived again as an import derives it. All in one transaction. Database failures
// are reported in the answer; any other exception (out of memory) passes after the roll-back.
ConversionReport convertDataDb(const ConversionRequest& request);

}  // namespace Currency
