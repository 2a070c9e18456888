// Renaming an account of the data set: transactions, balances and the account-list fact, in one
// transaction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "core/Db.h"
#include "store/AccountRename.h"
#include "store/DataDb.h"

namespace fs = std::filesystem;

namespace {

// Runs account renames against a real database file and reads the result back. SetUp fills two
// tables and three facts, a test passes the file's path to AccountRename, and count and fact then
// query the same file. The path is the state they share: count opens its own connection on each
// call, so it sees what the rename left in the file, not a cached result. The list test needs no
// database and pins the text rule by itself.
class AccountRenameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CAMTMT940::CreateDatabase(file), "");
        Db db(file.string());
        // ACC1 twice makes a rename cover several rows; acc1 differs only in case and must stay a
        // separate account.
        for (const char* acc : {"ACC1", "ACC1", "ACC2", "acc1"})
            db.prepare("INSERT INTO Transactions (StmtIBAN, Amt) VALUES (?, 1)").bind(1, acc).run();
        // ONLYBAL has a balance but no transaction, so the three ids expected from listAccounts
        // leave it out.
        for (const char* acc : {"ACC1", "ACC2", "ONLYBAL"})
            db.prepare("INSERT INTO Balansen (StmtIBAN, Amt) VALUES (?, 1)").bind(1, acc).run();
        CAMTMT940::SetBANKalgemeen("IBAN", "ACC1 | ACC2", file);
        CAMTMT940::SetBANKalgemeen("Type", "B", file);
        // Same text as an account id, so a rename that matched facts by value would change it.
        CAMTMT940::SetBANKalgemeen("Note", "ACC1", file);
    }
    int count(const std::string& table, const std::string& account) {
        Db db(file.string());
        // A placeholder can stand only for a value, so the table name is joined into the text.
        auto st = db.prepare("SELECT COUNT(*) FROM " + table + " WHERE StmtIBAN = ?");
        st.bind(1, account);
        st.step();
        return static_cast<int>(st.getInt64(0));
    }
    std::string fact(const char* key) { return CAMTMT940::sGetBANKalgemeen(key, file); }

    kvtest::TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    fs::path file = dir / "data.sqlite";
};

}  // namespace

TEST(AccountList, RenamedWholeOrInItsMatchingPart) {
    using AccountRename::renamedAccountList;
    EXPECT_EQ(renamedAccountList("ACC1", "ACC1", "Savings"), "Savings");
    EXPECT_EQ(renamedAccountList("ACC1 | ACC2", "ACC1", "Savings"), "Savings | ACC2");
    EXPECT_EQ(renamedAccountList("ACC2 | ACC1", "ACC1", "Savings"), "ACC2 | Savings");
    // Duplicates are kept: the list is not collapsed when the new name is already in it.
    EXPECT_EQ(renamedAccountList("ACC1 | ACC2", "ACC2", "ACC1"), "ACC1 | ACC1");
    // Entries are compared whole; ACC1 is only a prefix of ACC10.
    EXPECT_EQ(renamedAccountList("ACC10 | ACC2", "ACC1", "X"), "ACC10 | ACC2");
    EXPECT_EQ(renamedAccountList("PAIN001", "ACC1", "X"), "PAIN001");
    EXPECT_EQ(renamedAccountList("acc1", "ACC1", "X"), "acc1");
    EXPECT_EQ(renamedAccountList("", "ACC1", "X"), "");
}

TEST_F(AccountRenameTest, RenameRewritesTransactionsBalancesAndTheAccountListOnly) {
    auto listed = AccountRename::listAccounts(file);
    EXPECT_TRUE(listed.error.empty());
    EXPECT_EQ(listed.ids.size(), 3u);  // ACC1, ACC2, acc1: letter for letter

    ASSERT_TRUE(AccountRename::renameAccount(file, "ACC1", "Savings").ok);
    EXPECT_EQ(count("Transactions", "Savings"), 2);
    EXPECT_EQ(count("Transactions", "ACC1"), 0);
    EXPECT_EQ(count("Transactions", "acc1"), 1);
    EXPECT_EQ(count("Balansen", "Savings"), 1);
    EXPECT_EQ(fact("IBAN"), "Savings | ACC2");
    EXPECT_EQ(fact("Note"), "ACC1");  // facts are renamed by key
    EXPECT_EQ(fact("Type"), "B");

    // An account named B leaves the Type fact alone.
    ASSERT_TRUE(AccountRename::renameAccount(file, "ACC2", "B").ok);
    // Here IBAN reads "Savings | B" while Type is also "B"; only the former may change.
    ASSERT_TRUE(AccountRename::renameAccount(file, "B", "Current").ok);
    EXPECT_EQ(fact("Type"), "B");
    EXPECT_EQ(fact("IBAN"), "Savings | Current");

    // Renaming onto an existing account merges the two.
    ASSERT_TRUE(AccountRename::renameAccount(file, "Current", "Savings").ok);
    // Two rows from ACC1 plus the one that went from ACC2 through B and Current; acc1 is the other
    // id left.
    EXPECT_EQ(count("Transactions", "Savings"), 3);
    EXPECT_EQ(AccountRename::listAccounts(file).ids.size(), 2u);
    EXPECT_EQ(fact("IBAN"), "Savings | Savings");
}

TEST_F(AccountRenameTest, AFailingStatementRollsEverythingBack) {
    {
        Db db(file.string());
        db.exec("DROP TABLE Balansen");
    }
    const auto r = AccountRename::renameAccount(file, "ACC1", "Savings");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("Balansen"), std::string::npos);
    // Still both rows, so no transaction update outlives the failure on Balansen.
    EXPECT_EQ(count("Transactions", "ACC1"), 2);
    EXPECT_EQ(fact("IBAN"), "ACC1 | ACC2");

    // No data set: nothing to list, nothing to do. No Transactions table: an empty list and the
    // database's message.
    EXPECT_TRUE(AccountRename::listAccounts(dir / "none.sqlite").ids.empty());
    EXPECT_TRUE(AccountRename::renameAccount(dir / "none.sqlite", "a", "b").ok);
    // SQLite by default creates a missing file on opening, hence the check that none appeared.
    EXPECT_FALSE(fs::exists(dir / "none.sqlite"));
    {
        Db db(file.string());
        db.exec("DROP TABLE Transactions");
    }
    const auto listed = AccountRename::listAccounts(file);
    EXPECT_TRUE(listed.ids.empty());
    EXPECT_FALSE(listed.error.empty());
}
