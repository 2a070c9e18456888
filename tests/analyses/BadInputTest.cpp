/*
 * Feeds the analyses and drill-downs with bad data and checks that each still answers a
 * well-formed table. runAll calls them one after another on the data.sqlite that the test has just
 * prepared in the fixture's private folder, and collects the tables. Three tests replace or fill
 * that file with nothing, with plain text or with odd rows, then check the shape of every table
 * and a few exact values. The last test follows infinite amounts from the list through the sums
 * per counterparty to their totals.
 */
#include <fstream>

#include "analyses/AnalysisTestSupport.h"
#include "tables/ResultLogic.h"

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
    // The amount has a decimal comma here and a decimal point in the doubles call below, so both
    // spellings are tried.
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
    // SetUp has already made a complete database at this path; removing it first leaves none of
    // its tables behind.
    std::filesystem::remove(dataPath());
    std::ofstream(dataPath()).close();  // an empty file: a database without tables
    for (const auto& t : runAll()) {
        ASSERT_TRUE(t);
        // Cells are one flat list read by row and column, so a half-written row would shift all
        // cells after it. The product also holds for a table without rows: 0 cells for 0 rows.
        EXPECT_EQ(static_cast<std::int64_t>(t->cellCount()), t->rowcount * t->colcount);
    }
    EXPECT_EQ(Dunmere::DSfeestdagen()->rowcount, 0);
    EXPECT_EQ(Dunmere::DSSaldoOverzicht()->rowcount, 0);
    // The info table has 11 rows that need no stored data; a stored file name comes after them, as
    // row 12.
    EXPECT_EQ(Dunmere::ShowInfoTable().table->rowcount, 11);
}

TEST_F(BadInputTest, GarbageFileIsNotADatabase) {
    std::filesystem::remove(dataPath());
    std::ofstream(dataPath()) << "this is no database, just text that a user renamed";
    // SQLite reads the header not at opening but at the first statement that needs it, so the
    // failure can come after a successful open.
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
    // Equal to the row before it in amount, side and date: these two are the one pair the doubles
    // analysis has to find.
    tx({{"Amt", 12.5},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2024-01-01")},
        {"Details", std::string("false")}});
    insert("Balansen", {{"Tp", std::string("OPBD")}, {"Amt", nullptr}});
    // Twenty digits are more than a 64-bit integer can hold, so the file count cannot be read as a
    // plain number.
    insert("Generiek", {{"veld", std::string("FileCount")}, {"info", std::string("99999999999999999999")}});
    insert("Generiek", {{"veld", std::string("FILE000")}, {"info", std::string("|")}});
    for (const auto& t : runAll()) {
        ASSERT_TRUE(t);
        EXPECT_EQ(static_cast<std::int64_t>(t->cellCount()), t->rowcount * t->colcount);
    }
    EXPECT_EQ(Dunmere::DSanalyse(1)->rowcount, 6);
    auto doubles = Dunmere::DSdubbeleTransacties("DBIT", 14);
    ASSERT_EQ(doubles->rowcount, 1);
    // row() counts from 0, so [4] is column 5: two bookings of 12.5. The text 12,50 on the same
    // day is not counted with them.
    EXPECT_EQ(row(*doubles, 1)[4], "2");
    EXPECT_EQ(row(*doubles, 1)[5], "");  // no counterparty IBAN: no pair, no remarks
    auto balances = Dunmere::DSSaldoOverzicht();
    ASSERT_EQ(balances->rowcount, 1);
    EXPECT_EQ(balances->GetCell(1, 5), "");                         // no amount, no lone minus sign
    EXPECT_EQ(Dunmere::ShowInfoTable().table->GetCell(12, 2), "");  // "|" holds an empty file name
    EXPECT_EQ(Dunmere::DSfeestdagen()->rowcount, 11);               // only 2024 is a year with a real date
}

// A data set from elsewhere can hold an amount beyond any number (SQLite keeps 1e999 as infinity),
// and two amounts of 1e308 add up to one: the list, the sums per counterparty and their totals show
// it as the analyses write it, never as 0,00.
TEST_F(BadInputTest, AnAmountBeyondAnyNumberIsShownAsItIsNeverAsZero) {
    exec("INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, PartyIBAN, Details) VALUES "
         "(1e999, 'CRDT', '2024-01-02', 'NL02BANK0000000002', 'false'), "
         "(1e308, 'CRDT', '2024-01-03', 'NL03BANK0000000003', 'false'), "
         "(1e308, 'CRDT', '2024-01-04', 'NL03BANK0000000003', 'false'), "
         "(25, 'DBIT', '2024-01-05', 'NL04BANK0000000004', 'false')");
    const results::NumberSigns nl{'.', ','};
    const auto shown = [&](const Dataset& t, std::int64_t column) {
        std::vector<std::string> out;
        for (std::int64_t r = 1; r <= t.rowcount; ++r)
            out.push_back(results::cellDisplayText(t.GetCell(r, column), t.GetType(column), nl));
        return out;
    };
    auto list = Dunmere::DSanalyse(1);
    EXPECT_EQ(shown(*list, 4)[0], "Inf");
    auto sums = Dunmere::DSanalyse(2);
    ASSERT_EQ(column(*sums, 1),
              (std::vector<std::string>{"NL02BANK0000000002", "NL03BANK0000000003", "NL04BANK0000000004"}));
    // 1e308 + 1e308 passes the largest double, about 1.8e308, so NL03 becomes infinite by adding
    // alone. NL04 has only a debit, so its 0,00 is a real zero.
    EXPECT_EQ(shown(*sums, 4), (std::vector<std::string>{"Inf", "Inf", "0,00"}));  // CashIN
    auto totals = results::columnTotals(*sums, "Kolom", "Totaal");
    // The totals have one row per summed column: 1 + 2 + 1 = 4 bookings come first, and 25,00 is
    // the single debit.
    EXPECT_EQ(shown(*totals, 2), (std::vector<std::string>{"4,00", "Inf", "25,00", "Inf"}));
}

}  // namespace
