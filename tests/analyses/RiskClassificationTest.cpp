// The risk engine on small data databases written per test: settings, each of the eleven tests
// with its edge cases, the score, the all-or-nothing run, and the fast run against a literal
// per-row form on random data.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <random>
#include <thread>
#include <unordered_set>

#include "FaultTriggers.h"
#include "analyses/AnalysisTestSupport.h"
#include "analyses/RiskClassification.h"
#include "analyses/Screening.h"
#include "core/Text.h"

using namespace analysestest;
using risk::RiskSettings;
using risk::RunEnd;

namespace {

// One row of the risk table.
struct RiskRow {
    // The zero defaults carry meaning: an untouched RiskRow with its row id and amount filled in
    // is what a run with all tests off writes, and the literal form starts from it as well.
    std::int64_t rowId = 0;
    // The amount keeps its sign, negative for a debit. z2 is the squared z-score and stays 0 when
    // the group cannot be scored.
    double amount = 0, z2 = 0;
    // roundScore is a level from 0 to 4, while the flags are 0 or 1. The fields stand in the order
    // of the table's columns.
    std::int64_t roundScore = 0, z2Flag = 0, roundFlag = 0, wordsFlag = 0;
    std::string words;
    std::int64_t weekend = 0, holiday = 0, amountFlag = 0, rare = 0, foreign = 0, currency = 0, batch = 0, missing = 0,
                 score = 0;
    // Doubles are compared exactly here. A test that works out z2 in another way has to copy the
    // stored value in before it compares whole rows.
    bool operator==(const RiskRow&) const = default;
};

// Lets the test library print a readable row when a comparison fails. The flags are written as
// bare digits in field order.
std::ostream& operator<<(std::ostream& os, const RiskRow& r) {
    return os << "{row " << r.rowId << " amt " << r.amount << " z2 " << r.z2 << " round " << r.roundScore << " flags "
              << r.z2Flag << r.roundFlag << r.wordsFlag << " '" << r.words << "' " << r.weekend << r.holiday
              << r.amountFlag << r.rare << r.foreign << r.currency << r.batch << r.missing << " score " << r.score
              << "}";
}

// The instruction string with only the named switches on (the window's weights otherwise).
std::string only(std::initializer_list<const char*> on, const std::string& extra = "") {
    // All eleven switches are written out, the unwanted ones as false, because a key left out of
    // the string keeps its default, which is on. only({"z2"}) starts with
    // "feestdag|false|round|false" and holds a single "true".
    static const char* kSwitches[] = {"feestdag", "round",     "weekend",  "zterm", "z2",        "ForeignIBAN",
                                      "amnt",     "RareParty", "Currency", "Batch", "missendeCP"};
    std::string s;
    for (const char* k : kSwitches) {
        // The names are compared as strings; comparing the two char pointers would compare
        // addresses.
        bool isOn = std::any_of(on.begin(), on.end(), [&](const char* o) { return std::string(o) == k; });
        s += std::string(s.empty() ? "" : "|") + k + (isOn ? "|true" : "|false");
    }
    // With weights of 1, a score simply counts the tests that hit. The z-score bands get 1, 2 and
    // 3, so the score tells which band was reached.
    s += "|fct_feestdag|1|fct_round|1|fct_weekend|1|fct_zterm|1|fct_amnt|1|fct_rare|1|fct_NOIBAN|1|fct_OTHCUR|1"
         "|fct_BATCH|1|fct_OntbrCP|1|fct_zscore1|1|fct_zscore2|2|fct_zscore3|3";
    // The extra pairs go last because a later pair overrides an earlier one: "fct_round|0" in
    // extra beats the "fct_round|1" above.
    return extra.empty() ? s : s + "|" + extra;
}

class RiskTest : public DataDbTest {
protected:
    void SetUp() override {
        DataDbTest::SetUp();
        // The loader is replaced by one that reads the fixture's members when it is called, so a
        // test may set terms or termMessage right up to its run. No search-term database is
        // needed.
        risk::setTermLoader([this] {
            return risk::TermLoad{
                terms, termMessage.empty() ? std::vector<std::string>{} : std::vector<std::string>{termMessage}};
        });
    }
    void TearDown() override {
        // The loader holds a pointer to this fixture. It is taken out before the fixture is
        // destroyed, or a later run would call into a dead object.
        risk::setTermLoader({});
        DataDbTest::TearDown();
    }

    // The instructions do not go in as an argument: the engine takes them from the static sSHARE,
    // which is therefore filled before the classifier is made. It keeps its value after the run,
    // so a test goes through here for each new set.
    risk::RunReport run(const std::string& instructions, std::stop_token stop = {}) {
        DECLenFUNCT::sSHARE = instructions;
        return KVSfinRiskclassification(stop).BuildRiskClassification(false);
    }
    // Sorted on the transaction's rowid, so in a freshly filled database row n of the result
    // belongs to the nth inserted transaction, as long as no earlier one lacks an amount.
    std::vector<RiskRow> table() const {
        std::vector<RiskRow> out;
        Db db = open();
        // The columns are read by position below. A column inserted or moved in the risk table
        // would shift values into the wrong fields without an error here.
        Statement st = db.prepare("SELECT * FROM RisicoclassificatieKV ORDER BY trRowID");
        while (st.step()) {
            RiskRow r;
            r.rowId = st.getInt64(0);
            r.amount = st.getDouble(1);
            r.z2 = st.getDouble(2);
            r.roundScore = st.getInt64(3);
            r.z2Flag = st.getInt64(4);
            r.roundFlag = st.getInt64(5);
            r.wordsFlag = st.getInt64(6);
            r.words = st.getText(7);
            r.weekend = st.getInt64(8);
            r.holiday = st.getInt64(9);
            r.amountFlag = st.getInt64(10);
            r.rare = st.getInt64(11);
            r.foreign = st.getInt64(12);
            r.currency = st.getInt64(13);
            r.batch = st.getInt64(14);
            r.missing = st.getInt64(15);
            r.score = st.getInt64(16);
            out.push_back(r);
        }
        return out;
    }
    // Keyed by rowid for data in which some transactions have no risk row, where positions no
    // longer match.
    std::map<std::int64_t, RiskRow> byRow() const {
        std::map<std::int64_t, RiskRow> m;
        for (const auto& r : table()) m[r.rowId] = r;
        return m;
    }
    // A counterparty-less amount row of an account (the statistics group).
    void amountRow(double amount, const char* account, const char* side = "DBIT") const {
        // The fifth of March 2024 is a Tuesday and no counterparty is set, so rows of one account
        // and side differ in nothing but their amount.
        tx({{"Amt", amount},
            {"CdtDbtInd", std::string(side)},
            {"StmtIBAN", std::string(account)},
            {"BookgDt", std::string("2024-03-05")},
            {"ValDt", std::string("2024-03-05")}});
    }

    // Random rows with every kind of awkward value (NULL next to empty text, letter case, broken dates,
    // terms and texts with "%", accents, look-alike letters and hidden characters); sets the search
    // terms too.
    void fillRandom(unsigned seed, int count) {
        // The caller gives a fixed seed and the generator's output is laid down by the standard,
        // so a failing row can be produced again. Adding or removing a draw changes all the rows
        // after it.
        std::mt19937 rng(seed);
        // "NL01" and "nl01" must end up in one group, and so must NULL and the empty text.
        const char* accounts[] = {"NL01", "nl01", "NL02", nullptr, ""};
        const char* sides[] = {"CRDT", "DBIT", "crdt", nullptr};
        const char* codes[] = {"PMNT", "", nullptr};
        const char* parties[] = {"NL91ABNA0417164300", "BE71096123456769", "", nullptr, "DE89370400440532013000"};
        const char* names[] = {"Jansen", "JANSEN", "", nullptr, "Pietersen", "Rare"};
        // The escapes stand for an E with a separate accent, Cyrillic letters that look like Latin
        // a and O, and a zero-width space. They look like plain words but differ in their bytes,
        // so they reach the branch that compares search forms.
        const char* texts[] = {"Huur maart", "CASINO royale", "crypto",        "",
                               nullptr,      "betaling 100%", "Café",          "huurHUUR",
                               "CAFE\u0301", "c\u0430sino",   "hu\u200Bur 10", "CRYPT\u041E"};
        // Among these are a day that does not exist, a date with a time behind it, and dates on
        // both sides of the last holiday year, 2039.
        const char* dates[] = {"2023-12-25", "2024-03-09", "2024-03-11",       "2024-05-05", "",
                               nullptr,      "2024-02-30", "2024-04-01 10:00", "2039-12-26", "2040-01-01"};
        // "uur" lies inside "huur", so one text can hit two terms. The empty term must find
        // nothing, and "%" must find just the texts that contain that character.
        terms = {"Café", "casino", "CRYPTO", "huur", "uur", "%", "", "c\u0430fe", "\u200B"};
        // The array comes in by reference because sizeof needs its real type; as a pointer the
        // element count would be wrong. A null entry is turned into SQL NULL, distinct from the
        // empty text.
        auto pick = [&](auto& arr) -> SqlValue {
            const char* v = arr[rng() % (sizeof(arr) / sizeof(arr[0]))];
            return v ? SqlValue(std::string(v)) : SqlValue(nullptr);
        };
        Db fill = open();
        Transaction fillTx(fill);
        Statement ins = fill.prepare(
            "INSERT INTO Transactions (Amt, AmtDtlsAmt, Details, CdtDbtInd, StmtIBAN, DomnCd, FmlyCd, PartyIBAN, "
            "PartyNm, "
            "AddtlNtryInf, AddtlRmtInf, Ustrd, BookgDt, ValDt, XchgRate, BtchNbOfTxs) VALUES "
            "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < count; ++i) {
            // About one amount in 25 is NULL. Of the others, one in five is a multiple of 1000 up
            // to 29000, so that round amounts occur often enough, and the rest run from 1 to about
            // 59000, spread evenly over the logarithm and rounded to cents.
            SqlValue amount = rng() % 25 == 0  ? SqlValue(nullptr)
                              : rng() % 5 == 0 ? SqlValue(double(1000 * (rng() % 30)))
                                               : SqlValue(std::round(std::exp((rng() % 1100) / 100.0) * 100) / 100);
            // The order must match the column list of the insert. Values in braces are evaluated
            // from left to right, so the random draws fall in the same order with any compiler.
            const SqlValue values[] = {amount,
                                       double(rng() % 500),
                                       rng() % 6 ? std::string("false") : std::string("true"),
                                       pick(sides),
                                       pick(accounts),
                                       pick(codes),
                                       pick(codes),
                                       pick(parties),
                                       pick(names),
                                       pick(texts),
                                       pick(texts),
                                       pick(texts),
                                       pick(dates),
                                       pick(dates),
                                       rng() % 4 ? SqlValue(nullptr) : SqlValue(double(rng() % 3)),
                                       rng() % 4 ? SqlValue(nullptr) : SqlValue(std::int64_t(rng() % 3))};
            ins.reset();
            for (int v = 0; v < 16; ++v) bindValue(ins, v + 1, values[v]);
            ins.run();
        }
        // Assigning an empty statement releases the prepared one, so that none is left open on the
        // connection when it is closed.
        ins = Statement();
        fillTx.commit();
        fill.close();
    }

    // The words the next run searches for, in the order in which hits are listed.
    std::vector<std::string> terms;
    // When filled, the loader returns it as a notice next to the terms, which imitates a loading
    // problem.
    std::string termMessage;
};

// ------------------------------------------------------------------------------------------ settings

TEST(RiskSettingsTest, EmptyStringKeepsTheEngineDefaults) {
    RiskSettings s = risk::readRiskInstructions("");
    RiskSettings d;
    EXPECT_TRUE(s.zscore && s.round && s.searchTerms && s.weekend && s.holiday && s.amount && s.rareParty &&
                s.foreignIban && s.currency && s.batch && s.missingParty);
    EXPECT_TRUE(s.bookingDate && s.valueDate);
    EXPECT_EQ(s.holidayBasis(), "B");
    // The literal form further down has these default weights written into its score formula. A
    // changed default has to be changed there as well.
    EXPECT_EQ(
        (std::vector<std::int64_t>{s.wZscore1, s.wZscore2, s.wZscore3, s.wRound, s.wSearchTerm, s.wAmount, s.wRare,
                                   s.wNoIban, s.wOtherCurrency, s.wBatch, s.wMissingParty, s.wHoliday, s.wWeekend}),
        (std::vector<std::int64_t>{3, 5, 8, 2, 5, 4, 3, 3, 2, 2, 4, 3, 2}));
    EXPECT_EQ(s.threshold, d.threshold);
}

// The string is a row of key and value pairs split by "|". A switch is on just for "true" in any
// letter case, so "yes" and an empty value turn it off. An empty value still takes its place: in
// "fct_round||fct_weekend|2" the round weight becomes 0 and the weekend pair is read normally.
TEST(RiskSettingsTest, PairsOddEndsUnknownAndDoubledKeysAndDateWords) {
    struct Case {
        const char* text;
        bool z2, round, book, value;
        std::int64_t wRound, wWeekend;
    } cases[] = {
        {"z2|false", false, true, true, true, 2, 2},
        {"z2|", false, true, true, true, 2, 2},
        {"z2|TRUE|round|yes", true, false, true, true, 2, 2},
        {"fct_round||fct_weekend|2", true, true, true, true, 0, 2},
        {"bogus|x|fct_round|7|z2", true, true, true, true, 7, 2},   // unknown pair skipped, last key alone ignored
        {"fct_round|7|fct_round|1", true, true, true, true, 1, 2},  // the later pair wins
        {"date|BOOK", true, true, true, false, 2, 2},
        {"date|value", true, true, false, true, 2, 2},
        {"date|BOOK|date|BOTH", true, true, true, true, 2, 2},
        {"date|VALUE|date|Sunday", true, true, false, true, 2, 2},  // another word changes nothing
        {"|", true, true, true, true, 2, 2},
        {"round", true, true, true, true, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RiskSettings s = risk::readRiskInstructions(c.text);
        EXPECT_EQ(s.zscore, c.z2);
        EXPECT_EQ(s.round, c.round);
        EXPECT_EQ(s.bookingDate, c.book);
        EXPECT_EQ(s.valueDate, c.value);
        EXPECT_EQ(s.wRound, c.wRound);
        EXPECT_EQ(s.wWeekend, c.wWeekend);
    }
    // The date choice is handed on as one letter: R for the booking date, V for the value date, B
    // for both.
    EXPECT_EQ(risk::readRiskInstructions("date|BOOK").holidayBasis(), "R");
    EXPECT_EQ(risk::readRiskInstructions("date|VALUE").holidayBasis(), "V");
}

TEST(RiskJournalTypesTest, KeysAreTrimmedLowerCaseAndTheLastRowWins) {
    EXPECT_EQ(KVSfinRiskclassification::sKeycombination("  MEM ", "Acme BV", " 2024"), "mem|acme bv|2024");
    // Empty parts keep their separators, so a key has three parts whatever is missing.
    EXPECT_EQ(KVSfinRiskclassification::sKeycombination("", "", ""), "||");
    Db db(":memory:", std::string(), OpenMode::CreateReadWrite);
    // The data database has no journal table: the failure reaches the caller.
    EXPECT_THROW(KVSfinRiskclassification::GetDagboekTypeDict(db), DbError);
    db.exec("CREATE TABLE Dagboek (jrnID TEXT, jrnTp TEXT, companyIdent TEXT, fiscalYear TEXT)");
    // The first and third rows give the same key after trimming and lowering, so "SALES" replaces
    // "MEMO". Types are trimmed and put in capitals, and a NULL type becomes an empty text instead
    // of being dropped.
    db.exec(
        "INSERT INTO Dagboek VALUES ('MEM', ' memo ', 'ACME', '2024'), (' bank', 'b', 'Acme ', '2024'), "
        "('mem', 'Sales', 'acme', ' 2024 '), ('KAS', NULL, 'Acme', '2023')");
    const auto types = KVSfinRiskclassification::GetDagboekTypeDict(db);
    EXPECT_EQ(types, (std::unordered_map<std::string, std::string>{
                         {"mem|acme|2024", "SALES"}, {"bank|acme|2024", "B"}, {"kas|acme|2023", ""}}));
}

TEST(RiskSettingsTest, WeightAndThresholdNumbers) {
    struct Case {
        const char* text;
        std::int64_t weight;
        double threshold;
    } cases[] = {
        {"2.9", 2, 2.9},
        {"-2.9", -2, -2.9},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {" 7 ", 7, 7.0},
        {"999999999999999", 999999999999999, 999999999999999.0},
        {"1e20", 1000000000000000, 1e20},
        {"1e400", 0, 0.0},
        {"nan", 0, 0.0},
        {"2,5", 0, 0.0},
    };
    // A weight is cut towards zero, so 2.9 gives 2 and -2.9 gives -2, and it stops at
    // 1000000000000000, which is where 1e20 ends up. A threshold keeps the full number. Text that
    // is not wholly a finite number gives 0 for both: "2,5" is not read as 2, and "1e400" is too
    // large for a double.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(risk::readWeight(c.text), c.weight);
        EXPECT_EQ(risk::readThreshold(c.text), c.threshold);
    }
    EXPECT_EQ(risk::readRiskInstructions("amntsize|123456789012345").threshold, 123456789012345.0);
}

TEST(RiskSettingsTest, RoundLevelsAndWeekdays) {
    // The sign and the cents do not count: -10000 scores as 10000 and 5000.75 as 5000. An amount
    // below 1 has a whole part of 0 and gets level 0, although 0 divides by any round number.
    const std::pair<double, int> levels[] = {{3000, 1},   {15000, 2}, {20000, 3}, {300000, 4}, {5000.75, 2},
                                             {999.99, 0}, {0.40, 0},  {0, 0},     {-10000, 3}, {1e15, 4}};
    for (auto [amount, level] : levels) EXPECT_EQ(risk::roundLevel(amount), level) << amount;
    // Sunday is 0, Saturday is 6, and -1 means that no date could be read. After the ten
    // characters of the date a space or a "T" may follow, but not another digit.
    const std::pair<const char*, int> days[] = {{"2024-03-09", 6},          {"2024-03-10", 0},       {"2024-03-11", 1},
                                                {"2024-03-09 10:15:00", 6}, {"2024-03-09T10:15", 6}, {"2024-13-01", -1},
                                                {"2024-02-30", -1},         {"garbage", -1},         {"", -1},
                                                {"2024-03-0912", -1},       {"1999-12-25", 6}};
    for (auto [text, day] : days) EXPECT_EQ(risk::weekdayOf(text), day) << text;
}

// -------------------------------------------------------------------------------------- the tests

TEST_F(RiskTest, ZScoreBandsGroupSizeAndZeroSpread) {
    // Nine zeros and one 10: mean 1, std 3, z² of the 10 exactly 9. With 17 and 26 rows the same
    // shape gives exactly 16 and 25. Nine rows never score; equal amounts have no spread.
    auto group = [&](const char* account, int size, double high) {
        for (int i = 0; i < size - 1; ++i) amountRow(0.0, account);
        amountRow(high, account);
    };
    // With n rows, of which one is n and the rest are 0, the mean is 1 and the variance n - 1, so
    // z² of the high row is (n - 1)² / (n - 1) = n - 1. The high rows have rowids 10, 27 and 53;
    // the group of nine runs from 54 to 62 and the equal amounts from 63 to 74.
    group("NL10", 10, 10);
    group("NL16", 17, 17);
    group("NL25", 26, 26);
    group("NL09", 9, 9000);
    for (int i = 0; i < 12; ++i) amountRow(50.0, "NLEQ");
    ASSERT_EQ(run(only({"z2"})).end, RunEnd::Finished);
    auto rows = table();
    ASSERT_EQ(rows.size(), 10u + 17 + 26 + 9 + 12);
    auto at = [&](std::size_t i) { return rows[i - 1]; };  // rowids from 1 in insert order
    // Exact comparison works here because the mean, the variance and its root are whole numbers:
    // (10 - 1) / 3 is 3, squared 9. A zero row gives (0 - 1) / 3, which a double cannot hold
    // exactly, so that check has a margin.
    EXPECT_EQ(at(10).z2, 9.0);
    EXPECT_EQ(at(10).z2Flag, 1);
    EXPECT_EQ(at(10).score, 1);  // band 1: fct_zscore1 of the window's weights
    EXPECT_NEAR(at(1).z2, 1.0 / 9, 1e-12);
    EXPECT_EQ(at(1).z2Flag, 0);
    EXPECT_EQ(at(27).z2, 16.0);
    EXPECT_EQ(at(27).score, 2);
    EXPECT_EQ(at(53).z2, 25.0);
    EXPECT_EQ(at(53).score, 3);
    // The high row of the group of nine would have z² 8 by the same formula. The stored 0 shows
    // that the group was not scored at all, rather than scored and found too low.
    for (std::size_t i = 54; i <= rows.size(); ++i) {
        EXPECT_EQ(at(i).z2, 0.0) << i;
        EXPECT_EQ(at(i).score, 0) << i;
    }
}

TEST_F(RiskTest, ZScoreGroupsTreatNullAndEmptyAlikeAndIgnoreLetterCase) {
    // Ten rows of one account whose bank codes are NULL in five and empty in five, the account
    // written in two letter cases: one group of ten, so the outlier scores.
    for (int i = 0; i < 9; ++i)
        tx({{"Amt", 0.0},
            {"CdtDbtInd", std::string("DBIT")},
            {"StmtIBAN", std::string(i % 2 ? "nl01" : "NL01")},
            {"DomnCd", i < 5 ? SqlValue(nullptr) : SqlValue(std::string(""))}});
    tx({{"Amt", 10.0}, {"CdtDbtInd", std::string("DBIT")}, {"StmtIBAN", std::string("NL01")}});
    ASSERT_EQ(run(only({"z2"})).end, RunEnd::Finished);
    // The outlier was inserted last. It reaches 9 just when all ten rows share a group; any split
    // leaves fewer than ten rows, and z2 would be 0.
    EXPECT_EQ(table().back().z2, 9.0);
}

TEST_F(RiskTest, RoundAmountThresholdAndSignedAmounts) {
    const double amounts[] = {3000, 15000, 20000, 300000, 5000.75, 999.99, 0.40, 5000, 4999.99};
    for (double a : amounts) amountRow(a, "NL01", "CRDT");
    tx({{"Amt", 250.0}, {"CdtDbtInd", std::string("DBIT")}});
    tx({{"Amt", 9.0}, {"AmtDtlsAmt", 250.0}, {"Details", std::string("true")}, {"CdtDbtInd", std::string("CRDT")}});
    tx({{"Amt", 9.0}, {"CdtDbtInd", std::string("crdt")}});  // anything but "CRDT" is a debit
    tx({{"CdtDbtInd", std::string("CRDT")}});                // no amount: not classified
    // The amount weight is 10 and the round weight 1, so both can be read from one score: 11 means
    // both hit and 1 means round alone.
    ASSERT_EQ(run(only({"round", "amnt"}, "amntsize|5000|fct_round|1|fct_amnt|10")).end, RunEnd::Finished);
    auto rows = table();
    // Thirteen rows went in, and the one without an amount gets no risk row.
    ASSERT_EQ(rows.size(), 12u);
    const int levels[] = {1, 2, 3, 4, 2, 0, 0, 2, 0};
    // The threshold itself counts as large: 5000 is flagged and 4999.99 is not.
    const int big[] = {0, 1, 1, 1, 1, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(amounts[i]);
        EXPECT_EQ(rows[i].roundScore, levels[i]);
        EXPECT_EQ(rows[i].roundFlag, levels[i] > 0);
        EXPECT_EQ(rows[i].amountFlag, big[i]);
        EXPECT_EQ(rows[i].score, (levels[i] > 0 ? 1 : 0) + 10 * big[i]);  // the round weight counts once
    }
    EXPECT_EQ(rows[9].amount, -250.0);
    // Details is "true", so AmtDtlsAmt 250 is taken and the 9.0 in Amt is ignored.
    EXPECT_EQ(rows[10].amount, 250.0);
    EXPECT_EQ(rows[11].amount, -9.0);
}

TEST_F(RiskTest, CounterpartyCurrencyBatchAndMissingParty) {
    struct Row {
        SqlValue partyIban, partyNm, stmtIban, rate, batch;
    };
    // A party is its IBAN, or its name when the IBAN is NULL or empty, and fewer than three rows
    // make it rare. The exchange rate flags when it is present and not 0, so 1.0 does flag; a
    // batch flags from two transactions up.
    const Row data[] = {
        {std::string(""), std::string("Twee Keer"), std::string("NL01"), nullptr, nullptr},          // 1 rare (2 rows)
        {nullptr, std::string("Twee Keer"), std::string("NL01"), 0.0, std::int64_t(1)},              // 2 rare
        {std::string(""), std::string("Drie Keer"), std::string("NL01"), 1.0, std::int64_t(2)},      // 3 not rare (3)
        {std::string(""), std::string("drie keer"), std::string("NL01"), 1.25, nullptr},             // 4
        {std::string(""), std::string("Drie Keer"), std::string("NL01"), nullptr, nullptr},          // 5
        {std::string("BE71096123456769"), std::string("X"), std::string("NL01"), nullptr, nullptr},  // 6 foreign, rare
        {std::string("nl91ABNA0417164300"), std::string("Y"), std::string("NL01"), nullptr, nullptr},  // 7 same country
        {std::string("B"), std::string("Z"), std::string("N"), nullptr, nullptr},  // 8 one character each
        {nullptr, nullptr, std::string("NL01"), nullptr, nullptr},                 // 9 missing party
        {std::string(""), std::string(""), nullptr, nullptr, nullptr},             // 10 missing party
        {nullptr, std::string(""), std::string(""), nullptr, nullptr},             // 11 missing party
    };
    for (const auto& r : data)
        tx({{"Amt", 1.0},
            {"CdtDbtInd", std::string("DBIT")},
            {"PartyIBAN", r.partyIban},
            {"PartyNm", r.partyNm},
            {"StmtIBAN", r.stmtIban},
            {"XchgRate", r.rate},
            {"BtchNbOfTxs", r.batch}});
    ASSERT_EQ(run(only({"RareParty", "ForeignIBAN", "Currency", "Batch", "missendeCP"})).end, RunEnd::Finished);
    auto rows = table();
    ASSERT_EQ(rows.size(), 11u);
    auto flags = [&](std::size_t i) {
        const auto& r = rows[i];
        return std::vector<std::int64_t>{r.rare, r.foreign, r.currency, r.batch, r.missing};
    };
    using V = std::vector<std::int64_t>;
    EXPECT_EQ(flags(0), (V{1, 0, 0, 0, 0}));
    EXPECT_EQ(flags(1), (V{1, 0, 0, 0, 0}));
    EXPECT_EQ(flags(2), (V{0, 0, 1, 1, 0}));
    EXPECT_EQ(flags(3), (V{0, 0, 1, 0, 0}));  // the name in another letter case is the same party
    EXPECT_EQ(flags(4), (V{0, 0, 0, 0, 0}));
    EXPECT_EQ(flags(5), (V{1, 1, 0, 0, 0}));
    // The countries agree, as "nl" and "NL" differ in letter case alone, but the party occurs once
    // and is still rare.
    EXPECT_EQ(flags(6), (V{1, 0, 0, 0, 0}));
    // The country is what the first two characters hold. With one character on either side, those
    // are compared: "B" against "N" is foreign.
    EXPECT_EQ(flags(7), (V{1, 1, 0, 0, 0}));
    // Three rows without a counterparty, NULL and empty mixed: one party of three, not rare.
    EXPECT_EQ(flags(8), (V{0, 0, 0, 0, 1}));
    EXPECT_EQ(flags(9), (V{0, 0, 0, 0, 1}));
    EXPECT_EQ(flags(10), (V{0, 0, 0, 0, 1}));
    EXPECT_EQ(rows[5].score, 2);  // rare + foreign with weights 1
}

TEST_F(RiskTest, WeekendAndHolidayFollowTheDateBasis) {
    struct Row {
        SqlValue book, value;
    };
    // The booking date acts as a gate for the weekend test. When it is missing or unreadable, as
    // in rows 3 and 7, a value date on a Sunday does not count, even if the value date alone was
    // chosen.
    const Row data[] = {
        {std::string("2024-03-09"), std::string("2024-03-11")},  // 1 booked on a Saturday
        {std::string("2024-03-11"), std::string("2024-03-10")},  // 2 valued on a Sunday
        {nullptr, std::string("2024-03-10")},                    // 3 no booking date: value date untested
        {std::string("2024-12-25"), std::string("2024-12-27")},  // 4 booked on Christmas (Wednesday)
        {std::string("2024-12-23"), std::string("2025-01-01")},  // 5 valued on New Year's day
        {std::string("2024-12-25 09:00"), std::string("x")},     // 6 a time part: no holiday, still Wednesday
        {std::string("2024-13-01"), std::string("2024-03-10")},  // 7 unreadable booking date
        {std::string("1999-12-25"), std::string("1999-12-25")},  // 8 year outside the holiday years
    };
    for (const auto& r : data)
        tx({{"Amt", 1.0}, {"CdtDbtInd", std::string("DBIT")}, {"BookgDt", r.book}, {"ValDt", r.value}});
    struct Case {
        const char* date;
        // One expected value for each data row, in insert order. Row 8 fell on a Saturday, so it
        // is a weekend in all three cases but never a holiday. Row 6 is no holiday because holiday
        // dates are matched on the whole text.
        std::vector<std::int64_t> weekend, holiday;
    } cases[] = {
        {"date|BOOK", {1, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 0, 0}},
        {"date|VALUE", {0, 1, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 1, 0, 0, 0}},
        {"date|BOTH", {1, 1, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        // The same transactions are classified again for each date choice, so each run has to
        // replace the rows of the one before it.
        ASSERT_EQ(run(only({"weekend", "feestdag"}, c.date)).end, RunEnd::Finished);
        std::vector<std::int64_t> weekend, holiday;
        for (const auto& r : table()) {
            weekend.push_back(r.weekend);
            holiday.push_back(r.holiday);
        }
        EXPECT_EQ(weekend, c.weekend);
        EXPECT_EQ(holiday, c.holiday);
    }
}

TEST_F(RiskTest, HolidayYearsOfBookingValueAndBothDates) {
    tx({{"Amt", 1.0}, {"BookgDt", std::string("2023-05-01")}, {"ValDt", std::string("2023-05-02")}});
    tx({{"Amt", 1.0}, {"BookgDt", std::string("2023-06-01")}, {"ValDt", std::string("2024-01-02")}});
    tx({{"Amt", 1.0}, {"BookgDt", std::string("2040-01-01")}, {"ValDt", std::string("2023-01-05 10:00")}});
    tx({{"Amt", 1.0}, {"BookgDt", std::string("1999-12-25")}, {"ValDt", std::string("2023-13-01")}});
    Db db = open();
    // Reduces the holiday list to its years, which shows the years the engine took from the
    // transactions. A date counts if it has the plain ten-character form and lies in 2000 to 2039;
    // the 1999 and 2040 dates and the one with a time add no year.
    auto years = [&](const std::string& choice) {
        std::set<std::string> ys;
        for (const auto& [date, name] : KVSfinRiskclassification::FeestdagenUitTransacties(db, choice))
            ys.insert(date.substr(0, 4));
        return ys;
    };
    using S = std::set<std::string>;
    EXPECT_EQ(years("R"), (S{"2023"}));
    EXPECT_EQ(years(" r "), (S{"2023"}));
    EXPECT_EQ(years("V"), (S{"0000", "2023", "2024"}));  // month 13 gives the empty year, read as 0
    EXPECT_EQ(years("B"), (S{"0000", "2023", "2024"}));
    // An empty choice works like "B".
    EXPECT_EQ(years(""), (S{"0000", "2023", "2024"}));
    auto h2023 = KVSfinRiskclassification::FeestdagenUitTransacties(db, "R");
    ASSERT_FALSE(h2023.empty());
    EXPECT_EQ(h2023.front(), (std::pair<std::string, std::string>{"2023-01-01", "Nieuwjaarsdag"}));
    // The list is not in date order: for 2023 it ends in April, so the last entry must not be
    // taken for the latest holiday.
    EXPECT_EQ(h2023.back(), (std::pair<std::string, std::string>{"2023-04-21", "Suikerfeest"}));
    exec("DELETE FROM Transactions");
    EXPECT_TRUE(KVSfinRiskclassification::FeestdagenUitTransacties(db, "B").empty());
}

TEST_F(RiskTest, SearchTermsInListOrderWithTheWeightOnce) {
    // The order and spelling here decide the stored words. In the first transaction "Crypto" comes
    // before "casino", yet the result is "CASINO|crypto". The empty term is skipped, as it would
    // otherwise be found in any text.
    terms = {"", "%", "CASINO", "café", "crypto", "huur_2024", "zz"};
    tx({{"Amt", 1.0}, {"AddtlNtryInf", std::string("Crypto exchange")}, {"Ustrd", std::string("online casino")}});
    tx({{"Amt", 1.0}, {"AddtlRmtInf", std::string("Café de Kroon")}, {"Ustrd", std::string("CAFÉ")}});
    tx({{"Amt", 1.0}, {"Ustrd", std::string("huur 2024, 100% betaald")}});
    tx({{"Amt", 1.0}, {"Ustrd", std::string("HUUR_2024")}});
    tx({{"Amt", 1.0}, {"AddtlNtryInf", std::string("z")}, {"AddtlRmtInf", std::string("z")}});  // "z z": no "zz"
    tx({{"Amt", 1.0}});
    ASSERT_EQ(run(only({"zterm"}, "fct_zterm|4")).end, RunEnd::Finished);
    auto rows = table();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].words, "CASINO|crypto");
    EXPECT_EQ(rows[0].wordsFlag, 1);
    // Two terms were found, but the weight of 4 is added once.
    EXPECT_EQ(rows[0].score, 4);
    EXPECT_EQ(rows[1].words, "café");  // found once, though "CAFÉ" holds it too
    EXPECT_EQ(rows[2].words, "%");     // "%" and "_" are plain characters
    EXPECT_EQ(rows[3].words, "huur_2024");
    EXPECT_EQ(rows[4].words, "");
    EXPECT_EQ(rows[5].wordsFlag, 0);
    EXPECT_EQ(rows[5].score, 0);
}

TEST_F(RiskTest, ZeroAndNegativeWeightsAndEveryTestOff) {
    tx({{"Amt", 20000.0}, {"CdtDbtInd", std::string("DBIT")}, {"BookgDt", std::string("2024-03-09")}});
    // The flags are set whatever the weight, and a negative total is kept: 0 for round, -3 for the
    // Saturday and 1 for the missing party make -2.
    ASSERT_EQ(run(only({"round", "weekend", "missendeCP"}, "fct_round|0|fct_weekend|-3|fct_OntbrCP|1")).end,
              RunEnd::Finished);
    auto r = table().at(0);
    EXPECT_EQ(r.roundFlag, 1);
    EXPECT_EQ(r.weekend, 1);
    EXPECT_EQ(r.missing, 1);
    EXPECT_EQ(r.score, -2);

    // With all tests off the transaction still gets its row, holding the signed amount and zeros.
    ASSERT_EQ(run(only({})).end, RunEnd::Finished);
    RiskRow bare;
    bare.rowId = 1;
    bare.amount = -20000.0;
    EXPECT_EQ(table().at(0), bare);
}

TEST_F(RiskTest, DefaultsOfAnEmptyInstructionString) {
    terms = {"huur"};
    tx({{"Amt", 20000.0},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2024-12-25")},
        {"ValDt", std::string("2024-12-28")},
        {"Ustrd", std::string("Huur")},
        {"XchgRate", 1.1},
        {"BtchNbOfTxs", std::int64_t(3)},
        {"StmtIBAN", std::string("NL01")},
        {"PartyIBAN", std::string("DE01")}});
    ASSERT_EQ(run("").end, RunEnd::Finished);
    auto r = table().at(0);
    // round 2 + term 5 + amount 4 + rare 3 + foreign 3 + currency 2 + batch 2 + holiday 3 + weekend 2
    EXPECT_EQ(r.score, 26);
    EXPECT_EQ(r.amountFlag, 1);
    EXPECT_EQ(r.weekend, 1);  // the value date, a Saturday, counts by default
}

// ------------------------------------------------------------------------- the run as a whole

TEST_F(RiskTest, RerunLeavesOneRowPerTransactionAndProgressCounters) {
    // The fifth row gets an empty date here, and the update below turns it into NULL. Together
    // with the row that has no amount this makes six transactions: five with a booking date and a
    // different five with an amount, so the two counters agree by different routes.
    for (int i = 0; i < 5; ++i) entry(100.0 + i, "DBIT", i < 4 ? "2024-03-05" : "");
    exec("UPDATE Transactions SET BookgDt = NULL WHERE rowid = 5");
    tx({{"CdtDbtInd", std::string("DBIT")}, {"BookgDt", std::string("2024-03-05")}});  // no amount
    ASSERT_EQ(run("").end, RunEnd::Finished);
    auto first = run(only({"round"}));
    ASSERT_EQ(first.end, RunEnd::Finished);
    EXPECT_EQ(first.classified, 5);
    EXPECT_EQ(table().size(), 5u);
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 5);    // rows with a booking date
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 5);  // rows classified
    // Amounts of 100 to 104 reach no round level. The scores come from the second run alone, with
    // nothing added to those of the first.
    for (const auto& r : table()) EXPECT_EQ(r.score, 0);
}

TEST_F(RiskTest, EmptyDataSetGivesAnEmptyTable) {
    auto report = run("");
    EXPECT_EQ(report.end, RunEnd::Finished);
    // No transactions is a normal outcome, not a failure: the table is made and there is nothing
    // to report.
    EXPECT_TRUE(report.messages.empty());
    EXPECT_TRUE(open().tableExists("RisicoclassificatieKV"));
    EXPECT_TRUE(table().empty());
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 0);
}

TEST_F(RiskTest, MissingDataDatabaseIsNotCreated) {
    std::filesystem::remove(dataPath());
    auto report = run("");
    EXPECT_EQ(report.end, RunEnd::Failed);
    EXPECT_EQ(report.messages, (std::vector<std::string>{"Database connectie mislukt."}));
    EXPECT_FALSE(std::filesystem::exists(dataPath()));
}

TEST_F(RiskTest, FailuresKeepThePreviousTableWithOneMessage) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    for (int i = 0; i < 50; ++i) entry(10.0 * i, "DBIT", "2024-03-05");
    ASSERT_EQ(run(only({"round"})).end, RunEnd::Finished);
    // The snapshot to compare with. The failing runs below use the default settings, which test
    // much more than round amounts, so even a partly written result would stand out.
    const auto before = table();
    ASSERT_EQ(before.size(), 50u);

    // An insert refused halfway.
    exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON RisicoclassificatieKV WHEN NEW.trRowID = 30 "
        "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END");
    auto report = run("");
    EXPECT_EQ(report.end, RunEnd::Failed);
    ASSERT_EQ(report.messages.size(), 1u);
    // rfind with position 0 tests whether the message starts with this code.
    EXPECT_EQ(report.messages[0].rfind("T466", 0), 0u) << report.messages[0];
    EXPECT_NE(report.messages[0].find("geweigerd"), std::string::npos);
    EXPECT_EQ(table(), before);
    exec("DROP TRIGGER refuse");

    // No Transactions table at all.
    exec("DROP TABLE Transactions");
    report = run("");
    EXPECT_EQ(report.end, RunEnd::Failed);
    EXPECT_EQ(report.messages.size(), 1u);
    EXPECT_EQ(table(), before);

    // A search-term loading problem is reported and the run goes on.
    ASSERT_EQ(CAMTMT940::CreateDatabase(dataPath()), "");
    entry(1.0, "DBIT", "2024-03-05");
    termMessage = "Kan geen verbinding maken met de database.";
    report = run("");
    EXPECT_EQ(report.end, RunEnd::Finished);
    EXPECT_EQ(report.messages, (std::vector<std::string>{termMessage}));
}

TEST_F(RiskTest, CancelledRunKeepsThePreviousTable) {
    // One recursive statement makes 60000 rows, enough to leave room for a stop while the pass is
    // still going.
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
        "INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, Ustrd) SELECT i, 'DBIT', '2024-03-05', 'x' || i FROM n");
    ASSERT_EQ(run(only({"round"})).end, RunEnd::Finished);
    ASSERT_EQ(table().size(), 60000u);
    // A marker that a run cannot produce: the default weights together stay far below 77. Finding
    // it afterwards proves that the old rows are still there and were not rebuilt.
    exec("UPDATE RisicoclassificatieKV SET RiskScore = 77 WHERE trRowID = 1");

    // Stopped before the run: nothing changes.
    std::stop_source early;
    early.request_stop();
    EXPECT_EQ(run("", early.get_token()).end, RunEnd::Cancelled);

    // Stopped midway through the pass.
    std::stop_source source;
    // run() holds this thread until it ends, so a second thread has to follow the progress counter
    // and ask for the stop.
    std::jthread watcher([&] {
        while (CAMTMT940::iBANKcurrent.load() < 1000) std::this_thread::yield();
        source.request_stop();
    });
    CAMTMT940::iBANKcurrent.store(0);
    auto report = run("", source.get_token());
    watcher.join();
    EXPECT_EQ(report.end, RunEnd::Cancelled);
    EXPECT_TRUE(report.messages.empty());
    EXPECT_LT(CAMTMT940::iBANKcurrent.load(), 60000);
    auto rows = table();
    EXPECT_EQ(rows.size(), 60000u);
    EXPECT_EQ(rows.at(0).score, 77);
}

// ------------------------------------------------------------ fast form against the literal form

// The literal per-row form: every term searched one by one, every holiday date compared in turn,
// the group statistics and party counts counted here from the rows themselves.
TEST_F(RiskTest, FastRunEqualsTheLiteralFormOnRandomData) {
    // The seed and the count are fixed. The run below keeps the default switches and weights, so
    // all eleven tests take part in the comparison.
    fillRandom(1234, 600);
    const std::string instructions = "amntsize|5000|date|BOTH";
    ASSERT_EQ(run(instructions).end, RunEnd::Finished);
    const auto fast = byRow();

    // Literal form.
    RiskSettings s = risk::readRiskInstructions(instructions);
    struct Tx {
        std::int64_t id;
        // A NULL amount reads as 0.0, so its absence is kept apart; an amount of 0 is classified
        // and a NULL one is not.
        bool hasAmount;
        double amount;
        // NULL texts are read as empty ones, which makes the two alike in all comparisons below,
        // as the engine has to treat them.
        std::string acc, side, d, f, sf, book, val, nm, iban, t1, t2, t3;
        double rate, batch;
    };
    std::vector<Tx> txs;
    {
        Db db = open();
        Statement st = db.prepare(
            "SELECT rowid, ((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * (CASE WHEN Details='true' THEN "
            "AmtDtlsAmt "
            "ELSE Amt END)), StmtIBAN, CdtDbtInd, DomnCd, FmlyCd, SubFmlyCd, BookgDt, ValDt, PartyNm, PartyIBAN, "
            "AddtlNtryInf, AddtlRmtInf, Ustrd, XchgRate, BtchNbOfTxs FROM Transactions ORDER BY rowid");
        while (st.step())
            txs.push_back({st.getInt64(0), !st.isNull(1), st.getDouble(1), st.getText(2), st.getText(3), st.getText(4),
                           st.getText(5), st.getText(6), st.getText(7), st.getText(8), st.getText(9), st.getText(10),
                           st.getText(11), st.getText(12), st.getText(13), st.getDouble(14), st.getDouble(15)});
    }
    auto groupKey = [](const Tx& t) { return toLowerAscii(t.acc + "|" + t.side + "|" + t.d + "|" + t.f + "|" + t.sf); };
    std::map<std::string, std::vector<double>> groups;
    std::map<std::string, std::int64_t> partyCount;
    auto partyKey = [](const Tx& t) { return toLowerAscii(t.iban.empty() ? t.nm : t.iban); };
    for (const auto& t : txs) {
        // The statistics leave out rows without an amount, but the party counts include them. A
        // party with two classified rows and one without an amount is therefore not rare.
        if (t.hasAmount) groups[groupKey(t)].push_back(std::fabs(t.amount));
        ++partyCount[partyKey(t)];
    }
    std::vector<std::string> holidays;
    // The years span those in the test dates that can have holidays. 2040 is left out on purpose:
    // its New Year's day is in the data and must not be flagged.
    for (int y = 2023; y <= 2039; ++y)
        for (const auto& h : Dunmere::FeestdagenNL(y)) holidays.push_back(h.date.text());
    std::int64_t compared = 0;
    for (const auto& t : txs) {
        if (!t.hasAmount) {
            EXPECT_EQ(fast.count(t.id), 0u);
            continue;
        }
        SCOPED_TRACE(t.id);
        ASSERT_EQ(fast.count(t.id), 1u);
        const RiskRow& got = fast.at(t.id);
        RiskRow want;
        want.rowId = t.id;
        want.amount = t.amount;
        const double a = std::fabs(t.amount);
        const auto& g = groups[groupKey(t)];
        // The population variance is the mean of the squares minus the square of the mean. For
        // nine zeros and a 10 that is 10 - 1 = 9. Rounding can push it slightly below zero for
        // equal amounts, so the root is taken of positive values only.
        double mean = 0, sq = 0;
        for (double v : g) mean += v, sq += v * v;
        mean /= g.size();
        sq /= g.size();
        const double var = sq - mean * mean, sd = var > 0 ? std::sqrt(var) : 0;
        if (g.size() >= 10 && sd > 0) {
            want.z2 = ((a - mean) / sd) * ((a - mean) / sd);
            want.z2Flag = want.z2 >= 9;
        }
        want.roundScore = risk::roundLevel(a);
        want.roundFlag = want.roundScore > 0;
        want.amountFlag = a >= s.threshold;
        // A term and a text both plain compare as written; otherwise their search forms do.
        const std::string text = t.t1 + " " + t.t2 + " " + t.t3;
        const auto contains = [](const std::string& in, const std::string& part) {
            return !part.empty() && toLowerAscii(in).find(toLowerAscii(part)) != std::string::npos;
        };
        // Terms are tried in list order, which gives the joined words their order. The pair is
        // chosen on both texts: one unusual character in either the term or the text sends both
        // through searchTermForm.
        for (const auto& term : terms)
            if (!term.empty() && (Dunmere::plainSearchText(term) && Dunmere::plainSearchText(text)
                                      ? contains(text, term)
                                      : contains(Dunmere::searchTermForm(text), Dunmere::searchTermForm(term)))) {
                want.words += (want.wordsFlag ? "|" : "") + term;
                want.wordsFlag = 1;
            }
        // The value date is looked at only when the booking date can be read, even though both
        // dates were chosen.
        const int bd = risk::weekdayOf(t.book);
        if (bd >= 0) {
            if (bd == 0 || bd == 6) want.weekend = 1;
            const int vd = risk::weekdayOf(t.val);
            if (vd == 0 || vd == 6) want.weekend = 1;
        }
        // A holiday has no such gate: either text may equal a holiday date, and a time behind it
        // prevents the match.
        for (const auto& h : holidays)
            if (t.book == h || t.val == h) {
                want.holiday = 1;
                break;
            }
        want.rare = partyCount[partyKey(t)] < 3;
        // substr copes with shorter texts and returns what there is. An empty side makes the test
        // silent, since a country cannot be compared with nothing.
        const std::string c1 = t.acc.substr(0, 2), c2 = t.iban.substr(0, 2);
        want.foreign = !c1.empty() && !c2.empty() && !textEquals(c1, c2);
        want.currency = t.rate != 0;
        want.batch = t.batch > 1;
        want.missing = t.nm.empty() && t.iban.empty();
        want.score = (want.z2Flag ? (want.z2 >= 25   ? 8
                                     : want.z2 >= 16 ? 5
                                                     : 3)
                                  : 0) +
                     2 * want.roundFlag + 5 * want.wordsFlag + 4 * want.amountFlag + 3 * want.rare + 3 * want.foreign +
                     2 * want.currency + 2 * want.batch + 4 * want.missing + 3 * want.holiday + 2 * want.weekend;
        // z² from SQLite's averages may differ from the plain sums in the last bits.
        EXPECT_NEAR(got.z2, want.z2, 1e-9 * std::max(1.0, want.z2));
        // After the check with a margin the stored value is copied in, so that the exact
        // comparison on the next line judges the other fields.
        want.z2 = got.z2;
        EXPECT_EQ(got, want);
        ++compared;
    }
    // Guards against a comparison that passes because nearly all rows were skipped.
    EXPECT_GT(compared, 500);
}

TEST_F(RiskTest, ActiveSearchTermsOfTheGeneralDatabase) {
    DECLenFUNCT::sALGkey = "0123456789abcdef";
    DECLenFUNCT::DBfolderALG = dir.path() / "main.sqlite";
    // The file does not exist yet. That gives a notice and an empty list, not an exception, so a
    // run can go on without terms.
    auto missing = risk::loadActiveSearchTerms();
    EXPECT_TRUE(missing.terms.empty());
    EXPECT_EQ(missing.notices, (std::vector<std::string>{"Kan geen verbinding maken met de database."}));
    {
        // Made with the same key the loader uses. The block closes this connection before the
        // terms are read.
        Db main(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite);
        main.exec("CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT)");
        main.exec("INSERT INTO Zoekgroep VALUES ('Fraude', 'aan', '1'), ('Gokken', 'aan', '1'), ('Uit', 'uit', '1')");
        main.exec("CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT)");
        main.exec(
            "INSERT INTO Zoektermen VALUES ('casino', 'Gokken'), ('bonus', 'Fraude'), ('casino', 'Fraude'), "
            "('Casino', 'Gokken'), ('secret', 'Uit'), (' spatie ', 'Fraude')");
    }
    auto loaded = risk::loadActiveSearchTerms();
    EXPECT_TRUE(loaded.notices.empty());
    // "casino" is in two active groups and appears once, but "Casino" is a term of its own.
    // "secret" belongs to a group that is off. Spaces around a term are kept, and the order is by
    // character code: space, capitals, small letters.
    EXPECT_EQ(loaded.terms, (std::vector<std::string>{" spatie ", "Casino", "bonus", "casino"}));
    Db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::ReadWrite).exec("DROP TABLE Zoektermen");
    auto broken = risk::loadActiveSearchTerms();
    ASSERT_EQ(broken.notices.size(), 1u);
    EXPECT_EQ(broken.notices[0].rfind("Fout bij ophalen van zoektermen: ", 0), 0u);
}

// The one-scan statistics against the grouped queries of the literal form.
TEST_F(RiskTest, OneScanFactsEqualTheGroupedQueries) {
    fillRandom(99, 800);
    Db db = open();
    // The signed amount as the queries know it. A NULL side is not equal to 'CRDT' and falls to
    // the ELSE branch, so it counts as a debit.
    const std::string s =
        "((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END))";
    for (const char* basis : {"B", "R", "V"}) {
        SCOPED_TRACE(basis);
        // One call gathers the holiday dates, group statistics, party counts and the number of
        // booking dates. The basis may change just the holidays; the other facts are checked again
        // for each basis.
        const risk::DataSetFacts facts = risk::collectFacts(db, basis);
        std::unordered_set<std::string> literalHolidays;
        for (const auto& [date, name] : KVSfinRiskclassification::FeestdagenUitTransacties(db, basis))
            literalHolidays.insert(date);
        EXPECT_EQ(facts.holidayDates, literalHolidays);
        EXPECT_FALSE(literalHolidays.empty());

        // COALESCE turns NULL into an empty text, so both fall in one group, and lower() in SQLite
        // folds plain ASCII letters. Rows without an amount stay out of the groups.
        Statement stats = db.prepare(
            "SELECT lower(COALESCE(StmtIBAN,'') || '|' || COALESCE(CdtDbtInd,'') || '|' || COALESCE(DomnCd,'') || '|' "
            "|| "
            "COALESCE(FmlyCd,'') || '|' || COALESCE(SubFmlyCd,'')) AS k, COUNT(*), AVG(ABS(" +
            s + ")), (AVG(ABS(" + s + ") * ABS(" + s + ")) - (AVG(ABS(" + s + ")) * AVG(ABS(" + s +
            ")))) FROM Transactions WHERE " + s + " IS NOT NULL GROUP BY k");
        std::size_t groups = 0;
        while (stats.step()) {
            ++groups;
            const std::string k = stats.getText(0);
            ASSERT_EQ(facts.groups.count(k), 1u) << k;
            const auto& g = facts.groups.at(k);
            EXPECT_EQ(g.n, stats.getInt64(1));
            EXPECT_NEAR(g.mean, stats.getDouble(2), 1e-9 * std::max(1.0, g.mean));
            const double var = stats.getDouble(3);
            // The margin is wider than for the mean: subtracting two nearly equal averages loses
            // digits, and the root makes a small remainder larger.
            EXPECT_NEAR(g.std, var > 0 ? std::sqrt(var) : 0.0, 1e-6 * std::max(1.0, g.std));
        }
        // The loop finds groups missing from the facts; the equal counts rule out extra ones.
        EXPECT_EQ(groups, facts.groups.size());

        // NULLIF makes an empty IBAN NULL, so that COALESCE moves on to the name. There is no
        // condition on the amount here: all transactions count towards a party.
        Statement parties = db.prepare(
            "SELECT lower(COALESCE(NULLIF(PartyIBAN,''), PartyNm, '')) AS P, COUNT(*) n FROM Transactions GROUP BY P");
        std::size_t partyCount = 0;
        while (parties.step()) {
            ++partyCount;
            EXPECT_EQ(facts.parties.at(parties.getText(0)), parties.getInt64(1));
        }
        EXPECT_EQ(partyCount, facts.parties.size());
        // An empty text is not NULL, so it counts as a booking date here.
        Statement total = db.prepare("SELECT COUNT(*) AS c FROM Transactions WHERE BookgDt IS NOT NULL");
        ASSERT_TRUE(total.step());
        EXPECT_EQ(facts.withBookingDate, total.getInt64(0));
    }
}

// Every text of the holiday-year pattern: the year reading equals SQLite's strftime('%Y').
TEST(RiskSettingsTest, PatternYearEqualsStrftime) {
    Db db(":memory:", "", OpenMode::CreateReadWrite);
    Statement st = db.prepare("SELECT strftime('%Y', ?)");
    // A template of ten characters and a closing zero. The loops overwrite the letters and the
    // digits around them; the leading "20" and the hyphens stay as they are.
    char text[11] = "20y0-m0-d0";
    int checked = 0;
    for (char y2 = '0'; y2 <= '3'; ++y2)
        for (char y3 : {'0', '7'})
            for (char m1 = '0'; m1 <= '1'; ++m1)
                for (char m2 = '0'; m2 <= '9'; ++m2)
                    for (char d1 = '0'; d1 <= '3'; ++d1)
                        for (char d2 = '0'; d2 <= '9'; ++d2) {
                            text[2] = y2, text[3] = y3, text[5] = m1, text[6] = m2, text[8] = d1, text[9] = d2;
                            st.reset();
                            st.bind(1, std::string_view(text, 10));
                            ASSERT_TRUE(st.step());
                            const std::string y = st.getText(0);
                            // The combinations include months 00 and 13 to 19 and days 00 and 32
                            // to 39. SQLite gives NULL for those, read as an empty text, and
                            // patternYear must then answer 0: "2007-13-01" gives 0 and
                            // "2007-12-01" gives 2007.
                            EXPECT_EQ(risk::patternYear(std::string_view(text, 10)), y.empty() ? 0 : std::stoi(y))
                                << text;
                            ++checked;
                        }
    EXPECT_EQ(checked, 4 * 2 * 2 * 10 * 4 * 10);
    // The answer -1 means that the text does not have the form at all, unlike 0, which stands for
    // the right form without a valid date.
    for (const char* outside : {"1999-12-25", "2040-01-01", "2023-01-05 10:00", "2023-1-05", ""})
        EXPECT_EQ(risk::patternYear(outside), -1) << outside;
}

}  // namespace

// The message after a calculation counts the transactions as the interface language writes numbers.
TEST(RiskMessagesTest, TheClassifiedCountIsGroupedAsTheLanguageWritesNumbers) {
    const std::pair<const char*, const char*> cases[] = {
        {"NL", "25.000"}, {"EN", "25,000"}, {"DE", "25.000"}, {"FR", "25\u00a0000"}};
    for (const auto& [language, count] : cases) {
        // The language is a static setting that the text function reads, so it is set before each
        // call.
        DECLenFUNCT::sTaal = language;
        const std::string text = risk::calculationFinishedText(25000);
        // The full stop after the count is part of the search, so a longer number that merely
        // starts with these digits does not match.
        EXPECT_NE(text.find(std::string(count) + "."), std::string::npos) << language << ": " << text;
        EXPECT_EQ(text.find("25000"), std::string::npos) << language << ": " << text;
    }
    // The setting outlives this test, so later tests in the same process would otherwise get
    // French texts.
    DECLenFUNCT::sTaal = "NL";
}
