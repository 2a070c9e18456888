#include "store/DataSetChange.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/Db.h"
#include "core/MainFilterChoice.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "core/Utilities.h"

namespace fs = std::filesystem;

namespace DataSetChange {

namespace {

// The tables made from the rows by an analysis; each is made again when next asked for.
constexpr const char* kDerivedTables[] = {"DatasetCacheJSON", "SanctionPartyHits", "RisicoclassificatieKV"};

std::atomic<std::uint64_t> rowsChanges{0};

std::mutex& listenerMutex() {
    static std::mutex m;
    return m;
}
Listener& listenerSlot() {
    static Listener slot;
    return slot;
}

// The value of a fact when exactly one row holds it.
std::optional<std::string> storedFact(Db& db, const char* key) {
    Statement st = db.prepare("SELECT info FROM Generiek WHERE veld = ?");
    st.bind(1, key);
    if (!st.step()) return std::nullopt;
    std::string value = st.getText(0);
    if (st.step()) return std::nullopt;
    return value;
}

// Stores the fact (every row of the key replaced by one); with onlyChanged not when it already
// holds exactly this value. Answers whether it wrote.
bool putFact(Db& db, const char* key, const std::string& value, bool onlyChanged) {
    if (onlyChanged) {
        const std::optional<std::string> now = storedFact(db, key);
        if (now && *now == value) return false;
    }
    Statement del = db.prepare("DELETE FROM Generiek WHERE veld = ?");
    del.bind(1, key);
    del.run();
    Statement ins = db.prepare("INSERT INTO Generiek (veld, info) VALUES (?, ?)");
    ins.bind(1, key).bind(2, value);
    ins.run();
    return true;
}

// The accounts the rows have: StmtIBAN of Transactions, then those only Balansen has (an account
// without movements in the period still has its balances). Empty and NULL left out.
std::vector<std::string> accountsOfRows(Db& db) {
    std::vector<std::string> accounts;
    std::set<std::string> seen;
    for (const char* sql : {"SELECT DISTINCT StmtIBAN FROM Transactions", "SELECT DISTINCT StmtIBAN FROM Balansen"}) {
        Statement st = db.prepare(sql);
        while (st.step()) {
            if (st.isNull(0)) continue;
            std::string account = st.getText(0);
            if (trim(account).empty() || !seen.insert(account).second) continue;
            accounts.push_back(std::move(account));
        }
    }
    return accounts;
}

// Whether every account the main filter names is among the accounts; true without an account
// filter.
bool filterAccountsExist(const std::vector<std::string>& accounts) {
    const std::vector<std::string> named = DECLenFUNCT::mainFilterAccounts();
    for (const std::string& account : named) {
        const std::string wanted = trim(account);
        const bool found = std::any_of(accounts.begin(), accounts.end(),
                                       [&](const std::string& have) { return trim(have) == wanted; });
        if (!found) return false;
    }
    return true;
}

}  // namespace

bool writeRowFacts(Db& db, FactWrite mode, const StoredRowFacts::Tally* stored) {
    bool wrote = false;
    // amountOrCurrency: what renaming, converting or renumbering rows in place can make stale.
    auto put = [&](const char* key, const std::string& value, bool amountOrCurrency) {
        if (mode == FactWrite::All) {
            CAMTMT940::SetBANKalgemeen(db, key, value);  // as every fact of the import
            wrote = true;
            return;
        }
        if (!amountOrCurrency) return;
        const std::optional<std::string> now = storedFact(db, key);
        if (!now || *now == value) return;
        putFact(db, key, value, false);
        wrote = true;
    };
    // The summaries of the rows and the facts they give, in the order the facts are written.
    struct Fact {
        const char* key;
        bool amountOrCurrency;
        bool amount;  // written as an amount ("0.00" when there are no rows)
    };
    struct Summary {
        const char* columns;
        std::vector<Fact> facts;
    };
    static const Summary summaries[] = {
        {"SUM((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE 0 END)) AS CRDTcount,  "
         "SUM((CASE WHEN CdtDbtInd='CRDT' THEN 0 ELSE 1 END)) AS DBITcount,  "
         "SUM((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE 0 END) * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt "
         "END)) AS CRDTamt,  "
         "SUM((CASE WHEN CdtDbtInd='CRDT' THEN 0 ELSE 1 END) * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt "
         "END)) AS DBITamt",
         {{"transactionsCdt", false, false},
          {"transactionsDbt", false, false},
          {"TOTamtCdt", true, true},
          {"TOTamtDbt", true, true}}},
        {"MIN(BookgDt) AS MINdate, MAX(BookgDt) AS MAXdate", {{"StartDate", false, false}, {"EndDate", false, false}}},
        // The first statement currency in sort order, an empty one (NULL) before every other.
        {"(CASE WHEN COUNT(*) > COUNT(StmtCcy) THEN NULL ELSE MIN(StmtCcy) END) AS Ccy", {{"Currency", true, false}}},
    };
    auto putFrom = [&](Statement& st, int column, const Summary& summary) {
        for (const Fact& fact : summary.facts) {
            put(fact.key, fact.amount ? CAMTMT940::formatFactAmount(st.getDouble(column)) : st.getText(column),
                fact.amountOrCurrency);
            ++column;
        }
    };
    // Rows tallied as they were stored need not be read again, when the table holds just those
    // rows: it was empty when they were stored, so the last row id is their count.
    if (mode == FactWrite::All && stored && stored->usable()) {
        Statement last = db.prepare("SELECT MAX(rowid) FROM Transactions");
        if (last.step() && !last.isNull(0) && last.getInt64(0) == stored->rows()) {
            put("transactionsCdt", std::to_string(stored->credits()), false);
            put("transactionsDbt", std::to_string(stored->debits()), false);
            put("TOTamtCdt", CAMTMT940::formatFactAmount(stored->creditSum()), true);
            put("TOTamtDbt", CAMTMT940::formatFactAmount(stored->debitSum()), true);
            put("StartDate", stored->firstDate(), false);
            put("EndDate", stored->lastDate(), false);
            put("Currency", stored->currency(), true);
            return wrote;
        }
    }
    // One pass over the rows for all of them (the table can hold millions of rows). When that query
    // fails (an older file without one of the columns), each summary runs on its own, so that the
    // facts before the failing one are still written.
    std::string all;
    for (const Summary& summary : summaries) all += (all.empty() ? "" : ", ") + std::string(summary.columns);
    std::optional<Statement> together;
    try {
        together.emplace(db.prepare("SELECT " + all + " FROM Transactions"));
    } catch (const DbError&) {
        together.reset();
    }
    if (together) {
        if (together->step()) {
            int column = 0;
            for (const Summary& summary : summaries) {
                putFrom(*together, column, summary);
                column += static_cast<int>(summary.facts.size());
            }
        }
        return wrote;
    }
    for (const Summary& summary : summaries) {
        Statement st = db.prepare("SELECT " + std::string(summary.columns) + " FROM Transactions");
        if (st.step()) putFrom(st, 0, summary);
    }
    return wrote;
}

std::string accountListFact(const std::string& oldFact, const std::vector<std::string>& accounts) {
    if (accounts.empty()) return oldFact;  // rows that name no account say nothing about the list
    std::vector<std::string> parts;
    if (!trim(oldFact).empty())
        for (const std::string& part : split(oldFact, " | ")) parts.push_back(trim(part));
    std::vector<std::string> kept;
    for (const std::string& part : parts)
        if (std::find(accounts.begin(), accounts.end(), part) != accounts.end() &&
            std::find(kept.begin(), kept.end(), part) == kept.end())
            kept.push_back(part);
    if (kept.size() == parts.size() && kept.size() == accounts.size()) return oldFact;  // already these accounts
    for (const std::string& account : accounts)
        if (std::find(kept.begin(), kept.end(), account) == kept.end()) kept.push_back(account);
    return join(kept, " | ");
}

std::uint64_t rowsChangedCount() { return rowsChanges.load(std::memory_order_acquire); }

Outcome dataSetChanged(const fs::path& dataFile, Origin origin) {
    if (origin == Origin::RowsChanged) rowsChanges.fetch_add(1, std::memory_order_acq_rel);
    Outcome outcome;
    std::vector<std::string> accounts;
    bool haveAccounts = false;
    std::error_code ec;
    if (fs::is_regular_file(dataFile, ec)) {
        try {
            Db db(dataFile.string(), std::string(), OpenMode::ReadWrite);
            Transaction tx(db, true);
            for (const char* table : kDerivedTables) {
                if (!db.tableExists(table)) continue;
                db.exec(std::string("DROP TABLE ") + quoteIdentifier(table));
                outcome.tablesDropped = true;
            }
            if (db.tableExists("Transactions") && db.tableExists("Balansen")) {
                accounts = accountsOfRows(db);
                haveAccounts = true;
                if (db.tableExists("Generiek")) {
                    if (origin == Origin::RowsChanged) outcome.factsUpdated = writeRowFacts(db, FactWrite::Refresh);
                    // A payment file keeps its kind's name in the fact IBAN (the same text as its
                    // fact FileType): that is no account list.
                    const std::optional<std::string> iban = storedFact(db, "IBAN");
                    const std::optional<std::string> type = storedFact(db, "FileType");
                    const bool kindName = iban && type && !iban->empty() && *iban == *type &&
                                          iban->find(" | ") == std::string::npos;
                    if (iban && !kindName) {
                        const std::string list = accountListFact(*iban, accounts);
                        if (list != *iban) outcome.factsUpdated = putFact(db, "IBAN", list, true) || outcome.factsUpdated;
                    }
                }
            }
            tx.commit();
        } catch (const std::exception& e) {
            outcome = Outcome{};
            outcome.problem = e.what();
            Platform::logDatabaseError("dataSetChanged", outcome.problem);
        }
    } else {
        haveAccounts = true;  // no data set: no account is left
    }
    if (haveAccounts && !filterAccountsExist(accounts)) {
        DECLenFUNCT::resetMainFilter();
        outcome.filterReset = true;
    }
    Listener listener;
    {
        std::lock_guard lock(listenerMutex());
        listener = listenerSlot();
    }
    if (listener) listener(outcome);
    return outcome;
}

void setListener(Listener listener) {
    std::lock_guard lock(listenerMutex());
    listenerSlot() = std::move(listener);
}

}  // namespace DataSetChange
