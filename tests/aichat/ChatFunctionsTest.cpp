// The SQL functions the data chat offers a model: every name on its allow-list is one this SQLite
// knows, and a window function, a JSON function and the maths functions answer through the chat's
// guarded connection with the rows a hand calculation gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChatTestData.h"
#include "TempDir.h"
#include "aichat/SqlAnswer.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "store/DataDb.h"

using namespace aichat;

namespace {

// Four transactions, booked in this order:
//   Bakker      10.50 DBIT 2024-01-02
//   Huur BV    750.00 DBIT 2024-01-03
//   Werkgever 3000.00 CRDT 2024-01-25
//   (no name)    1.00 CRDT 2024-02-01
class ChatFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        chattest::makeFourTransactions(dir.path());
    }
    void TearDown() override { DECLenFUNCT::fappDATA.clear(); }

    // The answer's cells, row by row, as text.
    static std::vector<std::vector<std::string>> rows(const SqlAnswer& answer) {
        std::vector<std::vector<std::string>> out;
        for (std::int64_t r = 1; r <= answer.table->rowcount; ++r) {
            out.emplace_back();
            for (std::int64_t c = 1; c <= answer.table->colcount; ++c) out.back().push_back(answer.table->GetCell(r, c));
        }
        return out;
    }
    kvtest::TempDir dir{"kv-chatfunctions"};
};

using Rows = std::vector<std::vector<std::string>>;

}  // namespace

TEST_F(ChatFunctionsTest, EveryAllowedFunctionIsKnownToTheLibrary) {
    // A scalar, aggregate or window function is in the library's function list; a table-valued one
    // (json_each, json_tree) is a table that a query can read.
    Db db((dir.path() / "data.sqlite").string(), "", OpenMode::ReadOnly);
    Statement function = db.prepare("SELECT 1 FROM pragma_function_list WHERE name = ?1");
    for (const std::string& name : allowedFunctions()) {
        function.reset();
        function.bind(1, name);
        if (function.step()) continue;
        const SqlAnswer table = runSqlAnswer("SELECT count(*) FROM " + name + "('[1, [2, 3]]')", "I", false);
        EXPECT_TRUE(table.ok) << name << " is not a function of this SQLite: " << table.error;
    }
    // The two table-valued ones by hand: json_each walks the top level (two elements), json_tree
    // every node (the array, 1, the inner array, 2 and 3).
    const SqlAnswer each = runSqlAnswer(
        "SELECT (SELECT count(*) FROM json_each('[1, [2, 3]]')), (SELECT count(*) FROM json_tree('[1, [2, 3]]'))",
        "II", false);
    ASSERT_TRUE(each.ok) << each.error;
    EXPECT_EQ(rows(each), (Rows{{"2", "5"}}));
}

TEST_F(ChatFunctionsTest, WindowJsonAndMathsFunctionsAnswerThroughTheGuardedConnection) {
    // Window functions: the running total by booking date, the rank by amount (largest first) and
    // the amount booked before.
    const SqlAnswer window = runSqlAnswer(
        "SELECT PartyNm, sum(Amt) OVER (ORDER BY BookgDt), rank() OVER (ORDER BY Amt DESC), "
        "lag(Amt) OVER (ORDER BY BookgDt) FROM Transactions ORDER BY BookgDt",
        "SRIR", false);
    ASSERT_TRUE(window.ok) << window.error;
    EXPECT_EQ(rows(window), (Rows{{"Bakker", "10.5", "3", ""},
                                  {"Huur BV", "760.5", "2", "10.5"},
                                  {"Werkgever", "3760.5", "1", "750.0"},
                                  {"", "3761.5", "4", "3000.0"}}));

    // JSON: the debits gathered into an array (two elements, the second one the rent) and a value
    // taken out of an object with ->>.
    const SqlAnswer json = runSqlAnswer(
        "SELECT json_array_length(json_group_array(PartyNm)), json_extract(json_group_array(PartyNm), '$[1]'), "
        "json_object('n', count(*)) ->> '$.n' FROM (SELECT PartyNm FROM Transactions WHERE CdtDbtInd = 'DBIT' "
        "ORDER BY BookgDt)",
        "ISI", false);
    ASSERT_TRUE(json.ok) << json.error;
    EXPECT_EQ(rows(json), (Rows{{"2", "Huur BV", "2"}}));

    // Maths: sqrt(750) = 27.38613, log10(750) = 2.87506, 2^10 = 1024, floor(-2.5) = -3, ceil(2.1) = 3,
    // 3000 mod 7 = 4 (7 * 428 = 2996), pi = 3.14159.
    const SqlAnswer maths = runSqlAnswer(
        "SELECT round(sqrt(Amt), 5), round(log10(Amt), 5), pow(2, 10), floor(-2.5), ceil(2.1), "
        "mod((SELECT Amt FROM Transactions WHERE PartyNm = 'Werkgever'), 7), round(pi(), 5) "
        "FROM Transactions WHERE PartyNm = 'Huur BV'",
        "RRRRRRR", false);
    ASSERT_TRUE(maths.ok) << maths.error;
    EXPECT_EQ(rows(maths), (Rows{{"27.38613", "2.87506", "1024.0", "-3.0", "3.0", "4.0", "3.14159"}}));
}
