// The batch summary facts and the kind names of the file-kind table.
#include <gtest/gtest.h>

#include <clocale>

#include "convert/BatchFacts.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "store/StoreTestSupport.h"

using namespace storetest;

namespace {

class Facts : public ::testing::Test {
protected:
    void SetUp() override {
        DECLenFUNCT::resetToInitial();
        CAMTMT940::resetToInitial();
        // Set after the reset, which would otherwise undo it. GeneriekeData takes no arguments:
        // the version, the folder of the data set and the counters reach it through globals like
        // these.
        DECLenFUNCT::sProgvers = "1.7";
        DECLenFUNCT::fappDATA = ds.dir.path();
    }
    void TearDown() override {
        CAMTMT940::resetToInitial();
        DECLenFUNCT::resetToInitial();
    }
    DataSet ds;
};

TEST_F(Facts, SummaryOfTwoAccounts) {
    // Credit: 1000 plus 234.5, the detail amount of the row marked "true", gives 1234.50 over 2
    // rows. Debit: 100.25 + 50 + 10 = 160.25 over 3 rows; the USD amount is added without
    // conversion.
    addTransactions(ds.file(), {
                                   {"NL01BANK", "1", "2024-01-05", "", 1000.0, "CRDT"},
                                   {"NL01BANK", "1", "2024-01-06", "", 0, "CRDT", "true", 234.5},
                                   {"NL01BANK", "1", "2024-02-01", "", 100.25, "DBIT"},
                                   {"BE02BANK", "7", "2023-12-30", "", 50.0, ""},  // empty indicator: debit side
                                   {"BE02BANK", "7", "2024-03-01", "", 10.0, "DBIT", "false", 0, "USD"},
                               });
    CAMTMT940::sIBANread.push_back("NL01BANK");
    CAMTMT940::sIBANread.push_back("BE02BANK");
    CAMTMT940::iFileCount = 2;
    CAMTMT940::iDETAILcount = 5;
    CAMTMT940::sBANKtype = "20";
    // Under this locale printf-style formatting would give 1234,50. Where the locale is not
    // installed, setlocale returns null and changes nothing.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale must not change the stored amounts
    CAMTMT940::GeneriekeData();
    // The locale belongs to the whole process, so it is put back before other tests run.
    std::setlocale(LC_NUMERIC, "C");

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"FileCount", "2"},          {"IBAN", "NL01BANK | BE02BANK"},
        {"transactions", "5"},       {"Type", "B"},
        {"FileType", "MT940"},       {"Progversion", "1.7"},
        {"transactionsCdt", "2"},    {"transactionsDbt", "3"},
        {"TOTamtCdt", "1234.50"},    {"TOTamtDbt", "160.25"},
        {"StartDate", "2023-12-30"}, {"EndDate", "2024-03-01"},
        {"Currency", "EUR"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(key), value) << key;
}

TEST_F(Facts, PaymentFileBatchAndTypeNames) {
    addTransactions(ds.file(), {{"NL01BANK", "1", "2024-01-05", "", 1.0, "DBIT"}});
    CAMTMT940::sIBANread.push_back("NL01BANK");
    CAMTMT940::iDETAILcount = 1;
    struct Case {
        const char* type;
        const char* iban;
        const char* fileType;
    };
    // For 50 and 51 the payment kind takes the place of the account in the IBAN fact, although
    // sIBANread holds NL01BANK throughout.
    const std::vector<Case> cases = {
        {"50", "PAIN001", "PAIN001"}, {"51", "PAIN008", "PAIN008"},   {"10", "NL01BANK", "CAMT52/53"},
        {"11", "NL01BANK", "OFX"},    {"21", "NL01BANK", "MT942"},    {"30", "NL01BANK", "CODA"},
        {"40", "NL01BANK", "JSON"},   {"00", "NL01BANK", "NL01BANK"},  // last file not recognised: the accounts text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CAMTMT940::sBANKtype = c.type;
        // Runs on the same data set in each round, so a fact must replace its earlier value:
        // PAIN008 from the second round gives way to NL01BANK in the third.
        CAMTMT940::GeneriekeData();
        EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("IBAN"), c.iban);
        EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("FileType"), c.fileType);
    }
    // The kind name is not the FileType fact: code 10 gives CAMT here and CAMT52/53 there. A code
    // outside the table gives an empty text.
    EXPECT_EQ(CAMTMT940::sFileKindName("10"), "CAMT");
    EXPECT_EQ(CAMTMT940::sFileKindName("95"), "");
    // The number counts from 0 and is padded to three digits, which keeps the keys of up to 1000
    // files in file order when sorted as text.
    EXPECT_EQ(CAMTMT940::sFileFactKey(0), "FILE000");
    EXPECT_EQ(CAMTMT940::sFileFactKey(12), "FILE012");
}

// The currency fact is the first statement currency in sort order, a row without one before all;
// a data set without rows has empty dates and zero amounts.
TEST_F(Facts, CurrencyDatesAndAmountsOfUnusualSets) {
    struct Case {
        const char* name;
        std::vector<const char*> currencies;  // nullptr: a row without statement currency
        const char* currency;
        const char* startDate;
        const char* debitAmount;
    };
    const std::vector<Case> cases = {
        {"two currencies", {"USD", "EUR", "USD"}, "EUR", "2024-01-01", "6.00"},
        {"one row without currency", {"USD", nullptr}, "", "2024-01-01", "3.00"},
        {"no rows", {}, "", "", "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block ends the connection before GeneriekeData works on the same file.
            Db db(ds.file().string());
            // One data set serves all cases, so the rows of the previous one must go first.
            db.exec("DELETE FROM Transactions");
            int day = 1;
            for (const char* currency : c.currencies) {
                Statement st = db.prepare(
                    "INSERT INTO Transactions (StmtIBAN, StmtCcy, Amt, CdtDbtInd, BookgDt, Details) "
                    "VALUES ('NL01BANK', ?, ?, 'DBIT', ?, 'false')");
                // A null pointer becomes SQL NULL, which SQLite sorts before any text; the
                // currency fact then reads as empty even though another row has USD.
                if (currency) st.bind(1, std::string(currency)); else st.bindNull(1);
                st.bind(2, static_cast<double>(day));
                // The day doubles as the amount, so three rows add up to 1 + 2 + 3 = 6.00. The
                // increment comes last, after both uses, and the fixed "0" in the date leaves room
                // for nine rows.
                st.bind(3, "2024-01-0" + std::to_string(day++));
                st.run();
            }
        }
        CAMTMT940::sBANKtype = "20";
        CAMTMT940::GeneriekeData();
        EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("Currency"), c.currency);
        EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("StartDate"), c.startDate);
        EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("TOTamtDbt"), c.debitAmount);
    }
}

// The facts go in as one transaction; a summary query that fails (here: an old file without
// BookgDt) throws, and the facts written before it stay.
TEST_F(Facts, AFailingSummaryQueryKeepsTheFactsBeforeIt) {
    {
        Db db(ds.file().string());
        db.exec("DROP TABLE Transactions");
        // The columns for the totals are here and BookgDt is not, so the amounts can still be
        // summed before the query for the dates fails.
        db.exec("CREATE TABLE Transactions (StmtIBAN TEXT, Amt REAL, CdtDbtInd TEXT, Details TEXT, AmtDtlsAmt REAL)");
        db.exec("INSERT INTO Transactions VALUES ('NL01BANK', 12.5, 'DBIT', 'false', 0)");
    }
    CAMTMT940::sIBANread.push_back("NL01BANK");
    CAMTMT940::iFileCount = 1;
    CAMTMT940::iDETAILcount = 1;
    CAMTMT940::sBANKtype = "20";
    EXPECT_THROW(CAMTMT940::GeneriekeData(), DbError);
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("FileCount"), "1");
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("FileType"), "MT940");
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("TOTamtDbt"), "12.50");
    // No start date was stored, and reading the fact gives an empty text instead of an error.
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("StartDate"), "");
    // The file is left unlocked: a later fact goes in.
    CAMTMT940::SetBANKalgemeen("Later", "yes");
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("Later"), "yes");
}

}  // namespace
