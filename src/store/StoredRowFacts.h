#pragma once
// The summaries behind the row facts of an import (store/DataSetChange.h, writeRowFacts), gathered
// while a reader stores its rows, so that a large import into a new data database need not read
// every row once more to derive them.
//
// The tally follows SQLite's own arithmetic for the summary query: a row counts as a credit when
// its CdtDbtInd is the text "CRDT", every other row (no mark included) as a debit; the amount of a
// row is AmtDtlsAmt when Details is "true", Amt otherwise, and a row without amount adds nothing;
// the sums are SQLite's compensated sums (Kahan-Babuska-Neumaier) in the order the rows were stored; the dates are the least and
// greatest booking date as text (rows without one left out); the currency is the least statement
// currency, none when any row lacks one. A value the tally cannot judge as the query would (an
// amount stored as text, a number in a text column) spoils it, and the query is run as before.
//
// A reader that tallies hands the tally over when its rows are committed:
//   StoredRowFacts::publish(databaseFile, tally);
// and the facts of the batch take it (StoredRowFacts::take) and use it only when the table holds
// exactly the rows tallied (the table was empty when the reader began; writeRowFacts checks the
// row count by the last row id).

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace StoredRowFacts {

class Tally {
public:
    // One stored row. A missing value (NULL) is nullptr/nullopt.
    void add(std::optional<std::string_view> cdtDbtInd, std::optional<std::string_view> details,
             std::optional<double> amt, std::optional<double> amtDtlsAmt, std::optional<std::string_view> bookgDt,
             std::optional<std::string_view> stmtCcy);
    // A row whose values the tally cannot follow was stored: the tally no longer counts.
    void spoil() { spoiled_ = true; }

    bool usable() const { return !spoiled_ && rows_ > 0; }
    std::int64_t rows() const { return rows_; }
    std::int64_t credits() const { return credits_; }
    std::int64_t debits() const { return rows_ - credits_; }
    double creditSum() const { return creditSum_.value(); }
    double debitSum() const { return debitSum_.value(); }
    // The least and greatest booking date; empty when no row has one.
    std::string firstDate() const { return firstDate_.value_or(std::string()); }
    std::string lastDate() const { return lastDate_.value_or(std::string()); }
    // The least statement currency; empty when a row has none.
    std::string currency() const { return currencyMissing_ ? std::string() : currency_.value_or(std::string()); }

private:
    bool spoiled_ = false;
    std::int64_t rows_ = 0;
    std::int64_t credits_ = 0;
    // SQLite's SUM over doubles: the running sum and the rounding errors it left, gathered apart
    // (Kahan-Babuska-Neumaier); the result is the two added, unless the errors overflowed.
    struct CompensatedSum {
        double sum = 0.0;
        double error = 0.0;
        void add(double r);
        double value() const { return std::isfinite(error) ? sum + error : sum; }
    };
    CompensatedSum creditSum_;
    CompensatedSum debitSum_;
    std::optional<std::string> firstDate_, lastDate_, currency_;
    bool currencyMissing_ = false;
};

// The tally of the rows a reader stored into an empty table of databaseFile; replaces any earlier.
void publish(const std::filesystem::path& databaseFile, const Tally& tally);
// Forgets any tally (a new batch begins, or a reader stored rows without tallying).
void forget();
// The tally published for databaseFile, once: the slot is empty afterwards.
std::optional<Tally> take(const std::filesystem::path& databaseFile);

}  // namespace StoredRowFacts
