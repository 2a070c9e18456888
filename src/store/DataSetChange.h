#pragma once
// "The data set changed": the one call after anything that replaces or rewrites the rows of
// data.sqlite (restoring a parked copy, a .KVS import, an account rename, a currency conversion,
// the statement numbering per day, a new import), so that nothing shown afterwards still speaks of
// the data as it was:
//
//   const DataSetChange::Outcome done = DataSetChange::dataSetChanged();
//
// 1. The result tables derived from the rows go: the result cache (DatasetCacheJSON: search terms,
//    sanctions), the sanctions hits (SanctionPartyHits) and the risk table (RisicoclassificatieKV).
//    They are made again when next asked for.
// 2. The facts that a change of the rows in place can make stale are derived again: the totals of
//    credits and debits and the currency, and the fact IBAN names the accounts the rows now have;
//    "Info bankbestand" and the status line read these facts. Only a fact that is present and
//    differs is written, so a data set that already agrees stays byte for byte as it was.
// 3. A main filter that names an account the rows no longer have is reset (no filter).
// 4. The listener the main window installed refreshes its status line and filter label.
//
// Steps 1 and 2 run in one transaction on the data database; when it cannot be opened or written
// they change nothing and `problem` says why (the caller has already reported its own outcome; the
// listener still runs). Runs on the GUI thread, after the change itself is complete.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/DataDb.h"
#include "store/StoredRowFacts.h"

class Db;

namespace DataSetChange {

struct Outcome {
    bool tablesDropped = false;  // at least one derived result table was removed
    bool factsUpdated = false;   // at least one fact was written
    bool filterReset = false;    // the main filter named an account that is gone, and was reset
    std::string problem;         // the database's message when steps 1 and 2 could not run
};

// Fresh: the data set was just built by an import, which derived its facts from these very rows;
// step 2 then leaves the row facts alone (deriving them again would read every row once more).
enum class Origin { RowsChanged, Fresh };
Outcome dataSetChanged(const std::filesystem::path& dataFile = CAMTMT940::dataDbPath(),
                       Origin origin = Origin::RowsChanged);

// How many times dataSetChanged ran with RowsChanged in this process (counted before the call does
// its work). A list read by page (store/PagedRows.h) compares it to tell a change of its rows.
std::uint64_t rowsChangedCount();

// The facts that describe the rows, as an import derives them: transactionsCdt, transactionsDbt,
// TOTamtCdt, TOTamtDbt, StartDate, EndDate and Currency. All: every one is written (the import).
// Refresh: only TOTamtCdt, TOTamtDbt and Currency (what renaming, converting or renumbering rows
// can change; none of them adds or removes a row or moves a booking date), and each only when it
// is present and holds another value. Answers whether any was written. Runs inside whatever
// transaction the caller holds; a failing statement throws DbError.
// With All, a tally of the rows taken while they were stored (store/StoredRowFacts.h) gives the
// facts without reading the rows again, when the table holds exactly the rows tallied.
enum class FactWrite { All, Refresh };
bool writeRowFacts(Db& db, FactWrite mode, const StoredRowFacts::Tally* stored = nullptr);

// The account list fact after the rows changed: the accounts (distinct StmtIBAN of Transactions, in
// the order of the old list where they were in it, new ones after them) joined by " | ". The old
// value stays when the rows name no account at all, or when it already names exactly these
// accounts. (dataSetChanged leaves a payment file's fact alone: it holds the kind's name.)
std::string accountListFact(const std::string& oldFact, const std::vector<std::string>& accounts);

// Called at the end of dataSetChanged, on the same thread; the main window installs one that
// refreshes its status line and, after a reset, its filter label. An empty function removes it.
using Listener = std::function<void(const Outcome&)>;
void setListener(Listener listener);

}  // namespace DataSetChange
