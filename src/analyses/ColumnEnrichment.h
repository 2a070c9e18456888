#pragma once
// Column operations of the result window: each builds a widened (or narrowed) copy of the shown
// table with values of the data database looked up by the transaction row ids the rows carry as
// tags. Headless: the window only hands the shown table over and shows what comes back.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/Dataset.h"

namespace enrich {

// The 52 columns of Transactions in table order.
const std::vector<std::string>& transactionFields();
// The 17 columns of the risk table in table order.
const std::vector<std::string>& riskFields();

// The distinct non-empty stripped tags, in order of first appearance.
std::vector<std::string> idSet(const Dataset& s);

struct AddedColumn {
    std::string heading;
    std::int64_t type = kTypeText;
};
// Gives the new cells of one row (1-based) of the shown table, one view per added column; the views
// must stay valid until the next call.
using RowCells = std::function<void(std::int64_t row, std::string_view* cells)>;
// The copy of s with the added columns, in order, directly after column k. When k lies outside
// 1..colcount the copy gets no new column (and `cells` is never called). The tags are carried
// stripped when the table uses them.
std::shared_ptr<Dataset> widenedCopy(const Dataset& s, std::int64_t k, const std::vector<AddedColumn>& added,
                                     const RowCells& cells);

// Insertion column: column, or the last column when it lies outside 1..colcount.
std::int64_t insertionColumn(const Dataset& s, std::int64_t column);

// How the rows named by the tags are read. Automatic asks a few ids in statements of at most 500
// ("... WHERE id IN (?,..)") and reads many ids, compared with the rows of the table, in one pass
// over the table joined here. Both forms give the same cells; the other two force one of them.
enum class IdLookup { Automatic, Batches, Scan };

struct Context {
    std::filesystem::path dataFile;               // data.sqlite
    std::function<void(const std::string&)> log;  // debug log (may be empty)
    std::vector<int>* batchSizes = nullptr;       // observed statement sizes (tests, benches)
    IdLookup lookup = IdLookup::Automatic;
};

// One field of Transactions after column `column`. s itself whenever nothing is added.
std::shared_ptr<Dataset> addTransactionField(const std::shared_ptr<Dataset>& s, const Context& ctx, std::int64_t column,
                                             const std::string& field, const std::string& heading);

// One column of the risk table (with "RiskExplanation" behind "RiskScore"). `failed` is set when the
// lookup failed and the user must be told to run the risk classification again.
std::shared_ptr<Dataset> addRiskColumn(const std::shared_ptr<Dataset>& s, const Context& ctx, std::int64_t column,
                                       const std::string& field, const std::string& heading, bool& failed);

// The description column of each transaction's code, from the reference database `codesFile`: the
// bank's own code (issuer "|" code, table BankTransCodes) or, with iso, the ISO 20022 code (domain
// "." family "." sub-family, table ISO20022Codetabel). dutch: Dutch text, English where it is empty.
std::shared_ptr<Dataset> addCodeDescription(const std::shared_ptr<Dataset>& s, const Context& ctx,
                                            const std::filesystem::path& codesFile, std::int64_t column,
                                            const std::string& heading, bool dutch, bool iso);

// Two letters A-Z after upper-casing and trimming.
bool isIso2CountryCode(const std::string& text);
// The copy of s with "Country" (type 4) after column `column` (unchanged: outside the columns, no
// column is added), taken from the first two letters of each row's "PartyIBAN" cell. Null with the
// refusal's message when there is no "PartyIBAN" column or already a "Country" column.
std::shared_ptr<Dataset> addCountryFromIban(const Dataset& s, std::int64_t column, std::string& refusal);

// The message shown when the risk lookup fails (the Dutch text; %1 is the menu path of the calculation).
extern const char* const kRiskFailureMessage;

// The fields picked as "table|field" pairs joined by ",", each checked against the schema of
// Transactions; one new column per accepted pair, in order, after column `column`.
std::shared_ptr<Dataset> addTransactionFieldsMulti(const std::shared_ptr<Dataset>& s, const Context& ctx,
                                                   std::int64_t column, const std::string& spec);

// The copy of s without column `column` (1-based); s itself when the index lies outside its columns.
// Removing the only column keeps the row count and the untouched tags, with the tag flag off.
std::shared_ptr<Dataset> removeColumn(const std::shared_ptr<Dataset>& s, std::int64_t column);

}  // namespace enrich
