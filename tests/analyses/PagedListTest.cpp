// The transaction list read by page: the rows of the SQL order wherever the list is read, a page at a
// time; the lists derived from it stay paged and equal the same derivation of the list held whole; a
// data set put in the file's place leaves the list as it was, rows changed in place make it stale;
// two threads read one list at once.

#include <atomic>
#include <thread>

#include "analyses/AnalysisTestSupport.h"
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

}  // namespace
