// The transaction list read by page: the rows of the SQL order wherever the list is read, a page at a
// time; the lists derived from it stay paged and equal the same derivation of the list held whole; a
// data set put in the file's place leaves the list as it was, rows changed in place make it stale;
// two threads read one list at once. A page whose rows lie close together is read by one statement
// over them and holds the same cells as a look-up of each row gives, in any order of the list.

#include <algorithm>
#include <atomic>
#include <numeric>
#include <random>
#include <thread>

#include "analyses/AnalysisTestSupport.h"
#include "analyses/ColumnEnrichment.h"
#include "analyses/FilterQuery.h"
#include "store/DataSetChange.h"
#include "store/PagedRows.h"
#include "tables/ResultLogic.h"

using namespace analysestest;
using Dunmere::DSanalyse;

namespace {

constexpr int kRows = 6000;  // about 24 pages: more than one thread's cache holds

class PagedListTest : public DataDbTest {
protected:
    void SetUp() override {
        DataDbTest::SetUp();
        // Dates in no order of the rowids, a few rows without one, amounts on both sides, texts of
        // every length up to a long one.
        exec("INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, ValDt, StmtIBAN, StmtCcy, Ustrd, PartyNm, PartyIBAN, "
             "Details, AmtDtlsAmt) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(kRows) +
             ") SELECT i * 1.25, CASE WHEN i % 3 = 0 THEN 'DBIT' ELSE 'CRDT' END, "
             "CASE WHEN i % 997 = 0 THEN NULL ELSE '2024-' || printf('%02d-%02d', 1 + (i * 7) % 12, 1 + (i * 7919) % 28) END, "
             "'2024-02-02', 'NL0' || (i % 5), 'EUR', 'Omschrijving ' || i || printf('%.*c', i % 300, 'x'), "
             "'Naam ' || (i % 50), 'NL' || (i % 40), CASE WHEN i % 11 = 0 THEN 'true' ELSE 'false' END, i FROM n");
    }

    // The list as the database gives it in the list's order: tag first, then the ten cells.
    std::vector<std::vector<std::string>> expected(const std::string& where = "") const {
        Db db = open();
        Statement st = db.prepare(
            "SELECT rowid, StmtIBAN, BookgDt, ValDt, ((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * (CASE WHEN "
            "Details='true' THEN AmtDtlsAmt ELSE Amt END)) AS Amount, StmtCcy, Ustrd, RmtInfRef, PartyNm, PartyIBAN, "
            "AddtlNtryInf FROM Transactions" +
            where + " ORDER BY BookgDt, rowid");
        std::vector<std::vector<std::string>> rows;
        while (st.step()) {
            std::vector<std::string> r;
            for (int c = 0; c < st.columnCount(); ++c) r.emplace_back(st.textView(c));
            rows.push_back(std::move(r));
        }
        return rows;
    }

    static std::vector<std::string> listRow(const Dataset& t, std::size_t r0) {
        std::vector<std::string> out = {std::string(t.tagView(r0))};
        for (auto& cell : row(t, static_cast<std::int64_t>(r0 + 1))) out.push_back(cell);
        return out;
    }

    // The same table held whole: every cell and tag copied.
    static std::shared_ptr<Dataset> whole(const Dataset& t) {
        auto d = std::make_shared<Dataset>();
        for (std::int64_t c = 1; c <= t.colcount; ++c) d->AddHead(t.GetHead(c), t.GetType(c));
        for (std::size_t i = 0; i < t.cellCount(); ++i) d->appendCell(t.cellAt(i));
        for (std::size_t r = 0; r < t.tagCount(); ++r) d->sRowtag.push_back(t.tagView(r));
        d->bRowtag = t.bRowtag;
        d->updateRowcount();
        return d;
    }

    static std::vector<std::vector<std::string>> cells(const Dataset& t) {
        std::vector<std::vector<std::string>> out;
        for (std::int64_t r = 1; r <= t.rowcount; ++r) {
            std::vector<std::string> line = row(t, r);
            line.push_back(results::rowTag(t, r - 1));
            out.push_back(std::move(line));
        }
        return out;
    }
};

// The cells of a few columns of a row, one look-up each, and the same over a run of rowids.
constexpr const char* kRowSelect = "SELECT StmtIBAN, BookgDt, Amt, Ustrd, PartyNm FROM Transactions WHERE rowid = ?";
constexpr const char* kRangeSelect =
    "SELECT rowid, StmtIBAN, BookgDt, Amt, Ustrd, PartyNm FROM Transactions WHERE rowid BETWEEN ? AND ? ORDER BY rowid";

// Every tag and cell of a list, read in order.
std::vector<std::string> walk(const PagedRows& rows) {
    std::vector<std::string> out;
    out.reserve(rows.size() * (rows.columns().size() + 1));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out.emplace_back(rows.tag(r));
        for (std::size_t c = 0; c < rows.columns().size(); ++c) out.emplace_back(rows.cell(r, c));
    }
    return out;
}

TEST_F(PagedListTest, AWalkOverRunsOfRowidsReadsTheCellsOfALookUpOfEachRowInEveryOrder) {
    // Holes in the table: rows deleted one by one and a run of them; the lists still name them.
    exec("DELETE FROM Transactions WHERE rowid % 29 = 0 OR rowid BETWEEN 3001 AND 3040");
    std::vector<std::int64_t> all(kRows + 5);
    std::iota(all.begin(), all.end(), 1);  // a few past the last row
    auto reversed = all;
    std::reverse(reversed.begin(), reversed.end());
    auto shuffled = all;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    // Shuffled within each page only: the page's rows still lie close together.
    auto shuffledInPages = all;
    for (std::size_t i = 0; i < shuffledInPages.size(); i += RowSource::kPageRows)
        std::shuffle(shuffledInPages.begin() + static_cast<std::ptrdiff_t>(i),
                     shuffledInPages.begin() +
                         static_cast<std::ptrdiff_t>(std::min(i + RowSource::kPageRows, shuffledInPages.size())),
                     std::mt19937(static_cast<unsigned>(i)));
    std::vector<std::int64_t> gaps;  // runs of every row, every second, every fifth, lone rows far apart
    for (std::int64_t r = 1; r <= kRows; ++r)
        if (r < 700 || (r < 1500 && r % 2 == 0) || (r < 2600 && r % 5 == 0) || r % 97 == 0) gaps.push_back(r);
    std::vector<std::int64_t> twice;  // rows that stand twice, one page apart and side by side
    for (std::int64_t r = 1; r <= 600; ++r) {
        twice.push_back(r);
        if (r % 3 == 0) twice.push_back(r);
        if (r % 100 == 0) twice.push_back(r - 60);
    }
    // The transaction list of the analysis (booking-date order) and lists derived from it.
    setMainFilter("StmtIBAN IN ('NL01','NL03')", "");
    const auto list = DSanalyse(1);
    ASSERT_TRUE(list->isPaged());
    const auto searched = results::searchRows(*list, "naam 1");
    ASSERT_TRUE(searched->isPaged());
    auto rowidsOf = [](const PagedRows& p) {
        std::vector<std::int64_t> ids;
        for (std::size_t r = 0; r < p.size(); ++r) ids.push_back(p.rowid(r));
        return ids;
    };
    const std::vector<std::pair<const char*, std::vector<std::int64_t>>> orders = {
        {"SQL order", all},
        {"reversed", reversed},
        {"shuffled", shuffled},
        {"shuffled within pages", shuffledInPages},
        {"with gaps", gaps},
        {"rows twice", twice},
        {"booking date under a filter", rowidsOf(*list->paged)},
        {"searched in that list", rowidsOf(*searched->paged)},
    };
    for (const auto& [name, rowids] : orders) {
        auto byRange = std::make_shared<RowSource>(dataPath(), kRowSelect, kRangeSelect);
        auto byRow = std::make_shared<RowSource>(dataPath(), kRowSelect);
        PagedRows walked(byRange, {0, 1, 2, 3, 4});
        PagedRows lookedUp(byRow, {0, 1, 2, 3, 4});
        walked.assign(rowids);
        lookedUp.assign(rowids);
        const auto want = walk(lookedUp);
        EXPECT_EQ(walk(walked), want) << name;
        EXPECT_EQ(byRow->rowsReadByRange(), 0u) << name;
        const std::string n = name;
        if (n == "SQL order" || n == "reversed" || n == "shuffled within pages" || n == "with gaps") {
            EXPECT_GT(byRange->rowsReadByRange(), rowids.size() / 2) << name;
        }
        // The rows are there: not a list of empty cells on both sides.
        EXPECT_NE(std::count(want.begin(), want.end(), std::string()),
                  static_cast<std::ptrdiff_t>(want.size() - rowids.size()))
            << name;
    }
    // The analysis's own list reads as the database gives it in booking-date order.
    EXPECT_EQ(cells(*list).size(), expected(" WHERE StmtIBAN IN ('NL01','NL03')").size());
}

TEST_F(PagedListTest, RowsChangedInPlaceDuringAWalkGiveEmptyCellsFromThenOnNeverTheNewRows) {
    auto source = std::make_shared<RowSource>(dataPath(), kRowSelect, kRangeSelect);
    PagedRows rows(source, {0, 4});
    std::vector<std::int64_t> ids(kRows);
    std::iota(ids.begin(), ids.end(), 1);
    rows.assign(ids);
    std::size_t filled = 0;
    std::size_t empty = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r == 1000) {
            // Rows changed in the file while the walk is on page 4: the pages held and those still
            // to read alike give empty cells.
            exec("UPDATE Transactions SET PartyNm = 'veranderd'");
            DataSetChange::dataSetChanged(dataPath());
        }
        const std::string_view name = rows.cell(r, 1);
        ASSERT_NE(name, "veranderd") << r;
        (name.empty() ? empty : filled) += 1;
        if (r == 999) {
            EXPECT_EQ(rows.cell(512, 1), "Naam 13");
        }
        if (r == 1000) {
            EXPECT_EQ(rows.cell(512, 1), "");
        }
    }
    EXPECT_EQ(filled, 1000u);
    EXPECT_EQ(empty, static_cast<std::size_t>(kRows) - 1000);
    EXPECT_TRUE(source->stale());
    // The tags still name the rows.
    EXPECT_EQ(rows.tag(kRows - 1), std::to_string(kRows));
}

TEST_F(PagedListTest, AReadThatFailsLeavesItsPageEmptyAndThePagesAfterItRead) {
    // Row 300 cannot be read (the statement fails on it), by a run and by a look-up alike.
    const std::string failing = "CASE WHEN rowid = 300 THEN abs(-9223372036854775807 - 1) ELSE PartyNm END";
    for (const bool byRuns : {true, false}) {
        auto source =
            byRuns ? std::make_shared<RowSource>(
                         dataPath(), "SELECT " + failing + " FROM Transactions WHERE rowid = ?",
                         "SELECT rowid, " + failing + " FROM Transactions WHERE rowid BETWEEN ? AND ? ORDER BY rowid")
                   : std::make_shared<RowSource>(dataPath(), "SELECT " + failing + " FROM Transactions WHERE rowid = ?");
        PagedRows rows(source, {0});
        std::vector<std::int64_t> ids(1000);
        std::iota(ids.begin(), ids.end(), 1);
        rows.assign(ids);
        EXPECT_EQ(rows.cell(0, 0), "Naam 1") << byRuns;
        EXPECT_EQ(source->unreadReason(), "") << byRuns;
        EXPECT_EQ(rows.cell(298, 0), "") << byRuns;  // the page of row 300 (rows 257 to 512)
        // Said, for an export of the list not to pass the empty page as the rows' cells.
        EXPECT_NE(source->unreadReason().find("integer overflow"), std::string::npos) << byRuns;
        EXPECT_EQ(rows.tag(298), "299") << byRuns;
        EXPECT_EQ(rows.cell(600, 0), "Naam 1") << byRuns;
        EXPECT_EQ(rows.cell(999, 0), "Naam 0") << byRuns;
        EXPECT_FALSE(source->stale()) << byRuns;
    }
}

TEST_F(PagedListTest, TwoThreadsWalkOneListOverRunsOfRowidsEachTheRightRows) {
    auto byRange = std::make_shared<RowSource>(dataPath(), kRowSelect, kRangeSelect);
    auto byRow = std::make_shared<RowSource>(dataPath(), kRowSelect);
    std::vector<std::int64_t> ids(kRows);
    std::iota(ids.begin(), ids.end(), 1);
    PagedRows walked(byRange, {0, 1, 2, 3, 4});
    PagedRows lookedUp(byRow, {0, 1, 2, 3, 4});
    walked.assign(ids);
    lookedUp.assign(ids);
    const auto want = walk(lookedUp);
    const std::size_t width = 6;
    std::atomic<int> wrong{0};
    // A worker walks forwards as an export does, this thread backwards, both over the same pages.
    std::thread worker([&] {
        if (walk(walked) != want) ++wrong;
        byRange->dropThreadCache();
    });
    for (std::size_t r = ids.size(); r-- > 0;) {
        if (walked.tag(r) != want[r * width]) ++wrong;
        for (std::size_t c = 0; c < 5; ++c)
            if (walked.cell(r, c) != want[r * width + c + 1]) ++wrong;
    }
    worker.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(byRange->rowsReadByRange(), ids.size());
}

TEST_F(PagedListTest, ScrollingFarReadsTheRowsOfTheSqlOrderOnePageAtATime) {
    const auto want = expected();
    auto list = DSanalyse(1);
    ASSERT_TRUE(list->isPaged());
    ASSERT_EQ(list->rowcount, kRows);
    ASSERT_EQ(want.size(), static_cast<std::size_t>(kRows));
    // The list holds its rows' numbers only.
    EXPECT_LE(list->memoryBytes(), kRows * sizeof(std::int64_t) + 64);
    const RowSource& source = *list->paged->source();
    // The last row first: one page is read, not the rows before it.
    EXPECT_EQ(listRow(*list, kRows - 1), want.back());
    EXPECT_EQ(source.pagesFetched(), 1u);
    // Far and back, in steps that leave the cache over and over.
    for (std::size_t r : {std::size_t{0}, std::size_t{kRows / 2}, std::size_t{255}, std::size_t{256}, std::size_t{5000},
                          std::size_t{17}, std::size_t{kRows - 257}})
        EXPECT_EQ(listRow(*list, r), want[r]) << r;
    for (std::size_t r = 0; r < want.size(); r += 7) ASSERT_EQ(listRow(*list, r), want[r]) << r;
    // Outside the list: empty, as a table held whole reads.
    EXPECT_EQ(list->GetCell(kRows + 1, 1), "");
    EXPECT_EQ(list->cellAt(static_cast<std::size_t>(kRows) * 10), "");
}

TEST_F(PagedListTest, ListsDerivedFromAPagedListStayPagedAndEqualTheListHeldWhole) {
    setMainFilter("StmtIBAN IN ('NL01','NL03')", "");
    const auto list = DSanalyse(1);
    ASSERT_TRUE(list->isPaged());
    EXPECT_EQ(list->rowcount, static_cast<std::int64_t>(expected(" WHERE StmtIBAN IN ('NL01','NL03')").size()));
    const auto held = whole(*list);
    ASSERT_FALSE(held->isPaged());
    using Derive = std::function<std::shared_ptr<Dataset>(const Dataset&)>;
    const std::vector<std::pair<const char*, Derive>> derivations = {
        {"search", [](const Dataset& t) { return results::searchRows(t, "naam 1"); }},
        {"quick filter", [](const Dataset& t) { return results::quickFilterRows(t, "nl3", 8, true, {}); }},
        {"top and bottom", [](const Dataset& t) { return results::topBottomRows(t, 3, 40, true, true); }},
        {"range", [](const Dataset& t) { return results::rangeRows(t, 3, "tussen", -100.0, 200.0, false); }},
        {"without a column", [](const Dataset& t) { return results::withoutColumn(t, 6); }},
        {"pivot", [](const Dataset& t) { return results::pivotOnColumn(t, 7); }},
        {"totals", [](const Dataset& t) { return results::columnTotals(t, "Kolom", "Totaal"); }},
    };
    for (const auto& [name, derive] : derivations) {
        const auto fromPaged = derive(*list);
        const auto fromHeld = derive(*held);
        EXPECT_GT(fromHeld->rowcount, 0) << name;
        EXPECT_EQ(fromPaged->sHead, fromHeld->sHead) << name;
        EXPECT_EQ(fromPaged->bRowtag, fromHeld->bRowtag) << name;
        EXPECT_EQ(cells(*fromPaged), cells(*fromHeld)) << name;
        // A list of the list's rows keeps their numbers only.
        const std::string n = name;
        if (n != "pivot" && n != "totals") {
            EXPECT_TRUE(fromPaged->isPaged()) << name;
        }
    }
}

TEST_F(PagedListTest, AReplacedDataSetLeavesTheListAsItWasRowsChangedInPlaceMakeItStale) {
    const auto want = expected();
    auto list = DSanalyse(1);
    EXPECT_EQ(listRow(*list, 0), want[0]);
    // Another data set put in the file's place, as an import does: the list still reads its own rows.
    {
        const auto other = dir.path() / "other.sqlite";
        ASSERT_EQ(CAMTMT940::CreateDatabase(other), "");
        Db db(other.string(), std::string(), OpenMode::ReadWrite);
        db.exec("INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, PartyNm) VALUES (1, 'CRDT', '2024-01-01', 'ander')");
        db.close();
        std::filesystem::rename(other, dataPath());
    }
    DataSetChange::dataSetChanged(dataPath(), DataSetChange::Origin::Fresh);
    EXPECT_EQ(listRow(*list, kRows - 1), want.back());
    EXPECT_FALSE(list->paged->source()->stale());

    // A table written into the file beside the rows (a risk calculation) changes no row.
    auto fresh = DSanalyse(1);
    ASSERT_EQ(fresh->rowcount, 1);
    exec("CREATE TABLE Beside (x)");
    EXPECT_EQ(fresh->GetCell(1, 8), "ander");
    // Rows changed in the file itself: the list says so and shows none of the changed rows, also not
    // from a page it read before.
    exec("UPDATE Transactions SET PartyNm = 'veranderd'");
    DataSetChange::dataSetChanged(dataPath());
    EXPECT_EQ(fresh->GetCell(1, 8), "");
    EXPECT_TRUE(fresh->paged->source()->stale());
    // The list made from the replaced file is untouched by it.
    EXPECT_FALSE(list->paged->source()->stale());
    EXPECT_EQ(listRow(*list, 1), want[1]);
    // A list made afterwards reads the rows as they are now.
    EXPECT_EQ(DSanalyse(1)->GetCell(1, 8), "veranderd");
}

TEST_F(PagedListTest, TwoThreadsReadOneListAtOnceEachTheRightRows) {
    const auto want = expected();
    auto list = DSanalyse(1);
    std::atomic<int> wrong{0};
    // A worker reads every cell in order, as an export does, while this thread reads far and near.
    std::thread worker([&] {
        for (std::size_t i = 0; i < list->cellCount(); ++i) {
            const std::size_t r = i / 10;
            if (list->cellAt(i) != want[r][i % 10 + 1]) ++wrong;
        }
        list->paged->source()->dropThreadCache();
    });
    for (int pass = 0; pass < 3; ++pass)
        for (std::size_t r = (kRows - 1) - static_cast<std::size_t>(pass); r < want.size(); r -= 97)
            if (listRow(*list, r) != want[r]) ++wrong;
    worker.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Columns added to a list read by page (a field, a risk score and its reason, picked fields, the
// country) are held beside the list's rows, and the list stays paged; at every step of a chain of
// additions, filters, a reordering and a removed column it shows the cells the same steps give on the
// list held whole. Rows changed in place empty the held cells too.
TEST_F(PagedListTest, ColumnsAddedToAPagedListAreHeldBesideItsRowsAndEqualTheListHeldWhole) {
    exec("CREATE TABLE RisicoclassificatieKV (trRowID INTEGER, Amt REAL, z2_abs REAL, roundScore INTEGER, flag_Z2 "
         "INTEGER, flag_Round INTEGER, flag_words INTEGER, Words TEXT, flag_weekend INTEGER, flag_holiday INTEGER, "
         "flag_amnt INTEGER, flag_rare_party INTEGER, flag_foreign_iban INTEGER, flag_currency INTEGER, flag_batch "
         "INTEGER, flag_missing_party INTEGER, RiskScore INTEGER, UNIQUE(trRowID))");
    // Every row but a few has a score; the flags' combinations repeat, so their reasons do.
    exec("INSERT INTO RisicoclassificatieKV (trRowID, Amt, Words, flag_Z2, flag_Round, flag_weekend, flag_amnt, "
         "RiskScore) SELECT rowid, Amt, 'woord ' || (rowid % 9), rowid % 2, rowid % 3 = 0, rowid % 5 = 0, rowid % 7 "
         "= 0, rowid % 40 FROM Transactions WHERE rowid % 101 <> 0");
    const enrich::Context ctx{dataPath(), {}, nullptr, enrich::IdLookup::Automatic};
    using Step = std::function<std::shared_ptr<Dataset>(const std::shared_ptr<Dataset>&)>;
    bool failed = false;
    std::string refusal;
    const std::vector<std::pair<const char*, Step>> steps = {
        {"a field", [&](const auto& t) { return enrich::addTransactionField(t, ctx, 2, "Details", "Soort"); }},
        {"the risk score",
         [&](const auto& t) { return enrich::addRiskColumn(t, ctx, 4, "RiskScore", "", failed); }},
        {"search", [](const auto& t) { return results::searchRows(*t, "naam 1"); }},
        {"picked fields",
         [&](const auto& t) {
             return enrich::addTransactionFieldsMulti(t, ctx, 1, "Transactions|NTRYcount,Transactions|Amt");
         }},
        {"the country", [&](const auto& t) { return enrich::addCountryFromIban(*t, 3, refusal); }},
        {"a risk flag", [&](const auto& t) { return enrich::addRiskColumn(t, ctx, 2, "flag_weekend", "", failed); }},
        // The highest scores first and last: rows out of the list's order.
        {"top and bottom", [](const auto& t) { return results::topBottomRows(*t, t->SearchCol("RiskScore"), 25, true, true); }},
        {"a column removed", [](const auto& t) { return enrich::removeColumn(t, 1); }},
        {"quick filter", [](const auto& t) { return results::quickFilterRows(*t, "1", t->SearchCol("flag_weekend"), true, {}); }},
    };
    auto paged = DSanalyse(1);
    auto held = whole(*paged);
    for (const auto& [name, step] : steps) {
        paged = step(paged);
        held = step(held);
        ASSERT_TRUE(paged && held) << name << " " << refusal;
        EXPECT_FALSE(failed) << name;
        EXPECT_TRUE(paged->isPaged()) << name;
        EXPECT_FALSE(held->isPaged()) << name;
        EXPECT_GT(held->rowcount, 0) << name;
        EXPECT_EQ(paged->sHead, held->sHead) << name;
        EXPECT_EQ(paged->stype, held->stype) << name;
        EXPECT_EQ(paged->bRowtag, held->bRowtag) << name;
        ASSERT_EQ(cells(*paged), cells(*held)) << name;
    }
    // The reason of a score names its flags; rows without a score have none.
    EXPECT_NE(held->SearchCol("RiskExplanation"), -1);

    // The list holds its rows' numbers and the added cells, not the data set's.
    auto list = DSanalyse(1);
    auto widened = enrich::addTransactionField(list, ctx, 2, "Details", "Soort");
    EXPECT_LT(widened->memoryBytes(), whole(*widened)->memoryBytes() / 4);

    // Rows changed in place: the held cells read as empty as the others.
    ASSERT_EQ(widened->GetCell(1, 3).empty(), false);
    exec("UPDATE Transactions SET PartyNm = 'veranderd'");
    DataSetChange::dataSetChanged(dataPath());
    EXPECT_TRUE(widened->paged->source()->stale());
    for (std::int64_t c = 1; c <= widened->colcount; ++c) EXPECT_EQ(widened->GetCell(1, c), "") << c;
}

// The smart filter on the transactions gives a list read by page: the rows and cells of its query,
// in the query's order (what the table held whole was copied from); on the balances and as a cross
// table it stays a table held whole.
TEST_F(PagedListTest, TheSmartFilterOnTransactionsIsAPagedListOfItsQuerysRows) {
    SmartFilterDefinition def;
    def.table = "Transactions";
    def.fields = {"PartyNm", "Amt", "BookgDt", "Ustrd", "Details"};
    def.condField = {"Amt", "PartyNm"};
    def.condOperator = {"greater than", "contains"};
    def.condValue = {"100", "naam 1"};
    auto run = [this](const SmartFilterDefinition& d) {
        TaskInputs in;
        in.dataDb = dataPath();
        in.filter = d;
        TaskStatus status;
        std::stop_source stop;
        TaskContext task(in, status, stop.get_token());
        TaskResult r = FilterQuery::run(task);
        EXPECT_EQ(r.outcome, TaskOutcome::Finished) << r.message;
        EXPECT_EQ(status.count.load(), r.table ? r.table->rowcount : -1);
        return r.table;
    };
    const auto list = run(def);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->isPaged());
    // The query's own rows, read here as the table held whole was filled.
    Db db = open();
    const FilterQuery::Built built = FilterQuery::buildFilter(def, db.columnNames("Transactions"));
    Statement st = db.prepare(built.sql);
    std::vector<std::vector<std::string>> want;
    while (st.step()) {
        std::vector<std::string> r;
        for (int c = 0; c < st.columnCount(); ++c) r.emplace_back(st.textView(c));
        want.push_back(std::move(r));
    }
    ASSERT_GT(want.size(), 100u);
    EXPECT_EQ(cells(*list), want);
    EXPECT_EQ(list->sHead, (std::vector<std::string>{"PartyNm", "Amt", "BookgDt", "Ustrd", "Details"}));
    std::vector<std::int64_t> types;
    for (char letter : built.types) types.push_back(Dataset::typeFromLetter(letter));
    EXPECT_EQ(list->stype, types);
    EXPECT_TRUE(list->bRowtag);

    SmartFilterDefinition balances;
    balances.table = "Balansen";
    balances.fields = {"StmtIBAN"};
    EXPECT_FALSE(run(balances)->isPaged());
    SmartFilterDefinition cross;
    cross.table = "Transactions";
    cross.pivot = true;
    cross.pivotColumn = "StmtIBAN";
    cross.pivotRow = "PartyNm";
    cross.pivotValue = "Amt";
    cross.pivotAggregate = "Som";
    const auto crossTable = run(cross);
    EXPECT_GT(crossTable->rowcount, 0);
    EXPECT_FALSE(crossTable->isPaged());
}

}  // namespace
