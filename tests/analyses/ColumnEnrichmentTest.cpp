// Column operations of the result window on small data databases: the widened copy, the batches of
// row ids, the transaction-field, risk and picked-field columns, and their refusals and failures.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AnalysisTestSupport.h"
#include "analyses/ColumnEnrichment.h"

using namespace analysestest;
using std::int64_t;

namespace {

// Besides the database of the base fixture, this keeps what a column operation leaves behind other
// than its table: its log lines and the sizes of its id batches. Tests read both after a call.
class ColumnEnrichmentTest : public DataDbTest {
protected:
    // Lines pile up over the calls of one test, so a check uses back() for the latest one or
    // clears the list first.
    std::vector<std::string> log;
    // One number per statement: how many ids it asked. It also piles up, so it is cleared before a
    // count is checked.
    std::vector<int> batches;

    enrich::Context ctx() {
        // The context holds this fixture by pointer, so it must not outlive the test. The lookup
        // way is left at its default; a test that wants batches or a scan sets it on its own copy.
        return {dataPath(), [this](const std::string& l) { log.push_back(l); }, &batches};
    }
    // The rowid is given explicitly because row tags name transactions by it. A null name is
    // stored as NULL, which is not the same input as an empty text.
    void txAt(int64_t id, const char* name, SqlValue rate = nullptr) const {
        insert("Transactions", {{"rowid", id},
                                {"PartyNm", name ? SqlValue(std::string(name)) : SqlValue(nullptr)},
                                {"XchgRate", rate},
                                {"Amt", 12.5},
                                {"BookgDt", std::string("2024-03-01")}});
    }
    // The fixture's new database has no risk table, as the test for a missing one relies on, so a
    // test that reads risk fields must call this first.
    void riskTable() const {
        exec(
            "CREATE TABLE IF NOT EXISTS RisicoclassificatieKV (trRowID INTEGER, Amt REAL, z2_abs REAL, roundScore "
            "INTEGER, flag_Z2 INTEGER, flag_Round INTEGER, flag_words INTEGER, Words TEXT, flag_weekend INTEGER, "
            "flag_holiday INTEGER, flag_amnt INTEGER, flag_rare_party INTEGER, flag_foreign_iban INTEGER, "
            "flag_currency INTEGER, flag_batch INTEGER, flag_missing_party INTEGER, RiskScore INTEGER, "
            "UNIQUE(trRowID))");
    }
    // Flags that are not listed here stay NULL, which counts as not raised. The score is stored as
    // given and need not agree with the flags.
    void risk(int64_t id, int64_t score, bool round, bool weekend, const char* words) const {
        insert("RisicoclassificatieKV", {{"trRowID", id},
                                         {"RiskScore", score},
                                         {"flag_Round", int64_t{round}},
                                         {"flag_weekend", int64_t{weekend}},
                                         {"flag_Z2", int64_t{0}},
                                         {"flag_words", int64_t{0}},
                                         {"Words", std::string(words)}});
    }
};

// Five columns A..E, one row per tag, cells "<col><row>".
std::shared_ptr<Dataset> shown(const std::vector<std::string>& tags, int64_t rows = -1, bool rowtag = true) {
    // Each cell names its own place, so a wrongly moved column shows at once. A row count above
    // the number of tags gives rows past the tags.
    auto d = std::make_shared<Dataset>();
    for (const char* h : {"A", "B", "C", "D", "E"}) d->AddHead(h, 1);
    // A negative count means one row per tag.
    if (rows < 0) rows = static_cast<int64_t>(tags.size());
    for (int64_t r = 1; r <= rows; ++r)
        for (const char* h : {"A", "B", "C", "D", "E"}) d->appendCell(std::string(h) + std::to_string(r));
    // Tags and the flag that says they are in use are set apart, so a test can have tags that the
    // table does not use.
    d->sRowtag = tags;
    d->bRowtag = rowtag;
    // The row count follows from cells and columns, so it is taken after the last cell.
    d->updateRowcount();
    return d;
}

}  // namespace

TEST_F(ColumnEnrichmentTest, FieldGoesAfterTheClickedColumnOrLastAndMatchesByTag) {
    txAt(17, "Jansen", 1.25);
    txAt(18, nullptr);
    // Six tags for seven rows: the last row has no tag at all, which is not the same case as the
    // empty tag of row 3.
    auto s = shown({" 17 ", "017", "", "18", "99", "17"}, 7);
    struct Case {
        int64_t column;
        int64_t at;
    } cases[] = {{0, 6}, {-3, 6}, {5, 6}, {6, 6}, {1, 2}, {3, 4}};
    // Columns 1 to 4 put the new one right behind them. 5 is the last column, and 0, -3 and 6 name
    // none, so all four end at place 6.
    for (const Case& c : cases) {
        auto d = enrich::addTransactionField(s, ctx(), c.column, " PartyNm ", "  ");
        ASSERT_NE(d, s) << c.column;
        EXPECT_EQ(d->colcount, 6);
        EXPECT_EQ(d->GetHead(c.at), "PartyNm");
        EXPECT_EQ(d->GetType(c.at), kTypeText);
        // Tag 17 trimmed matches, 017 misses, empty, NULL, unknown id and a row past the tags stay empty.
        EXPECT_EQ(column(*d, c.at), (std::vector<std::string>{"Jansen", "", "", "", "", "Jansen", ""}));
        EXPECT_EQ(d->GetCell(7, c.at == 6 ? 5 : c.at + 1), c.at == 6 ? "E7" : d->GetCell(7, c.at + 1));
        // The copy has exactly one tag per row: blanks around 17 are gone and row 7 gets an empty
        // tag. 017 keeps its zero, since tags are compared as text and not as numbers.
        EXPECT_EQ(d->sRowtag, (std::vector<std::string>{"17", "017", "", "18", "99", "17", ""}));
    }
    // The operation works on a copy, so the table on screen keeps its five columns.
    EXPECT_EQ(s->colcount, 5);
    // Two rows with tag 17 ask one id: 17, 017, 18 and 99 make one statement of four.
    batches.clear();
    enrich::addTransactionField(s, ctx(), 1, "PartyNm", "");
    EXPECT_EQ(batches, std::vector<int>{4});

    // A given caption replaces the field name as heading; in the loop above, a blank one fell back
    // to the trimmed field name.
    auto rate = enrich::addTransactionField(s, ctx(), 1, "XchgRate", "Koers");
    EXPECT_EQ(rate->GetHead(2), "Koers");
    // The type follows from the field, not from the values: a rate is an amount, a number of
    // transactions a count.
    EXPECT_EQ(rate->GetType(2), kTypeAmount);
    EXPECT_EQ(rate->GetCell(1, 2), "1.25");
    EXPECT_EQ(enrich::addTransactionField(s, ctx(), 1, "BtchNbOfTxs", "")->GetType(2), kTypeCount);
    EXPECT_TRUE(log.empty());
}

// Refusals hand back the very same table, so a caller can compare pointers to see whether anything
// changed. EXPECT_EQ on two shared pointers checks exactly that, not the contents.
TEST_F(ColumnEnrichmentTest, RefusalsGiveTheShownTableBackWithTheirLogLines) {
    txAt(1, "A");
    auto s = shown({"1"});
    auto noTags = shown({}, 2);
    // The missing tags are noticed before the field name is looked at, so the unknown name Bogus
    // leaves no log line.
    EXPECT_EQ(enrich::addTransactionField(noTags, ctx(), 1, "Bogus", ""), noTags);
    EXPECT_EQ(enrich::addTransactionField(s, ctx(), 1, "  ", ""), s);
    EXPECT_TRUE(log.empty());
    // A column name cannot be bound as a value, so it must be a known column of Transactions
    // before it may enter the statement.
    EXPECT_EQ(enrich::addTransactionField(s, ctx(), 1, "PartyNm FROM x; --", ""), s);
    EXPECT_EQ(log.back(), "ADDtransactionFieldsGEN: onbekende Transactions-kolom: PartyNm FROM x; --");
    auto blanks = shown({" ", ""});
    // Blank tags leave no id to ask, so no column of empty cells is added either.
    EXPECT_EQ(enrich::addTransactionField(blanks, ctx(), 1, "PartyNm", ""), blanks);

    // Tags filled while the table does not use them: values looked up, no tags carried.
    auto unused = shown({"1"}, 1, false);
    auto d = enrich::addTransactionField(unused, ctx(), 1, "PartyNm", "");
    EXPECT_EQ(d->GetCell(1, 2), "A");
    EXPECT_TRUE(d->sRowtag.empty());
    EXPECT_FALSE(d->bRowtag);

    std::filesystem::remove(dataPath());
    // The missing file is found before any opening and gets its own log line, apart from the
    // database failures below.
    EXPECT_EQ(enrich::addTransactionField(s, ctx(), 1, "PartyNm", ""), s);
    EXPECT_EQ(log.back(), "ADDtransactionFieldsGEN: data.sqlite niet gevonden.");
    EXPECT_FALSE(std::filesystem::exists(dataPath()));  // reading never creates the data database

    // A file that is no database: a database failure, logged, table unchanged.
    { std::ofstream(dataPath()) << "not a database at all, just text to fill the header of the file......"; }
    EXPECT_EQ(enrich::addTransactionField(s, ctx(), 1, "PartyNm", ""), s);
    // rfind with position 0 tests the start only; what follows is the database's own message,
    // which the test does not fix.
    EXPECT_EQ(log.back().rfind("Databasefout in ADDtransactionFieldsGEN: ", 0), 0u) << log.back();
}

// No transaction is stored here, as only the sizes of the statements matter. The extra tag 1 at
// the end repeats an id: 501 tags still fit one statement of 500, and 1002 tags make 500, 500 and
// 1.
TEST_F(ColumnEnrichmentTest, IdsAreAskedAtMost500AStatement) {
    for (int n : {500, 1001}) {
        std::vector<std::string> tags;
        for (int i = 1; i <= n; ++i) tags.push_back(std::to_string(i));
        tags.push_back("1");
        // Without this the second round would still hold the 500 of the first.
        batches.clear();
        enrich::addTransactionField(shown(tags), ctx(), 1, "PartyNm", "");
        EXPECT_EQ(batches, n == 500 ? std::vector<int>{500} : std::vector<int>({500, 500, 1}));
    }
}

TEST_F(ColumnEnrichmentTest, TheRiskExplanationSpeaksTheInterfaceLanguageInBothLookUps) {
    riskTable();
    risk(17, 7, true, true, "");
    risk(18, 2, false, true, "");
    // The reasons as the language table gives them, one with a quote in it.
    DECLenFUNCT::sTeksten[static_cast<std::size_t>(TextId::ZScorePerTransaction)] =
        "Score Z\nMontant d'arrondi\nMots-clés\nWeek-end\nJour férié\nMontant élevé\nContrepartie rare\nIBAN "
        "étranger\nDevise étrangère\nPaiement groupé\nContrepartie manquante";
    // One text holds a reason per line, in the order of the flag columns. Both ways of looking up
    // must build the same explanation from it, and the quote in d'arrondi would end an SQL text
    // that was not escaped.
    for (enrich::IdLookup lookup : {enrich::IdLookup::Batches, enrich::IdLookup::Scan}) {
        SCOPED_TRACE(static_cast<int>(lookup));
        enrich::Context c = ctx();
        c.lookup = lookup;
        // Starts as true, so the check below proves that the call itself sets it to false.
        bool failed = true;
        auto d = enrich::addRiskColumn(shown({"17", "18"}, 2), c, 3, "RiskScore", "", failed);
        EXPECT_FALSE(failed);
        // The score stands behind column 3, at 4, so its explanation is column 5. Reasons follow
        // the flag order and are joined by a comma: round and weekend for 17, weekend alone for
        // 18.
        EXPECT_EQ(column(*d, 5), (std::vector<std::string>{"Montant d'arrondi, Week-end", "Week-end"}));
    }
    // The per-flag summary names the same reasons.
    auto perFlag = Dunmere::DSanalyse(71);
    // Only raised flags get a row. Weekend, raised by both transactions, stands above round,
    // raised by one.
    ASSERT_EQ(perFlag->rowcount, 2);
    EXPECT_EQ(perFlag->GetCell(1, 1), "flag_weekend");
    EXPECT_EQ(perFlag->GetCell(1, 2), "Week-end");
    EXPECT_EQ(perFlag->GetCell(2, 2), "Montant d'arrondi");
}

TEST_F(ColumnEnrichmentTest, RiskScoreBringsItsExplanationAndWordsTheirOwnHeading) {
    riskTable();
    risk(17, 7, true, true, "casino");
    risk(18, 0, false, false, "");
    // Five rows with four tags, of which only 17 and 18 name a risk row; the other three must get
    // empty cells in both new columns.
    auto s = shown({"17", "18", "017", ""}, 5);
    bool failed = true;
    auto d = enrich::addRiskColumn(s, ctx(), 3, " RiskScore ", "", failed);
    EXPECT_FALSE(failed);
    // One request for the score gives two columns side by side, and the name is trimmed before it
    // is recognised.
    EXPECT_EQ(heads(*d), (std::vector<std::string>{"A", "B", "C", "RiskScore", "RiskExplanation", "D", "E"}));
    EXPECT_EQ(types(*d), (std::vector<int64_t>{1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(column(*d, 4), (std::vector<std::string>{"7", "0", "", "", ""}));
    // Transaction 17 has casino in Words, but its words flag is 0, so the explanation leaves the
    // words out. 18 has no flag raised and gets an empty explanation, while its score of 0 is
    // still shown.
    EXPECT_EQ(column(*d, 5), (std::vector<std::string>{"Round amount, Weekend", "", "", "", ""}));
    EXPECT_EQ(row(*d, 1), (std::vector<std::string>{"A1", "B1", "C1", "7", "Round amount, Weekend", "D1", "E1"}));

    // Words brings a single column: the table gets six columns, not seven, and the caption becomes
    // its heading.
    auto w = enrich::addRiskColumn(s, ctx(), 0, "Words", "Zoektermen", failed);
    EXPECT_EQ(heads(*w).back(), "Zoektermen");
    EXPECT_EQ(w->GetCell(1, 6), "casino");

    // PartyNm is a real transaction field but not a risk field. It is refused without a log line
    // and without setting failed, so no new risk run is asked for.
    EXPECT_EQ(enrich::addRiskColumn(s, ctx(), 1, "PartyNm", "", failed), s);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(log.empty());
}

// failed separates two reasons for getting the old table back: a database without the risk table,
// which a new risk run can fill, and no database at all, where such a run would not help.
TEST_F(ColumnEnrichmentTest, MissingRiskTableAsksForANewRiskRun) {
    auto s = shown({"1"});
    bool failed = false;
    EXPECT_EQ(enrich::addRiskColumn(s, ctx(), 1, "RiskScore", "", failed), s);
    EXPECT_TRUE(failed);
    std::filesystem::remove(dataPath());
    // failed is still true from the call above, so this also shows that the call clears it.
    EXPECT_EQ(enrich::addRiskColumn(s, ctx(), 1, "RiskScore", "", failed), s);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(std::filesystem::exists(dataPath()));
}

TEST_F(ColumnEnrichmentTest, PickedFieldsAreCheckedAgainstTheSchemaAndTyped) {
    txAt(17, "Jansen", 2.5);
    // Needs no WHERE, as the table holds just the one row made above.
    exec("UPDATE Transactions SET NTRYcount = 3, CreDtTm = '2024-03-01T10:00:00'");
    auto s = shown({"17", "", "18"});
    // The list is split at commas and each piece must be a table and a field with one bar between.
    // Names match without regard to case, blanks around them are dropped, but quotes count as part
    // of the name. A piece with too many parts, a table other than Transactions or an unknown
    // field is logged; an empty piece or one without a table is skipped in silence. The accepted
    // fields keep their order behind the clicked column.
    auto d = enrich::addTransactionFieldsMulti(
        s, ctx(), 1,
        " transactions|amt , Transactions|NTRYcount,Transactions|BookgDt|x,Balansen|Amt,Transactions|Nope,"
        "Transactions|CreDtTm, |Amt,,Transactions | \"PartyNm\" , Transactions|BookgDt");
    // Four of the pieces survive. The heading repeats the spelling of the request, so amt stays in
    // small letters.
    EXPECT_EQ(heads(*d), (std::vector<std::string>{"A", "amt", "NTRYcount", "CreDtTm", "BookgDt", "B", "C", "D", "E"}));
    // The new types are 2 for the amount, 5 for the count, 1 for CreDtTm, which carries a time as
    // well and stays text, and 3 for the plain date.
    EXPECT_EQ(types(*d), (std::vector<int64_t>{1, 2, 5, 1, 3, 1, 1, 1, 1}));
    EXPECT_EQ(row(*d, 1), (std::vector<std::string>{"A1", "12.5", "3", "2024-03-01T10:00:00", "2024-03-01", "B1", "C1",
                                                    "D1", "E1"}));
    // The empty tag gives an empty cell, though the table is widened for every row.
    EXPECT_EQ(row(*d, 2)[1], "");
    EXPECT_EQ(log, (std::vector<std::string>{
                       "ADDtransactionFieldsMultiGEN: ongeldige veldspecificatie: Transactions|BookgDt|x",
                       "ADDtransactionFieldsMultiGEN: tabel niet toegestaan: Balansen",
                       "ADDtransactionFieldsMultiGEN: veld niet gevonden: Transactions.Nope",
                       "ADDtransactionFieldsMultiGEN: veld niet gevonden: Transactions.\"PartyNm\""}));

    // Two headings that differ only in case would clash, so both get their table name in front,
    // each as it was typed.
    auto twice = enrich::addTransactionFieldsMulti(s, ctx(), 0, "Transactions|PartyNm,transactions|partynm");
    EXPECT_EQ(heads(*twice),
              (std::vector<std::string>{"A", "B", "C", "D", "E", "Transactions.PartyNm", "transactions.partynm"}));
    // Asking the same field twice does not leave the second column empty.
    EXPECT_EQ(row(*twice, 1)[6], "Jansen");

    log.clear();
    // Lists that hold no pick at all are not an error: same table, no log line.
    EXPECT_EQ(enrich::addTransactionFieldsMulti(s, ctx(), 1, "   "), s);
    EXPECT_EQ(enrich::addTransactionFieldsMulti(s, ctx(), 1, ",,,"), s);
    EXPECT_TRUE(log.empty());

    std::vector<std::string> tags;
    for (int i = 1; i <= 1201; ++i) tags.push_back(std::to_string(i));
    batches.clear();
    enrich::addTransactionFieldsMulti(shown(tags), ctx(), 1, "Transactions|PartyNm");
    // 1201 ids in steps of 500 leave 201 for the last statement; the limit is the same as for a
    // single field.
    EXPECT_EQ(batches, (std::vector<int>{500, 500, 201}));

    std::filesystem::remove(dataPath());
    EXPECT_EQ(enrich::addTransactionFieldsMulti(s, ctx(), 1, "Transactions|PartyNm"), s);
    EXPECT_EQ(log.back(), "ADDtransactionFieldsMultiGEN: data.sqlite niet gevonden.");
}

// A removed column takes its heading, type and cells along together. The result is again a new
// table, so each case starts from the same three columns.
TEST_F(ColumnEnrichmentTest, RemovingAColumnKeepsTheOthersAndTrimsTags) {
    auto three = std::make_shared<Dataset>();
    three->AddHead("A", 1);
    three->AddHead("B", 2);
    three->AddHead("C", 5);
    for (const char* c : {"a1", "1", "7", "a2", "2", "8"}) three->appendCell(c);
    // One tag for two rows, so the copy has to add an empty one for the second row.
    three->sRowtag = {" 17 "};
    three->bRowtag = true;
    three->updateRowcount();
    struct Case {
        int64_t c;
        std::vector<std::string> heads;
        std::vector<int64_t> types;
        std::vector<std::string> row2;
    } cases[] = {{1, {"B", "C"}, {2, 5}, {"2", "8"}},
                 {2, {"A", "C"}, {1, 5}, {"a2", "8"}},
                 {3, {"A", "B"}, {1, 2}, {"a2", "2"}}};
    for (const Case& c : cases) {
        auto d = enrich::removeColumn(three, c.c);
        EXPECT_EQ(heads(*d), c.heads);
        EXPECT_EQ(types(*d), c.types);
        EXPECT_EQ(row(*d, 2), c.row2);
        EXPECT_EQ(d->sRowtag, (std::vector<std::string>{"17", ""}));
        EXPECT_TRUE(d->bRowtag);
    }
    // Columns are counted from 1, so 0 and 4 name none of the three and the same table comes back.
    EXPECT_EQ(enrich::removeColumn(three, 0), three);
    EXPECT_EQ(enrich::removeColumn(three, 4), three);
    EXPECT_EQ(three->colcount, 3);

    auto one = shown({" 5 "}, 2);
    while (one->colcount > 1) one = enrich::removeColumn(one, 1);
    // The first removal trims and fills up the tags; the later ones must carry them on unchanged.
    EXPECT_EQ(one->sRowtag, (std::vector<std::string>{"5", ""}));
    auto none = enrich::removeColumn(one, 1);
    // Without columns the row count can no longer follow from the cells, so it has to be carried
    // over. The tags stay as well, but the table stops saying that it uses them.
    EXPECT_EQ(none->colcount, 0);
    EXPECT_EQ(none->rowcount, 2);
    EXPECT_EQ(none->sRowtag, one->sRowtag);
    EXPECT_FALSE(none->bRowtag);
    // No column is left, so 1 is now out of range and the same table comes back.
    EXPECT_EQ(enrich::removeColumn(none, 1), none);

    // No rows and no tags: only the heading goes, and no tags are made up.
    auto untagged = shown({}, 0, false);
    auto u = enrich::removeColumn(untagged, 2);
    EXPECT_EQ(u->colcount, 4);
    EXPECT_EQ(u->rowcount, 0);
    EXPECT_FALSE(u->bRowtag);
    EXPECT_TRUE(u->sRowtag.empty());
}

namespace {
// Makes the reference file with both code tables. It wants a new path, because the tables are
// created without a check that they exist. The connection closes at the end of the function,
// before the code under test opens the file.
void writeCodes(const std::filesystem::path& file) {
    Db ref(file.string(), std::string(), OpenMode::CreateReadWrite);
    ref.exec(
        "CREATE TABLE BankTransCodes (Key TEXT, Issuer TEXT, Code TEXT, Description_EN TEXT, Description_NL TEXT)");
    ref.exec("CREATE TABLE ISO20022Codetabel (Code TEXT, DescriptionEN TEXT, DescriptionNL TEXT)");
    // The keys are chosen to collide: blanks around one, another that differs from it only in
    // case, one key twice with other texts, and an empty or NULL description on one side.
    ref.exec(
        "INSERT INTO BankTransCodes (Key, Description_EN, Description_NL) VALUES "
        "(' TRIODOS|1234 ', 'Transfer', 'Overboeking'), ('Triodos|1234', 'Small', ''), "
        "('ING_BANK_GROUP|05', 'Old', 'Oud'), ('ING_BANK_GROUP|05', 'Direct debit', 'Incasso'), "
        "('ABN|7', NULL, 'Alleen NL')");
    // The form with bars is there as a trap: its texts would show up if the three parts were
    // joined with a bar instead of a dot.
    ref.exec(
        "INSERT INTO ISO20022Codetabel VALUES ('PMNT.RCDT.ESCT', 'SEPA credit transfer', 'SEPA-overboeking'), "
        "('PMNT|RCDT|ESCT', 'wrong form', 'verkeerde vorm')");
}
}  // namespace

// Each row tests one rule for building the key from issuer and code, and gives the expected text
// in both languages. All rows go through one call per language, so they also show that one row's
// key does not leak into the next.
TEST_F(ColumnEnrichmentTest, BankCodeKeysFollowIssuerAccountAndIngRules) {
    const auto codes = dir.path() / "banktransactioncodes.db";
    writeCodes(codes);
    struct Row {
        int64_t id;
        // The code is trimmed but stays text, so 01234 is not 1234. The issuer is compared with
        // case, so TRIODOS and Triodos find different rows. ING GROUP in any case becomes
        // ING_BANK_GROUP, but not with two blanks inside, and of its two equal keys the later one
        // counts.
        SqlValue code, issuer;
        // The account steps in only when the issuer is NULL: TRIO in the bank part of the IBAN
        // then stands for TRIODOS. An empty issuer does not start this, a cut-off NL02TRI is too
        // short for it, and in row 1 the given issuer wins from an ABNA account.
        const char* iban;
        // An empty Dutch text falls back to the English one, as in row 2 with Small.
        const char* dutch;
        // There is no way back from English to Dutch: row 11 has only a Dutch text and stays empty
        // here.
        const char* english;
    } rows[] = {
        {1, std::string(" 1234 "), std::string("TRIODOS"), "NL01ABNA0000000001", "Overboeking", "Transfer"},
        {2, std::string("1234"), std::string("Triodos"), "", "Small", "Small"},
        {3, std::string("01234"), std::string("TRIODOS"), "", "", ""},
        {4, std::string("05"), std::string("ing group"), "", "Incasso", "Direct debit"},
        {5, std::string("05"), std::string("ING  GROUP"), "", "", ""},
        {6, std::string("1234"), nullptr, "NL02TRIO0000000002", "Overboeking", "Transfer"},
        {7, std::string("1234"), std::string(""), "NL02TRIO0000000002", "", ""},
        {8, std::string("1234"), nullptr, "NL02INGB0000000002", "", ""},
        {9, std::string("1234"), nullptr, "NL02TRI", "", ""},
        {10, nullptr, std::string("TRIODOS"), "", "", ""},
        {11, std::string("7"), std::string("ABN"), "", "Alleen NL", ""},
    };
    std::vector<std::string> tags;
    for (const Row& r : rows) {
        insert("Transactions",
               {{"rowid", r.id}, {"PrtryCd", r.code}, {"PrtryIssr", r.issuer}, {"StmtIBAN", std::string(r.iban)}});
        tags.push_back(std::to_string(r.id));
    }
    auto s = shown(tags);
    // 9 lies past the five columns, so the new one goes to the end, at 6. A blank caption gives
    // the default heading in the language of the description.
    auto nl = enrich::addCodeDescription(s, ctx(), codes, 9, "  ", true, false);
    auto en = enrich::addCodeDescription(s, ctx(), codes, 1, "", false, false);
    EXPECT_EQ(nl->GetHead(6), "Transactiesoort");
    EXPECT_EQ(en->GetHead(2), "Transaction type");
    for (const Row& r : rows) {
        // The ids run from 1 in the order of the tags, so an id is also its row number.
        EXPECT_EQ(nl->GetCell(r.id, 6), r.dutch) << r.id;
        EXPECT_EQ(en->GetCell(r.id, 2), r.english) << r.id;
    }
    // A code without a description is normal data and is not logged.
    EXPECT_TRUE(log.empty());
}

TEST_F(ColumnEnrichmentTest, IsoCodeIsLookedUpDottedAndMissingFilesAreLogged) {
    const auto codes = dir.path() / "banktransactioncodes.db";
    writeCodes(codes);
    // The parts are trimmed one by one before they are joined: PMNT, RCDT and ESCT give
    // PMNT.RCDT.ESCT.
    insert("Transactions", {{"rowid", int64_t{1}},
                            {"DomnCd", std::string(" PMNT")},
                            {"FmlyCd", std::string("RCDT")},
                            {"SubFmlyCd", std::string("ESCT ")}});
    // The third part is NULL. A code of two parts is not looked up as a shorter key; the cell
    // stays empty.
    insert("Transactions", {{"rowid", int64_t{2}}, {"DomnCd", std::string("PMNT")}, {"FmlyCd", std::string("RCDT")}});
    auto s = shown({"1", "2"});
    auto d = enrich::addCodeDescription(s, ctx(), codes, 2, "", true, true);
    EXPECT_EQ(heads(*d), (std::vector<std::string>{"A", "B", "Transactiesoort ISO", "C", "D", "E"}));
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{"SEPA-overboeking", ""}));
    EXPECT_EQ(enrich::addCodeDescription(s, ctx(), codes, 2, "", false, true)->GetHead(3), "Transaction type ISO");

    // Both files must exist before one is opened, and the log line names the one that is missing.
    EXPECT_EQ(enrich::addCodeDescription(s, ctx(), dir.path() / "none.db", 2, "", true, true), s);
    EXPECT_EQ(log.back(), "ADDtransactionDescriptionGEN: banktransactioncodes.db niet gevonden.");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.db"));
    { std::ofstream(dir.path() / "bad.db") << "this is no database, only a text file of some length to be read......"; }
    // A reference file that cannot be read ends like a data database that cannot be read: logged,
    // with the same table back.
    EXPECT_EQ(enrich::addCodeDescription(s, ctx(), dir.path() / "bad.db", 2, "", true, true), s);
    EXPECT_EQ(log.back().rfind("Databasefout in ADDtransactionDescriptionGEN: ", 0), 0u);
    std::filesystem::remove(dataPath());
    EXPECT_EQ(enrich::addCodeDescription(s, ctx(), codes, 2, "", true, true), s);
    EXPECT_EQ(log.back(), "ADDtransactionDescriptionGEN: data.sqlite niet gevonden.");
}

// The code is taken from the text alone, so this needs neither tags nor a database. Refusals come
// back as a null table with a reason, unlike the other operations, which return the shown table.
TEST_F(ColumnEnrichmentTest, CountryComesFromTheFirstTwoLettersOfTheIban) {
    auto s = std::make_shared<Dataset>();
    s->AddHead("Naam", 1);
    // The heading is matched without its blanks and the first match counts. This column is read,
    // and the DE00 in the next one must not show up anywhere.
    s->AddHead(" PartyIBAN ", 1);
    s->AddHead("PartyIBAN", 1);
    // Case and outer blanks do not matter, but the first two characters must be letters A to Z. @
    // and [ stand right before A and right after Z in ASCII, so they catch a range that is one too
    // wide, and É takes two bytes. XX passes because no list of countries is consulted.
    const char* ibans[] = {" nl91abna0417164300", "N1", "1NL", "N", "", "AZ12", "@A", "[A", "ÉS12", "XX99"};
    const char* codes[] = {"NL", "", "", "", "", "AZ", "", "", "", "XX"};
    for (const char* i : ibans) {
        s->appendCell("x");
        s->appendCell(i);
        s->appendCell("DE00");
    }
    s->updateRowcount();
    std::string refusal;
    auto d = enrich::addCountryFromIban(*s, 1, refusal);
    ASSERT_TRUE(d);
    EXPECT_EQ(heads(*d), (std::vector<std::string>{"Naam", "Country", " PartyIBAN ", "PartyIBAN"}));
    // The column gets the type for codes, not the one for plain text.
    EXPECT_EQ(d->GetType(2), kTypeCode);
    EXPECT_EQ(column(*d, 2), std::vector<std::string>(std::begin(codes), std::end(codes)));
    EXPECT_FALSE(d->bRowtag);
    // A second run on its own result is refused, so the table cannot get two Country columns.
    EXPECT_EQ(enrich::addCountryFromIban(*d, 1, refusal), nullptr);
    EXPECT_EQ(refusal, "Kolom Country bestaat al.");
    EXPECT_EQ(enrich::addCountryFromIban(*s, 0, refusal)->colcount, 3);
    // This table has only the headings A to E, so there is no column to read.
    EXPECT_EQ(enrich::addCountryFromIban(*shown({"1"}), 1, refusal), nullptr);
    EXPECT_EQ(refusal, "Kolom PartyIBAN niet gevonden.");
    // Unlike the reading of an IBAN, this wants exactly two letters once the outer blanks are
    // gone: NLD is refused here.
    for (auto [t, ok] : std::vector<std::pair<const char*, bool>>{
             {" nl ", true}, {"N L", false}, {"NLD", false}, {"N", false}, {"", false}})
        EXPECT_EQ(enrich::isIso2CountryCode(t), ok) << t;
}

namespace {

// Every heading, type, cell and tag of a table, for comparing two of them whole.
std::vector<std::string> everything(const Dataset& t) {
    // Counts come first, so two tables with the same cells in another shape still differ.
    std::vector<std::string> out{std::to_string(t.colcount), std::to_string(t.rowcount), t.bRowtag ? "tags" : "none"};
    for (int64_t c = 1; c <= t.colcount; ++c) out.push_back(t.GetHead(c) + "/" + std::to_string(t.GetType(c)));
    for (int64_t r = 1; r <= t.rowcount; ++r)
        for (int64_t c = 1; c <= t.colcount; ++c) out.push_back(t.GetCell(r, c));
    out.insert(out.end(), t.sRowtag.begin(), t.sRowtag.end());
    return out;
}

}  // namespace

// The one pass over the table and the batches of ids give the same table, on random data sets:
// tags that name rows, rows that are not there, "017", "+17", "-0", blanks, text and numbers too
// large, repeated tags and rows past the tags; ids close together and far apart; risk flags that
// are 1, 0, 2, 1.0, NULL or text, compared with the statement's own explanation.
TEST_F(ColumnEnrichmentTest, OnePassAndBatchesGiveTheSameColumns) {
    const auto codes = dir.path() / "banktransactioncodes.db";
    writeCodes(codes);
    riskTable();
    // A fixed seed and plain remainders give the same data on every run and with every standard
    // library, so a failure can be repeated.
    std::mt19937 rng(18);
    const char* names[] = {"Jansen", " Piet ", "", "Émile", "O'Brien \"X\"", nullptr};
    const char* issuers[] = {"TRIODOS", "ING GROUP", "ing group", "ABN", "", nullptr};
    const char* prtry[] = {"1234", " 1234 ", "05", "7", nullptr};
    const char* domains[] = {"PMNT", " PMNT", "", nullptr};
    // Index 1 must stay the zero: the risk rows below use flags[1] as their usual value.
    SqlValue flags[] = {int64_t{1}, int64_t{0}, int64_t{2}, 1.0, 0.5, std::string("ja"), nullptr};
    // Takes the list by reference, as std::size needs the array itself and not a pointer to its
    // first element. A null entry becomes NULL.
    auto pickText = [&](auto& list) -> SqlValue {
        const char* v = list[rng() % std::size(list)];
        return v ? SqlValue(std::string(v)) : SqlValue(nullptr);
    };
    // The ids that were really stored, so most tags can be drawn from rows that exist.
    std::vector<int64_t> ids;
    {
        Db db = open();
        // One transaction around all inserts spares a write to disk for each of the thousands of
        // rows. The block closes connection and statements before the first lookup.
        Transaction t(db);
        Statement tx = db.prepare(
            "INSERT INTO Transactions (rowid, PartyNm, Amt, BookgDt, XchgRate, PrtryCd, PrtryIssr, StmtIBAN, DomnCd, "
            "FmlyCd, SubFmlyCd) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'RCDT', 'ESCT')");
        Statement risk = db.prepare(
            "INSERT INTO RisicoclassificatieKV (trRowID, RiskScore, Words, flag_Z2, flag_Round, flag_words, "
            "flag_weekend, flag_holiday, flag_amnt, flag_rare_party, flag_foreign_iban, flag_currency, flag_batch, "
            "flag_missing_party) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Negative rowids are valid in SQLite, so the range starts below zero. 0 itself is left
        // out.
        for (int64_t id = -5; id <= 3000; ++id) {
            if (id == 0 || rng() % 5 == 0) continue;  // gaps
            ids.push_back(id);
            // A statement that has run must be reset before its parameters can be bound again.
            tx.reset();
            tx.bind(1, id);
            bindValue(tx, 2, pickText(names));
            // About three in four rows get an amount, from -1000.00 to 999.99: a draw of 150000
            // gives 50000 / 100 = 500.00.
            if (rng() % 4)
                tx.bind(3, static_cast<double>(static_cast<int>(rng() % 200000) - 100000) / 100.0);
            else
                tx.bind(3, nullptr);
            tx.bind(4, "2024-03-0" + std::to_string(rng() % 9 + 1));
            // Fractions such as 1/3 and 1/7 have no exact decimal form, so both lookups must also
            // turn a number into text in the same way.
            bindValue(tx, 5, rng() % 2 ? SqlValue(1.0 / static_cast<double>(rng() % 7 + 1)) : SqlValue(nullptr));
            bindValue(tx, 6, pickText(prtry));
            bindValue(tx, 7, pickText(issuers));
            tx.bind(8, rng() % 3 ? "NL02TRIO0000000002" : "NL01ABNA0000000001");
            bindValue(tx, 9, pickText(domains));
            tx.run();
        }
        for (int64_t id = -5; id <= 3100; ++id) {  // risk rows for most ids, some without a transaction
            if (rng() % 6 == 0) continue;
            risk.reset();
            risk.bind(1, id);
            bindValue(risk, 2, rng() % 8 ? SqlValue(static_cast<int64_t>(rng() % 12)) : SqlValue(nullptr));
            risk.bind(3, rng() % 3 ? "" : "casino, loterij");
            // Parameters 4 to 14 are the eleven flags. Half of them are plainly 0, the others come
            // from the whole list, so most explanations stay short.
            for (int f = 4; f <= 14; ++f) bindValue(risk, f, rng() % 2 ? flags[1] : flags[rng() % std::size(flags)]);
            risk.run();
        }
        t.commit();
    }
    auto randomTags = [&](bool farApart) {
        std::vector<std::string> tags;
        for (int i = 0; i < 3500; ++i) {
            const int64_t id = ids[rng() % ids.size()];
            // Six of the sixteen outcomes give an odd tag, the other ten a plain existing id.
            switch (rng() % 16) {
                case 0: tags.push_back(" " + std::to_string(id) + "\t"); break;
                case 1: tags.push_back("0" + std::to_string(id)); break;
                case 2: tags.push_back("+" + std::to_string(id)); break;
                case 3: tags.push_back(rng() % 2 ? "" : "-0"); break;
                case 4: tags.push_back(rng() % 2 ? "abc" : "99999999999999999999"); break;
                case 5:  // a gap, or (far apart) a risk row without a transaction
                    // Far apart gives 3000 to 3199, of which 3001 to 3100 can have a risk row but
                    // no transaction. Otherwise it gives -5 to 3000, where about one id in five is
                    // a gap.
                    tags.push_back(std::to_string(farApart ? 3000 + static_cast<int64_t>(rng() % 200)
                                                           : static_cast<int64_t>(rng() % 3006) - 5));
                    break;
                default: tags.push_back(std::to_string(id));
            }
        }
        tags.push_back(std::to_string(ids.front()));  // the ends of the range read in one pass
        tags.push_back(std::to_string(ids.back()));
        // The distance between these two ids does not fit in a signed 64-bit number, so a width
        // worked out as highest minus lowest would overflow.
        if (farApart) tags.push_back("-4000000000000"), tags.push_back("9223372036854775807");
        return tags;
    };
    for (bool farApart : {false, true}) {
        // There are 3502 or 3504 tags, so the last 98 or 96 of the 3600 rows lie past them.
        auto s = shown(randomTags(farApart), 3600);
        // Runs one operation three times: with batches, with a scan and with the way the code
        // picks by itself. All three must give the same table.
        auto both = [&](const char* what, const std::function<std::shared_ptr<Dataset>(const enrich::Context&)>& op) {
            auto batched = ctx();
            batched.lookup = enrich::IdLookup::Batches;
            auto scanned = ctx();
            scanned.lookup = enrich::IdLookup::Scan;
            auto a = op(batched), b = op(scanned), c = op(ctx());
            // A refusal returns the shown table itself, and refused runs would all be equal, so
            // this makes sure that a column was really added.
            ASSERT_NE(a, s) << what;
            EXPECT_EQ(everything(*a), everything(*b)) << what << (farApart ? " far apart" : "");
            EXPECT_EQ(everything(*a), everything(*c)) << what << (farApart ? " far apart" : "");
        };
        both("PartyNm", [&](const enrich::Context& c) { return enrich::addTransactionField(s, c, 2, "PartyNm", ""); });
        both("XchgRate",
             [&](const enrich::Context& c) { return enrich::addTransactionField(s, c, 0, "XchgRate", ""); });
        // These three cover the pair of score and explanation, a text and a bare flag with its
        // mixed kinds of value.
        for (const char* field : {"RiskScore", "Words", "flag_Round"})
            both(field, [&](const enrich::Context& c) {
                bool failed = true;
                auto d = enrich::addRiskColumn(s, c, 3, field, "", failed);
                EXPECT_FALSE(failed);
                return d;
            });
        // Several fields in one lookup: each value has to land in its own column in both ways.
        both("picks", [&](const enrich::Context& c) {
            return enrich::addTransactionFieldsMulti(s, c, 1,
                                                     "Transactions|Amt,Transactions|PartyNm,Transactions|BookgDt");
        });
        for (bool iso : {false, true})
            both(iso ? "ISO" : "bank",
                 [&](const enrich::Context& c) { return enrich::addCodeDescription(s, c, codes, 4, "", true, iso); });
    }
    // No run was refused or failed in the database, whatever the tags were.
    EXPECT_TRUE(log.empty());
}
