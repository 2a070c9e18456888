#include <fstream>

#include "analyses/AnalysisTestSupport.h"

using namespace analysestest;

namespace {

// Every analysis and drill-down on the same input; answers the tables.
std::vector<std::shared_ptr<Dataset>> runAll() {
    using namespace Dunmere;
    ModeInputs inputs;
    inputs.term = "a";
    inputs.riskScore = 1;
    inputs.flag = "flag_Round";
    std::vector<std::shared_ptr<Dataset>> out;
    for (std::int64_t mode : {1, 2, 4, 5, 8, 20, 70, 71, 72, 73}) out.push_back(DSanalyse(mode, {}, inputs));
    out.push_back(DSbenfordLaw());
    out.push_back(DSdayoftheweek());
    out.push_back(DSSaldoOverzicht());
    out.push_back(DSongeldigeIBAN());
    out.push_back(DSdubbeleTransacties("DBIT", 14));
    out.push_back(DStransactiesPerPeriode());
    out.push_back(DSfeestdagen());
    out.push_back(DSrondeBedragen(1000));
    out.push_back(ShowInfoTable().table);
    out.push_back(ShowIBANTable("x").table);
    out.push_back(ShowAMNTTable("12,50").table);
    out.push_back(ShowGetalfreqentieTable(1).table);
    out.push_back(ShowweekdaytransactionsTable("1", "TOTALBookDt").table);
    out.push_back(ShowDoublesTable("12.5", "DBIT", "", "").table);
    out.push_back(ShowPeriodTransactionsTable("2024-01", "DBIT", "").table);
    out.push_back(ShowFeestdagTransactionsTable("2024-01-01", "TOTALValDt", "Nieuwjaarsdag").table);
    out.push_back(ShowNMTable("x").table);
    out.push_back(ShowGENTransactionDTLTable("RISKFL", "flag_Round").table);
    return out;
}

class BadInputTest : public DataDbTest {};

TEST_F(BadInputTest, ADataDatabaseWithoutTablesGivesEmptyOrHeadedTables) {
    std::filesystem::remove(dataPath());
    std::ofstream(dataPath()).close();  // an empty file: a database without tables
    for (const auto& t : runAll()) {
        ASSERT_TRUE(t);
        EXPECT_EQ(static_cast<std::int64_t>(t->cellCount()), t->rowcount * t->colcount);
    }
    EXPECT_EQ(Dunmere::DSfeestdagen()->rowcount, 0);
    EXPECT_EQ(Dunmere::DSSaldoOverzicht()->rowcount, 0);
    EXPECT_EQ(Dunmere::ShowInfoTable().table->rowcount, 11);
}

TEST_F(BadInputTest, GarbageFileIsNotADatabase) {
    std::filesystem::remove(dataPath());
    std::ofstream(dataPath()) << "this is no database, just text that a user renamed";
    for (const auto& t : runAll()) {
        ASSERT_TRUE(t);
        EXPECT_EQ(static_cast<std::int64_t>(t->cellCount()), t->rowcount * t->colcount);
    }
}

TEST_F(BadInputTest, RowsWithMissingOrTextValuesDoNotBreakTheTables) {
    tx({{"Amt", std::string("12,50")}, {"CdtDbtInd", std::string("DBIT")}, {"BookgDt", std::string("2024-01-01")}});
    tx({{"Amt", std::string("abc")}, {"CdtDbtInd", std::string("CRDT")}, {"BookgDt", std::string("")}});
    tx({{"Amt", nullptr}, {"CdtDbtInd", nullptr}, {"BookgDt", nullptr}, {"ValDt", nullptr}});
    tx({{"Amt", 1000.0},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2024-13-45")},
        {"Details", std::string("true")}});
    tx({{"Amt", 12.5},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2024-01-01")},
        {"Details", std::string("false")}});
    tx({{"Amt", 12.5},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2024-01-01")},
        {"Details", std::string("false")}});
    insert("Balansen", {{"Tp", std::string("OPBD")}, {"Amt", nullptr}});
    insert("Generiek", {{"veld", std::string("FileCount")}, {"info", std::string("99999999999999999999")}});
    insert("Generiek", {{"veld", std::string("FILE000")}, {"info", std::string("|")}});
    for (const auto& t : runAll()) {
        ASSERT_TRUE(t);
        EXPECT_EQ(static_cast<std::int64_t>(t->cellCount()), t->rowcount * t->colcount);
    }
    EXPECT_EQ(Dunmere::DSanalyse(1)->rowcount, 6);
    auto doubles = Dunmere::DSdubbeleTransacties("DBIT", 14);
    ASSERT_EQ(doubles->rowcount, 1);
    EXPECT_EQ(row(*doubles, 1)[4], "2");
    EXPECT_EQ(row(*doubles, 1)[5], "");  // no counterparty IBAN: no pair, no remarks
    auto balances = Dunmere::DSSaldoOverzicht();
    ASSERT_EQ(balances->rowcount, 1);
    EXPECT_EQ(balances->GetCell(1, 5), "");                         // no amount, no lone minus sign
    EXPECT_EQ(Dunmere::ShowInfoTable().table->GetCell(12, 2), "");  // "|" holds an empty file name
    EXPECT_EQ(Dunmere::DSfeestdagen()->rowcount, 11);               // only 2024 is a year with a real date
}

}  // namespace
