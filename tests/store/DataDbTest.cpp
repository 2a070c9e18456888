#include <gtest/gtest.h>

#include <clocale>
#include <fstream>

#include "StoreTestSupport.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "store/DataDb.h"

using namespace storetest;

namespace {

std::vector<std::string> expectedTransactionColumns() {
    return {CAMTMT940::kTransactionColumns.begin(), CAMTMT940::kTransactionColumns.end()};
}

TEST(DataDbSchema, CreatesFolderFileAndAllThreeTables) {
    TempDir dir;
    auto file = dir / "new/deeper/data.sqlite";
    EXPECT_EQ(CAMTMT940::CreateDatabase(file), "");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(columnsOf(file, "Generiek"), (std::vector<std::string>{"veld", "info"}));
    EXPECT_EQ(columnsOf(file, "Transactions"), expectedTransactionColumns());
    EXPECT_EQ(columnsOf(file, "Balansen"),
              (std::vector<std::string>{CAMTMT940::kBalansenColumns.begin(), CAMTMT940::kBalansenColumns.end()}));
    // The statements are stored verbatim.
    Db db(file.string());
    Statement st = db.prepare("SELECT sql FROM sqlite_master WHERE name = 'Transactions'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getText(0), CAMTMT940::kCreateTransactions);
    // A new file is made with large pages (imports append whole pages of rows).
    EXPECT_EQ(countOf(file, "PRAGMA page_size"), 65536);
}

TEST(DataDbSchema, CreatesOnlyTheMissingTablesAndKeepsRows) {
    struct Case {
        const char* name;
        std::vector<std::string> existing;
    };
    const std::vector<Case> cases = {
        {"all three present", {CAMTMT940::kCreateGeneriek, CAMTMT940::kCreateTransactions, CAMTMT940::kCreateBalansen}},
        {"Transactions missing", {CAMTMT940::kCreateGeneriek, CAMTMT940::kCreateBalansen}},
        {"only Generiek", {CAMTMT940::kCreateGeneriek}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto file = dir / "data.sqlite";
        {
            Db db(file.string(), "", OpenMode::CreateReadWrite);
            for (const auto& sql : c.existing) db.exec(sql);
            db.exec("INSERT INTO Generiek VALUES ('keep', 'me')");
        }
        EXPECT_EQ(CAMTMT940::CreateDatabase(file), "");
        EXPECT_EQ(countOf(file, "SELECT COUNT(*) FROM sqlite_master WHERE type='table'"), 3);
        EXPECT_EQ(countOf(file, "SELECT COUNT(*) FROM Generiek WHERE veld='keep'"), 1);
        EXPECT_EQ(columnsOf(file, "Transactions").size(), 52u);
        EXPECT_EQ(countOf(file, "PRAGMA page_size"), 4096);  // an existing file keeps its pages
    }
}

TEST(DataDbSchema, FileThatCannotBeCreatedGivesTheMessage) {
    TempDir dir;
    auto target = dir / (std::string(300, 'd') + ".sqlite");  // a name longer than any file system allows
    std::string message = CAMTMT940::CreateDatabase(target);
    EXPECT_EQ(message.rfind("Fout met aanmaken database. Fout : ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("Fout met aanmaken database. Fout : ").size());
}

TEST(DataDbSchema, ColumnTest) {
    DataSet ds;
    EXPECT_TRUE(CAMTMT940::bBestaatKOLOM("Transactions", "RmtInfRef"));
    EXPECT_TRUE(CAMTMT940::bBestaatKOLOM("Balansen", "Tp"));
    EXPECT_FALSE(CAMTMT940::bBestaatKOLOM("Transactions", "Nonsense"));
    EXPECT_FALSE(CAMTMT940::bBestaatKOLOM("NoSuchTable", "Tp"));
    EXPECT_FALSE(CAMTMT940::bBestaatKOLOM("Transactions", "Amt", ds.dir / "absent.sqlite"));
}

// An old Transactions table: the 52 columns minus the upgrade groups that `missing` names.
std::string oldTransactionsTable(const std::vector<std::string>& dropped) {
    std::string sql = "CREATE TABLE Transactions (";
    bool first = true;
    for (auto name : CAMTMT940::kTransactionColumns) {
        bool skip = false;
        for (const auto& d : dropped)
            if (d == name) skip = true;
        if (skip) continue;
        if (!first) sql += ", ";
        sql += std::string(name) + " TEXT";
        first = false;
    }
    return sql + ")";
}

const std::vector<std::string> kGroup1 = {"InstdAmt", "SrcCcy", "TrgtCcy", "UnitCcy", "XchgRate", "PrtryAmtTp"};
const std::vector<std::string> kGroup2 = {"BtchPmtInfId", "BtchNbOfTxs", "BtchTtlAmt", "BtchCdtDbtInd"};
const std::vector<std::string> kGroup3 = {"RmtInfRef", "AddtlRmtInf"};

TEST(DataDbUpgrade, AddsEachMissingGroupAfterFileName) {
    struct Case {
        const char* name;
        std::vector<std::string> dropped;
        std::vector<std::string> expectedTail;  // columns after FileName, in order
    };
    auto concat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases = {
        {"all groups missing", concat(concat(kGroup1, kGroup2), kGroup3), concat(concat(kGroup1, kGroup2), kGroup3)},
        {"has InstdAmt, lacks the others", concat(kGroup2, kGroup3), concat(kGroup2, kGroup3)},
        {"only the remittance group", kGroup3, kGroup3},
        // InstdAmt missing but SrcCcy present: the failing SrcCcy statement changes nothing.
        {"lacks InstdAmt but has SrcCcy",
         {"InstdAmt", "TrgtCcy", "UnitCcy", "XchgRate", "PrtryAmtTp"},
         {"InstdAmt", "TrgtCcy", "UnitCcy", "XchgRate", "PrtryAmtTp"}},
        {"current file", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto file = dir / "data.sqlite";
        {
            Db db(file.string(), "", OpenMode::CreateReadWrite);
            db.exec(oldTransactionsTable(c.dropped));
            db.exec("INSERT INTO Transactions (MsgId) VALUES ('row stays')");
        }
        auto before = columnsOf(file, "Transactions");
        CAMTMT940::UPDATEbankDB(file);
        auto after = columnsOf(file, "Transactions");
        ASSERT_EQ(after.size(), before.size() + c.expectedTail.size());
        EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + static_cast<long>(before.size())), before);
        EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<long>(before.size()), after.end()),
                  c.expectedTail);
        EXPECT_EQ(countOf(file, "SELECT COUNT(*) FROM Transactions WHERE MsgId='row stays'"), 1);
        // Running it again changes nothing.
        CAMTMT940::UPDATEbankDB(file);
        EXPECT_EQ(columnsOf(file, "Transactions"), after);
    }
}

TEST(DataDbUpgrade, MissingOrDamagedFileIsLeftAlone) {
    TempDir dir;
    auto absent = dir / "data.sqlite";
    CAMTMT940::UPDATEbankDB(absent);
    EXPECT_FALSE(std::filesystem::exists(absent));

    auto junk = dir / "junk.sqlite";
    { std::ofstream(junk) << "this is not a database at all, just text"; }
    CAMTMT940::UPDATEbankDB(junk);  // no throw
    std::ifstream in(junk);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "this is not a database at all, just text");
}

TEST(DataDbSchema, InsertStatementsFollowTheColumnLists) {
    DataSet ds;
    Db db(ds.file().string());
    Statement st = db.prepare(CAMTMT940::insertTransactionSql());
    EXPECT_EQ(st.parameterCount(), 52);
    st.bind(CAMTMT940::transactionColumnIndex("StmtIBAN") + 1, "NL01");
    st.bind(CAMTMT940::transactionColumnIndex("FileName") + 1, "a.xml");
    st.run();
    Statement check = db.prepare("SELECT StmtIBAN, FileName FROM Transactions");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.getText(0), "NL01");
    EXPECT_EQ(check.getText(1), "a.xml");
    EXPECT_EQ(db.prepare(CAMTMT940::insertBalansenSql()).parameterCount(), 9);
    EXPECT_EQ(CAMTMT940::transactionColumnIndex("MsgId"), 0);
    EXPECT_EQ(CAMTMT940::transactionColumnIndex("nope"), -1);
}

// ---------------------------------------------------------------- facts

class Facts : public ::testing::Test {
protected:
    void SetUp() override {
        DECLenFUNCT::resetToInitial();
        CAMTMT940::resetToInitial();
        DECLenFUNCT::sProgvers = "1.7";
        DECLenFUNCT::fappDATA = ds.dir.path();
    }
    void TearDown() override {
        CAMTMT940::resetToInitial();
        DECLenFUNCT::resetToInitial();
    }
    DataSet ds;
};

TEST_F(Facts, WriteReadAndReplace) {
    CAMTMT940::SetBANKalgemeen("FILE000", "a.xml|CAMT|3");
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("FILE000"), "a.xml|CAMT|3");
    CAMTMT940::SetBANKalgemeen("FILE000", "b.xml|CAMT|4");
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("FILE000"), "b.xml|CAMT|4");
    EXPECT_EQ(countOf(ds.file(), "SELECT COUNT(*) FROM Generiek WHERE veld='FILE000'"), 1);
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("never"), "");
    // Keys and values with quotes are data, not SQL.
    CAMTMT940::SetBANKalgemeen("it's", "O'Brien");
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("it's"), "O'Brien");
    {
        Db db(ds.file().string());
        db.exec("INSERT INTO Generiek VALUES ('twice', '1'), ('twice', '2')");
    }
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("twice"), "");
    // Several keys through one connection: each answered as on its own, in the order asked.
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(std::vector<std::string>{"twice", "FILE000", "never", "it's"}),
              (std::vector<std::string>{"", "b.xml|CAMT|4", "", "O'Brien"}));
}

TEST_F(Facts, NoDatabaseMeansNothingWrittenAndEmptyAnswers) {
    auto absent = ds.dir / "other" / "data.sqlite";
    CAMTMT940::SetBANKalgemeen("k", "v", absent);
    EXPECT_FALSE(std::filesystem::exists(absent));
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("k", absent), "");
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(std::vector<std::string>{"k", "l"}, absent),
              (std::vector<std::string>{"", ""}));
}

TEST(FactAmount, TwoDecimalsWithPoint) {
    const std::vector<std::pair<double, std::string>> cases = {
        {1234.5, "1234.50"}, {0, "0.00"}, {-0.001, "0.00"}, {-12.346, "-12.35"}, {1234567.891, "1234567.89"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(CAMTMT940::formatFactAmount(value), text) << value;
}

}  // namespace
