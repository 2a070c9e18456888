#pragma once
// Balance of an account at a date, the day-statement rebuild and the statement number of exports.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/DataDb.h"

namespace CAMTMT940 {

// Balance of the account at the start of the date ("YYYY-MM-DD"): the earliest opening balance of
// the account in Balansen ("PRCD" rows, or "OPBD" rows when the account has no "PRCD" row; the
// account matches as a prefix, ASCII case-insensitive) moved by the signed amounts of the account's
// Transactions rows (account matched exactly) between the balance's date and the asked date. With
// bAllStatements false, both the opening balance and the movements are limited to the statement
// number. Movements are selected by ValDt when useValDt is true, by BookgDt otherwise (callers pass
// DECLenFUNCT::bUSEvalDT). Positive for a credit balance. 0 when there is no database, no
// connection or no opening balance. A database error of a query throws DbError.
double dGetSaldo(const std::string& account, const std::string& statementNr, const std::string& date,
                 bool bAllStatements, bool useValDt, const std::filesystem::path& fDatabase = dataDbPath());
// Same, of the rows in one currency only (Balansen.Ccy and Transactions.StmtCcy, trimmed and in
// capitals, equal to currency): the balance of one currency of an account that holds several.
double dGetSaldoInCurrency(const std::string& account, const std::string& statementNr, const std::string& date,
                           bool bAllStatements, const std::string& currency, bool useValDt,
                           const std::filesystem::path& fDatabase = dataDbPath());
// Same, reading DECLenFUNCT::bUSEvalDT.
double dGetSaldo(const std::string& account, const std::string& statementNr, const std::string& date,
                 bool bAllStatements);

// Fast path for callers that ask many balances of one data set (the statement exports, the day
// rebuild): reads Balansen and Transactions once and answers every dGetSaldo by lookup, with the
// same answers as the literal queries. Build it once per run, after the data set is complete; it
// does not see later changes. Throws DbError when the tables cannot be read; a missing database
// gives an index that answers 0 everywhere.
class SaldoIndex {
public:
    SaldoIndex(const std::filesystem::path& fDatabase, bool useValDt);
    ~SaldoIndex();
    SaldoIndex(const SaldoIndex&) = delete;
    SaldoIndex& operator=(const SaldoIndex&) = delete;

    double dGetSaldo(const std::string& account, const std::string& statementNr, const std::string& date,
                     bool bAllStatements) const;
    // Of the rows in one currency (dGetSaldoInCurrency); an empty currency is the call above.
    double dGetSaldo(const std::string& account, const std::string& statementNr, const std::string& date,
                     bool bAllStatements, const std::string& currency) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Rebuilds Balansen as one opening ("PRCD") and one closing ("CLBD") row per account and value date,
// with the day of the year of the value date ("001" to "366") as their statement number
// (StmtElctrncSeqNb) and identification (StmtId), and renumbers every transaction with the day
// number of its value date, all in one transaction. Each statement's days run on from its own
// opening balance; when several statements share a day, the day's opening is its first statement's
// opening and its closing is its last statement's closing, so the imported balances are kept. The
// data set is marked as holding this work (store/DataSetWork.h). Answers an empty text when done or when
// the file is no database that opens (then nothing changes); otherwise the message to show, in the
// interface language (a data set another program holds among them), and the database is exactly as it was.
std::string mUPDATE_StmtElctrncSeqNb(const std::filesystem::path& fDatabase = dataDbPath());

// Statement number for the MT940 and CODA writers, from the settings AFSCHRNR (number) and
// AFSCHRNRTYPE ("A" running: stores the next number; any other kind: the same number every time),
// written with leading zeros to at least `width` digits.
std::string sAFSCHRNR(std::int64_t width);

}  // namespace CAMTMT940

namespace SEPAtoolsMOD {
// The text repeated count times; empty for a count of 0 or less.
std::string Repeat(const std::string& text, std::int64_t count);
}  // namespace SEPAtoolsMOD
