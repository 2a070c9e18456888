/*
 * Runs the numbered query modes of DSanalyse against small databases the tests fill themselves,
 * and compares heads, type codes, row tags and cells. Rows go in through entry() and tx(), or
 * through a prepared statement for the random list. setMainFilter() narrows what later calls see,
 * and ModeInputs carries the digit, term, score or flag a mode works with. Row tags are rowids of
 * Transactions, so a result row can be traced to its source. A column count of zero marks a mode
 * that had nothing to query, unlike a table with heads and no rows.
 */
#include <random>
#include <set>

#include "analyses/AnalysisTestSupport.h"

using namespace analysestest;
using Dunmere::DSanalyse;
using Dunmere::ModeInputs;

namespace {

class QueryHubTest : public DataDbTest {};

// Modes 1 and 20 share this layout. Cells are addressed by column number from 1, so Amount is
// column 4 and BookgDt column 2 in the tests below; moving a head means changing those numbers
// too.
const std::vector<std::string> kListHeads = {"StmtIBAN", "BookgDt",   "ValDt",   "Amount",    "StmtCcy",
                                             "Ustrd",    "RmtInfRef", "PartyNm", "PartyIBAN", "AddtlNtryInf"};

// The rows get rowids 1 to 4 in insert order, and sorting on booking date gives tags 2, 3, 4, 1.
// Row 3 has Details "true", so its amount is AmtDtlsAmt 40.0 and not 999.0. Row 4 has an empty
// side, and whatever is not "CRDT" counts as a debit, hence -7.0.
TEST_F(QueryHubTest, TransactionListHasHeadsTypesTagsSignedAmountsAndDateOrder) {
    entry(100.0, "CRDT", "2024-03-02");
    entry(12.5, "DBIT", "2024-01-05");
    tx({{"Amt", 999.0},
        {"AmtDtlsAmt", 40.0},
        {"Details", std::string("true")},
        {"CdtDbtInd", std::string("CRDT")},
        {"BookgDt", std::string("2024-02-01")}});
    tx({{"Amt", 7.0}, {"CdtDbtInd", std::string("")}, {"BookgDt", std::string("2024-02-15")}});

    auto t = DSanalyse(1);
    EXPECT_EQ(heads(*t), kListHeads);
    EXPECT_EQ(types(*t), (std::vector<std::int64_t>{1, 3, 3, 2, 4, 1, 1, 1, 1, 1}));
    ASSERT_EQ(t->rowcount, 4);
    EXPECT_TRUE(t->bRowtag);
    EXPECT_EQ(tags(*t), (std::vector<std::string>{"2", "3", "4", "1"}));
    EXPECT_EQ(column(*t, 4), (std::vector<std::string>{"-12.5", "40.0", "-7.0", "100.0"}));
}

TEST_F(QueryHubTest, TransactionListAppliesMainFilterAndBoundCondition) {
    entry(10.0, "CRDT", "2024-03-02", "NL99", "O'Brien", "NL01");
    entry(20.0, "CRDT", "2024-03-03", "NL99", "O'Brien", "NL07");  // other account
    entry(30.0, "CRDT", "2023-03-03", "NL99", "O'Brien", "NL01");  // outside the period
    entry(40.0, "CRDT", "2024-04-03", "NL98", "Jansen", "NL01");
    setMainFilter("StmtIBAN IN ('NL01')", "(BookgDt BETWEEN '2024-01-01' AND '2024-12-31')");

    auto all = DSanalyse(1);
    EXPECT_EQ(column(*all, 4), (std::vector<std::string>{"10.0", "40.0"}));
    // The value is bound to the question mark, so the quote in O'Brien cannot end a text literal
    // in the statement.
    auto some = DSanalyse(1, {"PartyNm = ?", {std::string("O'Brien")}});
    EXPECT_EQ(column(*some, 4), (std::vector<std::string>{"10.0"}));
    // A condition holding OR stays one condition after the filter.
    auto either = DSanalyse(1, {"PartyIBAN = ? OR PartyIBAN = ?", {std::string("NL99"), std::string("NL98")}});
    // The rows of 10.0 and 40.0 remain. Those of 20.0 and 30.0 match NL99 as well, but one is of
    // another account and the other lies outside the period.
    EXPECT_EQ(either->rowcount, 2);
}

// Groups on the counterparty IBAN and shows one name in capitals: "piet" was stored first, yet
// NL02 shows "AAP". Its sums are 100.0 in, 30.0 out and 70.0 left. The group without an IBAN must
// count its line too, which a count over the IBAN column would give as 0.
TEST_F(QueryHubTest, SumsPerCounterpartyIbanCountEveryLineOfTheNullGroup) {
    entry(100.0, "CRDT", "2024-01-01", "NL02", "piet");
    entry(30.0, "DBIT", "2024-01-02", "NL02", "Aap");
    tx({{"Amt", 5.0}, {"CdtDbtInd", std::string("DBIT")}, {"BookgDt", std::string("2024-01-03")}});
    auto t = DSanalyse(2);
    EXPECT_EQ(heads(*t), (std::vector<std::string>{"PartyIBAN", "PartyNm", "LineCount", "CashIN", "CashOUT", "Saldo"}));
    EXPECT_EQ(types(*t), (std::vector<std::int64_t>{1, 1, 5, 2, 2, 2}));
    ASSERT_EQ(t->rowcount, 2);
    EXPECT_FALSE(t->bRowtag);
    // The rows without a counterparty IBAN are counted too (not 0 beside their sums).
    EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"", "", "1", "0", "5.0", "-5.0"}));
    EXPECT_EQ(row(*t, 2), (std::vector<std::string>{"NL02", "AAP", "2", "100.0", "30.0", "70.0"}));
}

// Names are compared without letter case, spaces and dots, so "Acme B.V." and "ACME BV" are one
// name and NL10 stays out. NL11 has two different names and is the single result. The blank IBAN
// also has two names, but blank is not an account and must not become a second row.
TEST_F(QueryHubTest, IbanWithSeveralNamesIgnoresWritingDifferences) {
    entry(1, "CRDT", "2024-01-01", "NL10", "Acme B.V.");
    entry(1, "CRDT", "2024-01-01", "NL10", "ACME BV");
    entry(1, "CRDT", "2024-01-01", "NL11", "Acme");
    entry(1, "CRDT", "2024-01-01", "NL11", "Acme Trading");
    entry(1, "CRDT", "2024-01-01", "NL12", "acme");
    entry(1, "CRDT", "2024-01-01", " ", "Een");
    entry(1, "CRDT", "2024-01-01", " ", "Twee");
    auto t = DSanalyse(4);
    EXPECT_EQ(heads(*t), (std::vector<std::string>{"PartyIBAN", "countPartyNM", "DoubleNames"}));
    ASSERT_EQ(t->rowcount, 1);
    EXPECT_EQ(t->GetCell(1, 1), "NL11");
    EXPECT_EQ(t->GetCell(1, 2), "2");

    auto names = DSanalyse(5);
    EXPECT_EQ(heads(*names), (std::vector<std::string>{"PartyNM", "countIBAN", "IBANlijst"}));
    // NL10 is not in this list: its name keeps the BV and so differs from the plain "ACME" that
    // NL11 and NL12 share.
    EXPECT_EQ(row(*names, 1), (std::vector<std::string>{"ACME", "2", "NL11,NL12"}));
}

// For digit 1 the amounts 1.0, 10.0, 150.0 and 0.15 qualify, the last because it is 15 in cents,
// while 2.0 drops out. The debit and the credit of 10.0 fall together, which gives four rows with
// 10.0 on top.
TEST_F(QueryHubTest, FirstDigitListCountsAmountsInCentsMostFrequentFirst) {
    entry(1.0, "CRDT", "2024-01-01");
    entry(10.0, "DBIT", "2024-01-01");
    entry(10.0, "CRDT", "2024-01-01");
    entry(150.0, "CRDT", "2024-01-01");
    entry(0.15, "CRDT", "2024-01-01");
    entry(2.0, "CRDT", "2024-01-01");
    auto t = DSanalyse(8, {}, ModeInputs::forDigit(1));
    EXPECT_EQ(heads(*t), (std::vector<std::string>{"amnt", "LinesCount"}));
    EXPECT_EQ(types(*t), (std::vector<std::int64_t>{1, 5}));
    ASSERT_EQ(t->rowcount, 4);
    EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"10.0", "2"}));
}

TEST_F(QueryHubTest, SearchTermIsBoundKeepsWildcardsAndHonoursTheFilter) {
    tx({{"Amt", 1.0},
        {"CdtDbtInd", std::string("CRDT")},
        {"BookgDt", std::string("2024-01-01")},
        {"StmtIBAN", std::string("NL01")},
        {"Ustrd", std::string("Huur O'Brien maart")}});
    tx({{"Amt", 2.0},
        {"CdtDbtInd", std::string("CRDT")},
        {"BookgDt", std::string("2024-01-02")},
        {"StmtIBAN", std::string("NL01")},
        {"AddtlNtryInf", std::string("huur april")}});
    tx({{"Amt", 3.0},
        {"CdtDbtInd", std::string("CRDT")},
        {"BookgDt", std::string("2024-01-03")},
        {"StmtIBAN", std::string("NL07")},
        {"Ustrd", std::string("HUUR mei")}});
    // The term is found in Ustrd as well as AddtlNtryInf, in either letter case. The underscore in
    // "h_ur" stands for one character and so finds the same three rows as "huur". A term without
    // hits still gives the full heads.
    struct Case {
        std::string term;
        std::int64_t rows;
    } cases[] = {{"huur", 3}, {"O'Brien", 1}, {"h_ur", 3}, {"maart%", 1}, {"xyz", 0}};
    for (const auto& c : cases) {
        auto t = DSanalyse(20, {}, ModeInputs::forTerm(c.term));
        EXPECT_EQ(t->rowcount, c.rows) << c.term;
        EXPECT_EQ(heads(*t), kListHeads) << c.term;
    }
    setMainFilter("StmtIBAN IN ('NL01')", "");
    EXPECT_EQ(DSanalyse(20, {}, ModeInputs::forTerm("huur"))->rowcount, 2);
    EXPECT_EQ(DSanalyse(20, {}, ModeInputs::forTerm(""))->colcount, 0);
}

TEST_F(QueryHubTest, RiskModesAnswerEmptyTablesUntilTheRiskTableExists) {
    entry(100.0, "CRDT", "2024-01-01");
    for (std::int64_t mode : {70, 71, 72, 73}) {
        auto t = DSanalyse(mode, {}, ModeInputs::forFlag("flag_Round"));
        EXPECT_EQ(t->colcount, 0) << mode;
        EXPECT_EQ(t->rowcount, 0) << mode;
    }
}

TEST_F(QueryHubTest, RiskSummariesAndListsReadTheRiskTable) {
    entry(100.0, "CRDT", "2024-01-02");
    entry(100.0, "DBIT", "2024-01-01");
    entry(5.0, "D", "2024-01-03");
    // The flag columns come from riskFlagColumns(), so this table follows when a flag is added
    // there. trRowID in the rows below refers to the rowids 1 to 3 of the entries above.
    std::string flags;
    for (const auto& f : Dunmere::riskFlagColumns()) flags += ", " + f + " INTEGER";
    exec("CREATE TABLE RisicoclassificatieKV (trRowID INTEGER, Amt REAL, RiskScore INTEGER" + flags + ")");
    exec(
        "INSERT INTO RisicoclassificatieKV (trRowID, Amt, RiskScore, flag_Round) VALUES (1, 100, 12, 1), (2, -100, 12, "
        "1), (3, -5, 3, 0)");

    auto scores = DSanalyse(70);
    EXPECT_EQ(heads(*scores), (std::vector<std::string>{"RiskScore", "LinesCount", "TotalABSamnt"}));
    // Amounts are summed without their sign: 100 and -100 make 200.0 and do not cancel out. The
    // highest score comes first.
    EXPECT_EQ(row(*scores, 1), (std::vector<std::string>{"12", "2", "200.0"}));
    EXPECT_EQ(row(*scores, 2), (std::vector<std::string>{"3", "1", "5.0"}));

    auto perFlag = DSanalyse(71);
    EXPECT_EQ(heads(*perFlag), (std::vector<std::string>{"flag", "Explanation", "LinesCount", "TotalABSamnt"}));
    ASSERT_EQ(perFlag->rowcount, 1);
    EXPECT_EQ(row(*perFlag, 1), (std::vector<std::string>{"flag_Round", "Round amount", "2", "200.0"}));

    auto byScore = DSanalyse(72, {}, ModeInputs::forRiskScore(12));
    EXPECT_EQ(heads(*byScore), (std::vector<std::string>{"BookgDt", "ValDt", "PartyNm", "PartyIBAN", "Debet", "Credit",
                                                         "Saldo", "AddtlNtryInf", "Ustrd", "Details", "RefsEndToEndId",
                                                         "RefsMndtId", "FileName"}));
    // Row 2 is booked a day before row 1, so it leads. In the cells below, row() is indexed from
    // 0: position 4 is Debet and position 6 is Saldo.
    EXPECT_EQ(byScore->sRowtag, (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(row(*byScore, 1)[4], "100.0");
    EXPECT_EQ(row(*byScore, 1)[6], "-100.0");

    EXPECT_EQ(row(*DSanalyse(72, {}, ModeInputs::forRiskScore(3)), 1)[6], "-5.0");  // "D" is a debit here

    // the name is matched against the fixed flag columns
    auto byFlag = DSanalyse(73, {}, ModeInputs::forFlag("FLAG_round"));
    EXPECT_EQ(byFlag->colcount, 13);
    EXPECT_EQ(byFlag->sHead.back(), "RiskScore");
    EXPECT_EQ(byFlag->rowcount, 2);
    // RiskScore and Amt do exist in the table, but they are not flag columns, so they get the same
    // empty answer as a text that is no column name.
    for (const char* bad : {"RiskScore", "flag_Round = 1 OR 1", "Amt"}) {
        EXPECT_EQ(DSanalyse(73, {}, ModeInputs::forFlag(bad))->colcount, 0) << bad;
    }
}

// The list is read once and put in booking-date order by the program; ORDER BY BookgDt in the
// statement must give the same rows in the same date order (rows of one date in any order).
TEST_F(QueryHubTest, ListOrderEqualsOrderByBookingDate) {
    std::mt19937 rng(17);
    // Booking dates sort as text. "2024-1-5" therefore comes after "2024-01-10", "abc" comes last,
    // and NULL comes before the empty text, as SQLite orders them.
    const char* dates[] = {"2024-01-02", "2024-01-10", "2023-12-31", "", "2024-1-5", "abc", nullptr};
    {
        Db db = open();
        Transaction t(db);
        Statement st = db.prepare(
            "INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, StmtIBAN, Ustrd) VALUES (?, 'CRDT', ?, ?, ?)");
        for (int i = 0; i < 500; ++i) {
            st.reset();
            st.bind(1, static_cast<double>(i));
            const char* d = dates[rng() % 7];
            if (d)
                st.bind(2, d);
            else
                st.bind(2, nullptr);
            st.bind(3, rng() % 2 ? "NL01" : "NL07");
            st.bind(4, rng() % 2 ? "huur" : "rente");
            st.run();
        }
        t.commit();
    }
    setMainFilter("StmtIBAN IN ('NL01')", "");
    for (std::int64_t mode : {1, 20}) {
        // Mode 1 is handed the term as well and ignores it, as the expected statement for that
        // mode has no LIKE condition.
        auto t = DSanalyse(mode, {}, ModeInputs::forTerm("huur"));
        Db db = open();
        std::string where =
            mode == 1 ? " WHERE StmtIBAN IN ('NL01')" : " WHERE (Ustrd LIKE '%huur%') AND StmtIBAN IN ('NL01')";
        Statement st = db.prepare("SELECT rowid, BookgDt FROM Transactions" + where + " ORDER BY BookgDt ASC");
        std::vector<std::string> expectedDates;
        // Dates are compared in sequence, but rows as a multiset, because rows of one date have no
        // fixed order among themselves.
        std::multiset<std::string> expectedRows;
        while (st.step()) {
            expectedDates.push_back(st.isNull(1) ? "<null>" : st.getText(1));
            expectedRows.insert(st.getText(0) + "|" + st.getText(1));
        }
        std::vector<std::string> actualDates;
        std::multiset<std::string> actualRows;
        for (std::int64_t r = 1; r <= t->rowcount; ++r) {
            std::string tag = tags(*t)[static_cast<std::size_t>(r - 1)];
            actualRows.insert(tag + "|" + t->GetCell(r, 2));
            // A row without a date shows an empty cell; the statement tells NULL from "".
            Statement one = db.prepare("SELECT BookgDt IS NULL FROM Transactions WHERE rowid = ?");
            one.bind(1, static_cast<std::int64_t>(std::stoll(tag)));
            one.step();
            actualDates.push_back(one.getInt64(0) ? "<null>" : t->GetCell(r, 2));
        }
        EXPECT_EQ(actualDates, expectedDates) << mode;
        EXPECT_EQ(actualRows, expectedRows) << mode;
    }
}

TEST_F(QueryHubTest, MissingOrEmptyDatabaseGivesEmptyTables) {
    std::filesystem::remove(dataPath());
    for (std::int64_t mode : {1, 2, 4, 5, 8, 70, 99}) EXPECT_EQ(DSanalyse(mode)->colcount, 0) << mode;
    EXPECT_FALSE(std::filesystem::exists(dataPath()));  // reading never creates the file
    // The temporary connection closes at the end of this statement. The file now exists but has no
    // Transactions table, and that too must give an empty answer instead of an error.
    Db(dataPath().string(), "", OpenMode::CreateReadWrite).exec("CREATE TABLE Other (x)");
    EXPECT_EQ(DSanalyse(1)->colcount, 0);
}

}  // namespace
