// The smart filter's query: text functions, the statements it builds, and runs on a small data set.

#include <gtest/gtest.h>

#include <stop_token>

#include "AnalysisTestSupport.h"
#include "analyses/FilterQuery.h"
#include "store/Dataset.h"

namespace {

using namespace FilterQuery;
using analysestest::DataDbTest;

// The columns of Transactions and Balansen that the cases use (real spelling).
const std::vector<std::string> kTx = {"StmtIBAN",  "BookgDt", "ValDt", "Amt",    "AmtDtlsAmt",
                                      "CdtDbtInd", "PartyNm", "Ustrd", "CreDtTm"};
// The definitions may spell a field in another letter case, but the statement takes the spelling
// found here: "amt" comes out as "Amt". A name missing from the list handed over is refused.
const std::vector<std::string> kBal = {"StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt"};

// Each condition is a triple of field, operator and value, spread over three lists in which the
// same position belongs together. A triple with fewer than three entries makes at() throw
// std::out_of_range. The pivot members keep their defaults.
SmartFilterDefinition filter(std::string table, std::vector<std::string> fields,
                             std::vector<std::vector<std::string>> conditions = {}) {
    SmartFilterDefinition d;
    d.table = std::move(table);
    d.fields = std::move(fields);
    for (auto& c : conditions) {
        d.condField.push_back(c.at(0));
        d.condOperator.push_back(c.at(1));
        d.condValue.push_back(c.at(2));
    }
    return d;
}

// The table is fixed to Transactions, so cases on Balansen overwrite d.table afterwards.
// Conditions start empty; a case that wants them fills the three condition lists itself, with
// equal lengths.
SmartFilterDefinition pivot(std::string column, std::string row, std::string value, std::string aggregate) {
    SmartFilterDefinition d;
    d.table = "Transactions";
    // runDef hands filters and pivots to the same run(), and this flag marks the definition as a
    // pivot.
    d.pivot = true;
    d.pivotColumn = std::move(column);
    d.pivotRow = std::move(row);
    d.pivotValue = std::move(value);
    d.pivotAggregate = std::move(aggregate);
    return d;
}

// Three text functions get the same input. escapeSQL doubles single quotes, splitwaarde cuts at |
// and puts each item between quotes, and sColnaam keeps ASCII letters, digits and blanks, so
// "a_b.c" becomes "abc" and "é" disappears.
TEST(FilterQueryText, Functions) {
    struct Case {
        std::string in, escaped, split, colname;
    };
    const std::vector<Case> cases = {
        {"O'Brien", "O''Brien", "'O'Brien'", "OBrien"},
        {"''", "''''", "''''", ""},
        {"", "", "''", ""},  // an empty list value is one item ''
        {"a|b", "a|b", "'a', 'b'", "ab"},
        {"a||b", "a||b", "'a', '', 'b'", "ab"},
        {"|a", "|a", "'', 'a'", "a"},
        {"a|", "a|", "'a', ''", "a"},
        {" x | y ", " x | y ", "' x ', ' y '", " x  y "},
        {"2023-01", "2023-01", "'2023-01'", "202301"},
        {"Café Noir", "Café Noir", "'Café Noir'", "Caf Noir"},
        {"a_b.c", "a_b.c", "'a_b.c'", "abc"},
        {"---", "---", "'---'", ""},
        {"100%", "100%", "'100%'", "100"},
        {"€ 5", "€ 5", "'€ 5'", " 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(escapeSQL(c.in), c.escaped);
        EXPECT_EQ(splitwaarde(c.in), c.split);
        EXPECT_EQ(sColnaam(c.in), c.colname);
    }
    // The order of the two calls matters: splitwaarde doubles no quotes itself, as its "O'Brien"
    // case shows, and escaping after the split would double the quotes it has just put around the
    // items. Here O'Brien|Smit first becomes O''Brien|Smit and then two items.
    EXPECT_EQ(splitwaarde(escapeSQL("O'Brien|Smit")), "'O''Brien', 'Smit'");

    // A count of zero or below gives the empty text, so a caller may pass the result of a
    // subtraction without checking its sign.
    EXPECT_EQ(Repeat("ab", 3), "ababab");
    EXPECT_EQ(Repeat("ab", 0), "");
    EXPECT_EQ(Repeat("ab", -2), "");
    EXPECT_EQ(Repeat(" ", 5), "     ");
    EXPECT_EQ(Repeat(" ", 1), " ");
    EXPECT_EQ(Repeat("", 4), "");
    EXPECT_EQ(Repeat("é", 3), "ééé");
    // Lengths from 0 to 138 bytes are checked by size alone; the contents are covered by the cases
    // above.
    for (int n = 0; n < 70; ++n) EXPECT_EQ(Repeat("xy", n).size(), 2u * static_cast<unsigned>(n));
}

// No database is involved: buildFilter turns a definition and a list of known columns into the
// statement text, the column types and the row tag flag, and these are compared literally. A
// change of a blank or a bracket in the built SQL therefore fails here, even when the meaning
// stays the same.
TEST(FilterQueryBuild, FilterStatements) {
    struct Case {
        const char* name;
        SmartFilterDefinition def;
        // Points to kTx or kBal, which live as long as the program, so the cases need no copy of
        // the list.
        const std::vector<std::string>* columns;
        // One type letter per output field, in order; the rowid added at the end gets none. The
        // run tests show the same kinds as numbers in the result table: C is 4, D is 3 and R is 2.
        std::string sql, types;
        // True for Transactions, where rowid is selected as an extra last column to tag the rows;
        // the Balansen statement has no rowid.
        bool tags;
    };
    // Captions in several languages lead to the same operators, whatever their letter case. Equal
    // and not equal split their value at | and use IN even for one item, while "contains" keeps
    // the | as text and lets % and _ work as wildcards. A condition with OR stands in brackets
    // because AND binds more tightly: without them it would swallow or escape the conditions
    // joined to it.
    const std::vector<Case> cases = {
        {"contains", filter("Transactions", {"StmtIBAN", "BookgDt", "AmtDtlsAmt"}, {{"PartyNm", "bevat", "huur"}}),
         &kTx, R"(SELECT "StmtIBAN", "BookgDt", "AmtDtlsAmt", rowid FROM "Transactions" WHERE "PartyNm" LIKE '%huur%')",
         "CDR", true},
        {"balances untagged", filter("Balansen", {"StmtIBAN", "Dt", "Amt"}), &kBal,
         R"(SELECT "StmtIBAN", "Dt", "Amt" FROM "Balansen")", "CCR", false},
        {"equal list", filter("Transactions", {"Amt"}, {{"CdtDbtInd", "gelijk aan", "A|B"}}), &kTx,
         R"(SELECT "Amt", rowid FROM "Transactions" WHERE "CdtDbtInd" IN ('A', 'B'))", "R", true},
        {"not equal list", filter("Transactions", {"Amt"}, {{"CdtDbtInd", "not equal to", "A|B"}}), &kTx,
         R"(SELECT "Amt", rowid FROM "Transactions" WHERE ("CdtDbtInd" IS NULL OR "CdtDbtInd" NOT IN ('A', 'B')))", "R",
         true},
        {"contains keeps |", filter("Transactions", {"Amt"}, {{"Ustrd", "contient", "A|B"}}), &kTx,
         R"(SELECT "Amt", rowid FROM "Transactions" WHERE "Ustrd" LIKE '%A|B%')", "R", true},
        {"quote doubled",
         filter("Transactions", {"PartyNm"},
                {{"PartyNm", "gelijk aan", "l'hotel"},
                 {"Ustrd", "bevat niet", "l'hotel"},
                 {"Ustrd", "kleiner als", "l'hotel"}}),
         &kTx,
         R"(SELECT "PartyNm", rowid FROM "Transactions" WHERE "PartyNm" IN ('l''hotel') AND IFNULL("Ustrd", '') NOT LIKE '%l''hotel%' AND "Ustrd" < 'l''hotel')",
         "C", true},
        {"greater, two conditions",
         filter("Transactions", {"amt", "ValDt", "credttm"},
                {{"Amt", "groter dan", "100"}, {"BookgDt", "plus grand que", "2024-01-01"}}),
         &kTx,
         R"(SELECT "Amt", "ValDt", "CreDtTm", rowid FROM "Transactions" WHERE "Amt" > '100' AND "BookgDt" > '2024-01-01')",
         "RDD", true},
        {"field twice, case of names", filter("transactions", {"partynm", "PartyNm"}, {{"PARTYNM", "ENTHALT", "%_x"}}),
         &kTx, R"(SELECT "PartyNm", "PartyNm", rowid FROM "Transactions" WHERE "PartyNm" LIKE '%%_x%')", "CC", true},
        {"empty equal value", filter("Transactions", {"Ustrd"}, {{"Ustrd", "equal to", ""}}), &kTx,
         R"(SELECT "Ustrd", rowid FROM "Transactions" WHERE ("Ustrd" IN ('') OR "Ustrd" IS NULL))", "C", true},
        // An empty item stands for the empty text and for no value at all (NULL) alike.
        {"empty item in a list", filter("Transactions", {"Ustrd"}, {{"Ustrd", "gelijk aan", "a|"}}), &kTx,
         R"(SELECT "Ustrd", rowid FROM "Transactions" WHERE ("Ustrd" IN ('a', '') OR "Ustrd" IS NULL))", "C", true},
        {"not equal with an empty item", filter("Transactions", {"Ustrd"}, {{"Ustrd", "ongelijk aan", "a||b"}}), &kTx,
         R"(SELECT "Ustrd", rowid FROM "Transactions" WHERE "Ustrd" NOT IN ('a', '', 'b'))", "C", true},
        // The German and French captions as the popup shows them now, with their accents.
        {"accented captions",
         filter("Transactions", {"Amt"},
                {{"CdtDbtInd", "égal à", "A"},
                 {"Ustrd", "enthält nicht", "x"},
                 {"Amt", "supérieur à", "5"},
                 {"Amt", "inférieur à", "9"},
                 {"PartyNm", "différent de", "B"},
                 {"Amt", "größer als", "1"}}),
         &kTx,
         R"(SELECT "Amt", rowid FROM "Transactions" WHERE "CdtDbtInd" IN ('A') AND IFNULL("Ustrd", '') NOT LIKE '%x%' AND "Amt" > '5' AND "Amt" < '9' AND ("PartyNm" IS NULL OR "PartyNm" NOT IN ('B')) AND "Amt" > '1')",
         "R", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Built b = buildFilter(c.def, *c.columns);
        // Compared first because a refused definition leaves the statement empty, and the message
        // then explains the differences that follow.
        EXPECT_EQ(b.error, "");
        EXPECT_EQ(b.sql, c.sql);
        EXPECT_EQ(b.types, c.types);
        EXPECT_EQ(b.rowTags, c.tags);
    }
}

// A refused definition gives a message and an empty statement. Unknown names are repeated as they
// were typed, while the date messages use the column's own spelling: the condition on "valdt" is
// reported as ValDt.
TEST(FilterQueryBuild, RefusedDefinitions) {
    struct Case {
        const char* name;
        SmartFilterDefinition def;
        std::string error;
    };
    // filter() fills the three condition lists equally, so the uneven case has to be made by hand:
    // one field and one operator, but no value.
    auto unequal = filter("Transactions", {"Amt"}, {{"Amt", "bevat", "1"}});
    unequal.condValue.clear();
    // A field name is looked up whole in the column list, so text with SQL behind a real name is
    // simply an unknown field. The value with a NUL needs its length of 3, as the string
    // constructor would otherwise stop after "a". In a list each date is checked by itself:
    // 2024-01-05 passes and 1/5/2024 beside it is the one named.
    const std::vector<Case> cases = {
        {"no table", filter("", {"Amt"}), "Geen tabel gekozen."},
        {"other table", filter("Generiek", {"veld"}), "Onbekende tabel: Generiek"},
        {"no output field", filter("Transactions", {}), "Geen uitvoerveld gekozen."},
        {"unknown output field", filter("Transactions", {"Amt", "Bogus"}), "Onbekend veld: Bogus"},
        {"injected field", filter("Transactions", {"Amt FROM Transactions; --"}),
         "Onbekend veld: Amt FROM Transactions; --"},
        {"unknown condition field", filter("Transactions", {"Amt"}, {{"Nope", "bevat", "x"}}), "Onbekend veld: Nope"},
        {"unknown operator", filter("Transactions", {"Amt"}, {{"Amt", "lijkt op", "x"}}),
         "Onbekende bewerking: lijkt op"},
        {"unequal lists", unequal, "De voorwaarden zijn onvolledig."},
        {"NUL in a value", filter("Transactions", {"Amt"}, {{"Ustrd", "bevat", std::string("a\0b", 3)}}),
         "Ongeldige waarde bij veld Ustrd."},
        // A date in another form than the stored one would be compared as a text with the stored dates.
        {"day first", filter("Transactions", {"Amt"}, {{"BookgDt", "groter dan", "01-02-2024"}}),
         "De datum \"01-02-2024\" bij veld BookgDt staat niet in de vorm JJJJ-MM-DD."},
        {"month first in a list", filter("Transactions", {"Amt"}, {{"valdt", "gelijk aan", "2024-01-05|1/5/2024"}}),
         "De datum \"1/5/2024\" bij veld ValDt staat niet in de vorm JJJJ-MM-DD."},
        {"year first with dots", filter("Transactions", {"Amt"}, {{"CreDtTm", "kleiner dan", "2024.01.31"}}),
         "De datum \"2024.01.31\" bij veld CreDtTm staat niet in de vorm JJJJ-MM-DD."},
        {"without leading zeros", filter("Transactions", {"Amt"}, {{"BookgDt", "ongelijk aan", "2024-1-5"}}),
         "De datum \"2024-1-5\" bij veld BookgDt staat niet in de vorm JJJJ-MM-DD."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Built b = buildFilter(c.def, kTx);
        EXPECT_EQ(b.error, c.error);
        // No partly built statement may be left beside an error.
        EXPECT_EQ(b.sql, "");
    }
}

// Dates in the stored form, or a beginning of it, compare as before; so does every value of
// "contains", and a value on a field that holds no dates.
TEST(FilterQueryBuild, DatesInTheStoredFormAreCompared) {
    // A beginning of a date works because dates compare as texts: "2023-12-31" sorts before
    // "2024-01", and "2024-01-01" sorts after it because it is longer, so "smaller than 2024-01"
    // keeps what lies before January. "Contains" looks for a piece of text, which need not be a
    // whole date.
    const std::vector<std::vector<std::string>> accepted = {
        {"BookgDt", "groter dan", "2024-01-31"},
        {"BookgDt", "kleiner dan", "2024-01"},
        {"ValDt", "gelijk aan", "2024|2024-02-01"},
        {"CreDtTm", "groter dan", "2024-01-31T10:00:00"},
        {"BookgDt", "gelijk aan", ""},
        {"BookgDt", "bevat", "31-01-2024"},
        {"BookgDt", "bevat niet", "1/31"},
        {"Ustrd", "gelijk aan", "31-01-2024"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c[0] + " " + c[1] + " " + c[2]);
        EXPECT_EQ(buildFilter(filter("Transactions", {"Amt"}, {c}), kTx).error, "");
    }
    // Dt of Balansen must have the stored date form too, although its type letter in the filter
    // statements is C and not D. The check on dates therefore can't be derived from that letter.
    const std::vector<std::string> bal = {"Dt", "Amt"};
    EXPECT_EQ(buildFilter(filter("Balansen", {"Amt"}, {{"Dt", "groter dan", "31.01.2024"}}), bal).error,
              "De datum \"31.01.2024\" bij veld Dt staat niet in de vorm JJJJ-MM-DD.");
}

// buildPivot gets the values of the column field as its third argument and makes one output column
// for each, an aggregate over a CASE that picks the rows of that value. The types start with S for
// the row field, followed by one letter per value.
TEST(FilterQueryBuild, PivotStatements) {
    const std::vector<std::string> dc = {"CRDT", "DBIT"};
    // A sum takes 0 for the rows of other values, so a party without any DBIT row shows 0 there
    // and not an empty cell.
    Built som = buildPivot(pivot("CdtDbtInd", "PartyNm", "Amt", "Som"), kTx, dc);
    EXPECT_EQ(
        som.sql,
        R"(SELECT "PartyNm", SUM (CASE WHEN "CdtDbtInd" = 'CRDT' THEN "Amt" ELSE 0 END) AS "CRDT", )"
        R"(SUM (CASE WHEN "CdtDbtInd" = 'DBIT' THEN "Amt" ELSE 0 END) AS "DBIT" FROM "Transactions" GROUP BY "PartyNm")");
    EXPECT_EQ(som.types, "SRR");
    EXPECT_FALSE(som.rowTags);

    // Counting needs no value field: it adds up ones, which gives whole numbers (I) where the sums
    // give R.
    Built count = buildPivot(pivot("CdtDbtInd", "PartyNm", "", "Aantal"), kTx, dc);
    EXPECT_EQ(
        count.sql,
        R"(SELECT "PartyNm", SUM (CASE WHEN "CdtDbtInd" = 'CRDT' THEN 1 ELSE 0 END) AS "CRDT", )"
        R"(SUM (CASE WHEN "CdtDbtInd" = 'DBIT' THEN 1 ELSE 0 END) AS "DBIT" FROM "Transactions" GROUP BY "PartyNm")");
    EXPECT_EQ(count.types, "SII");

    // Averages, lowest and highest leave the rows of other values out.
    for (auto [caption, fn] : {std::pair{"Gemiddeld", "AVG"}, {"LAAGSTE", "MIN"}, {"hoogste", "MAX"}}) {
        // The mixed letter case of the captions shows that it is ignored. NULL in the ELSE matters
        // because aggregates skip it: for a party with CRDT 100 and DBIT 40, a 0 would make the
        // CRDT average 50 and the lowest value 0, where both have to be 100.
        Built b = buildPivot(pivot("CdtDbtInd", "PartyNm", "Amt", caption), kTx, {"CRDT"});
        EXPECT_EQ(
            b.sql,
            std::string(R"(SELECT "PartyNm", )") + fn +
                R"( (CASE WHEN "CdtDbtInd" = 'CRDT' THEN "Amt" ELSE NULL END) AS "CRDT" FROM "Transactions" GROUP BY "PartyNm")");
        EXPECT_EQ(b.types, "SR");
    }

    // An unknown aggregate caption is no error at this level: the value columns fall away and the
    // statement lists just the row names.
    Built other = buildPivot(pivot("CdtDbtInd", "PartyNm", "Amt", "Mediaan"), kTx, dc);
    EXPECT_EQ(other.sql, R"(SELECT "PartyNm" FROM "Transactions" GROUP BY "PartyNm")");
    EXPECT_EQ(other.types, "S");

    // Order 5, 10, 100 and B, AA; names by sColnaam, "LEEG" when nothing is left; conditions and grouping.
    auto withCondition = pivot("Ustrd", "PartyNm", "Amt", "Som");
    withCondition.condField = {"Amt"};
    withCondition.condOperator = {"groter dan"};
    withCondition.condValue = {"0"};
    // The values are given out of order so that the sorting shows. The width of 7 in the keys is
    // the length of the longest value, l'hotel. Two values can end up with the same heading, as
    // "A-1" and "A1" do, or "" and "€" under LEEG; they stay separate columns, since each CASE
    // compares the full value, with its quote doubled.
    Built names = buildPivot(withCondition, kTx, {"100", "AA", "l'hotel", "5", "B", "", "10", "A-1", "A1", "€"});
    // Keys right-aligned to 7 characters: "" < "5" < "B" < "€" < "10" < "A1" < "AA" < "100" < "A-1" < "l'hotel".
    const std::string expect = R"(SELECT "PartyNm")"
                               R"(, SUM (CASE WHEN "Ustrd" = '' THEN "Amt" ELSE 0 END) AS "LEEG")"
                               R"(, SUM (CASE WHEN "Ustrd" = '5' THEN "Amt" ELSE 0 END) AS "5")"
                               R"(, SUM (CASE WHEN "Ustrd" = 'B' THEN "Amt" ELSE 0 END) AS "B")"
                               R"(, SUM (CASE WHEN "Ustrd" = '€' THEN "Amt" ELSE 0 END) AS "LEEG")"
                               R"(, SUM (CASE WHEN "Ustrd" = '10' THEN "Amt" ELSE 0 END) AS "10")"
                               R"(, SUM (CASE WHEN "Ustrd" = 'A1' THEN "Amt" ELSE 0 END) AS "A1")"
                               R"(, SUM (CASE WHEN "Ustrd" = 'AA' THEN "Amt" ELSE 0 END) AS "AA")"
                               R"(, SUM (CASE WHEN "Ustrd" = '100' THEN "Amt" ELSE 0 END) AS "100")"
                               R"(, SUM (CASE WHEN "Ustrd" = 'A-1' THEN "Amt" ELSE 0 END) AS "A1")"
                               R"(, SUM (CASE WHEN "Ustrd" = 'l''hotel' THEN "Amt" ELSE 0 END) AS "lhotel")"
                               R"( FROM "Transactions" WHERE "Amt" > '0' GROUP BY "PartyNm")";
    EXPECT_EQ(names.sql, expect);

    // This statement reads the distinct values of the column field, the kind of list buildPivot
    // takes as its third argument.
    EXPECT_EQ(buildPivotDistinct(pivot("cdtdbtind", "PartyNm", "Amt", "Som"), kTx).sql,
              R"(SELECT DISTINCT "CdtDbtInd" FROM "Transactions")");
    // The column, row and value fields are each checked. A name holding a double quote is refused
    // as unknown and never reaches the quoted names of the statement.
    EXPECT_EQ(buildPivot(pivot("Nope", "PartyNm", "Amt", "Som"), kTx, dc).error, "Onbekend veld: Nope");
    EXPECT_EQ(buildPivot(pivot("CdtDbtInd", "", "Amt", "Som"), kTx, dc).error, "Geen rijveld gekozen.");
    EXPECT_EQ(buildPivot(pivot("CdtDbtInd", "PartyNm", "Bad\"", "Som"), kTx, dc).error, "Onbekend veld: Bad\"");
}

// Shorter values come first and the text decides between equal lengths. Whole numbers thus fall
// into numeric order without being read as numbers: "5", "10", "100", where a plain text order
// would give "10", "100", "5".
TEST(FilterQueryBuild, PivotOrder) {
    EXPECT_EQ(sortPivotValues({"100", "5", "10"}), (std::vector<std::string>{"5", "10", "100"}));
    EXPECT_EQ(sortPivotValues({"AA", "B"}), (std::vector<std::string>{"B", "AA"}));
    // Values that differ only in case keep their order (ordinary comparison ignores ASCII case).
    EXPECT_EQ(sortPivotValues({"b", "a", "B"}), (std::vector<std::string>{"a", "b", "B"}));
    // Lengths count characters: "é" is as long as "e".
    EXPECT_EQ(sortPivotValues({"ab", "é", "c"}), (std::vector<std::string>{"c", "é", "ab"}));
}

// ------------------------------------------------------------------------------------------ runs

class FilterQueryRun : public DataDbTest {
protected:
    // Runs a definition the way a task does: the path of the test's data file and the definition
    // go in, and the outcome, a message and, on success, a table come out. The counters of the run
    // are read from the status member afterwards.
    TaskResult runDef(const SmartFilterDefinition& def) {
        TaskInputs in;
        in.dataDb = dataPath();
        in.filter = def;
        // A new status for each run, so the counters a test reads belong to its latest call and
        // don't add up over several.
        status = std::make_unique<TaskStatus>();
        TaskContext ctx(in, *status, stop.get_token());
        return run(ctx);
    }
    // A stop can't be taken back on the same source, so after request_stop() the later runs of
    // that test are stopped too. The test framework makes a new fixture for each test, which keeps
    // this from reaching the others.
    std::stop_source stop;
    // Empty until the first runDef; it is a member and not a local so that it outlives the run.
    std::unique_ptr<TaskStatus> status;

    // The order of the entries matters: the rows get the rowids 1 to 5 that the tag checks expect.
    // The amounts are chosen for sums and averages that are easy to do by hand, such as 7.5 + 2.5
    // = 10 for Café. Adding a row changes the row counts in several tests.
    void fill() {
        entry(100, "CRDT", "2024-01-05", "NL02", "Huur BV");
        entry(40, "DBIT", "2024-01-06", "NL02", "Huur BV");
        entry(10, "DBIT", "2024-02-01", "NL03", "l'hotel");
        entry(7.5, "CRDT", "2024-02-02", "NL04", "Café");
        entry(2.5, "CRDT", "2024-03-02", "NL04", "Café");
        insert("Balansen", {{"StmtIBAN", std::string("NL01")}, {"Dt", std::string("2024-01-31")}, {"Amt", 150.0}});
    }
};

TEST_F(FilterQueryRun, FilterCopiesRowsTypesAndTags) {
    fill();
    TaskResult r = runDef(filter("Transactions", {"StmtIBAN", "BookgDt", "Amt"}, {{"PartyNm", "bevat", "huur"}}));
    // The table is null when a run fails, so the test has to stop here, with the message, before
    // it is dereferenced.
    ASSERT_EQ(r.outcome, TaskOutcome::Finished) << r.message;
    const Dataset& t = *r.table;
    // Three columns although the statement selects four: rowid goes into the tags and not into the
    // cells.
    EXPECT_EQ(t.colcount, 3);
    EXPECT_EQ(t.rowcount, 2);
    EXPECT_EQ(t.sHead, (std::vector<std::string>{"StmtIBAN", "BookgDt", "Amt"}));
    EXPECT_EQ(t.stype, (std::vector<std::int64_t>{4, 3, 2}));
    EXPECT_TRUE(t.bRowtag);
    // Stops the test before tags that don't exist are read. Tags count from 0, whereas GetCell
    // counts rows and columns from 1.
    ASSERT_EQ(t.tagCount(), 2u);
    EXPECT_EQ(t.tagView(0), "1");
    EXPECT_EQ(t.tagView(1), "2");
    EXPECT_EQ(t.GetCell(1, 3), "100.0");
    EXPECT_EQ(t.GetCell(2, 2), "2024-01-06");
    EXPECT_EQ(status->phase.load(), 2);
    // Count and total both stand at the two rows the filter kept, not at the five in the table.
    EXPECT_EQ(status->count.load(), 2);
    EXPECT_EQ(status->total.load(), 2);

    // Quotes, wildcards and non-ASCII values.
    EXPECT_EQ(runDef(filter("Transactions", {"PartyNm"}, {{"PartyNm", "gelijk aan", "l'hotel|Café"}})).table->rowcount,
              3);
    EXPECT_EQ(runDef(filter("Transactions", {"PartyNm"}, {{"PartyNm", "bevat", "_a"}})).table->rowcount,
              2);  // "Café" only: _ is a wildcard
    // The pattern becomes %%%, which matches any text, so the five rows with a name all come out.
    EXPECT_EQ(runDef(filter("Transactions", {"PartyNm"}, {{"PartyNm", "bevat", "%"}})).table->rowcount, 5);
    EXPECT_EQ(runDef(filter("Transactions", {"PartyNm"}, {{"PartyNm", "ongelijk aan", "Café"}})).table->rowcount, 3);
    // The statement compares with the text '9', yet 100, 40 and 10 are found: the numeric type of
    // the column makes SQLite compare numbers. As texts, "100.0" would sort before "9".
    EXPECT_EQ(runDef(filter("Transactions", {"Amt"}, {{"Amt", "groter dan", "9"}})).table->rowcount, 3);

    // No rows: the columns stay.
    TaskResult none = runDef(filter("Transactions", {"Amt", "PartyNm"}, {{"PartyNm", "gelijk aan", ""}}));
    ASSERT_EQ(none.outcome, TaskOutcome::Finished);
    EXPECT_EQ(none.table->colcount, 2);
    EXPECT_EQ(none.table->rowcount, 0);

    // Balances carry no row tags; Dt is short text.
    TaskResult bal = runDef(filter("Balansen", {"StmtIBAN", "Dt", "Amt"}));
    ASSERT_EQ(bal.outcome, TaskOutcome::Finished);
    EXPECT_FALSE(bal.table->bRowtag);
    EXPECT_TRUE(bal.table->sRowtag.empty());
    EXPECT_EQ(bal.table->stype, (std::vector<std::int64_t>{4, 4, 2}));
    EXPECT_EQ(bal.table->rowcount, 1);
}

// A field without a value (NULL) shows as empty, as the empty text does: "not equal to" and "does not
// contain" keep those rows, and an empty item in a list selects them, in filter and pivot mode.
TEST_F(FilterQueryRun, RowsWithoutAValueAreEmptyRows) {
    // The cases below name these rows by their rowids, 1 to 5 in the order of insertion. Row 3
    // holds empty texts and row 4 has NULL in the same fields, so the two kinds of emptiness can
    // be compared.
    tx({{"PartyNm", std::string("Huur BV")}, {"Ustrd", std::string("huur")}, {"Amt", 5.0}});
    tx({{"PartyNm", std::string("Café")}, {"Ustrd", std::string("koffie")}, {"Amt", 7.0}});
    tx({{"PartyNm", std::string("")}, {"Ustrd", std::string("")}, {"Amt", 9.0}});
    tx({{"Amt", 11.0}});                        // PartyNm and Ustrd NULL
    tx({{"PartyNm", std::string("Huur BV")}});  // Amt NULL
    struct Case {
        const char* field;
        const char* op;
        const char* value;
        std::vector<std::string> rowids;
    };
    // In SQL a comparison with NULL is neither true nor false and WHERE drops the row, so NULL
    // needs its own handling. "Not equal to Huur BV" keeps row 4 through the added IS NULL; with
    // an empty item in the list that part is left out, and rows 3 and 4 go together. "Does not
    // contain" reads NULL as the empty text, which is why row 4 stays for "huur" and goes for an
    // empty value.
    const std::vector<Case> cases = {
        {"PartyNm", "ongelijk aan", "Huur BV", {"2", "3", "4"}},
        {"PartyNm", "not equal to", "Huur BV|Café", {"3", "4"}},
        {"PartyNm", "ongelijk aan", "Huur BV|", {"2"}},  // the empty ones left out, NULL with them
        {"PartyNm", "gelijk aan", "", {"3", "4"}},
        {"PartyNm", "gelijk aan", "Café|", {"2", "3", "4"}},
        {"PartyNm", "gelijk aan", "Café", {"2"}},
        {"Ustrd", "bevat niet", "huur", {"2", "3", "4", "5"}},
        {"Ustrd", "does not contain", "", {}},  // every text contains the empty text, the empty one too
        {"Amt", "ongelijk aan", "5", {"2", "3", "4", "5"}},
        {"Amt", "gelijk aan", "5|9", {"1", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.op + " '" + c.value + "'");
        TaskResult r = runDef(filter("Transactions", {"Amt"}, {{c.field, c.op, c.value}}));
        ASSERT_EQ(r.outcome, TaskOutcome::Finished) << r.message;
        std::vector<std::string> tags;
        // The rowids are read from the tags, as the output field Amt doesn't identify a row.
        for (std::size_t i = 0; i < r.table->tagCount(); ++i) tags.emplace_back(r.table->tagView(i));
        EXPECT_EQ(tags, c.rowids);
    }
    // Joined with a further condition, the rows without a value stay within it.
    TaskResult both =
        runDef(filter("Transactions", {"Amt"}, {{"PartyNm", "ongelijk aan", "Huur BV"}, {"Amt", "groter dan", "8"}}));
    // Row 2 passes the first condition but its 7 is not above 8; rows 1 and 5 already fail on the
    // name.
    ASSERT_EQ(both.outcome, TaskOutcome::Finished) << both.message;
    EXPECT_EQ(both.table->rowcount, 2);  // rows 3 and 4
    // The pivot takes the same conditions: Amt per CdtDbtInd (all NULL) for the parties that are not Café.
    auto def = pivot("CdtDbtInd", "PartyNm", "Amt", "Aantal");
    // The lists belong together by position, so all three have to be set.
    def.condField = {"PartyNm"};
    def.condOperator = {"ongelijk aan"};
    def.condValue = {"Café"};
    TaskResult p = runDef(def);
    ASSERT_EQ(p.outcome, TaskOutcome::Finished) << p.message;
    // GROUP BY keeps NULL and the empty text apart, so they are two rows here although both show
    // as empty.
    EXPECT_EQ(p.table->rowcount, 3);  // NULL, "" and Huur BV
}

TEST_F(FilterQueryRun, PivotAggregatesAgainstHandComputedValues) {
    fill();
    // SearchRow gives a row number from 1 and SearchCol a position from 0, hence the + 1 for
    // GetCell. A missing row or column reads as "?", so it can't pass for an aggregate without a
    // value, which reads as an empty text.
    auto cell = [](const Dataset& t, const std::string& row, const std::string& col) {
        const auto r = t.SearchRow(row, 1);
        const auto c = t.SearchCol(col);
        return r < 1 || c < 0 ? std::string("?") : t.GetCell(r, c + 1);
    };
    TaskResult som = runDef(pivot("CdtDbtInd", "PartyNm", "Amt", "Som"));
    ASSERT_EQ(som.outcome, TaskOutcome::Finished) << som.message;
    EXPECT_EQ(som.table->sHead, (std::vector<std::string>{"PartyNm", "CRDT", "DBIT"}));
    EXPECT_EQ(som.table->stype, (std::vector<std::int64_t>{1, 2, 2}));
    EXPECT_FALSE(som.table->bRowtag);
    EXPECT_EQ(cell(*som.table, "Huur BV", "CRDT"), "100.0");
    EXPECT_EQ(cell(*som.table, "Huur BV", "DBIT"), "40.0");
    // "0" and not "0.0": Café has no DBIT row, so the sum adds whole zeros only and SQLite keeps
    // it an integer. One real amount among them makes the result real, as in "100.0".
    EXPECT_EQ(cell(*som.table, "Café", "DBIT"), "0");

    // Café: CRDT 7.5 and 2.5 -> average 5, lowest 2.5, highest 7.5; no DBIT row -> empty cell.
    // Huur BV: CRDT 100 only (the DBIT row does not count as 0).
    TaskResult avg = runDef(pivot("CdtDbtInd", "PartyNm", "Amt", "Gemiddeld"));
    ASSERT_EQ(avg.outcome, TaskOutcome::Finished);
    EXPECT_EQ(cell(*avg.table, "Café", "CRDT"), "5.0");
    EXPECT_EQ(cell(*avg.table, "Café", "DBIT"), "");
    EXPECT_EQ(cell(*avg.table, "Huur BV", "CRDT"), "100.0");
    TaskResult low = runDef(pivot("CdtDbtInd", "PartyNm", "Amt", "Laagste"));
    EXPECT_EQ(cell(*low.table, "Café", "CRDT"), "2.5");
    EXPECT_EQ(cell(*low.table, "Huur BV", "DBIT"), "40.0");
    TaskResult high = runDef(pivot("CdtDbtInd", "PartyNm", "Amt", "Hoogste"));
    EXPECT_EQ(cell(*high.table, "Café", "CRDT"), "7.5");
    // The party l'hotel has one DBIT row, so the highest CRDT value is taken over NULLs alone and
    // stays NULL.
    EXPECT_EQ(cell(*high.table, "l'hotel", "CRDT"), "");

    TaskResult count = runDef(pivot("CdtDbtInd", "PartyNm", "", "Aantal"));
    EXPECT_EQ(count.table->stype, (std::vector<std::int64_t>{1, 5, 5}));
    EXPECT_EQ(cell(*count.table, "Café", "CRDT"), "2");
    EXPECT_EQ(cell(*count.table, "l'hotel", "CRDT"), "0");

    // Column values with a quote and a blank-only name.
    TaskResult names = runDef(pivot("PartyNm", "CdtDbtInd", "Amt", "Som"));
    ASSERT_EQ(names.outcome, TaskOutcome::Finished);
    // With the fields exchanged the party names become headings and lose what sColnaam drops:
    // l'hotel is found as "lhotel" and Café as "Caf". The amounts show that the values themselves
    // were still compared in full.
    EXPECT_EQ(cell(*names.table, "DBIT", "lhotel"), "10.0");
    EXPECT_EQ(cell(*names.table, "CRDT", "Caf"), "10.0");
}

// A numeric column field: the columns come in the order of their values and every heading, of a
// column or a row, is the number in the interface language's form (two decimals for a real, more
// where it has them, none for a whole number); a text field keeps its names and text order.
TEST_F(FilterQueryRun, NumericFieldsAreHeadedAndOrderedAsNumbers) {
    // Inserted out of order, and with 1.0856 beside 9.5: the order by length used for texts would
    // put the shorter 9.5 first, so the expected headings can only come from sorting by value.
    for (double amount : {145.42, 10000.0, 188046.3, 9.5, 1.0856})
        insert("Balansen", {{"StmtIBAN", std::string("NL01")}, {"Amt", amount}, {"Tp", std::string("CLBD")}});
    insert("Balansen", {{"StmtIBAN", std::string("NL01")}, {"Amt", 2023.0}, {"Tp", std::string("OPBD")}});
    // One field serves as column, row and value, so both kinds of heading are numbers. Each amount
    // then stands once, where its own row and column meet, with 0 in the other cells.
    auto def = pivot("Amt", "Amt", "Amt", "Som");
    def.table = "Balansen";
    struct Case {
        const char* language;
        std::vector<std::string> heads;
        const char* row;  // the row of 188046.3
    };
    const std::vector<Case> cases = {
        {"NL", {"Amt", "1,0856", "9,50", "145,42", "2.023,00", "10.000,00", "188.046,30"}, "188.046,30"},
        {"EN", {"Amt", "1.0856", "9.50", "145.42", "2,023.00", "10,000.00", "188,046.30"}, "188,046.30"},
        {"DE", {"Amt", "1,0856", "9,50", "145,42", "2.023,00", "10.000,00", "188.046,30"}, "188.046,30"},
        {"FR", {"Amt", "1,0856", "9,50", "145,42", "2\u00a0023,00", "10\u00a0000,00", "188\u00a0046,30"},
         "188\u00a0046,30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // This setting is shared and not part of the task's inputs. After the loop it still holds
        // FR, so the text pivot below runs with that language.
        DECLenFUNCT::sTaal = c.language;
        TaskResult r = runDef(def);
        ASSERT_EQ(r.outcome, TaskOutcome::Finished) << r.message;
        EXPECT_EQ(r.table->sHead, c.heads);
        const auto row = r.table->SearchRow(c.row, 1);
        ASSERT_GE(row, 1);
        // The row is looked up by its formatted heading, but the cell keeps the plain text of the
        // number: the language changes headings, not values.
        EXPECT_EQ(r.table->GetCell(row, r.table->SearchCol(c.heads.back()) + 1), "188046.3");
        EXPECT_EQ(r.table->GetCell(row, r.table->SearchCol(c.heads[4]) + 1), "0");
        // A whole number (an INTEGER column) has no decimals.
        EXPECT_EQ(pivotHeading(2023, true), c.heads[4].substr(0, c.heads[4].size() - 3));
    }

    // A text field keeps the names and order of before: "B" and "AA" as B, AA.
    insert("Balansen", {{"StmtIBAN", std::string("AA")}, {"Amt", 1.0}});
    insert("Balansen", {{"StmtIBAN", std::string("B")}, {"Amt", 2.0}});
    auto text = pivot("StmtIBAN", "Tp", "Amt", "Som");
    text.table = "Balansen";
    TaskResult t = runDef(text);
    ASSERT_EQ(t.outcome, TaskOutcome::Finished) << t.message;
    // AA was inserted before B, so this is the order by length (1, 2 and 4 characters) and not the
    // order of insertion.
    EXPECT_EQ(t.table->sHead, (std::vector<std::string>{"Tp", "B", "AA", "NL01"}));
}

TEST_F(FilterQueryRun, ThreeHundredColumnValuesGive256Columns) {
    {
        // The block closes the connection before the run opens the data file by its path.
        Db db = open();
        Transaction t(db);
        Statement st = db.prepare("INSERT INTO Transactions (Ustrd, PartyNm, Amt) VALUES (?, 'X', 1)");
        for (int i = 0; i < 300; ++i) {
            st.bind(1, "v" + std::to_string(i));
            st.run();
            // SQLite refuses to bind a new value to a statement that has been run and not reset.
            st.reset();
        }
        t.commit();
    }
    TaskResult r = runDef(pivot("Ustrd", "PartyNm", "Amt", "Som"));
    ASSERT_EQ(r.outcome, TaskOutcome::Finished) << r.message;
    // The row field takes one of the 256 columns, which leaves 255 for values. The other 45 are
    // left out, and the run still finishes without an error.
    EXPECT_EQ(r.table->colcount, 256);
    EXPECT_EQ(r.table->rowcount, 1);
}

TEST_F(FilterQueryRun, BadInputFailsWithAMessage) {
    fill();
    struct Case {
        const char* name;
        SmartFilterDefinition def;
        std::string message;
    };
    // The start of the message tells a filter from a pivot, followed by the text of the builder.
    // The message for a missing table starts with a small letter, unlike the one buildFilter
    // gives, so it is not simply passed on.
    const std::vector<Case> cases = {
        {"no table", filter("", {"Amt"}), "Smartfilter mislukt: geen tabel gekozen."},
        {"no output field", filter("Transactions", {}), "Smartfilter mislukt: Geen uitvoerveld gekozen."},
        {"unknown field", filter("Transactions", {"Bogus"}), "Smartfilter mislukt: Onbekend veld: Bogus"},
        {"unknown operator", filter("Transactions", {"Amt"}, {{"Amt", "?", "1"}}),
         "Smartfilter mislukt: Onbekende bewerking: ?"},
        {"pivot without column field", pivot("", "PartyNm", "Amt", "Som"),
         "Draaitabel mislukt: Geen kolomveld gekozen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskResult r = runDef(c.def);
        EXPECT_EQ(r.outcome, TaskOutcome::Failed);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.table, nullptr);
    }

    // From here on the steps take away what earlier runs needed, first the table and then the
    // file, so they have to stay at the end. The definition itself is valid in both runs.
    exec("DROP TABLE Transactions");
    TaskResult noTable = runDef(filter("Transactions", {"Amt"}));
    EXPECT_EQ(noTable.outcome, TaskOutcome::Failed);
    EXPECT_EQ(noTable.message, "Smartfilter mislukt: de tabel Transactions ontbreekt in het gegevensbestand.");

    std::filesystem::remove(dataPath());
    TaskResult noDb = runDef(filter("Transactions", {"Amt"}));
    EXPECT_EQ(noDb.outcome, TaskOutcome::Failed);
    // Only the file name is looked for, as the rest of the message may depend on the system.
    EXPECT_NE(noDb.message.find("data.sqlite"), std::string::npos);
    // An ordinary SQLite open would create an empty file for a missing one and hide the loss of
    // the data.
    EXPECT_FALSE(std::filesystem::exists(dataPath()));  // nothing created
}

TEST_F(FilterQueryRun, StopRequestedGivesCancelled) {
    fill();
    // The stop is requested before either run begins, so this covers a task cancelled before it
    // starts, for a filter and for a pivot; it doesn't cover a stop halfway through the rows.
    stop.request_stop();
    EXPECT_EQ(runDef(filter("Transactions", {"Amt"})).outcome, TaskOutcome::Cancelled);
    EXPECT_EQ(runDef(pivot("CdtDbtInd", "PartyNm", "Amt", "Som")).outcome, TaskOutcome::Cancelled);
}

}  // namespace
