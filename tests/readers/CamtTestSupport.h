#pragma once
// Helpers of the CAMT, CODA, OFX and JSON reader tests: a fresh data database per test, the batch
// state reset as the import worker does it, and small query helpers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "readers/camt/ReadCAMT053.h"
#include "store/DataDb.h"

namespace readertest {

namespace fs = std::filesystem;

inline fs::path fixture(const std::string& relative) { return fs::path(KV_FIXTURES) / relative; }

// A database row: column name to value; std::nullopt for NULL. Numbers come back in SQLite's text
// form of the stored value.
using Row = std::map<std::string, std::optional<std::string>>;

inline std::vector<Row> query(const fs::path& db, const std::string& sql) {
    Db d(db.string(), "", OpenMode::ReadOnly);
    Statement st = d.prepare(sql);
    std::vector<Row> rows;
    while (st.step()) {
        Row r;
        for (int c = 0; c < st.columnCount(); ++c) {
            if (st.isNull(c))
                r[st.columnName(c)] = std::nullopt;
            else
                r[st.columnName(c)] = st.getText(c);
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// The rows a file gave to a table (Transactions or Balansen), in storing order, without the
// columns that differ between two files of the same content (FileName, NTRYcount).
inline std::vector<Row> rowsOfFile(const fs::path& db, const std::string& table, const std::string& fileName) {
    Db d(db.string(), "", OpenMode::ReadOnly);
    Statement st = d.prepare("SELECT * FROM " + quoteIdentifier(table) + " WHERE FileName = ? ORDER BY rowid");
    st.bind(1, fileName);
    std::vector<Row> rows;
    while (st.step()) {
        Row r;
        for (int c = 0; c < st.columnCount(); ++c) {
            const std::string name = st.columnName(c);
            if (name == "FileName" || name == "NTRYcount") continue;
            r[name] = st.isNull(c) ? std::nullopt : std::optional<std::string>(st.getText(c));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

inline std::int64_t count(const fs::path& db, const std::string& table) {
    Db d(db.string(), "", OpenMode::ReadOnly);
    Statement st = d.prepare("SELECT COUNT(*) FROM " + table);
    st.step();
    return st.getInt64(0);
}

inline std::string val(const Row& r, const std::string& column) {
    auto it = r.find(column);
    if (it == r.end()) return "<no column>";
    return it->second ? *it->second : "<NULL>";
}

// Rows of the error report after its header block (which ResetERROR writes).
inline std::size_t& reportHeaderRows() {
    static std::size_t n = 0;
    return n;
}
inline std::vector<std::string> errorRows() {
    auto all = ErrorModule::sErrorData.get();
    std::size_t skip = std::min(reportHeaderRows(), all.size());
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(skip), all.end());
}

inline std::string errorText() {
    std::string all;
    for (const auto& r : errorRows()) all += r + "\n";
    return all;
}

// A fresh data database and batch state, as the import worker sets them up before a batch.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        CAMTMT940::resetToInitial();
        ErrorModule::ResetERROR();
        reportHeaderRows() = ErrorModule::sErrorData.size();
        // A parameterised test's name holds a "/": the folder is one level, so that TearDown removes it whole.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / ("kv-readers-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        db = dir / "data.sqlite";
        ASSERT_EQ(CAMTMT940::CreateDatabase(db), "");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Starts the next file as the worker does.
    void beginFile(const std::string& typeCode) {
        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKstatus.set("START");
        CAMTMT940::sBANKtype.set(typeCode);
    }

    fs::path write(const std::string& name, const std::string& content) {
        fs::path p = dir / name;
        std::ofstream out(p, std::ios::binary);
        out << content;
        return p;
    }

    std::vector<Row> tx(const std::string& where = "") {
        return query(db, "SELECT * FROM Transactions " + where + " ORDER BY rowid");
    }
    std::vector<Row> bal(const std::string& where = "") {
        return query(db, "SELECT * FROM Balansen " + where + " ORDER BY rowid");
    }

    fs::path dir;
    fs::path db;
};

// A CAMT file read as the import worker reads it, and what the tests ask of the result.
class CamtReadTest : public ReaderTest {
protected:
    void read(const fs::path& file) {
        beginFile("10");
        ReadCAMT053(file, db);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
    bool reported(const std::string& part) { return errorText().find(part) != std::string::npos; }
    // The signed sum of an entry's rows, as the balances and analyses count them.
    double entrySum(const std::string& ntryRef) {
        Db d(db.string(), "", OpenMode::ReadOnly);
        Statement st = d.prepare(
            "SELECT SUM(CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END * "
            "(CASE WHEN CdtDbtInd = 'CRDT' THEN 1 ELSE -1 END)) FROM Transactions WHERE NtryRef = ?");
        st.bind(1, ntryRef);
        return st.step() && !st.isNull(0) ? st.getDouble(0) : 0.0;
    }
};

}  // namespace readertest
