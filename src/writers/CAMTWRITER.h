#pragma once
// Builds the whole data database (Transactions and Balansen of data.sqlite in DECLenFUNCT::fappDATA)
// as one camt.053.001.02 bank-to-customer statement, held in memory as a libxml2 document tree in
// CAMTXML. It writes no file; whoever calls maakbestand takes the tree.
//
// One statement stands for the whole data set: the account, currency and servicer of the first row
// (by BookgDt, then NTRYcount), the earliest opening (PRCD) and the latest closing (CLBD) balance,
// then one Ntry per row of Transactions. Entry amounts carry the fixed currency "EUR" and the agent
// opposite the row's party the fixed BIC "ABNANL2A"; both creation times carry the fixed offset
// "+01:00". Every element is written, also with an empty text.
//
// NULL columns and missing rows read as empty text and 0. A data database that cannot be opened
// ends the call quietly with CAMTXML unchanged; any other failure (no folder, no Balansen table, a
// missing column, a failing query) frees the unfinished document, leaves CAMTXML as it was and is
// thrown to the caller. Texts that are not valid UTF-8 are repaired (MakeValidUTF8) first, so the
// tree always serialises to well-formed XML.

#include <functional>
#include <memory>
#include <string>

#include <libxml/tree.h>

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// The local date and time of a build, as whole numbers.
struct LocalDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalDateTime localNow();

// "2024-03-05T09:07:03.000+01:00": the creation time text of a build.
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
