// What a query of the AI may hold in memory: the result keeps at most a number of bytes and says
// where it was cut, and SQLite's own memory for the query (a sort that holds every row) has a budget
// of its own. The process's peak memory while such a query goes on is measured, not guessed.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ChatTestData.h"
#include "TempDir.h"
#include "aichat/SqlAnswer.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Text.h"

using namespace aichat;

namespace {

constexpr std::int64_t kMB = 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks resident in its quarantine (256 MB) and a shadow of an eighth of
// what is in use, so the process's resident memory no longer measures the query: the budgets are
// then not judged by it, and the watcher stops only a query that runs away.
constexpr bool kResidentMeasuresTheQuery = false;
#else
constexpr bool kResidentMeasuresTheQuery = true;
#endif

// Where the watcher stops a query that grows beyond its bound.
std::int64_t watchLimit(std::int64_t bound) { return kResidentMeasuresTheQuery ? bound : 2 * bound + 512 * kMB; }

std::string fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(KV_FIXTURES) / "aichat" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

// A field of /proc/self/status in bytes ("VmRSS:", "VmHWM:").
std::int64_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        long long kb = 0;
        if (line.rfind(field, 0) == 0 && std::sscanf(line.c_str() + std::strlen(field), "%lld", &kb) == 1)
            return kb * 1024;
    }
    ADD_FAILURE() << "no " << field << " in /proc/self/status";
    return 0;
}

// How far the process's resident memory rose above where it stood when the query began. A watcher
// stops the query (through cancel) once the process has grown by `stopAt`, so that a query without a
// bound cannot take the machine's memory before the test fails.
template <typename Query>
std::int64_t peakGrowth(Query&& query, QueryCancel& cancel, std::int64_t stopAt) {
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // the peak (VmHWM) starts again from the present size
    }
    const std::int64_t before = statusBytes("VmRSS:");
    EXPECT_LE(statusBytes("VmHWM:"), before + 16 * kMB) << "the peak was not reset";
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            if (statusBytes("VmRSS:") - before > stopAt) {
                cancel.interrupt();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    query();
    done = true;
    watcher.join();
    return statusBytes("VmHWM:") - before;
}

class QueryBudgetTest : public ::testing::Test {
protected:
    void SetUp() override { chattest::makeFourTransactions(dir.path()); }
    void TearDown() override {
        DECLenFUNCT::fappDATA.clear();
        DECLenFUNCT::resetToInitial();
    }
    kvtest::TempDir dir{"kv-querybudget"};
};

}  // namespace

TEST_F(QueryBudgetTest, FourHundredWideValuesAreCutAtTheResultsBudget) {
    // Four hundred values of 60,000,000 bytes, each under the value cap: 24 GB if all were kept.
    QueryLimits limits;  // as the chat has them, with time to spare on a busy machine
    limits.timeLimit = std::chrono::minutes(5);
    // The kept result and, in flight, the value SQLite makes and the one it made before.
    const std::int64_t bound = limits.maxResultBytes + 3 * static_cast<std::int64_t>(limits.maxValueBytes);
    SqlAnswer answer;
    QueryCancel cancel;
    const std::int64_t growth = peakGrowth(
        [&] { answer = runSqlAnswer(fixture("budget/wide_values.sql"), "S", false, &cancel, limits); }, cancel,
        watchLimit(bound));
    if (kResidentMeasuresTheQuery) {
        EXPECT_LT(growth, bound) << growth / kMB << " MB";
    }
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_TRUE(answer.cut);
    EXPECT_EQ(answer.cutAtBytes, limits.maxResultBytes);
    // Eight values of 60,000,000 bytes fit in 512 MB, a ninth does not.
    ASSERT_EQ(answer.table->rowcount, 8);
    EXPECT_EQ(answer.table->cellView(8, 1).size(), 60000000u);
    EXPECT_EQ(answer.table->cellView(8, 1).substr(59999995), "00008");
    EXPECT_EQ(cutNotice(answer), "Het resultaat is afgekapt bij 512 MB; de query gaf meer.");
}

TEST_F(QueryBudgetTest, ASortOfWideValuesStopsAtSQLitesBudget) {
    // Sorting keeps every row in memory before the first one comes (temporary data stays in memory):
    // four hundred values of 10,000,000 bytes, 4 GB, without a budget.
    QueryLimits limits;
    limits.timeLimit = std::chrono::minutes(5);
    limits.maxWorkingBytes = 128 * kMB;
    const std::int64_t bound = limits.maxWorkingBytes + 64 * kMB;
    SqlAnswer answer;
    QueryCancel cancel;
    const std::int64_t growth = peakGrowth(
        [&] { answer = runSqlAnswer(fixture("budget/wide_values_sorted.sql"), "S", false, &cancel, limits); }, cancel,
        watchLimit(bound));
    if (kResidentMeasuresTheQuery) {
        EXPECT_LT(growth, bound) << growth / kMB << " MB";
    }
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "niet genoeg geheugen voor de query: de query had meer dan 128 MB werkgeheugen nodig");
    EXPECT_EQ(answer.table->rowcount, 0);

    // The same budget leaves room for what fits it: two of those values, sorted (the sort keeps its
    // sorted pieces in memory beside the row it reads, some 35 MB a value of 10 MB).
    const SqlAnswer fits = runSqlAnswer(
        "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 2) "
        "SELECT substr(printf('%010000000d', i), -2) AS tail FROM r ORDER BY printf('%010000000d', i) DESC",
        "S", false, nullptr, limits);
    ASSERT_TRUE(fits.ok) << fits.error;
    EXPECT_EQ(fits.table->rowcount, 2);
    EXPECT_EQ(fits.table->GetCell(1, 1), "02");
}

TEST_F(QueryBudgetTest, AResultIsCutBeforeTheRowThatDoesNotFit) {
    // Rows of 300,000 bytes and the four bytes of their cell; a row tag counts as a cell.
    QueryLimits limits;
    limits.maxResultBytes = kMB;
    const SqlAnswer answer = runSqlAnswer("SELECT value, printf('%0300000d', value) FROM generate_series(1, 10)", "ZS",
                                          false, nullptr, limits);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_TRUE(answer.cut);
    EXPECT_EQ(answer.table->rowcount, 3);
    EXPECT_EQ(answer.table->sRowtag.size(), 3u);
    // Exactly at the budget is not cut.
    limits.maxResultBytes = 3 * (300000 + 4) + 3 * (1 + 4);
    const SqlAnswer exact = runSqlAnswer("SELECT value, printf('%0300000d', value) FROM generate_series(1, 3)", "ZS",
                                         false, nullptr, limits);
    ASSERT_TRUE(exact.ok) << exact.error;
    EXPECT_FALSE(exact.cut);
    EXPECT_EQ(exact.cutAtBytes, 0);
    EXPECT_EQ(exact.table->rowcount, 3);
    // A value over the value cap counts as the notice kept in its place.
    limits.maxValueBytes = 1000;
    limits.maxResultBytes = 100;
    const SqlAnswer noticed =
        runSqlAnswer("SELECT printf('%02000d', value) FROM generate_series(1, 3)", "S", false, nullptr, limits);
    ASSERT_TRUE(noticed.ok) << noticed.error;
    EXPECT_FALSE(noticed.cut);
    EXPECT_TRUE(startsWith(noticed.table->GetCell(3, 1), "waarde van ")) << noticed.table->GetCell(3, 1);
}

TEST_F(QueryBudgetTest, TheCutIsToldInTheInterfaceLanguageWithItsNumbers) {
    SqlAnswer answer;
    answer.table = std::make_shared<Dataset>();
    answer.cut = true;
    answer.cutAtBytes = 2048 * kMB;
    const std::pair<const char*, const char*> cases[] = {
        {"NL", "Het resultaat is afgekapt bij 2.048 MB; de query gaf meer."},
        {"EN", "The result was cut off at 2,048 MB; the query returned more."},
        {"DE", "Das Ergebnis wurde bei 2.048 MB abgeschnitten; die Abfrage lieferte mehr."},
        {"FR",
         "Le r\u00e9sultat a \u00e9t\u00e9 tronqu\u00e9 \u00e0 2\u00a0048 Mo ; la requ\u00eate en renvoyait "
         "davantage."},
    };
    for (const auto& [language, expected] : cases) {
        SCOPED_TRACE(language);
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        EXPECT_EQ(cutNotice(answer), expected);
    }
    // A result cut at its rows says so as before.
    answer.cutAtBytes = 0;
    answer.table->AddHead("n", kTypeText);
    for (const char* v : {"a", "b", "c"}) answer.table->appendCell(v);
    answer.table->updateRowcount();
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    EXPECT_EQ(cutNotice(answer), "The result was cut off after 3 rows; the query returned more.");
    // The rows of a large result in the language's number form, as the count above it says them.
    answer.table->rowcount = 1000000;
    EXPECT_EQ(cutNotice(answer), "The result was cut off after 1,000,000 rows; the query returned more.");
    DECLenFUNCT::sTaal = "FR";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    EXPECT_EQ(cutNotice(answer),
              "Le r\u00e9sultat a \u00e9t\u00e9 tronqu\u00e9 apr\u00e8s 1\u00a0000\u00a0000 lignes ; la requ\u00eate "
              "en renvoyait davantage.");
}

TEST_F(QueryBudgetTest, ASortThatOutrunsTheTimeLimitStopsAtIt) {
    // Twenty million rows in a random order: SQLite sorts them before the first row comes. When the
    // whole sort was one call, the limit was seen only after it, several times the limit later (some
    // 30 s for a limit of 5 s). The limit is what this test is about, so it is the one test that
    // looks at the clock, with room for a slow machine: the query stops well within twice its limit.
    QueryLimits limits;
    limits.timeLimit = std::chrono::seconds(5);
    const auto start = std::chrono::steady_clock::now();
    const SqlAnswer answer = runSqlAnswer("SELECT value FROM generate_series(1,20000000) ORDER BY random()", "S",
                                          false, nullptr, limits);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "de query liep langer dan de tijdslimiet van 5 seconden en is gestopt");
    EXPECT_EQ(answer.table->rowcount, 0);

    // A sort that fits the limit still gives every row in order.
    const SqlAnswer small = runSqlAnswer("SELECT value FROM generate_series(1,200000) ORDER BY -value", "S", false,
                                         nullptr, QueryLimits{});
    ASSERT_TRUE(small.ok) << small.error;
    ASSERT_EQ(small.table->rowcount, 200000);
    EXPECT_EQ(small.table->GetCell(1, 1), "200000");
    EXPECT_EQ(small.table->GetCell(200000, 1), "1");
}
