#include <algorithm>

#include "analyses/AnalysisTestSupport.h"
#include "tables/ResultLogic.h"

using namespace analysestest;

namespace {

class DrillDownTest : public DataDbTest {
protected:
    void insertAwkwardAmounts() const;
};

TEST_F(DrillDownTest, IbanDrillDownFindsValuesWithQuotesAndHonoursTheFilter) {
    entry(10.0, "CRDT", "2024-01-01", "NL'01", "X", "NL01");
    entry(20.0, "CRDT", "2024-01-02", "NL'01", "X", "NL07");
    entry(30.0, "CRDT", "2024-01-03", "", "X", "NL01");
    tx({{"Amt", 40.0}, {"CdtDbtInd", std::string("CRDT")}, {"BookgDt", std::string("2024-01-04")}});

    auto d = Dunmere::ShowIBANTable("NL'01");
    EXPECT_EQ(d.windowName, "T347 IBAN #NL'01");
    EXPECT_EQ(d.table->rowcount, 2);
    EXPECT_TRUE(d.table->bRowtag);
    // An empty IBAN lists the empty texts, not the rows without any IBAN.
    EXPECT_EQ(tags(*Dunmere::ShowIBANTable("").table), (std::vector<std::string>{"3"}));

    setMainFilter("StmtIBAN IN ('NL01')", "");
    EXPECT_EQ(tags(*Dunmere::ShowIBANTable("NL'01").table), (std::vector<std::string>{"1"}));
}

TEST_F(DrillDownTest, AmountDrillDownReadsDecimalCommasAndMatchesBothSides) {
    entry(1234.5, "CRDT", "2024-01-01");
    entry(1234.5, "DBIT", "2024-01-02");
    entry(0.05, "DBIT", "2024-01-03");
    entry(1234.51, "DBIT", "2024-01-04");
    struct Case {
        const char* shown;
        const char* caption;
        std::int64_t rows;
    } cases[] = {
        {"1234.5", "T345 1234.5", 2},
        {"1.234,50", "T345 1234.50", 2},
        {"0,05", "T345 0.05", 1},
        {"1,234.50", "T345 1234.50", 2},
        // Digit groups set apart by a blank, a no-break space or a narrow no-break space (French).
        {"1 234,50", "T345 1234.50", 2},
        {"1\xC2\xA0"
         "234,50",
         "T345 1234.50", 2},
        {"1\xE2\x80\xAF"
         "234,50",
         "T345 1234.50", 2},
        {"1'234.50", "T345 1234.50", 2},
        {"abc", "T345 abc", 0},
        {"1234.5 OR 1=1", "T345 1234.5 OR 1=1", 0},
    };
    for (const auto& c : cases) {
        auto d = Dunmere::ShowAMNTTable(c.shown);
        EXPECT_EQ(d.windowName, c.caption);
        EXPECT_EQ(d.table->rowcount, c.rows) << c.shown;
    }
}

// An amount with more digits than the database writes back (a converted one: 10.10 at a rate of 1.1
// is 11.110000000000001, written 11.11) keeps a cell of its own among the amounts by first digit,
// and the drill-down of each cell lists the rows that cell counts.
TEST_F(DrillDownTest, AnAmountWithMoreDigitsThanTheDatabaseWritesIsFoundByItsCell) {
    entry(10.10 * 1.1, "DBIT", "2024-01-01");
    entry(11.11, "DBIT", "2024-01-02");
    entry(11.11, "CRDT", "2024-01-03");
    auto digits = Dunmere::ShowGetalfreqentieTable(1).table;
    ASSERT_EQ(digits->rowcount, 2);
    EXPECT_EQ(row(*digits, 1), (std::vector<std::string>{"11.11", "2"}));
    EXPECT_EQ(row(*digits, 2), (std::vector<std::string>{"11.110000000000001", "1"}));
    for (std::int64_t r = 1; r <= digits->rowcount; ++r) {
        const std::string amount = digits->GetCell(r, 1);
        EXPECT_EQ(std::to_string(Dunmere::ShowAMNTTable(amount).table->rowcount), digits->GetCell(r, 2)) << amount;
    }
}

TEST_F(DrillDownTest, FirstDigitDrillDownSetsTheDigitAndListsItsAmounts) {
    for (double a : {0.02, 0.25, 2.0, 25.1, 2000.0, 2000.0, 3.0, 0.0}) entry(a, "CRDT", "2024-01-01");
    auto d = Dunmere::ShowGetalfreqentieTable(2);
    EXPECT_EQ(CAMTMT940::getal, 2);
    EXPECT_EQ(d.windowName, "T346 2");
    ASSERT_EQ(d.table->rowcount, 5);
    EXPECT_EQ(row(*d.table, 1), (std::vector<std::string>{"2000.0", "2"}));
}

TEST_F(DrillDownTest, WeekdayDrillDownUsesTheDateColumnOfTheHeading) {
    // 2024-06-05 is a Wednesday, 2024-06-06 a Thursday.
    tx({{"Amt", 3.0},
        {"CdtDbtInd", std::string("CRDT")},
        {"BookgDt", std::string("2024-06-05")},
        {"ValDt", std::string("2024-06-06")}});
    tx({{"Amt", 5.0},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2024-06-06")},
        {"ValDt", std::string("2024-06-05")}});
    auto booked = Dunmere::ShowweekdaytransactionsTable("3", "TOTALBookDt");
    EXPECT_EQ(booked.windowName, "T348 T341 T349 BookgDT");
    EXPECT_EQ(tags(*booked.table), (std::vector<std::string>{"1"}));
    auto valued = Dunmere::ShowweekdaytransactionsTable("3", "TOTALValDt");
    EXPECT_EQ(valued.windowName, "T348 T341 T349 ValDt");
    EXPECT_EQ(tags(*valued.table), (std::vector<std::string>{"2"}));
    auto other = Dunmere::ShowweekdaytransactionsTable("9", "INBookDt");
    EXPECT_EQ(other.windowName, "T348  T349 INBookgDT");
    EXPECT_EQ(other.table->colcount, 0);
}

TEST_F(DrillDownTest, HolidayDrillDownListsTheDayWithinTheMainFilter) {
    tx({{"Amt", 1.0},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2024-12-25")},
        {"ValDt", std::string("2024-12-24")},
        {"StmtIBAN", std::string("NL01")}});
    tx({{"Amt", 2.0},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2024-12-25")},
        {"ValDt", std::string("2024-12-25")},
        {"StmtIBAN", std::string("NL07")}});
    auto d = Dunmere::ShowFeestdagTransactionsTable("2024-12-25", "TOTALBookDt", "Eerste Kerstdag");
    EXPECT_EQ(d.windowName, "T348 Eerste Kerstdag (2024-12-25) T349 BookgDT");
    EXPECT_EQ(d.table->rowcount, 2);
    EXPECT_EQ(Dunmere::ShowFeestdagTransactionsTable("2024-12-25", "TOTALValDt", "x").table->rowcount, 1);
    setMainFilter("StmtIBAN IN ('NL01')", "");
    EXPECT_EQ(Dunmere::ShowFeestdagTransactionsTable("2024-12-25", "TOTALBookDt", "x").table->rowcount, 1);
}

// Every cell of the day-of-the-week and holiday tables that a double-click opens (as the result
// window dispatches it) lists exactly as many rows as the cell counts, for a data set of one row of
// each kind at a time, with the main filter off and on. The holiday table counts without the main
// filter and its lists keep to it: a row outside the filter is counted there and not listed.
// 2024-12-25 is a Wednesday and Christmas Day, 2024-12-26 a Thursday and Boxing Day.
TEST_F(DrillDownTest, WeekdayAndHolidayCellsListTheRowsTheyCount) {
    struct Case {
        const char* what;
        const char* values;  // Amt, AmtDtlsAmt, Details, CdtDbtInd, StmtIBAN
    } cases[] = {
        {"a credit", "5, NULL, 'false', 'CRDT', 'NL01'"},
        {"a debit", "5, NULL, 'false', 'DBIT', 'NL01'"},
        {"a credit of a negative amount", "-5, NULL, 'false', 'CRDT', 'NL01'"},
        {"a credit of 0", "0, NULL, 'false', 'CRDT', 'NL01'"},
        {"a debit of 0", "0, NULL, 'false', 'DBIT', 'NL01'"},
        {"no amount", "NULL, NULL, 'false', 'CRDT', 'NL01'"},
        {"a detail amount of 0 beside an amount", "5, 0, 'true', 'DBIT', 'NL01'"},
        {"no detail amount beside an amount", "5, NULL, 'true', 'CRDT', 'NL01'"},
        {"a detail amount beside an amount of 0", "0, 5, 'true', 'CRDT', 'NL01'"},
        {"no side", "5, NULL, 'false', NULL, 'NL01'"},
        {"an empty side", "5, NULL, 'false', '', 'NL01'"},
        {"no side and an amount of 0", "0, NULL, 'false', NULL, 'NL01'"},
        {"a text amount that begins with a number", "'12,50', NULL, 'false', 'DBIT', 'NL01'"},
        {"a text amount that is no number", "'abc', NULL, 'false', 'DBIT', 'NL01'"},
        {"a credit of another account", "5, NULL, 'false', 'CRDT', 'NL07'"},
    };
    const results::TitleTexts texts{tekst(TextId::Weekday), "", "", "", ""};
    auto figure = [](const std::string& cell) { return cell.empty() ? std::int64_t{0} : std::stoll(cell); };
    // The drill-downs of every cell of the table, each with the rows it lists beside the cell's count;
    // answers how many cells open one.
    auto checkCells = [&](const Dataset& table, bool rowOutsideTheFilter) {
        results::ListView view;
        view.headings = table.sHead;
        view.cell = [&table](std::int64_t r, std::int64_t c) { return table.GetCell(r + 1, c + 1); };
        std::int64_t opened = 0;
        for (std::int64_t r = 0; r < table.rowcount; ++r) {
            for (std::int64_t c = 0; c < table.colcount; ++c) {
                for (const results::DrillCall& call : results::doubleClickCalls(view, r, c, r, "", texts)) {
                    const auto& a = call.args;
                    Dunmere::DrillDown drill;
                    if (call.kind == results::DrillKind::Weekday)
                        drill = Dunmere::ShowweekdaytransactionsTable(a.at(0), a.at(1));
                    else if (call.kind == results::DrillKind::Holiday)
                        drill = Dunmere::ShowFeestdagTransactionsTable(a.at(0), a.at(1), a.at(2));
                    else
                        continue;
                    ++opened;
                    const bool listed = !(call.kind == results::DrillKind::Holiday && rowOutsideTheFilter);
                    EXPECT_EQ(drill.table->rowcount, listed ? figure(view.cell(r, c)) : 0)
                        << view.cell(r, 0) << ", " << view.headings[static_cast<std::size_t>(c)];
                }
            }
        }
        return opened;
    };
    for (const Case& c : cases) {
        for (const char* account : {"", "StmtIBAN IN ('NL01')"}) {
            SCOPED_TRACE(std::string(c.what) + (*account ? ", main filter on" : ""));
            exec("DELETE FROM Transactions");
            exec(std::string("INSERT INTO Transactions (Amt, AmtDtlsAmt, Details, CdtDbtInd, StmtIBAN, BookgDt, "
                             "ValDt) VALUES (") +
                 c.values + ", '2024-12-25', '2024-12-26')");
            setMainFilter(account, "");
            const bool outside = *account && std::string(c.values).find("'NL01'") == std::string::npos;
            auto weekdays = Dunmere::DSdayoftheweek();
            EXPECT_EQ(checkCells(*weekdays, outside), 7 * 2);
            auto holidays = Dunmere::DSfeestdagen();
            ASSERT_EQ(holidays->rowcount, 11);
            EXPECT_EQ(checkCells(*holidays, outside), 11 * 2);
        }
    }
}

// The result window's view of a table: the shown and the stored text of a cell are the table's own
// (the drill-downs of amounts take the stored one, as the window hands it).
results::ListView viewOf(const Dataset& table) {
    results::ListView view;
    view.headings = table.sHead;
    view.cell = [&table](std::int64_t r, std::int64_t c) { return table.GetCell(r + 1, c + 1); };
    view.stored = view.cell;
    return view;
}

// The drill-downs a double-click on each cell of the table opens (as the result window dispatches
// them), with the figure of the cell they were opened from: what the column `countColumn` shows in
// that row. Only the kinds asked for are opened.
struct Opened {
    std::string figure;  // the count the row shows
    std::string where;   // the row, for the message
    std::int64_t listed;
};
std::vector<Opened> openedFrom(const Dataset& table, results::DrillKind kind, std::int64_t countColumn,
                               const std::string& title = "") {
    const results::TitleTexts texts{tekst(TextId::Weekday), tekst(TextId::FirstDigit), "", "", ""};
    const results::ListView view = viewOf(table);
    std::vector<Opened> out;
    for (std::int64_t r = 0; r < table.rowcount; ++r) {
        for (std::int64_t c = 0; c < table.colcount; ++c) {
            for (const results::DrillCall& call : results::doubleClickCalls(view, r, c, r, title, texts)) {
                if (call.kind != kind) continue;
                const auto& a = call.args;
                Dunmere::DrillDown drill;
                if (kind == results::DrillKind::Doubles)
                    drill = Dunmere::ShowDoublesTable(a.at(0), a.at(1), a.at(2), a.at(3));
                else if (kind == results::DrillKind::Amount)
                    drill = Dunmere::ShowAMNTTable(a.at(0));
                else if (kind == results::DrillKind::FirstDigit)
                    drill = Dunmere::ShowGetalfreqentieTable(call.number);
                std::string where;
                for (std::int64_t k = 1; k <= table.colcount; ++k) where += "[" + table.GetCell(r + 1, k) + "]";
                out.push_back({table.GetCell(r + 1, countColumn), where, drill.table->rowcount});
            }
        }
    }
    return out;
}

// The awkward rows of the amount drill-downs: amounts negative as stored (apart from their positive
// in the lists of amounts), 0, missing, text that is no number or only begins with one, a detail row's
// own amount beside its entry's, both sides, look-alike and hidden characters in IBANs, a date with a
// time, a row of another account and one before the date range of the main filter.
void DrillDownTest::insertAwkwardAmounts() const {
    const char* rows[] = {
        // Amt, AmtDtlsAmt, Details, CdtDbtInd, BookgDt, PartyIBAN, StmtIBAN
        "250, NULL, 'false', 'DBIT', '2024-01-05', 'NL02', 'NL01'",
        "999, 250, 'true', 'DBIT', '2024-01-20', 'NL02', 'NL01'",
        "250, NULL, 'false', 'CRDT', '2024-01-20', 'NL02', 'NL01'",
        "250, NULL, 'false', 'DBIT', '2024-01-06', 'NL02', 'NL07'",
        "250, NULL, 'false', 'DBIT', '2023-12-30', 'NL02', 'NL01'",
        "250, NULL, 'false', 'DBIT', '2024-01-07 10:30:00', 'NL02', 'NL01'",
        "250, NULL, 'false', 'DBIT', '2024-01-08', 'NL02\xE2\x80\x8B', 'NL01'",
        "250, NULL, 'false', 'DBIT', '2024-01-09', 'NL02\xE2\x80\x8B', 'NL01'",
        "250, NULL, 'false', 'DBIT', '2024-01-09', 'NLO2', 'NL01'",
        "NULL, NULL, 'false', 'DBIT', '2024-01-11', 'NL02', 'NL01'",
        "NULL, NULL, 'false', 'DBIT', '2024-01-12', 'NL02', 'NL01'",
        "999, NULL, 'true', 'DBIT', '2024-01-13', 'NL02', 'NL01'",
        "0, NULL, 'false', 'DBIT', '2024-01-14', 'NL02', 'NL01'",
        "0, NULL, 'false', 'DBIT', '2024-01-15', 'NL02', 'NL01'",
        "-40, NULL, 'false', 'DBIT', '2024-02-01', 'NL03', 'NL01'",
        "-40, NULL, 'false', 'DBIT', '2024-02-02', 'NL03', 'NL01'",
        "40, NULL, 'false', 'DBIT', '2024-02-03', 'NL03', 'NL01'",
        "-5, NULL, 'false', 'CRDT', '2024-02-03', 'NL03', 'NL01'",
        "5, NULL, 'false', 'CRDT', '2024-02-03', 'NL03', 'NL01'",
        "'abc', NULL, 'false', 'DBIT', '2024-02-03', 'NL03', 'NL01'",
        "'abc', NULL, 'false', 'DBIT', '2024-02-04', 'NL03', 'NL01'",
        "'12,50', NULL, 'false', 'CRDT', '2024-02-05', 'NL03', 'NL01'",
        "'12,50', NULL, 'false', 'CRDT', '2024-02-06', 'NL03', 'NL01'",
        "12.5, NULL, 'false', 'CRDT', '2024-02-06', 'NL03', 'NL01'",
        "12, NULL, 'false', 'CRDT', '2024-02-07', 'NL03', 'NL01'",
        "0.05, NULL, 'false', 'CRDT', '2024-02-07', 'NL04', 'NL01'",
        "0.05, NULL, 'false', 'CRDT', '2024-02-08', 'NL04', 'NL01'",
    };
    for (const char* r : rows)
        exec(std::string("INSERT INTO Transactions (Amt, AmtDtlsAmt, Details, CdtDbtInd, BookgDt, PartyIBAN, StmtIBAN) "
                         "VALUES (") +
             r + ")");
}

const char* kMainFilters[][2] = {{"", ""},
                                 {"StmtIBAN IN ('NL01')", ""},
                                 {"StmtIBAN IN ('NL01')", "(BookgDt BETWEEN '2024-01-01' AND '2024-02-29')"}};

// Every group of the possible double payments, on both sides, opens a list of as many rows as its
// CountDouble: also the group of rows without an amount and a group of a text amount, which opened an
// empty list.
TEST_F(DrillDownTest, DoublePaymentCellsListTheRowsTheyCount) {
    insertAwkwardAmounts();
    for (const auto& filter : kMainFilters) {
        setMainFilter(filter[0], filter[1]);
        std::int64_t groups = 0;
        for (const char* side : {"DBIT", "CRDT"}) {
            SCOPED_TRACE(std::string(side) + " " + filter[0] + " " + filter[1]);
            auto table = Dunmere::DSdubbeleTransacties(side, 14);
            const auto opened = openedFrom(*table, results::DrillKind::Doubles, 5);
            EXPECT_EQ(opened.size(), static_cast<std::size_t>(table->rowcount));
            for (const Opened& o : opened) EXPECT_EQ(std::to_string(o.listed), o.figure) << o.where;
            groups += table->rowcount;
        }
        // 250 on NL02 and on the IBAN with a hidden character, no amount, 0, -40, "abc", "12,50", 0.05.
        EXPECT_GE(groups, 7) << filter[0] << " " << filter[1];
    }
    // The caption names the condition of a group without an amount and of a text amount.
    EXPECT_EQ(Dunmere::ShowDoublesTable("", "DBIT", "NL02").windowName,
              "T361 ((CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END) IS NULL OR (CASE WHEN Details='true' "
              "THEN AmtDtlsAmt ELSE Amt END) = '') AND CdtDbtInd = 'DBIT' AND PartyIBAN = 'NL02'");
    EXPECT_EQ(Dunmere::ShowDoublesTable("abc", "DBIT", "NL03").windowName,
              "T361 (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END) = 'abc' AND CdtDbtInd = 'DBIT' AND "
              "PartyIBAN = 'NL03'");
}

// Every digit of the first-digit table opens the amounts its count is made of, and every amount of
// that list opens as many transactions as it counts: a negative amount as stored is an amount of its
// own there (it opened none, and its positive opened both), and a text amount that begins with a
// number is found as that text (not as the number it reads as).
TEST_F(DrillDownTest, FirstDigitCellsListTheRowsTheyCount) {
    insertAwkwardAmounts();
    for (const auto& filter : kMainFilters) {
        SCOPED_TRACE(std::string(filter[0]) + " " + filter[1]);
        setMainFilter(filter[0], filter[1]);
        auto benford = Dunmere::DSbenfordLaw();
        std::int64_t amounts = 0;
        for (std::int64_t r = 1; r <= benford->rowcount; ++r) {
            auto digits = Dunmere::ShowGetalfreqentieTable(r).table;
            std::int64_t lines = 0;
            for (std::int64_t k = 1; k <= digits->rowcount; ++k) lines += std::stoll(digits->GetCell(k, 2));
            EXPECT_EQ(std::to_string(lines), benford->GetCell(r, 2)) << "digit " << r;
            const auto opened = openedFrom(*digits, results::DrillKind::Amount, 2);
            EXPECT_EQ(opened.size(), static_cast<std::size_t>(digits->rowcount));
            for (const Opened& o : opened) EXPECT_EQ(std::to_string(o.listed), o.figure) << o.where;
            amounts += digits->rowcount;
        }
        EXPECT_GE(amounts, 8);
        // The digit column itself opens the list of its amounts.
        EXPECT_EQ(openedFrom(*benford, results::DrillKind::FirstDigit, 2).size(), 9u);
    }
}

TEST_F(DrillDownTest, DoublesAndPeriodDrillDownsTreatAnEmptyIbanAsNullOrEmpty) {
    entry(250.0, "DBIT", "2023-01-01", "NL02");
    entry(250.0, "DBIT", "2023-01-15", "NL02");
    entry(250.0, "CRDT", "2023-01-20", "NL02");
    entry(250.0, "DBIT", "2023-01-20", "");
    tx({{"Amt", 250.0}, {"CdtDbtInd", std::string("DBIT")}, {"BookgDt", std::string("2023-02-01")}});
    tx({{"Amt", 999.0},
        {"AmtDtlsAmt", 250.0},
        {"Details", std::string("true")},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2023-02-02")},
        {"PartyIBAN", std::string("NL02")}});

    auto d = Dunmere::ShowDoublesTable("250", "DBIT", "NL02", "PIET");
    EXPECT_EQ(tags(*d.table), (std::vector<std::string>{"1", "2", "6"}));
    EXPECT_EQ(d.windowName,
              "T361 (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END) = 250 AND CdtDbtInd = 'DBIT' "
              "AND PartyIBAN = 'NL02'");
    EXPECT_EQ(tags(*Dunmere::ShowDoublesTable("250.0", "DBIT", "", "").table), (std::vector<std::string>{"4", "5"}));
    EXPECT_EQ(Dunmere::ShowDoublesTable("250", "CRDT", "NL02", "").table->rowcount, 1);

    auto p = Dunmere::ShowPeriodTransactionsTable("2023-01", "DBIT", "NL02");
    EXPECT_EQ(tags(*p.table), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(p.windowName,
              "T361 strftime('%Y-%m', BookgDt) = '2023-01' AND CdtDbtInd = 'DBIT' AND PartyIBAN = 'NL02'");
    EXPECT_EQ(tags(*Dunmere::ShowPeriodTransactionsTable("2023-02", "DBIT", "").table),
              (std::vector<std::string>{"5"}));
    EXPECT_EQ(Dunmere::ShowPeriodTransactionsTable("2023-01' OR '1'='1", "DBIT", "").table->rowcount, 0);
}

TEST_F(DrillDownTest, NameDrillDownNormalisesBothSides) {
    for (const char* name : {"OBRIEN SMIT BV",
                             "o\xE2\x80\x99"
                             "brien smit b.v.",
                             "O-Brien Smit BV", "O'Brien\tSmit BV", "O'Brien\xC2\xA0Smit BV", "Jansen"})
        entry(1.0, "CRDT", "2024-01-01", "NL02", name);
    tx({{"Amt", 1.0}, {"CdtDbtInd", std::string("CRDT")}, {"BookgDt", std::string("2024-01-02")}});
    auto d = Dunmere::ShowNMTable("O'Brien-Smit B.V.");
    EXPECT_EQ(d.windowName, "T347 PartyNM #O'Brien-Smit B.V.");
    std::vector<std::string> found = tags(*d.table);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(tags(*Dunmere::ShowNMTable("").table), (std::vector<std::string>{"7"}));
}

TEST_F(DrillDownTest, RiskDrillDownsSetTheirParametersAndCaptions) {
    entry(1.0, "CRDT", "2024-01-01");
    auto none = Dunmere::ShowGENTransactionDTLTable("RISKSC", "12.7");
    EXPECT_EQ(CAMTMT940::iRiskScore, 12);
    EXPECT_EQ(none.windowName, "Transacties met Riskscore: 12.7");
    EXPECT_EQ(none.table->colcount, 0);  // no risk table yet

    std::string flags;
    for (const auto& f : Dunmere::riskFlagColumns()) flags += ", " + f + " INTEGER";
    exec("CREATE TABLE RisicoclassificatieKV (trRowID INTEGER, Amt REAL, RiskScore INTEGER" + flags + ")");
    exec("INSERT INTO RisicoclassificatieKV (trRowID, Amt, RiskScore, flag_holiday) VALUES (1, 1, 12, 1)");
    EXPECT_EQ(Dunmere::ShowGENTransactionDTLTable("RISKSC", "12.7").table->rowcount, 1);
    auto flag = Dunmere::ShowGENTransactionDTLTable("RISKFL", "flag_holiday");
    EXPECT_EQ(CAMTMT940::sFlag, "flag_holiday");
    EXPECT_EQ(flag.windowName, "Transacties met Risicoflag: flag_holiday");
    EXPECT_EQ(flag.table->rowcount, 1);
    EXPECT_EQ(Dunmere::ShowGENTransactionDTLTable("OTHER", "1").table->colcount, 0);
}

TEST_F(DrillDownTest, HandOverFillsTheSlotsOfTheNextResultWindow) {
    entry(1.0, "CRDT", "2024-01-01", "NL02");
    auto d = Dunmere::ShowIBANTable("NL02");
    Dunmere::handOver(d);
    EXPECT_EQ(DECLenFUNCT::Dshare, d.table);
    EXPECT_EQ(DECLenFUNCT::sInstruct, "1");
    EXPECT_EQ(DECLenFUNCT::sWindowName, "T347 IBAN #NL02");
}

// ------------------------------------------------------------------ data-set information

class InfoTableTest : public DataDbTest {
protected:
    void fact(const std::string& key, const std::string& value) {
        insert("Generiek", {{"veld", key}, {"info", value}});
    }
};

TEST_F(InfoTableTest, EmptyFactsGiveElevenRowsAndZeroMutation) {
    auto d = Dunmere::ShowInfoTable();
    EXPECT_EQ(d.windowName, "T50");
    EXPECT_EQ(heads(*d.table), (std::vector<std::string>{"Field", "Info"}));
    EXPECT_EQ(types(*d.table), (std::vector<std::int64_t>{1, 1}));
    ASSERT_EQ(d.table->rowcount, 11);
    EXPECT_EQ(column(*d.table, 1),
              (std::vector<std::string>{"IBAN(s)", "TOTAL transactions", "CREDIT transactions", "DEBIT transactions",
                                        "CREDIT Amnt total", "DEBIT Amnt total", "MUTATION Amnt", "Start date",
                                        "End date", "File count", "FileType"}));
    EXPECT_EQ(d.table->GetCell(7, 2), "0.00");
    std::filesystem::remove(dataPath());
    EXPECT_EQ(Dunmere::ShowInfoTable().table->rowcount, 11);
}

TEST_F(InfoTableTest, FactsTotalsAndFileRows) {
    fact("IBAN", "NL01 | NL07");
    fact("transactions", "120");
    fact("TOTamtCdt", "1500,00");
    fact("TOTamtDbt", "2000.25");
    fact("FileCount", "3");
    fact("FileType", "CAMT52/53");
    fact("FILE000", "a.xml|CAMT|120");
    fact("FILE002", "c.xml|CAMT|0");
    fact("FILE003", "d.xml|CAMT|0");  // beyond the file count
    fact("StartDate", "2024-01-01");
    fact("StartDate", "2024-02-01");  // stored twice: reads as empty
    auto t = Dunmere::ShowInfoTable().table;
    ASSERT_EQ(t->rowcount, 13);
    EXPECT_EQ(t->GetCell(1, 2), "NL01 | NL07");
    EXPECT_EQ(t->GetCell(5, 2), "1500,00");
    EXPECT_EQ(t->GetCell(7, 2), "-500.25");
    EXPECT_EQ(t->GetCell(8, 2), "");
    EXPECT_EQ(row(*t, 12), (std::vector<std::string>{"FILE001", "a.xml"}));
    EXPECT_EQ(row(*t, 13), (std::vector<std::string>{"FILE003", "c.xml"}));
}

}  // namespace
