#pragma once
// Helpers for the store tests: a private temporary folder, a fresh data database and short ways to
// put transaction and balance rows into it.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "store/DataDb.h"

namespace storetest {

struct TempDir : kvtest::TempDir {
    TempDir() : kvtest::TempDir("kv-store") {}
};

// One Transactions row with the columns the balance and the facts look at.
struct Tx {
    std::string account;
    std::string statement;
    std::string bookDate;
    std::string valueDate;
    double amount = 0;
    std::string indicator = "CRDT";
    std::string details = "false";
    double detailAmount = 0;
    std::string currency = "EUR";
};

// One Balansen row.
struct Bal {
    std::string account;
    std::string type;
    double amount = 0;
    std::string indicator = "CRDT";
    std::string date;
    std::string statement;
};

inline void addTransactions(const std::filesystem::path& file, const std::vector<Tx>& rows) {
    Db db(file.string());
    Transaction tx(db);
    Statement st = db.prepare(
        "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, Amt, CdtDbtInd, Details, AmtDtlsAmt, "
        "StmtCcy) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& r : rows) {
        st.reset();
        st.bind(1, r.account);
        st.bind(2, r.statement);
        st.bind(3, r.bookDate);
        st.bind(4, r.valueDate.empty() ? r.bookDate : r.valueDate);
        st.bind(5, r.amount);
        st.bind(6, r.indicator);
        st.bind(7, r.details);
        st.bind(8, r.detailAmount);
        st.bind(9, r.currency);
        st.run();
    }
    tx.commit();
}

inline void addBalances(const std::filesystem::path& file, const std::vector<Bal>& rows) {
    Db db(file.string());
    Transaction tx(db);
    Statement st = db.prepare(
        "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES (?, ?, ?, 'EUR', ?, ?, "
        "?)");
    for (const auto& r : rows) {
        st.reset();
        st.bind(1, r.account);
        st.bind(2, r.type);
        st.bind(3, r.amount);
        st.bind(4, r.indicator);
        st.bind(5, r.date);
        st.bind(6, r.statement);
        st.run();
    }
    tx.commit();
}

// A temporary folder that is the application-data folder, with a new data database in it.
class DataSet {
public:
    DataSet() {
        DECLenFUNCT::fappDATA = dir.path();
        CAMTMT940::CreateDatabase(file());
    }
    ~DataSet() { DECLenFUNCT::fappDATA.clear(); }
    std::filesystem::path file() const { return dir / "data.sqlite"; }
    TempDir dir;
};

inline std::vector<std::string> columnsOf(const std::filesystem::path& file, const std::string& table) {
    Db db(file.string());
    return db.columnNames(table);
}

inline std::int64_t countOf(const std::filesystem::path& file, const std::string& sql) {
    Db db(file.string());
    Statement st = db.prepare(sql);
    st.step();
    return st.getInt64(0);
}

}  // namespace storetest
