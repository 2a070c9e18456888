#pragma once
// The straightforward SQL forms of the search-term and sanctions scans: one LIKE statement pair per
// term, one joined statement for the details (at most 499 terms in this SQLite: two parameters a
// term), both over a temporary table of the search forms of the texts (each distinct text folded once
// by the SQL function kSearchFormFunction, which they give their connection), and the two
// INSERT ... SELECT passes that compare every counterparty name with every listed name. They are
// slow (the containment pass takes minutes to hours on a real list) and serve as the reference
// that the fast forms of SearchTerms.cpp and Sanctions.cpp are tested and benchmarked against.

#include <memory>
#include <string>
#include <vector>

#include "store/Dataset.h"

class Db;

namespace Dunmere::literal {

// Hit counts, one statement pair per term.
std::shared_ptr<Dataset> searchTermCounts(Db& data, const std::vector<std::string>& terms);
// Details, one statement with two bound values per term (throws past 499 terms).
std::shared_ptr<Dataset> searchTermDetails(Db& data, const std::vector<std::string>& terms);
// The screening's passes over a temporary name table, filling SanctionPartyHits; then the hit
// table as the fast form reads it. `listPath` is attached read-only as "sanc".
std::shared_ptr<Dataset> sanctionHits(Db& data, const std::string& listPath);

}  // namespace Dunmere::literal
