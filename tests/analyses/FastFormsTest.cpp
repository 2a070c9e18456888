// The analyses that form their groups or their order in the program, compared with the statement
// the database would run for them, on random data sets full of near-duplicates (letter case,
// blanks, dots, NULL and empty values).

#include <random>
#include <stdexcept>

#include "analyses/AnalysisSupport.h"
#include "analyses/AnalysisTestSupport.h"
#include "analyses/ValueIndex.h"
#include "store/IBANclass.h"

using namespace analysestest;
using Dunmere::DSanalyse;
using Dunmere::ModeInputs;

namespace {

class FastFormsTest : public DataDbTest {
protected:
    // many: most rows get a counterparty of their own (made-up IBANs and names that share long
    // beginnings, some a prefix of another), as on a payment processor's account.
    void fillRandom(unsigned seed, int rows, bool many = false) {
        std::mt19937 rng(seed);
        std::vector<std::string> ownIbans, ownNames;
        if (many)
            for (int i = 0; i < rows; ++i) {
                char iban[40];
                std::snprintf(iban, sizeof iban, "NL%02uBANK%010u", static_cast<unsigned>(10 + rng() % 3),
                              static_cast<unsigned>(rng() % 5000));
                ownIbans.emplace_back(rng() % 10 ? iban : std::string(iban).substr(0, 10 + rng() % 8));
                ownNames.push_back("Betaling via platform klant " + std::to_string(rng() % 3000) +
                                   (rng() % 4 ? "" : " b.v."));
            }
        const char* names[] = {"Jansen", "JANSEN", "jansen ", " Jansen", "J.ansen", "Jan-sen", "Piet", "piet", "P'iet",
                               "Piet\xE2\x80\x99", "Klaas", "", " ", "Émile", "émile",
                               // a removal that joins the bytes of a later one, and one that joins an earlier one
                               "P\xE2.\x80\x99iet", "P\xE2\x80 \x99iet",
                               // names that are nothing once normalised
                               "-", ". '", "\xE2\x80\x99", "\xE2.\x80\x99", nullptr};
        const char* ibans[] = {"NL01BANK0000000001",
                               "NL02BANK0000000002",
                               "NL91ABNA0417164300",
                               "DE89370400440532013000",
                               "  ",
                               "",
                               "nl91abna0417164300",
                               "NL91ABNA0417164300 ",
                               "X",
                               nullptr};
        const char* dates[] = {"2024-01-02", "2024-01-10", "2023-12-31", "", "2024-1-5", "abc", "2024-01-02 ", nullptr};
        Db db = open();
        Transaction t(db);
        Statement st = db.prepare(
            "INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, ValDt, StmtIBAN, Ustrd, PartyNm, PartyIBAN, Details, "
            "AmtDtlsAmt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        auto pick = [&](const char* const* list, std::size_t n, int at) {
            const char* v = list[rng() % n];
            if (v)
                st.bind(at, v);
            else
                st.bind(at, nullptr);
        };
        for (int i = 0; i < rows; ++i) {
            st.reset();
            st.bind(1, static_cast<double>(rng() % 100000) / 100.0);
            st.bind(2, rng() % 3 ? "DBIT" : rng() % 5 ? "CRDT" : "crdt");
            pick(dates, std::size(dates), 3);
            pick(dates, std::size(dates), 4);
            st.bind(5, rng() % 2 ? "NL01" : "NL07");
            st.bind(6, rng() % 2 ? "huur" : "rente");
            if (many && rng() % 4) {
                st.bind(7, ownNames[rng() % ownNames.size()]);
                st.bind(8, ownIbans[rng() % ownIbans.size()]);
            } else {
                pick(names, std::size(names), 7);
                pick(ibans, std::size(ibans), 8);
            }
            st.bind(9, rng() % 5 ? "false" : "true");
            if (rng() % 4)
                st.bind(10, static_cast<double>(rng() % 1000) / 10.0);
            else
                st.bind(10, nullptr);
            st.run();
        }
        t.commit();
    }

    // Every cell of a statement's rows, as the result table holds them (NULL reads as empty text).
    std::vector<std::vector<std::string>> literal(const std::string& sql, int skip = 0) {
        Db db = open();
        Statement st = db.prepare(sql);
        std::vector<std::vector<std::string>> rows;
        while (st.step()) {
            std::vector<std::string> r;
            for (int c = skip; c < st.columnCount(); ++c) r.push_back(st.getText(c));
            rows.push_back(std::move(r));
        }
        return rows;
    }

    // Invalid IBANs: the distinct values in GROUP BY order, kept when the check refuses them.
    std::vector<std::vector<std::string>> invalidIbans(const std::string& where) {
        std::vector<std::vector<std::string>> expected;
        IBANclass check;
        for (auto& r : literal("SELECT PartyIBAN FROM Transactions" + where + " GROUP BY PartyIBAN")) {
            check.sIBAN = r[0];
            if (!check.bIBANvalid()) expected.push_back(r);
        }
        return expected;
    }

    static std::vector<std::vector<std::string>> cells(const Dataset& t) {
        std::vector<std::vector<std::string>> rows;
        for (std::int64_t r = 1; r <= t.rowcount; ++r) rows.push_back(row(t, r));
        return rows;
    }
};

struct FilterCase {
    const char* accounts;
    const char* dates;
    const char* where;  // the main filter as the statements read it
};
const FilterCase kFilters[] = {
    {"", "", ""},
    {"StmtIBAN IN ('NL01')", "", " WHERE StmtIBAN IN ('NL01')"},
};

// The statements IBAN with several names and name with several IBANs stand for, on the rows `where`
// keeps.
std::string ibanWithSeveralNamesSql(const std::string& where) {
    const std::string normalised =
        "NULLIF(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(UPPER(TRIM(COALESCE(PartyNm, ''))), '.', ''), '''', ''), "
        "'\xE2\x80\x99', ''), ' ', ''), '-', ''), '')";
    return "SELECT PartyIBAN, COUNT(DISTINCT NormalizedPartyNM) AS countPartyNM, GROUP_CONCAT(DISTINCT "
           "PartyNm) AS DoubleNames FROM ( SELECT PartyIBAN, TRIM(PartyNm) AS PartyNm, " +
           normalised + " AS NormalizedPartyNM FROM Transactions " + where +
           " LIMIT -1) AS T WHERE NormalizedPartyNM IS NOT NULL AND TRIM(COALESCE(PartyIBAN, '')) <> '' "
           "GROUP BY PartyIBAN HAVING COUNT(DISTINCT NormalizedPartyNM) > 1 ORDER BY countPartyNM DESC, PartyIBAN";
}

std::string nameWithSeveralIbansSql(const std::string& where) {
    return "SELECT UPPER(PartyNM) AS PartyNM, COUNT(DISTINCT PartyIBAN) AS countIBAN, "
           "GROUP_CONCAT(DISTINCT PartyIBAN) AS IBANlijst FROM Transactions " +
           where + " GROUP BY UPPER(PartyNM) ORDER BY countIBAN DESC";
}

TEST_F(FastFormsTest, GroupingsEqualTheirStatements) {
    // Seeds 4 and 5: most rows with a counterparty of their own.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        exec("DELETE FROM Transactions");
        fillRandom(seed, 400 + static_cast<int>(seed) * 150, seed >= 4);
        for (const FilterCase& f : kFilters) {
            setMainFilter(f.accounts, f.dates);
            const std::string where = f.where;
            auto two = DSanalyse(2);
            EXPECT_EQ(heads(*two),
                      (std::vector<std::string>{"PartyIBAN", "PartyNm", "LineCount", "CashIN", "CashOUT", "Saldo"}));
            EXPECT_EQ(types(*two), (std::vector<std::int64_t>{kTypeText, kTypeText, kTypeCount, kTypeAmount,
                                                              kTypeAmount, kTypeAmount}));
            const std::string own = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)";
            EXPECT_EQ(cells(*two), literal("SELECT PartyIBAN, MIN(UPPER(PartyNm)) AS PartyNm, COUNT(*) AS LineCount, "
                                           "SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN " +
                                           own +
                                           " ELSE 0 END) AS CashIN, "
                                           "SUM(CASE WHEN CdtDbtInd = 'DBIT' THEN " +
                                           own +
                                           " ELSE 0 END) AS CashOUT, "
                                           "SUM(((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * " +
                                           own +
                                           ")) AS Saldo "
                                           "FROM Transactions " +
                                           where + " GROUP BY PartyIBAN"))
                << seed << where;
            auto four = DSanalyse(4);
            EXPECT_EQ(heads(*four), (std::vector<std::string>{"PartyIBAN", "countPartyNM", "DoubleNames"}));
            EXPECT_EQ(cells(*four), literal(ibanWithSeveralNamesSql(where))) << seed << where;
            EXPECT_GT(four->rowcount, 0);
            auto five = DSanalyse(5);
            EXPECT_GT(five->rowcount, 3);
            EXPECT_EQ(heads(*five), (std::vector<std::string>{"PartyNM", "countIBAN", "IBANlijst"}));
            EXPECT_EQ(cells(*five), literal(nameWithSeveralIbansSql(where))) << seed << where;
            auto invalid = Dunmere::DSongeldigeIBAN();
            const auto expected = invalidIbans(where);
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(cells(*invalid), expected) << seed << where;
        }
    }
}

// Tables of many rows pass from the reading to the grouping in several parts (by the number of rows
// and, for long names, by their bytes): the same rows come out as from one part.
TEST_F(FastFormsTest, GroupingsOfManyRowsEqualTheirStatements) {
    fillRandom(6, 20000, true);
    // Long names (and a long IBAN now and then) in a part of the rows.
    exec(
        "INSERT INTO Transactions (StmtIBAN, PartyNm, PartyIBAN) SELECT StmtIBAN, PartyNm || printf('%.300c', 'x'), "
        "CASE WHEN rowid % 7 = 0 THEN PartyIBAN || printf('%.200c', 'y') ELSE PartyIBAN END FROM Transactions "
        "WHERE rowid % 3 = 0");
    for (const FilterCase& f : kFilters) {
        setMainFilter(f.accounts, f.dates);
        const std::string where = f.where;
        auto four = DSanalyse(4);
        EXPECT_GT(four->rowcount, 100);
        EXPECT_EQ(cells(*four), literal(ibanWithSeveralNamesSql(where))) << where;
        auto five = DSanalyse(5);
        EXPECT_GT(five->rowcount, 1000);
        EXPECT_EQ(cells(*five), literal(nameWithSeveralIbansSql(where))) << where;
    }
}

// A name with thousands of IBANs and an IBAN with thousands of names (each group's further values
// kept in blocks that grow up to a limit, then in blocks of that size), beside groups of a few: every
// list whole and in the order the values came, as their statements give them.
TEST_F(FastFormsTest, GroupsOfThousandsOfValuesEqualTheirStatements) {
    fillRandom(8, 3000, true);
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
        "INSERT INTO Transactions (StmtIBAN, PartyNm, PartyIBAN) SELECT 'NL01', "
        "CASE WHEN i % 3 = 0 THEN 'Veel Ibans' ELSE 'Naam ' || (i * 7919 % 12000) END, "
        "CASE WHEN i % 3 = 0 THEN 'NL' || (i * 7919 % 12000) ELSE 'NL55VEEL0000000001' END FROM n");
    for (const FilterCase& f : kFilters) {
        setMainFilter(f.accounts, f.dates);
        auto four = DSanalyse(4);
        ASSERT_GT(four->rowcount, 0);
        EXPECT_EQ(four->sData.view(0), "NL55VEEL0000000001") << f.where;
        EXPECT_EQ(cells(*four), literal(ibanWithSeveralNamesSql(f.where))) << f.where;
        auto five = DSanalyse(5);
        ASSERT_GT(five->rowcount, 0);
        EXPECT_EQ(five->sData.view(0), "VEEL IBANS") << f.where;
        EXPECT_EQ(cells(*five), literal(nameWithSeveralIbansSql(f.where))) << f.where;
    }
}

// Invalid IBANs over more rows than one part of the reading holds, with valid and invalid values,
// NULL and blobs among them: the same values in the same order as their statement.
TEST_F(FastFormsTest, InvalidIbansOfManyRowsEqualTheirStatement) {
    fillRandom(7, 40000, true);
    exec("UPDATE Transactions SET PartyIBAN = CAST(PartyIBAN AS BLOB) WHERE rowid % 11 = 0");
    exec("UPDATE Transactions SET PartyIBAN = NULL WHERE rowid % 13 = 0");
    exec("UPDATE Transactions SET PartyIBAN = 'NL91ABNA0417164300' WHERE rowid % 17 = 0");
    exec("UPDATE Transactions SET PartyIBAN = 'NL' || (rowid % 97) || 'ABNA' || rowid WHERE rowid % 19 = 0");
    for (const FilterCase& f : kFilters) {
        setMainFilter(f.accounts, f.dates);
        const auto expected = invalidIbans(f.where);
        EXPECT_GT(expected.size(), 1000u);
        EXPECT_EQ(cells(*Dunmere::DSongeldigeIBAN()), expected) << f.where;
    }
}

// The text of a real number as the sums print it against the database's own text of the same
// value: amounts in cents and sums that are not (an addition's rounding, a third, very large and very
// small numbers), on both sides of the borders of the cents' short way.
TEST_F(FastFormsTest, RealTextEqualsTheDatabase) {
    std::mt19937_64 rng(11);
    std::vector<double> values = {0.01,
                                  -0.01,
                                  0.1,
                                  0.5,
                                  1,
                                  10.05,
                                  0.1 + 0.2,
                                  1.0 / 3,
                                  1e-5,
                                  0.005,
                                  1234.5,
                                  1e12,
                                  1e13,
                                  -1e13,
                                  9999999999999.99,
                                  99999999999999.9,
                                  123456789012345.6,
                                  1e15,
                                  1e16,
                                  1e300,
                                  -2.5e-300,
                                  0.015};
    for (int i = 0; i < 20000; ++i) {
        const double cents =
            static_cast<double>(static_cast<std::int64_t>(rng() % 2000000000000000ULL) - 1000000000000000LL);
        values.push_back(cents / 100.0);
        double sum = 0;  // several amounts added up, as a sum of a group is
        for (int k = 0; k < 5; ++k)
            sum += static_cast<double>(static_cast<std::int64_t>(rng() % 2000000) - 1000000) / 100.0;
        values.push_back(sum);
        values.push_back(static_cast<double>(rng() % 100000) / 1000.0);
    }
    Db db = open();
    Statement st = db.prepare("SELECT CAST(? AS TEXT)");
    char buffer[Dunmere::support::kNumberTextSize];
    for (const double v : values) {
        st.reset();
        st.bind(1, v);
        ASSERT_TRUE(st.step());
        ASSERT_EQ(std::string_view(buffer, Dunmere::support::sqliteRealText(v, buffer)), st.getText(0)) << v;
    }
}

// The order of distinct values (the groups of the grouping analyses) against GROUP BY: texts and
// blobs that share beginnings of 16 and 32 bytes and more, end inside or on a piece's border, are a
// prefix of one another or hold zero and high bytes.
TEST_F(FastFormsTest, ValueOrderEqualsGroupBy) {
    std::mt19937 rng(7);
    const std::string stems[] = {"",
                                 "NL91ABNA0417",
                                 "\x01NL91ABNA04171643",
                                 "NL91ABNA041716430000000000000000x",
                                 std::string("ab\0c", 4),
                                 "\xC3\xA9mile \xE2\x80\x99",
                                 "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"};
    const char alphabet[] = {'0', '1', 'z', '\0', '\xFF', ' '};
    Db db = open();
    db.exec("CREATE TEMP TABLE v (x)");
    Statement insert = db.prepare("INSERT INTO v VALUES (?)");
    for (int i = 0; i < 3000; ++i) {
        std::string value = stems[rng() % std::size(stems)];
        const unsigned tail = rng() % 3 == 0 ? 16 + rng() % 4 : rng() % 40;
        for (unsigned k = 0; k < tail; ++k) value += alphabet[rng() % std::size(alphabet)];
        insert.reset();
        if (i % 97 == 0)
            insert.bind(1, nullptr);
        else
            insert.bind(1, value);
        insert.run();
    }
    db.exec("UPDATE v SET x = CAST(x AS BLOB) WHERE rowid % 5 = 0");
    Dunmere::support::Values values;
    Statement all = db.prepare("SELECT x FROM v");
    while (all.step()) values.of(all, 0);
    // The texts in GROUP BY order: NULL (read as empty), texts, then blobs (the same bytes as a
    // text come again in the blobs' part).
    std::vector<std::string> expected, actual;
    Statement grouped = db.prepare("SELECT x FROM v GROUP BY x");
    while (grouped.step()) expected.push_back(grouped.getText(0));
    const std::vector<std::uint32_t> order = values.order();
    const std::vector<std::uint32_t> ranks = values.ranks();
    for (std::size_t r = 0; r < order.size(); ++r) {
        EXPECT_EQ(ranks[order[r]], r);
        actual.emplace_back(values.text(order[r]));
    }
    EXPECT_EQ(actual, expected);
}

// A sort large enough to be shared out between two threads, once with parts of about equal size
// and once with one part that holds most of the values (shared out one level down).
TEST_F(FastFormsTest, ValueOrderOfManyValuesEqualsGroupBy) {
    for (const int mostlyOne : {0, 1}) {
        std::mt19937 rng(11 + static_cast<unsigned>(mostlyOne));
        const char* stems[] = {"HUUR PARTIJ ", "SALARIS PARTIJ ", "TERMIJN ", "ABONNEMENT PARTIJ ", "Z"};
        Db db = open();
        db.exec("CREATE TEMP TABLE v (x)");
        Statement insert = db.prepare("INSERT INTO v VALUES (?)");
        Transaction t(db);
        for (int i = 0; i < 150000; ++i) {
            const char* stem = mostlyOne && rng() % 10 ? stems[0] : stems[rng() % std::size(stems)];
            insert.reset();
            insert.bind(1, stem + std::to_string(rng() % 400000) + (rng() % 8 ? "" : " B.V."));
            insert.run();
        }
        t.commit();
        Dunmere::support::Values values;
        Statement all = db.prepare("SELECT x FROM v");
        while (all.step()) values.of(all, 0);
        std::vector<std::string> expected, actual;
        Statement grouped = db.prepare("SELECT x FROM v GROUP BY x");
        while (grouped.step()) expected.push_back(grouped.getText(0));
        values.forEachInOrder(
            false,
            [&](std::uint32_t id, std::string_view text) {
                if (id != Dunmere::support::Values::kNull) actual.emplace_back(text);
            },
            [](std::uint32_t) {});
        EXPECT_GT(expected.size(), 100000u);
        EXPECT_EQ(actual, expected) << mostlyOne;
        // A part of the values (every number but the multiples of three) sorts as it lies in the whole.
        std::vector<std::uint32_t> part;
        std::vector<std::string> partExpected, partActual;
        values.forEachInOrder(
            false,
            [&](std::uint32_t id, std::string_view text) {
                if (id % 3 != 0) partExpected.emplace_back(text);
            },
            [](std::uint32_t) {});
        for (std::uint32_t id = values.count(); id >= 1; --id)
            if (id % 3 != 0) part.push_back(id);
        values.visitInOrder(
            values.sorted(part), false,
            [&](std::uint32_t id, std::string_view text) {
                EXPECT_NE(id % 3, 0u);
                partActual.emplace_back(text);
            },
            [](std::uint32_t) {});
        EXPECT_GT(partActual.size(), 65536u);
        EXPECT_EQ(partActual, partExpected) << mostlyOne;
        // Once nothing more is looked up, the order made in the look-ups' memory is the same; a value
        // numbered afterwards is refused, the texts stay.
        std::vector<std::string> last;
        std::vector<std::uint32_t> lastIds;
        auto keep = [&](std::uint32_t id, std::string_view text) {
            if (id == Dunmere::support::Values::kNull) return;
            last.emplace_back(text);
            lastIds.push_back(id);
        };
        if (mostlyOne) {
            values.visitInOrder(values.sortedLast(part), false, keep, [](std::uint32_t) {});
            EXPECT_EQ(last, partExpected);
        } else {
            values.visitInOrder(values.sortedLast(), false, keep, [](std::uint32_t) {});
            EXPECT_EQ(last, expected);
        }
        EXPECT_THROW(values.ofText("no more values"), std::logic_error);
        ASSERT_FALSE(lastIds.empty());
        EXPECT_EQ(values.text(lastIds.back()), last.back());
        db.exec("DROP TABLE v");
    }
}

TEST_F(FastFormsTest, TransactionListEqualsOrderByBookingDateThenReadingOrder) {
    fillRandom(11, 900);
    // Texts of 254, 255 and 300 bytes: the list keeps long cells whole.
    exec(
        "INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, StmtIBAN, Ustrd, AddtlNtryInf) VALUES "
        "(1, 'DBIT', '2024-01-02', 'NL01', printf('%254s', 'a'), printf('%300s', 'b')), "
        "(2, 'DBIT', '2023-12-31', 'NL01', printf('%255s', 'c'), '')");
    // Dates stored as blobs sort after every text, the same bytes as a text date included.
    exec(
        "INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, StmtIBAN) VALUES (1.5, 'DBIT', CAST('2024-01-02' AS "
        "BLOB), 'NL01'), (2.5, 'CRDT', CAST('2023-12-31' AS BLOB), 'NL01'), (3.5, 'DBIT', '2024-01-02', 'NL07'), "
        "(4.5, 'DBIT', CAST('2024-01-02' AS BLOB), 'NL07')");
    for (const FilterCase& f : kFilters) {
        setMainFilter(f.accounts, f.dates);
        auto list = DSanalyse(1);
        const auto expected = literal(
            "SELECT rowid, StmtIBAN, BookgDt, ValDt, ((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * (CASE WHEN "
            "Details='true' THEN AmtDtlsAmt ELSE Amt END)) AS Amount, StmtCcy, Ustrd, RmtInfRef, PartyNm, PartyIBAN, "
            "AddtlNtryInf FROM Transactions" +
            std::string(f.where) + " ORDER BY BookgDt, rowid");
        ASSERT_EQ(list->rowcount, static_cast<std::int64_t>(expected.size()));
        EXPECT_TRUE(list->bRowtag);
        for (std::size_t r = 0; r < expected.size(); ++r) {
            std::vector<std::string> actual = {tags(*list)[r]};
            for (auto& cell : row(*list, static_cast<std::int64_t>(r + 1))) actual.push_back(cell);
            ASSERT_EQ(actual, expected[r]) << r << f.where;
        }
    }
    // A drill-down with a bound condition goes the same way.
    setMainFilter("", "");
    auto one = Dunmere::ShowIBANTable("NL02BANK0000000002").table;
    const auto expected =
        literal("SELECT rowid FROM Transactions WHERE PartyIBAN = 'NL02BANK0000000002' ORDER BY BookgDt, rowid");
    ASSERT_EQ(one->rowcount, static_cast<std::int64_t>(expected.size()));
    for (std::size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(tags(*one)[r], expected[r][0]);
}

// Amounts by their first digit: every digit, with and without the main filter, on random amounts
// with many repeats (ties in the count keep the grouping's order), a text and a blob amount.
TEST_F(FastFormsTest, AmountsByFirstDigitEqualTheirStatement) {
    fillRandom(5, 1500);
    exec(
        "INSERT INTO Transactions (Amt, Details, CdtDbtInd, StmtIBAN) VALUES ('abc', 'false', 'DBIT', 'NL01'), "
        "('12x', 'false', 'DBIT', 'NL01'), (CAST('5' AS BLOB), 'false', 'DBIT', 'NL01'), (0.001, 'false', "
        "'DBIT', 'NL01'), (-0.0, 'false', 'DBIT', 'NL01'), (1e-7, 'false', 'DBIT', 'NL07'), (1e20, 'false', 'DBIT', "
        "'NL07')");
    const std::string own = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)";
    for (const FilterCase& f : kFilters) {
        setMainFilter(f.accounts, f.dates);
        std::string filterAnd = f.where;
        if (!filterAnd.empty()) filterAnd.replace(filterAnd.find("WHERE"), 5, "AND");
        std::int64_t rows = 0;
        for (int digit = 0; digit <= 9; ++digit) {
            auto t = DSanalyse(8, {}, ModeInputs::forDigit(digit));
            EXPECT_EQ(types(*t), (std::vector<std::int64_t>{kTypeText, kTypeCount}));
            EXPECT_EQ(cells(*t), literal("SELECT " + own + " AS amnt, COUNT(" + own +
                                         ") AS LinesCount FROM Transactions WHERE (substr(CAST(ABS(" + own +
                                         " * 100) AS TEXT),1,1) = '" + std::to_string(digit) + "') " + filterAnd +
                                         " GROUP BY amnt ORDER BY LinesCount DESC"))
                << digit << f.where;
            rows += t->rowcount;
        }
        EXPECT_GT(rows, 500);
    }
}

// The risk summaries against their grouped statements, on a risk table with scores and amounts of
// every kind the table can hold (NULL, negative, text, blob, reals) and flags that are 1, 0, NULL or
// a text.
TEST_F(FastFormsTest, RiskSummariesEqualTheirStatements) {
    std::string flags;
    for (const auto& f : Dunmere::riskFlagColumns()) flags += ", " + f + " INTEGER";
    exec("CREATE TABLE RisicoclassificatieKV (trRowID INTEGER, Amt REAL, RiskScore INTEGER" + flags + ")");
    std::mt19937 rng(7);
    {
        Db db = open();
        Transaction t(db);
        std::string marks;
        for (std::size_t i = 0; i < Dunmere::riskFlagColumns().size(); ++i) marks += ", ?";
        Statement st = db.prepare("INSERT INTO RisicoclassificatieKV VALUES (?, ?, ?" + marks + ")");
        const SqlValue scores[] = {std::int64_t{0},  std::int64_t{3},  std::int64_t{12}, std::int64_t{-2}, nullptr, 2.5,
                                   std::string("x"), std::string("3"), std::string("")};
        const SqlValue flagValues[] = {std::int64_t{1}, std::int64_t{0}, nullptr, std::string("1"), std::string("yes")};
        for (int i = 0; i < 700; ++i) {
            st.reset();
            st.bind(1, static_cast<std::int64_t>(i + 1));
            switch (rng() % 6) {
                case 0: st.bind(2, nullptr); break;
                case 1: st.bind(2, std::string("abc")); break;
                default: st.bind(2, (static_cast<double>(rng() % 200000) - 100000.0) / 100.0);
            }
            bindValue(st, 3, scores[rng() % std::size(scores)]);
            for (int f = 0; f < static_cast<int>(Dunmere::riskFlagColumns().size()); ++f)
                bindValue(st, 4 + f, flagValues[rng() % std::size(flagValues)]);
            st.run();
        }
        st = db.prepare("INSERT INTO RisicoclassificatieKV (trRowID, RiskScore) VALUES (901, CAST('x' AS BLOB))");
        st.run();
        t.commit();
    }
    auto scores = DSanalyse(70);
    EXPECT_EQ(types(*scores), (std::vector<std::int64_t>{kTypeCode, kTypeCount, kTypeAmount}));
    EXPECT_EQ(cells(*scores),
              literal("SELECT COALESCE(RiskScore, 0) AS RiskScore, COUNT(*) AS LinesCount, SUM(ABS(COALESCE(Amt, 0))) "
                      "AS TotalABSamnt FROM RisicoclassificatieKV GROUP BY COALESCE(RiskScore, 0) ORDER BY "
                      "COALESCE(RiskScore, 0) DESC"));
    EXPECT_GE(scores->rowcount, 7);
    const char* explanations[] = {"Z-score per transaction type",
                                  "Round amount",
                                  "Keywords",
                                  "Weekend",
                                  "Holiday",
                                  "Amount size",
                                  "Rare counterparty",
                                  "Foreign IBAN",
                                  "Foreign currency / exchange rate",
                                  "Batch payment",
                                  "Missing counterparty"};
    std::string members;
    for (std::size_t f = 0; f < Dunmere::riskFlagColumns().size(); ++f) {
        const std::string& column = Dunmere::riskFlagColumns()[f];
        if (!members.empty()) members += " UNION ALL ";
        members += "SELECT '" + column + "' AS flag, '" + explanations[f] +
                   "' AS Explanation, Amt FROM RisicoclassificatieKV WHERE " + column + " = 1";
    }
    auto perFlag = DSanalyse(71);
    EXPECT_EQ(types(*perFlag), (std::vector<std::int64_t>{kTypeCode, kTypeText, kTypeCount, kTypeAmount}));
    EXPECT_EQ(cells(*perFlag), literal("SELECT flag, Explanation, COUNT(*) AS LinesCount, SUM(ABS(COALESCE(Amt, 0))) "
                                       "AS TotalABSamnt FROM (" +
                                       members + ") GROUP BY flag, Explanation ORDER BY LinesCount DESC, flag"));
    EXPECT_EQ(perFlag->rowcount, 11);
}

}  // namespace
