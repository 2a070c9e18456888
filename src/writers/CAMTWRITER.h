#pragma once
// Builds the whole data database (Transactions and Balansen of data.sqlite in DECLenFUNCT::fappDATA)
// as one camt.053.001.02 bank-to-customer statement, held in memory as a libxml2 document tree in
// CAMTXML. It writes no file; whoever calls maakbestand takes the tree.
//
// One statement per account, and per currency of an account whose rows are in several (so no amount
// is written in another currency and no balance summed across currencies): the account, currency
// and servicer of its first row (by BookgDt, then NTRYcount), its earliest opening (PRCD or OPBD) and
// latest closing (CLBD) balance of the same account (and currency), then one Ntry per row. The document is valid against the schema for
// whatever data set a reader made: texts are cleaned (invalid UTF-8 repaired, characters XML 1.0
// forbids removed) and cut to their elements' lengths, optional elements that would be empty are
// left out, an account that is no IBAN goes under Othr/Id, a BIC or code that cannot be one is left
// out, amounts are written as magnitudes with their indicator (a row whose amount no document can
// hold, or whose amount the reader could not read, is left out and reported in the error report;
// a detail amount that was not read is left out of its details). The currency is the first row's, else the balances', else "XXX" (none). A
// data set without balances gets an opening of 0 and a closing of its entries, as the exports
// take them. Every row that names a counterparty, a reference or a remittance text keeps it in
// its transaction details, with or without details of its own. Creation times carry the
// machine's offset from UTC.
//
// NULL columns and missing rows read as empty text and 0. A data database that cannot be opened
// ends the call quietly with CAMTXML unchanged; any other failure (no folder, no Balansen table, a
// missing column, a failing query, a balance no document can hold) frees the unfinished document,
// leaves CAMTXML as it was and is thrown to the caller. Without the XML library (core/XmlLibrary.h)
// nothing is built: an explained exportkernel::WriteFailure says why.

#include <functional>
#include <memory>
#include <string>

#include <libxml/tree.h>

struct XmlDocFree {
    void operator()(xmlDoc* doc) const;
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// The local date and time of a build, as whole numbers.
struct LocalDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int utcOffsetMinutes = 0;  // local time minus UTC
};
LocalDateTime localNow();

// "2024-03-05T09:07:03.000+01:00": the creation time text of a build, with its offset from UTC.
std::string camtCreationTime(const LocalDateTime& t);
// The amount as "000000000001234.50": at least fifteen integer digits, two decimals, "." whatever
// the locale; a negative amount gets a leading "-".
std::string camtAmountText(double amount);

class CAMTWRITER {
public:
    explicit CAMTWRITER(std::function<LocalDateTime()> clock = localNow) : clock_(std::move(clock)) {}
    virtual ~CAMTWRITER() = default;

    virtual void maakbestand();

    // The document of the last successful build; null before the first one.
    XmlDocument CAMTXML;

private:
    std::function<LocalDateTime()> clock_;
};
