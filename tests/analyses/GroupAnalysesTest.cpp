#include <charconv>
#include <cmath>
#include <ctime>
#include <optional>
#include <random>

#include "analyses/AnalysisTestSupport.h"
#include "core/Text.h"

using namespace analysestest;

namespace {

// ------------------------------------------------------------------ double transactions

class DoublesTest : public DataDbTest {
protected:
    void pay(double amount, const char* side, const char* booked, const char* iban, const char* ustrd,
             const char* ref = "", const char* account = "NL01") {
        tx({{"Amt", amount},
            {"CdtDbtInd", std::string(side)},
            {"BookgDt", std::string(booked)},
            {"PartyIBAN", std::string(iban)},
            {"PartyNm", std::string("Piet")},
            {"Ustrd", std::string(ustrd)},
            {"RmtInfRef", std::string(ref)},
            {"StmtIBAN", std::string(account)},
            {"Details", std::string("false")}});
    }
};

TEST_F(DoublesTest, TwoRowGroupsGetDayAndTextRemarks) {
    pay(250, "DBIT", "2023-03-01", "NL02", "FACTUUR 2023-001");
    pay(250, "DBIT", "2023-03-15", "NL02", "FACTUUR 2023-002");
    pay(100, "DBIT", "2023-03-01", "NL03", "", "RF18539007547034");
    pay(100, "DBIT", "2023-03-01", "NL03", "", "RF18539007547035");
    pay(50, "DBIT", "2023-03-01", "NL04", "", "");
    pay(50, "DBIT", "2023-03-02", "NL04", "", "");
    pay(70, "DBIT", "2023-03-01", "NL05", "abc", "");
    pay(70, "DBIT", "2023-03-02", "NL05", "", "");
    for (int i = 0; i < 3; ++i) pay(30, "DBIT", "2023-04-01", "NL06", "same");
    pay(250, "CRDT", "2023-03-01", "NL02", "FACTUUR 2023-001");
    pay(1, "DBIT", "2023-03-01", "NL07", "single");
    DECLenFUNCT::sExtraInfo.clear();

    auto t = Dunmere::DSdubbeleTransacties("DBIT", 14);
    EXPECT_EQ(heads(*t), (std::vector<std::string>{"amnt", "CdtDbtInd", "PartyIBAN", "PartyNm", "CountDouble",
                                                   "Remark1", "Remark2", "Remark3"}));
    EXPECT_EQ(types(*t), (std::vector<std::int64_t>{2, 4, 1, 1, 5, 1, 1, 1}));
    EXPECT_FALSE(t->bRowtag);
    EXPECT_EQ(DECLenFUNCT::sExtraInfo, "T367");
    ASSERT_EQ(t->rowcount, 5);
    EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"30.0", "DBIT", "NL06", "PIET", "3", "", "", ""}));
    EXPECT_EQ(row(*t, 2), (std::vector<std::string>{"50.0", "DBIT", "NL04", "PIET", "2", "Double within 1 days",
                                                    "Ustrd both empty", ""}));
    EXPECT_EQ(row(*t, 3),
              (std::vector<std::string>{"70.0", "DBIT", "NL05", "PIET", "2", "Double within 1 days", "", ""}));
    EXPECT_EQ(row(*t, 4)[5], "Double within 0 days");
    EXPECT_EQ(row(*t, 4)[6], "Ustrd both empty");
    EXPECT_EQ(row(*t, 4)[7].rfind("RmtInfRef matchscore: ", 0), 0u);
    EXPECT_EQ(row(*t, 5), (std::vector<std::string>{"250.0", "DBIT", "NL02", "PIET", "2", "Double within 14 days",
                                                    "Ustrd matchscore: 97.5 %", ""}));

    auto strict = Dunmere::DSdubbeleTransacties("DBIT", 13);
    EXPECT_EQ(strict->GetCell(5, 6), "");
    auto in = Dunmere::DSdubbeleTransacties("CRDT", 14);
    EXPECT_EQ(in->rowcount, 0);
    EXPECT_EQ(in->colcount, 8);
}

TEST_F(DoublesTest, DetailRowsGroupOnTheAmountTheyShowAndNullIbansGetNoRemarks) {
    tx({{"Amt", 500.0},
        {"AmtDtlsAmt", 100.0},
        {"Details", std::string("true")},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2023-01-01")},
        {"PartyIBAN", std::string("NL02")}});
    tx({{"Amt", 500.0},
        {"AmtDtlsAmt", 400.0},
        {"Details", std::string("true")},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2023-01-01")},
        {"PartyIBAN", std::string("NL02")}});
    tx({{"Amt", 100.0},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2023-01-03")},
        {"PartyIBAN", std::string("NL02")}});
    tx({{"Amt", 9.0}, {"CdtDbtInd", std::string("DBIT")}, {"BookgDt", std::string("2023-01-03")}});
    tx({{"Amt", 9.0}, {"CdtDbtInd", std::string("DBIT")}, {"BookgDt", std::string("2023-01-03")}});
    auto t = Dunmere::DSdubbeleTransacties("DBIT", 14);
    ASSERT_EQ(t->rowcount, 2);
    EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"9.0", "DBIT", "", "", "2", "", "", ""}));
    EXPECT_EQ(row(*t, 2), (std::vector<std::string>{"100.0", "DBIT", "NL02", "", "2", "Double within 2 days",
                                                    "Ustrd both empty", ""}));
}

TEST_F(DoublesTest, NullAndTextAmountsFormGroupsAndTheLastRowByDateIsShown) {
    auto add = [&](const SqlValue& amount, const char* booked, const char* name) {
        tx({{"Amt", amount},
            {"CdtDbtInd", std::string("DBIT")},
            {"BookgDt", booked ? SqlValue(std::string(booked)) : SqlValue(nullptr)},
            {"PartyIBAN", std::string("NL08")},
            {"PartyNm", std::string(name)},
            {"Details", std::string("false")}});
    };
    add(40.0, "2023-05-05", "b");
    add(40.0, "2023-05-01", "c");
    add(40.0, nullptr, "a");
    add(std::string("x"), "2023-05-01", "t1");
    add(std::string("x"), "2023-05-02", "t2");
    add(nullptr, "2023-05-01", "n1");
    add(nullptr, "2023-05-01", "n2");
    add(40.5, "2023-05-01", "single");
    auto t = Dunmere::DSdubbeleTransacties("DBIT", 14);
    ASSERT_EQ(t->rowcount, 3);
    // NULL first, then numbers, then texts; a group without a numeric amount gets no remarks.
    EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"", "DBIT", "NL08", "N2", "2", "", "", ""}));
    EXPECT_EQ(row(*t, 2), (std::vector<std::string>{"40.0", "DBIT", "NL08", "B", "3", "", "", ""}));
    EXPECT_EQ(row(*t, 3), (std::vector<std::string>{"x", "DBIT", "NL08", "T2", "2", "", "", ""}));
}

// Remittance texts of megabytes, written straight into the data set (no reader bounds them): the pair
// gets its score as for short texts, without a scan of each character's window of the other text.
TEST_F(DoublesTest, LongRemittanceTextsAreScored) {
    std::string text = "FACTUUR ";
    for (int i = 0; text.size() < (3u << 20); ++i) text += "huur kantoor " + std::to_string(i % 97) + " ";
    pay(1250, "DBIT", "2023-03-01", "NL02", (text + "A").c_str());
    pay(1250, "DBIT", "2023-03-04", "NL02", (text + "B").c_str());
    pay(80, "DBIT", "2023-03-01", "NL03", "", (std::string(2u << 20, 'x') + "1").c_str());
    pay(80, "DBIT", "2023-03-02", "NL03", "", (std::string(2u << 20, 'y') + "1").c_str());
    auto t = Dunmere::DSdubbeleTransacties("DBIT", 14);
    ASSERT_EQ(t->rowcount, 2);
    EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"80.0", "DBIT", "NL03", "PIET", "2", "Double within 1 days",
                                                    "Ustrd both empty", ""}));
    EXPECT_EQ(row(*t, 2), (std::vector<std::string>{"1250.0", "DBIT", "NL02", "PIET", "2", "Double within 3 days",
                                                    "Ustrd matchscore: 100 %", ""}));
}

TEST_F(DoublesTest, MainFilterLimitsGroupsAndMissingDatabaseStillExplains) {
    pay(250, "DBIT", "2023-03-01", "NL02", "a", "", "NL01");
    pay(250, "DBIT", "2023-03-02", "NL02", "a", "", "NL09");
    setMainFilter("StmtIBAN IN ('NL01','NL07')", "");
    EXPECT_EQ(Dunmere::DSdubbeleTransacties("DBIT", 14)->rowcount, 0);
    std::filesystem::remove(dataPath());
    DECLenFUNCT::sExtraInfo.clear();
    EXPECT_EQ(Dunmere::DSdubbeleTransacties("DBIT", 14)->colcount, 0);
    EXPECT_EQ(DECLenFUNCT::sExtraInfo, "T367");
}

// Days since 1970-01-01 of a text whose first ten characters are a calendar date "YYYY-MM-DD".
std::optional<std::int64_t> dayNumber(const std::string& s) {
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    std::tm tm{};
    tm.tm_year = std::stoi(s.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(s.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(s.substr(8, 2));
    tm.tm_hour = 12;
    const std::time_t t = timegm(&tm);
    std::tm back{};
    gmtime_r(&t, &back);
    if (back.tm_mday != std::stoi(s.substr(8, 2)) || back.tm_mon != std::stoi(s.substr(5, 2)) - 1) return std::nullopt;
    return static_cast<std::int64_t>(t / 86400);
}

// A group's amount as its cell holds it: the database's text, or, for a real that text does not give
// back (0.1 + 0.2 written as 0.3), the shortest text that does, so a drill-down finds the group's rows.
std::string groupAmountText(const Statement& st, int column) {
    std::string text = st.getText(column);
    if (st.columnType(column) != 2 || std::stod(text) == st.getDouble(column)) return text;
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, st.getDouble(column)).ptr);
}

// The grouping query with one pair query per two-row group, as a plain reference. shownName is the
// expression of the name column (by default the name of whichever row the database takes).
std::vector<std::vector<std::string>> literalDoubles(Db& db, const std::string& side, std::int64_t maxDays,
                                                     const std::string& filterAnd,
                                                     const std::string& shownName = "Upper(PartyNm)") {
    std::string own = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)";
    Statement groups = db.prepare("SELECT " + own + " as amnt, CdtDbtInd, PartyIBAN, " + shownName +
                                  " as PartyNm, COUNT(*) AS CountDouble "
                                  "FROM Transactions AS T WHERE CdtDbtInd = '" +
                                  side + "'" + filterAnd + " GROUP BY " + own + ", PartyIBAN HAVING CountDouble > 1");
    std::vector<std::vector<std::string>> out;
    while (groups.step()) {
        std::vector<std::string> r = {groupAmountText(groups, 0),
                                      groups.getText(1),
                                      groups.getText(2),
                                      groups.getText(3),
                                      groups.getText(4),
                                      "",
                                      "",
                                      ""};
        // The pair is looked up by the amount as a number: a text or blob amount finds none.
        const bool numeric = groups.columnType(0) == 1 || groups.columnType(0) == 2;
        if (groups.getInt64(4) == 2 && (numeric || groups.isNull(0))) {
            Statement pair =
                db.prepare("SELECT BookgDt, Ustrd, RmtInfRef FROM Transactions WHERE CdtDbtInd = '" + side + "' AND " +
                           own + " = ? AND PartyIBAN = ? " + filterAnd + " ORDER BY BookgDt, rowid");
            if (groups.isNull(0))
                pair.bind(1, nullptr);
            else
                pair.bind(1, groups.getDouble(0));
            if (groups.isNull(2))
                pair.bind(2, nullptr);
            else
                pair.bind(2, groups.getText(2));
            std::vector<std::vector<std::string>> rows;
            while (pair.step()) rows.push_back({pair.getText(0), pair.getText(1), pair.getText(2)});
            if (rows.size() == 2) {
                const auto d0 = dayNumber(rows[0][0]), d1 = dayNumber(rows[1][0]);
                if (d0 && d1) {
                    std::int64_t days = std::llabs(*d1 - *d0);
                    if (days <= maxDays) r[5] = "Double within " + std::to_string(days) + " days";
                }
                auto pct = [](double s) {
                    std::string t = formatFixed(s * 100, 2);
                    while (t.back() == '0') t.pop_back();
                    if (t.back() == '.') t.pop_back();
                    return t;
                };
                if (rows[0][1].empty() && rows[1][1].empty()) {
                    r[6] = "Ustrd both empty";
                    if (!(rows[0][2].empty() && rows[1][2].empty())) {
                        double s = DECLenFUNCT::JaroWinkler(rows[0][2], rows[1][2]);
                        if (s > 0.5) r[7] = "RmtInfRef matchscore: " + pct(s) + " %";
                    }
                } else {
                    double s = DECLenFUNCT::JaroWinkler(rows[0][1], rows[1][1]);
                    if (s > 0.5) r[6] = "Ustrd matchscore: " + pct(s) + " %";
                }
            }
        }
        out.push_back(r);
    }
    return out;
}

TEST_F(DoublesTest, OnePassGroupingEqualsGroupQueryWithPairQueries) {
    std::mt19937 rng(11);
    const char* ibans[] = {"NL02", "NL03", "", nullptr};
    const char* texts[] = {"", "FACTUUR 1", "FACTUUR 2", "huur", "HUUR"};
    const double amounts[] = {10, 20, 25.5, 250, 0.1 + 0.2};
    {
        Db db = open();
        Transaction t(db);
        Statement st = db.prepare(
            "INSERT INTO Transactions (Amt, AmtDtlsAmt, Details, CdtDbtInd, PartyIBAN, PartyNm, BookgDt, Ustrd, "
            "RmtInfRef, StmtIBAN) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < 400; ++i) {
            st.reset();
            st.bind(1, amounts[rng() % 5]);
            // Now and then a detail row without its amount: a group of NULL amounts.
            if (rng() % 7 == 0)
                st.bind(2, nullptr);
            else
                st.bind(2, amounts[rng() % 5]);
            st.bind(3, rng() % 3 == 0 ? "true" : "false");
            st.bind(4, rng() % 2 ? "DBIT" : "CRDT");
            const char* iban = ibans[rng() % 4];
            if (iban)
                st.bind(5, iban);
            else
                st.bind(5, nullptr);
            st.bind(6, std::string("name ") + (iban ? iban : "null"));
            char date[16];
            std::snprintf(date, sizeof date, "2023-%02d-%02d", static_cast<int>(rng() % 12 + 1),
                          static_cast<int>(rng() % 28 + 1));
            st.bind(7, date);
            st.bind(8, texts[rng() % 5]);
            st.bind(9, texts[rng() % 5]);
            st.bind(10, rng() % 3 ? "NL01" : "NL07");
            st.run();
        }
        t.commit();
    }
    Db db = open();
    for (const char* side : {"DBIT", "CRDT"}) {
        for (std::int64_t days : {0, 30, 366}) {
            DECLenFUNCT::sMainFilter.clear();
            auto fast = Dunmere::DSdubbeleTransacties(side, days);
            auto literal = literalDoubles(db, side, days, "");
            ASSERT_EQ(fast->rowcount, static_cast<std::int64_t>(literal.size()));
            for (std::size_t r = 0; r < literal.size(); ++r)
                EXPECT_EQ(row(*fast, static_cast<std::int64_t>(r + 1)), literal[r]) << side << " " << days;
        }
        setMainFilter("StmtIBAN IN ('NL01')", "(BookgDt BETWEEN '2023-03-01' AND '2023-10-31')");
        auto fast = Dunmere::DSdubbeleTransacties(side, 14);
        auto literal = literalDoubles(db, side, 14,
                                      " AND StmtIBAN IN ('NL01') AND (BookgDt BETWEEN '2023-03-01' AND '2023-10-31')");
        ASSERT_EQ(fast->rowcount, static_cast<std::int64_t>(literal.size()));
        for (std::size_t r = 0; r < literal.size(); ++r)
            EXPECT_EQ(row(*fast, static_cast<std::int64_t>(r + 1)), literal[r]);
    }
}

// For literalDoubles: a group shows the name of its last row by booking date, then row id.
std::string lastRowsName(const std::string& filterAnd) {
    return "(SELECT UPPER(PartyNm) FROM Transactions WHERE CdtDbtInd = T.CdtDbtInd AND (CASE WHEN Details='true' THEN "
           "AmtDtlsAmt ELSE Amt END) IS (CASE WHEN T.Details='true' THEN T.AmtDtlsAmt ELSE T.Amt END) AND PartyIBAN IS "
           "T.PartyIBAN " +
           filterAnd + " ORDER BY BookgDt DESC, rowid DESC LIMIT 1)";
}

// The double transactions and the drill-down of each of their rows, against the grouping statement
// with its pair queries and against the drill-down's own statement, on rows full of near-duplicates:
// amounts stored as numbers, as number texts, as texts and blobs, 0.1 + 0.2 beside 0.3, detail rows
// without their amount; IBANs and names that differ only in letter case or blanks; booking dates of
// every kind the column holds; remittance texts close to each other. With and without the main filter.
TEST_F(DoublesTest, NearDuplicatesAndTheirDrillDownsEqualTheirStatements) {
    const SqlValue specials[] = {
        0.3,    0.1 + 0.2, 0.0, -0.0, std::int64_t{250}, std::string("250"), 250.0, std::string("x"), std::string("X"),
        nullptr};
    const char* ibans[] = {"NL02BANK0000000002", "nl02bank0000000002", "NL02BANK0000000002 ", "NL03", "", nullptr};
    const char* names[] = {"Piet", "PIET", "piet ", "\xC3\x89mile", "\xC3\xA9mile", "", nullptr};
    const char* dates[] = {"2023-03-01", "2023-03-15", "2023-03-01 ", "2023-04-30", "2023-3-5",
                           "",           "abc",        "2023-02-30",  "2023-12-31", nullptr};
    const char* texts[] = {"", "FACTUUR 2023-001", "FACTUUR 2023-002", "factuur 2023-001", "huur", nullptr};
    const char* refs[] = {"", "RF18539007547034", "RF18539007547035", nullptr};
    std::mt19937 rng(23);
    {
        Db db = open();
        Transaction t(db);
        Statement st = db.prepare(
            "INSERT INTO Transactions (Amt, AmtDtlsAmt, Details, CdtDbtInd, PartyIBAN, PartyNm, BookgDt, ValDt, "
            "Ustrd, RmtInfRef, StmtIBAN) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        auto text = [&](int at, const char* v) {
            if (v)
                st.bind(at, v);
            else
                st.bind(at, nullptr);
        };
        auto amount = [&](int at) {
            if (rng() % 6 == 0)
                bindValue(st, at, specials[rng() % std::size(specials)]);
            else
                st.bind(at, static_cast<double>(rng() % 30) * 12.5);
        };
        for (int i = 0; i < 900; ++i) {
            st.reset();
            amount(1);
            amount(2);
            st.bind(3, rng() % 4 == 0 ? "true" : "false");
            st.bind(4, rng() % 2 ? "DBIT" : "CRDT");
            text(5, ibans[rng() % std::size(ibans)]);
            text(6, names[rng() % std::size(names)]);
            text(7, dates[rng() % std::size(dates)]);
            text(8, dates[rng() % std::size(dates)]);
            text(9, texts[rng() % std::size(texts)]);
            text(10, refs[rng() % std::size(refs)]);
            st.bind(11, rng() % 3 ? "NL01" : "NL07");
            st.run();
        }
        // Blob amounts and blob dates: after every text in the order of the grouping.
        db.exec(
            "INSERT INTO Transactions (Amt, Details, CdtDbtInd, PartyIBAN, PartyNm, BookgDt, StmtIBAN) VALUES "
            "(CAST('250' AS BLOB), 'false', 'DBIT', 'NL03', 'a', '2023-03-01', 'NL01'), "
            "(CAST('250' AS BLOB), 'false', 'DBIT', 'NL03', 'b', '2023-03-02', 'NL01'), "
            "(250, 'false', 'DBIT', 'NL03', 'c', CAST('2023-03-01' AS BLOB), 'NL01'), "
            "(250, 'false', 'DBIT', 'NL03', 'd', CAST('2023-03-09' AS BLOB), 'NL01')");
        t.commit();
    }
    struct Filter {
        const char* accounts;
        const char* dates;
        const char* where;  // as the statements read it, after a first condition
    };
    const Filter filters[] = {
        {"", "", ""},
        {"StmtIBAN IN ('NL01')", "", " AND StmtIBAN IN ('NL01')"},
        {"StmtIBAN IN ('NL01')", "(BookgDt BETWEEN '2023-03-01' AND '2023-10-31')",
         " AND StmtIBAN IN ('NL01') AND (BookgDt BETWEEN '2023-03-01' AND '2023-10-31')"},
    };
    const std::string own = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)";
    Db db = open();
    std::int64_t groups = 0, drilled = 0, remarked = 0;
    for (const Filter& f : filters) {
        setMainFilter(f.accounts, f.dates);
        for (const char* side : {"DBIT", "CRDT"}) {
            auto fast = Dunmere::DSdubbeleTransacties(side, 14);
            EXPECT_FALSE(fast->bRowtag);
            const auto literal = literalDoubles(db, side, 14, f.where, lastRowsName(f.where));
            ASSERT_EQ(fast->rowcount, static_cast<std::int64_t>(literal.size())) << side << f.where;
            for (std::size_t r = 0; r < literal.size(); ++r) {
                const std::vector<std::string> shown = row(*fast, static_cast<std::int64_t>(r + 1));
                EXPECT_EQ(shown, literal[r]) << side << f.where << " row " << r + 1;
                if (!shown[5].empty() || !shown[6].empty()) ++remarked;
                // The drill-down of the row: the transaction list under the main filter, narrowed to
                // the row's amount (the very number of the group; no amount for a group shown without
                // one; the text of a group of a text amount), side and counterparty IBAN.
                const Dunmere::DrillDown d = Dunmere::ShowDoublesTable(shown[0], side, shown[2], shown[3]);
                std::vector<std::vector<std::string>> expected;
                bool numeric = false;
                parseDouble(shown[0], &numeric);
                const std::string amountCondition =
                    numeric ? own + " = ?" : shown[0].empty() ? own + " IS NULL OR " + own + " = ''" : own + " = ?";
                Statement st = db.prepare(
                    "SELECT rowid, StmtIBAN, BookgDt, ValDt, ((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * " +
                    own +
                    ") AS Amount, StmtCcy, Ustrd, RmtInfRef, PartyNm, PartyIBAN, AddtlNtryInf FROM "
                    "Transactions WHERE 1 " +
                    f.where + " AND (" + amountCondition + ") AND CdtDbtInd = ? AND " +
                    (shown[2].empty() ? "(PartyIBAN IS NULL OR PartyIBAN = '')" : "PartyIBAN = ?") +
                    " ORDER BY BookgDt, rowid");
                int at = 1;
                if (numeric)
                    st.bind(at++, parseDouble(shown[0]));
                else if (!shown[0].empty())
                    st.bind(at++, shown[0]);
                st.bind(at++, side);
                if (!shown[2].empty()) st.bind(at, shown[2]);
                while (st.step()) {
                    std::vector<std::string> cells;
                    for (int c = 0; c < st.columnCount(); ++c) cells.push_back(st.getText(c));
                    expected.push_back(std::move(cells));
                }
                ASSERT_TRUE(d.table);
                ASSERT_EQ(d.table->rowcount, static_cast<std::int64_t>(expected.size())) << shown[0] << " " << side;
                for (std::size_t e = 0; e < expected.size(); ++e) {
                    std::vector<std::string> actual = {tags(*d.table)[e]};
                    for (auto& cell : row(*d.table, static_cast<std::int64_t>(e + 1))) actual.push_back(cell);
                    EXPECT_EQ(actual, expected[e]) << shown[0] << " " << side << f.where;
                }
                drilled += d.table->rowcount;
            }
            groups += fast->rowcount;
        }
    }
    // The data gave groups of every kind, drill-downs with rows and pairs with remarks.
    EXPECT_GT(groups, 150);
    EXPECT_GT(drilled, 300);
    EXPECT_GT(remarked, 20);
}

// More rows in groups than one statement reads again at a time: every group and its shown row still
// come out as the statement gives them.
TEST_F(DoublesTest, ManyGroupedRowsAreReadAgainInPieces) {
    {
        Db db = open();
        Transaction t(db);
        Statement st = db.prepare(
            "INSERT INTO Transactions (Amt, Details, CdtDbtInd, PartyIBAN, PartyNm, BookgDt, Ustrd) VALUES (?, "
            "'false', 'DBIT', ?, ?, ?, ?)");
        for (int i = 0; i < 2601; ++i) {
            st.reset();
            // Pairs, and groups of three or four where the same pair comes again further on; one row
            // in ten stands alone.
            const int group = i % 10 == 9 ? 100000 + i : i / 2 % 1200;
            st.bind(1, 10.0 + group).bind(2, group % 2 ? "NL02" : "NL03").bind(3, "naam " + std::to_string(i));
            char date[16];
            std::snprintf(date, sizeof date, "2023-%02d-%02d", 12 - i % 12, 1 + i % 28);
            st.bind(4, date).bind(5, "tekst " + std::to_string(i % 7));
            st.run();
        }
        t.commit();
    }
    Db db = open();
    auto fast = Dunmere::DSdubbeleTransacties("DBIT", 400);
    const auto literal = literalDoubles(db, "DBIT", 400, "", lastRowsName(""));
    std::int64_t grouped = 0;
    ASSERT_EQ(fast->rowcount, static_cast<std::int64_t>(literal.size()));
    for (std::size_t r = 0; r < literal.size(); ++r) {
        EXPECT_EQ(row(*fast, static_cast<std::int64_t>(r + 1)), literal[r]) << r;
        grouped += std::stoll(literal[r][4]);
    }
    EXPECT_GT(grouped, 2 * 999);
}

// ------------------------------------------------------------------ counterparty amounts per month

class PerPeriodTest : public DataDbTest {};

TEST_F(PerPeriodTest, MonthsSidesAndTotals) {
    entry(100, "DBIT", "2023-01-05", "NL02", "Piet");
    entry(50, "DBIT", "2023-01-20", "NL02", "PIET");
    entry(200, "CRDT", "2023-03-01", "NL02", "piet");
    entry(7, "XXXX", "2023-03-02", "NL02", "Piet");
    entry(5, "CRDT", "not a date", "NL02", "Piet");
    setMainFilter("StmtIBAN IN ('NL99')", "");  // not applied
    auto t = Dunmere::DStransactiesPerPeriode();
    EXPECT_EQ(heads(*t),
              (std::vector<std::string>{"PartyIBAN", "PartyNm", "CdtDbtInd", "2023-01", "2023-03", "Saldo"}));
    EXPECT_EQ(types(*t), (std::vector<std::int64_t>{1, 1, 4, 2, 2, 2}));
    ASSERT_EQ(t->rowcount, 3);
    EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"NL02", "PIET", "CRDT", "0", "200.0", "205.0"}));
    EXPECT_EQ(row(*t, 2), (std::vector<std::string>{"NL02", "PIET", "DBIT", "-150.0", "0", "-150.0"}));
    EXPECT_EQ(row(*t, 3), (std::vector<std::string>{"NL02", "PIET", "XXXX", "0", "0", "7.0"}));
}

// A table of more cells than the limit is not built: the reading stops where the cells (rows by
// month columns and four others) first pass it, whether a new counterparty or a new month passes
// it, and the message gives the size and the way out in the interface language.
TEST_F(PerPeriodTest, ATableOverTheCellLimitIsRefusedWithItsSize) {
    // Two counterparties in two months, then a third counterparty and a third month: 3 rows by 7
    // columns in the end; 2 rows by 6 columns after the first two rows.
    entry(10, "DBIT", "2023-01-05", "NL02", "Piet");
    entry(20, "DBIT", "2023-02-05", "NL03", "Klaas");
    entry(30, "DBIT", "2023-02-06", "NL04", "Jan");
    entry(40, "DBIT", "2023-03-06", "NL04", "Jan");
    auto refused = [](std::int64_t limit) -> std::string {
        try {
            Dunmere::DStransactiesPerPeriode(limit);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    };
    const std::string way = " T53 toont hun totalen zonder de maanden.";
    struct Case {
        std::int64_t limit;
        std::string message;  // empty: the table is built
    };
    const Case cases[] = {
        {21, ""},  // exactly the table
        {20, "T368 zou ten minste 3 rijen van 7 kolommen geven (21 cellen), meer dan een resultaattabel kan bevatten "
             "(ten hoogste 20 cellen): er zijn te veel verschillende tegenrekeningen voor een rij per maand." + way},
        {17, "T368 zou ten minste 3 rijen van 6 kolommen geven (18 cellen), meer dan een resultaattabel kan bevatten "
             "(ten hoogste 17 cellen): er zijn te veel verschillende tegenrekeningen voor een rij per maand." + way},
        {11, "T368 zou ten minste 2 rijen van 6 kolommen geven (12 cellen), meer dan een resultaattabel kan bevatten "
             "(ten hoogste 11 cellen): er zijn te veel verschillende tegenrekeningen voor een rij per maand." + way},
    };
    DECLenFUNCT::sTeksten[static_cast<std::size_t>(TextId::Text1WouldGiveAt)].clear();  // the Dutch shows
    for (const Case& c : cases) EXPECT_EQ(refused(c.limit), c.message) << c.limit;
    EXPECT_EQ(Dunmere::DStransactiesPerPeriode(21)->rowcount, 3);
    // Large figures in the interface language's form.
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1199) INSERT INTO Transactions "
        "(Amt, CdtDbtInd, BookgDt, PartyIBAN, PartyNm, Details) SELECT 1, 'CRDT', '2023-01-05', 'NL9' || i, 'Piet', "
        "'false' FROM n");
    DECLenFUNCT::sTaal = "EN";
    DECLenFUNCT::sTeksten[static_cast<std::size_t>(TextId::Text1WouldGiveAt)] =
        "%1 would give at least %2 rows by %3 columns (%4 cells), more than a result table can hold (at most %5 "
        "cells).";
    EXPECT_EQ(refused(1000), "T368 would give at least 143 rows by 7 columns (1,001 cells), more than a result table "
                             "can hold (at most 1,000 cells).");
    DECLenFUNCT::sTaal = "NL";
}

TEST_F(PerPeriodTest, EmptyAndMissingDatabase) {
    auto t = Dunmere::DStransactiesPerPeriode();
    EXPECT_EQ(heads(*t), (std::vector<std::string>{"PartyIBAN", "PartyNm", "CdtDbtInd", "Saldo"}));
    EXPECT_EQ(t->rowcount, 0);
    std::filesystem::remove(dataPath());
    EXPECT_EQ(Dunmere::DStransactiesPerPeriode()->colcount, 0);
}

TEST_F(PerPeriodTest, OnePassPivotEqualsTheConditionalSumPerMonthQuery) {
    std::mt19937 rng(5);
    const char* ibans[] = {"NL02", "NL03", "", nullptr, "NL'04"};
    // Names on both sides of the 24 bytes a group keeps itself, and a long one that a shorter replaces.
    const char* names[] = {"piet", "Piet", "Aap", nullptr, "\xC3\xA9mile", "\xC3\x89mile", "a_b", "AAB",
                           "abonnement partij 743044", "Abonnement Partij 7430441", "AAA een heel lange naam B.V.",
                           "zzz een nog veel langere naam van de tegenpartij"};
    const char* sides[] = {"DBIT", "CRDT", "CRDT", "DBIT", "OTHR"};
    {
        Db db = open();
        Transaction t(db);
        Statement st = db.prepare(
            "INSERT INTO Transactions (Amt, AmtDtlsAmt, Details, CdtDbtInd, PartyIBAN, PartyNm, BookgDt) VALUES (?, ?, "
            "?, ?, ?, ?, ?)");
        for (int i = 0; i < 600; ++i) {
            st.reset();
            st.bind(1, (rng() % 100000) / 100.0);
            st.bind(2, (rng() % 5000) / 100.0);
            st.bind(3, rng() % 4 == 0 ? "true" : "false");
            st.bind(4, sides[rng() % 5]);
            const char* iban = ibans[rng() % 5];
            if (iban)
                st.bind(5, iban);
            else
                st.bind(5, nullptr);
            const char* name = names[rng() % std::size(names)];
            if (name)
                st.bind(6, name);
            else
                st.bind(6, nullptr);
            char date[16];
            std::snprintf(date, sizeof date, "20%02d-%02d-%02d", static_cast<int>(22 + rng() % 3),
                          static_cast<int>(rng() % 12 + 1), static_cast<int>(rng() % 28 + 1));
            // Now and then a date the month cannot be cut from: past day 28, out of range, with a time.
            const char* odd[] = {"2023-02-29",  "2024-02-29", "2023-02-31", "2023-04-31",
                                 "2023-13-01",  "2023-00-10", "2023-01-00", "2023-01-05 12:00",
                                 " 2023-01-05", "2023-1-05",  "20230105"};
            st.bind(7, rng() % 50 == 0 ? "bad" : rng() % 10 == 0 ? odd[rng() % 11] : date);
            st.run();
        }
        // Values the month is not cut from by hand: an early year, blank and missing dates, a date
        // as a blob and as a day number; a missing detail amount and an amount that is no number.
        db.exec(
            "INSERT INTO Transactions (Amt, Details, CdtDbtInd, PartyIBAN, PartyNm, BookgDt) VALUES "
            "(10.5, 'false', 'DBIT', 'NL02', 'piet', '0999-05-10'), (3, 'false', 'CRDT', 'NL02', 'x', '0999-05-31'), "
            "(1.25, 'false', 'DBIT', 'NL02', 'piet', ''), (2.5, 'false', 'DBIT', 'NL03', NULL, NULL), "
            "(4, 'false', 'CRDT', 'NL03', 'Aap', CAST('2023-01-05' AS BLOB)), "
            "(6, 'false', 'CRDT', 'NL03', 'Aap', 2459945.5), "
            "(7, 'true', 'DBIT', 'NL05', 'Noot', '2023-01-05'), (8, 'true', 'DBIT', 'NL05', 'Noot', '2023-02-05'), "
            "(9, 'false', 'DBIT', 'NL05', 'Noot', '2023-02-06'), "
            "('abc', 'false', 'CRDT', 'NL06', 'Mies', '2023-01-05'), ('abc', 'false', 'DBIT', 'NL06', 'Mies', "
            "'2023-01-05'), (1, 'false', 'CRDT', 'NL06', 'Mies', '2023-03-05')");
        t.commit();
    }
    // The literal form: the month list, then one grouped query with two conditional sums per month.
    Db db = open();
    std::vector<std::string> months;
    {
        Statement st =
            db.prepare("SELECT DISTINCT strftime('%Y-%m', BookgDt) AS Maand FROM Transactions  ORDER BY Maand");
        while (st.step())
            if (!st.isNull(0)) months.push_back(st.getText(0));  // a date that is no date gives no column
    }
    std::string own = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)";
    std::string list;
    for (const auto& m : months)
        list += ", SUM(CASE WHEN strftime('%Y-%m', BookgDt) = '" + m + "' AND CdtDbtInd = 'DBIT' THEN -1 * " + own +
                " WHEN strftime('%Y-%m', BookgDt) = '" + m + "' AND CdtDbtInd = 'CRDT' THEN " + own +
                " ELSE 0 END) AS [" + m + "]";
    list += ", SUM(CASE WHEN CdtDbtInd = 'DBIT' THEN -1 * " + own + " ELSE " + own + " END) AS Saldo";
    Statement st = db.prepare("SELECT PartyIBAN, MIN(UPPER(PartyNm)) AS PartyNm, CdtDbtInd" + list +
                              " FROM Transactions  GROUP BY PartyIBAN, CdtDbtInd");

    auto t = Dunmere::DStransactiesPerPeriode();
    ASSERT_EQ(t->colcount, static_cast<std::int64_t>(months.size() + 4));
    for (std::size_t i = 0; i < months.size(); ++i) EXPECT_EQ(t->GetHead(static_cast<std::int64_t>(i + 4)), months[i]);
    std::int64_t r = 0;
    while (st.step()) {
        ++r;
        ASSERT_LE(r, t->rowcount);
        for (int c = 0; c < st.columnCount(); ++c) {
            std::string expected = st.getText(c);
            std::string actual = t->GetCell(r, c + 1);
            if (c < 3 || st.columnType(c) != 2) {
                EXPECT_EQ(actual, expected) << "row " << r << " column " << c;
            } else {
                // Sums of reals may differ in their last bit by the order of addition; a real stays a real.
                EXPECT_NE(actual.find('.'), std::string::npos) << "row " << r << " column " << c << ": " << actual;
                EXPECT_NEAR(std::stod(actual), std::stod(expected),
                            1e-9 * std::max(1.0, std::fabs(std::stod(expected))))
                    << "row " << r << " column " << c;
            }
        }
    }
    EXPECT_EQ(r, t->rowcount);
}

}  // namespace
