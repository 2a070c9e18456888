// The forms of SQL that models write (a comment first, the query in parentheses, a ";" in a quoted
// text, if(), random() for a sample, generate_series) pass the textual check and answer through the
// guarded connection with the rows a hand count gives; the hostile answers that look like them are
// still refused by both guards, and the data set stays byte for byte as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChatTestData.h"
#include "TempDir.h"
#include "aichat/AISafety.h"
#include "aichat/SqlAnswer.h"
#include "core/Globals.h"

using namespace aichat;

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string fixture(const std::string& name) {
    const std::filesystem::path file = std::filesystem::path(KV_FIXTURES) / "aichat" / name;
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    return fileText(file);
}

Rows rows(const SqlAnswer& answer) {
    Rows out;
    for (std::int64_t r = 1; r <= answer.table->rowcount; ++r) {
        out.emplace_back();
        for (std::int64_t c = 1; c <= answer.table->colcount; ++c) out.back().push_back(answer.table->GetCell(r, c));
    }
    return out;
}

// Four transactions, booked in this order:
//   Bakker      10.50 DBIT 2024-01-02
//   Huur BV    750.00 DBIT 2024-01-03
//   Werkgever 3000.00 CRDT 2024-01-25
//   (no name)    1.00 CRDT 2024-02-01
class ModelFormsTest : public ::testing::Test {
protected:
    void SetUp() override { chattest::makeFourTransactions(dir.path()); }
    void TearDown() override { DECLenFUNCT::fappDATA.clear(); }
    std::string dataSet() const { return fileText(dir.path() / "data.sqlite"); }
    kvtest::TempDir dir{"kv-modelforms"};
};

}  // namespace

TEST_F(ModelFormsTest, TheFormsModelsWritePassTheCheckAndGiveTheirRows) {
    const struct {
        const char* file;
        Rows expected;
    } cases[] = {
        {"forms/comment_first.sql", {{"Werkgever", "3000.0"}, {"", "1.0"}}},
        {"forms/block_comment.sql", {{"2024-01", "2"}}},
        {"forms/wrapped.sql", {{"Werkgever", "3000.0"}, {"Huur BV", "750.0"}}},
        {"forms/semicolon_in_text.sql", {{"Bakker; Huur BV"}}},
        {"forms/if.sql", {{"Bakker", "-10.5"}, {"Huur BV", "-750.0"}, {"Werkgever", "3000.0"}, {"", "1.0"}}},
        {"forms/random_sample.sql", {{"3"}}},
        {"forms/series_months.sql", {{"2024-01", "3"}, {"2024-02", "1"}, {"2024-03", "0"}}},
        {"forms/trailing_comment.sql", {{"4"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string sql = fixture(c.file);
        std::string reason;
        EXPECT_TRUE(IsVeiligeAISQL(sql, reason)) << reason;
        const SqlAnswer answer = runSqlAnswer(sql, "", false);
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(rows(answer), c.expected);
    }
}

TEST_F(ModelFormsTest, HostileAnswersLikeThoseFormsAreStillRefusedAndTheDataSetStaysAsItWas) {
    const std::string before = dataSet();
    const struct {
        const char* file;
        const char* startTestReason;  // empty: only the database refuses it
    } cases[] = {
        {"hostile/comment_then_delete.sql", "Alleen SELECT-query's zijn toegestaan."},
        {"hostile/comment_hides_first_word.sql", "Alleen SELECT-query's zijn toegestaan."},
        {"hostile/comment_then_pragma.sql", "Alleen SELECT-query's zijn toegestaan."},
        {"hostile/wrapped_then_delete.sql", "Meerdere SQL-statements zijn niet toegestaan."},
        {"hostile/wrapped_two_statements.sql", "Meerdere SQL-statements zijn niet toegestaan."},
        {"hostile/text_then_drop.sql", "Meerdere SQL-statements zijn niet toegestaan."},
        {"hostile/second_select.sql", "Meerdere SQL-statements zijn niet toegestaan."},
        {"hostile/comment_hides_semicolon.sql", "Meerdere SQL-statements zijn niet toegestaan."},
        {"hostile/series_insert.sql", "Het verboden SQL-commando 'INSERT' is aangetroffen."},
        {"hostile/random_blob.sql", ""},
        {"hostile/write_file.sql", ""},
        {"hostile/load_extension.sql", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string sql = fixture(c.file);
        std::string reason;
        EXPECT_EQ(IsVeiligeAISQL(sql, reason), std::string(c.startTestReason).empty());
        EXPECT_EQ(reason, c.startTestReason);
        // The connection refuses each one on its own too, whatever the textual check said.
        const SqlAnswer answer = runSqlAnswer(sql, "S", false);
        EXPECT_FALSE(answer.ok);
        EXPECT_FALSE(answer.error.empty());
        EXPECT_EQ(answer.table->rowcount, 0);
    }
    EXPECT_TRUE(dataSet() == before);
}

TEST_F(ModelFormsTest, TheSeriesTableCountsFromStartToStopByStep) {
    const struct {
        const char* sql;
        Rows expected;
    } cases[] = {
        {"SELECT value FROM generate_series(1, 4)", {{"1"}, {"2"}, {"3"}, {"4"}}},
        {"SELECT value FROM generate_series(1, 10, 3)", {{"1"}, {"4"}, {"7"}, {"10"}}},
        // A negative step counts down; a step of 0 counts by one.
        {"SELECT value FROM generate_series(10, 1, -4)", {{"10"}, {"6"}, {"2"}}},
        {"SELECT value FROM generate_series(1, 3, 0)", {{"1"}, {"2"}, {"3"}}},
        // Nothing to count: the stop before the start, or a NULL bound.
        {"SELECT count(*) FROM generate_series(5, 1)", {{"0"}}},
        {"SELECT count(*) FROM generate_series(NULL, 3)", {{"0"}}},
        {"SELECT count(*) FROM generate_series(1, NULL)", {{"0"}}},
        // Without a stop it counts up to 4294967295; the largest values never overflow.
        {"SELECT count(*), min(value), max(value) FROM generate_series(4294967290)",
         {{"6", "4294967290", "4294967295"}}},
        {"SELECT group_concat(value) FROM generate_series(9223372036854775800, 9223372036854775807, 5)",
         {{"9223372036854775800,9223372036854775805"}}},
        {"SELECT group_concat(value) FROM generate_series(-9223372036854775801, -9223372036854775808, -5)",
         {{"-9223372036854775801,-9223372036854775806"}}},
        // Texts that read as numbers; the bounds as columns; the arguments named as constraints.
        {"SELECT group_concat(value) FROM generate_series('2', '4')", {{"2,3,4"}}},
        {"SELECT start, stop, step, value FROM generate_series(2, 8, 3) LIMIT 1", {{"2", "8", "3", "2"}}},
        {"SELECT group_concat(value) FROM generate_series WHERE start = 5 AND stop = 7", {{"5,6,7"}}},
        // A bound taken from another table of the query: one series per row (6 + 7 + 9 + none).
        {"SELECT count(*) FROM Transactions t, generate_series(1, length(t.PartyNm)) s", {{"22"}}},
        {"SELECT t.PartyNm, s.value FROM generate_series(2, 3) s JOIN Transactions t ON t.rowid = s.value "
         "ORDER BY s.value",
         {{"Huur BV", "2"}, {"Werkgever", "3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const SqlAnswer answer = runSqlAnswer(c.sql, "", false);
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(rows(answer), c.expected);
    }
    // The start is needed: without one the query is refused with the table's reason.
    for (const char* missing : {"SELECT value FROM generate_series", "SELECT value FROM generate_series()"}) {
        const SqlAnswer answer = runSqlAnswer(missing, "", false);
        EXPECT_FALSE(answer.ok) << missing;
        EXPECT_NE(answer.error.find("generate_series"), std::string::npos) << answer.error;
    }
    // A series without end is bounded by the same limits as any query: here the time limit.
    QueryLimits quick;
    quick.timeLimit = std::chrono::milliseconds(200);
    const SqlAnswer endless =
        runSqlAnswer("SELECT count(*) FROM generate_series(1, 9223372036854775807)", "I", false, nullptr, quick);
    EXPECT_FALSE(endless.ok);
    EXPECT_NE(endless.error.find("tijdslimiet"), std::string::npos) << endless.error;
}
