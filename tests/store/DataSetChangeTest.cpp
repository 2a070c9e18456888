// What follows a change of the data set: derived result tables dropped, the facts that describe
// the rows brought in line, a main filter on accounts that are gone reset, the listener told.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "StoreTestSupport.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "store/DataSetChange.h"
#include "store/DatasetCache.h"

using namespace storetest;

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DataSetChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        DECLenFUNCT::resetToInitial();
        DataSetChange::setListener([this](const DataSetChange::Outcome& o) { told.push_back(o); });
        // Two accounts; one entry of 100.00 EUR, facts as the import wrote them.
        addTransactions(ds.file(), {{"NL91ABNA0417164300", "1", "2024-03-01", "", 100.0, "CRDT"},
                                    {"NL20INGB0001234567", "1", "2024-03-02", "", 40.0, "DBIT"}});
        addBalances(ds.file(), {{"NL91ABNA0417164300", "OPBD", 10.0, "CRDT", "2024-02-29", "1"}});
        for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
                 {"IBAN", "NL91ABNA0417164300 | NL20INGB0001234567"},
                 {"FileType", "MT940"},
                 {"TOTamtCdt", "100.00"},
                 {"TOTamtDbt", "40.00"},
                 {"Currency", "EUR"},
                 {"StartDate", "2024-03-01"},
                 {"EndDate", "2024-03-02"}})
            CAMTMT940::SetBANKalgemeen(key, value, ds.file());
    }
    void TearDown() override {
        DataSetChange::setListener({});
        DECLenFUNCT::resetToInitial();
    }
    // A cached search-term table that shows the entry as it was.
    void cacheSearchTerms() {
        auto table = std::make_shared<Dataset>();
        table->AddHead("Amount", 2);
        table->AddHead("StmtCcy", 4);
        table->appendCell("100.00");
        table->appendCell("EUR");
        table->updateRowcount();
        ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(table, DatasetCACHE::kZOEKT, "", "", "", ds.file()));
        Db db(ds.file().string());
        db.exec("CREATE TABLE SanctionPartyHits (PartyNm TEXT, MatchScore REAL)");
        db.exec("CREATE TABLE RisicoclassificatieKV (trRowID INTEGER, Amt REAL, RiskScore INTEGER)");
        db.exec("INSERT INTO RisicoclassificatieKV VALUES (1, 100.0, 3)");
    }

    DataSet ds;
    std::vector<DataSetChange::Outcome> told;
};

TEST_F(DataSetChangeTest, AConvertedRowLeavesNoCachedTableAndTheTotalsFollow) {
    cacheSearchTerms();
    {
        Db db(ds.file().string());
        db.exec("UPDATE Transactions SET Amt = 50, StmtCcy = 'GBP'");
        db.exec("UPDATE Balansen SET Ccy = 'GBP'");
    }
    const DataSetChange::Outcome done = DataSetChange::dataSetChanged(ds.file());
    EXPECT_TRUE(done.problem.empty()) << done.problem;
    EXPECT_TRUE(done.tablesDropped);
    EXPECT_TRUE(done.factsUpdated);
    EXPECT_FALSE(done.filterReset);
    EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists(DatasetCACHE::kZOEKT, ds.file()));
    EXPECT_EQ(DatasetCACHE::LoadDatasetFromCacheAsJSON(DatasetCACHE::kZOEKT, ds.file()), nullptr);
    for (const char* table : {"DatasetCacheJSON", "SanctionPartyHits", "RisicoclassificatieKV"})
        EXPECT_EQ(countOf(ds.file(), std::string("SELECT COUNT(*) FROM sqlite_master WHERE name = '") + table + "'"),
                  0)
            << table;
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("TOTamtCdt", ds.file()), "50.00");
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("TOTamtDbt", ds.file()), "50.00");
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("Currency", ds.file()), "GBP");
    // Rows, balances and the other facts are left as they are.
    EXPECT_EQ(countOf(ds.file(), "SELECT COUNT(*) FROM Transactions"), 2);
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("StartDate", ds.file()), "2024-03-01");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].tablesDropped);
}

TEST_F(DataSetChangeTest, TheAccountFactAndTheMainFilterFollowTheAccountsOfTheRows) {
    struct Case {
        const char* name;
        const char* renameTo;      // NL20... becomes this in the rows (nullptr: no change)
        const char* ibanFact;      // the fact before
        const char* filter;        // sMainFilter before
        const char* expectedFact;  // the fact after
        bool filterReset;
    };
    const Case cases[] = {
        {"the fact was renamed too", "Spaarrekening", "NL91ABNA0417164300 | Spaarrekening",
         "StmtIBAN IN ('NL91ABNA0417164300')|", "NL91ABNA0417164300 | Spaarrekening", false},
        {"the fact still names the old account", "Spaarrekening", "NL91ABNA0417164300 | NL20INGB0001234567",
         "StmtIBAN IN ('NL20INGB0001234567')|(BookgDt BETWEEN '2024-03-01' AND '2024-03-31')",
         "NL91ABNA0417164300 | Spaarrekening", true},
        {"a payment file keeps its kind's name", nullptr, "MT940", "|(BookgDt BETWEEN '2024-03-01' AND '2024-03-31')",
         "MT940", false},
        {"an account with balances only stays listed", nullptr, "NL20INGB0001234567", "",
         "NL20INGB0001234567 | NL91ABNA0417164300", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataSet local;
        addTransactions(local.file(), {{"NL20INGB0001234567", "1", "2024-03-02", "", 40.0, "DBIT"}});
        addBalances(local.file(), {{"NL91ABNA0417164300", "OPBD", 10.0, "CRDT", "2024-02-29", "1"}});
        CAMTMT940::SetBANKalgemeen("IBAN", c.ibanFact, local.file());
        CAMTMT940::SetBANKalgemeen("FileType", "MT940", local.file());
        if (c.renameTo) {
            Db db(local.file().string());
            db.prepare("UPDATE Transactions SET StmtIBAN = ?").bind(1, std::string(c.renameTo)).run();
        }
        DECLenFUNCT::sMainFilter = c.filter;
        DECLenFUNCT::sFilteroptionDATE = "true|2024-03-01|2024-03-31";
        DECLenFUNCT::sFILTERoptionsIBAN = {"0|NL91ABNA0417164300", "1|NL20INGB0001234567"};
        const DataSetChange::Outcome done = DataSetChange::dataSetChanged(local.file());
        EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("IBAN", local.file()), c.expectedFact);
        EXPECT_EQ(done.filterReset, c.filterReset);
        if (c.filterReset) {
            EXPECT_EQ(DECLenFUNCT::sMainFilter, "");
            EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, "false||");
            EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN,
                      (std::vector<std::string>{"1|NL91ABNA0417164300", "1|NL20INGB0001234567"}));
        } else {
            EXPECT_EQ(DECLenFUNCT::sMainFilter, c.filter);
        }
    }
}

TEST_F(DataSetChangeTest, ADataSetThatAgreesStaysByteForByteAndAMissingOneResetsTheAccountFilter) {
    const std::string before = readAll(ds.file());
    DECLenFUNCT::sMainFilter = "StmtIBAN IN ('NL91ABNA0417164300')|";
    const DataSetChange::Outcome done = DataSetChange::dataSetChanged(ds.file());
    EXPECT_FALSE(done.tablesDropped);
    EXPECT_FALSE(done.factsUpdated);
    EXPECT_FALSE(done.filterReset);
    EXPECT_EQ(readAll(ds.file()), before);
    ASSERT_EQ(told.size(), 1u);

    // No data set at all: no account is left, the listener still runs.
    std::filesystem::remove(ds.file());
    const DataSetChange::Outcome none = DataSetChange::dataSetChanged(ds.file());
    EXPECT_TRUE(none.filterReset);
    EXPECT_TRUE(none.problem.empty());
    EXPECT_FALSE(std::filesystem::exists(ds.file()));
    EXPECT_EQ(DECLenFUNCT::sMainFilter, "");
    EXPECT_EQ(told.size(), 2u);

    // A file that is no database: nothing changes, the reason is given, the filter is not judged.
    {
        std::ofstream(ds.file(), std::ios::binary) << "not a database";
    }
    DECLenFUNCT::sMainFilter = "StmtIBAN IN ('NL91ABNA0417164300')|";
    const DataSetChange::Outcome broken = DataSetChange::dataSetChanged(ds.file());
    EXPECT_FALSE(broken.problem.empty());
    EXPECT_FALSE(broken.filterReset);
    EXPECT_EQ(readAll(ds.file()), "not a database");
    EXPECT_EQ(told.size(), 3u);
}

TEST(AccountListFact, KeepsOrderAndNamesEveryAccountOnce) {
    using DataSetChange::accountListFact;
    struct Case {
        const char* old;
        std::vector<std::string> accounts;
        const char* expected;
    };
    const Case cases[] = {
        {"A | B", {"B", "A"}, "A | B"},  // already these accounts: unchanged
        {"A | B", {"A", "C"}, "A | C"},
        {"A | B", {"C"}, "C"},
        {"", {"A", "B"}, "A | B"},
        {"A | A", {"A"}, "A"},
        {"A", {}, "A"},  // rows without accounts: the list stays
    };
    for (const Case& c : cases) EXPECT_EQ(accountListFact(c.old, c.accounts), c.expected) << c.old;
}

}  // namespace
