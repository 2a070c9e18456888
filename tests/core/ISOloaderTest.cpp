/*
 * Checks the lookup of country and currency names by ISO code, in the language held in
 * DECLenFUNCT::sTaal. Each test writes small databases into a temporary folder that the fixture
 * has set as the resources folder, opens the lists from them, and then asks for names. The lists
 * and the language are global, so the fixture clears them before and after each test. Missing or
 * damaged databases must lead to empty lists and empty names, not to an exception.
 */
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "core/Globals.h"
#include "core/ISOloader.h"
#include "core/Platform.h"

using coretest::TempDir;

namespace {

class IsoNames : public ::testing::Test {
protected:
    void SetUp() override {
        DECLenFUNCT::resetToInitial();
        // Lists filled by an earlier test would otherwise still answer in a test that expects them
        // empty.
        ISOloader::clearLists();
        Platform::setResourcesFolder(dir.path());
    }
    void TearDown() override {
        ISOloader::clearLists();
        Platform::setResourcesFolder({});
        DECLenFUNCT::resetToInitial();
    }
    void writeCountries() {
        // XX has no translations, which forces the fallback to the first column. NL occurs twice,
        // and the second row has no translations either: were it the one used, a German lookup
        // would give "Second Netherlands" and not "Niederlande".
        coretest::makeDb(dir / "countryiso.db",
                         {"CREATE TABLE \"ISO landen\" (countryname TEXT, ISO TEXT, alpha3 TEXT, numeric TEXT, "
                          "NL TEXT, EN TEXT, DE TEXT, FR TEXT)",
                          "INSERT INTO \"ISO landen\" VALUES ('Netherlands','NL','NLD','528','Nederland',"
                          "'Netherlands','Niederlande','Pays-Bas')",
                          "INSERT INTO \"ISO landen\" VALUES ('Belgium','BE','BEL','056','België','Belgium',"
                          "'Belgien','Belgique')",
                          "INSERT INTO \"ISO landen\" VALUES ('Nowhere','XX','','','','','','')",
                          "INSERT INTO \"ISO landen\" VALUES ('Second Netherlands','NL','','','','','','')"});
    }
    void writeCurrencies() {
        // USD is inserted before EUR, so finding EUR first later proves sorting and not mere
        // insertion order.
        coretest::makeDb(dir / "curiso.db",
                         {"CREATE TABLE isovaluta (CURcode TEXT, CURname TEXT, numeric TEXT, NL TEXT, EN TEXT, "
                          "DE TEXT, FR TEXT)",
                          "INSERT INTO isovaluta VALUES ('USD','US Dollar','840','Amerikaanse dollar','US Dollar',"
                          "'US-Dollar','Dollar américain')",
                          "INSERT INTO isovaluta VALUES ('EUR','Euro','978','euro','Euro','Euro','Euro')"});
    }
    // As a member it outlives TearDown, which lets go of the folder's path before the folder
    // object is destroyed.
    TempDir dir;
};

}  // namespace

TEST_F(IsoNames, NamesByCodeInEachLanguage) {
    writeCountries();
    writeCurrencies();
    ISOloader::OpenISOcountryList();
    ISOloader::OpenISOcurrencyList();
    // Ordered by code.
    EXPECT_EQ(ISOloader::sLANDISOCODE.front(), "BE");
    EXPECT_EQ(ISOloader::sCURISOCODE, (std::vector<std::string>{"EUR", "USD"}));
    // Codes and names are parallel lists: index 0 holds EUR in one and Euro in the other, so both
    // must keep the same order.
    EXPECT_EQ(ISOloader::sCURISONAME, (std::vector<std::string>{"Euro", "US Dollar"}));

    struct Case {
        std::string language, country, currency;
    };
    const std::vector<Case> cases = {{"NL", "Nederland", "Amerikaanse dollar"},
                                     {"EN", "Netherlands", "US Dollar"},
                                     {"DE", "Niederlande", "US-Dollar"},
                                     {"FR", "Pays-Bas", "Dollar américain"},
                                     {"", "Netherlands", "US Dollar"}};
    for (const auto& c : cases) {
        // The language changes while the lists stay open, so the name has to be chosen at each
        // lookup and not fixed when the list is loaded.
        DECLenFUNCT::sTaal = c.language;
        EXPECT_EQ(ISOloader::sISOcountryNAME("NL"), c.country) << c.language;
        EXPECT_EQ(ISOloader::sISOcurNAME("USD"), c.currency) << c.language;
    }
    DECLenFUNCT::sTaal = "DE";
    // A code in lower case finds the row stored as BE.
    EXPECT_EQ(ISOloader::sISOcountryNAME("be"), "Belgien");
    // No translation: the first column's name.
    EXPECT_EQ(ISOloader::sISOcountryNAME("XX"), "Nowhere");
    // An unknown code gives an empty name, and so does the empty code as long as no row carries
    // it.
    EXPECT_EQ(ISOloader::sISOcountryNAME("ZZ"), "");
    EXPECT_EQ(ISOloader::sISOcountryNAME(""), "");
    EXPECT_EQ(ISOloader::sISOcurNAME("GBP"), "");
}

TEST_F(IsoNames, AMissingDatabaseGivesEmptyAnswers) {
    // Only the country database is written, so the failed currency list must not disturb the
    // country lookup.
    writeCountries();
    ISOloader::OpenISOcountryList();
    ISOloader::OpenISOcurrencyList();
    EXPECT_TRUE(ISOloader::sCURISOCODE.empty());
    EXPECT_EQ(ISOloader::sISOcurNAME("EUR"), "");
    EXPECT_EQ(ISOloader::sISOcountryNAME("BE"), "Belgium");
}

TEST_F(IsoNames, DamagedDatabasesLeaveTheListsEmpty) {
    // Both files are valid databases with the wrong contents, unlike the test above, where the
    // file itself is absent.
    coretest::makeDb(dir / "countryiso.db", {"CREATE TABLE \"ISO landen\" (countryname TEXT, code TEXT)"});
    coretest::makeDb(dir / "curiso.db", {"CREATE TABLE other (x)"});
    ISOloader::OpenISOcountryList();   // no column iso to order by
    ISOloader::OpenISOcurrencyList();  // no table isovaluta
    EXPECT_TRUE(ISOloader::sLANDISOCODE.empty());
    EXPECT_TRUE(ISOloader::sCURISOCODE.empty());
    EXPECT_EQ(ISOloader::sISOcountryNAME("NL"), "");
}

TEST_F(IsoNames, TablesWithOnlyTheTwoColumnsWork) {
    // The column is called iso here and ISO in the fixture's table; SQLite matches column names
    // without regard to case, so both work.
    coretest::makeDb(dir / "countryiso.db", {"CREATE TABLE \"ISO landen\" (countryname TEXT, iso TEXT)",
                                             "INSERT INTO \"ISO landen\" VALUES ('Empty code', '')",
                                             "INSERT INTO \"ISO landen\" VALUES ('France', 'FR')"});
    ISOloader::OpenISOcountryList();
    // There is no NL column in this table, so the Dutch lookup has to fall back to countryname.
    DECLenFUNCT::sTaal = "NL";
    EXPECT_EQ(ISOloader::sISOcountryNAME("FR"), "France");
    // A row with an empty code answers the empty code.
    EXPECT_EQ(ISOloader::sISOcountryNAME(""), "Empty code");
}
