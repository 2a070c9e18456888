#pragma once
// Shared set-up of the MT940 reader tests: a fresh data database per test and readers of what the
// reader stored.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Text.h"
#include "readers/mt940/ReadMT940.h"
#include "store/DataDb.h"

namespace mt940test {

namespace fs = std::filesystem;

using Record = std::map<std::string, std::string>;
inline constexpr const char* kNull = "<null>";

inline fs::path fixture(const std::string& name) { return fs::path(KV_FIXTURES) / "mt940" / name; }

// Every column of every row of a table, in insertion order; NULL as kNull, Amt with two decimals.
inline std::vector<Record> readTable(const fs::path& dbFile, const std::string& table) {
    std::vector<Record> out;
    Db db(dbFile.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT * FROM " + quoteIdentifier(table) + " ORDER BY rowid");
    while (st.step()) {
        Record r;
        for (int c = 0; c < st.columnCount(); ++c) {
            const std::string name = st.columnName(c);
            if (st.isNull(c))
                r[name] = kNull;
            else if (name == "Amt")
                r[name] = formatFixed(st.getDouble(c), 2);
            else
                r[name] = st.getText(c);
        }
        out.push_back(std::move(r));
    }
    return out;
}

class MT940Test : public ::testing::Test {
protected:
    void SetUp() override {
        CAMTMT940::resetToInitial();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::path(KV_BINARY_DIR) / "test-tmp" / "mt940" / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = dir_ / "data.sqlite";
        ASSERT_EQ(CAMTMT940::CreateDatabase(db_), "");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // One reader call as the import worker makes it.
    void read(const fs::path& file, bool mt942 = false) {
        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKstatus.set("START");
        ReadMT940(file, db_, mt942);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << file;
    }

    std::vector<Record> transactions() const { return readTable(db_, "Transactions"); }
    std::vector<Record> balances() const { return readTable(db_, "Balansen"); }
    std::string errorText() const { return CAMTMT940::sERROR.get(); }

    fs::path dir_;
    fs::path db_;
};

}  // namespace mt940test
