// The readers' row writer (readers/shared/PendingRow.h): a column whose value is the one of the row before is
// not bound again, so each stored row must still hold exactly its own values, whatever the columns
// did in the rows before it (NULL, the empty text, a text, a number, a numeric column's text that is
// no number), also once a row with a column not written before has prepared the statement anew.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/Db.h"
#include "readers/shared/PendingRow.h"

namespace {

constexpr std::array<std::string_view, 4> kColumns = {"Name", "Amt", "Note", "Number"};
// Amt has REAL affinity: a decimal text is bound as its number.
constexpr std::uint64_t kNumeric = std::uint64_t{1} << 1;

using Row = pendingrow::RowRecord<4>;

// One stored cell as typeof(column) and its text ("null" for NULL).
std::string cell(Statement& st, int column) {
    return st.getText(2 * column) + ":" + (st.getText(2 * column) == "null" ? "" : st.getText(2 * column + 1));
}

}  // namespace

TEST(RowWriter, EveryRowHoldsItsOwnValuesWhenColumnsRepeatOrChange) {
    Db db(":memory:", std::string(), OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE T (Name TEXT, Amt REAL, Note TEXT, Number INTEGER)");
    pendingrow::RowWriter<4> writer(db, "T", kColumns, kNumeric);

    struct Case {
        const char* name;  // nullptr: no value
        const char* amount;
        const char* note;
        long long number;  // -1: no value
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"x", "12.50", nullptr, 7, "text:x real:12.5 null: integer:7"},
        // Note written for the first time: the statement is prepared anew over the wider set.
        {"x", "12.50", "", 7, "text:x real:12.5 text: integer:7"},
        {"x", "12.50", "", 7, "text:x real:12.5 text: integer:7"},
        {"", "abc", "", 8, "text: text:abc text: integer:8"},
        {nullptr, "abc", "y", 8, "null: text:abc text:y integer:8"},
        {"xy", nullptr, "y", -1, "text:xy null: text:y null:"},
        {"x", "1", nullptr, -1, "text:x real:1.0 null: null:"},
        {"x", "1.0", "", 9, "text:x real:1.0 text: integer:9"},
        {"", "", "", 9, "text: text: text: integer:9"},
        {nullptr, nullptr, nullptr, -1, "null: null: null: null:"},
        {"x", "12.50", "y", 7, "text:x real:12.5 text:y integer:7"},
    };
    for (const Case& c : cases) {
        Row row;
        if (c.name) row.set(0, c.name);
        if (c.amount) row.set(1, c.amount);
        if (c.note) row.set(2, c.note);
        if (c.number >= 0) row.setNumber(3, c.number);
        writer.insert(row);
        // The writer's own copies of the texts are what is bound: the caller's row may change at once.
        row.set(0, "changed");
        row.set(2, "changed");
    }
    Statement st = db.prepare(
        "SELECT typeof(Name), Name, typeof(Amt), Amt, typeof(Note), Note, typeof(Number), Number FROM T ORDER BY "
        "rowid");
    for (const Case& c : cases) {
        ASSERT_TRUE(st.step());
        EXPECT_EQ(cell(st, 0) + " " + cell(st, 1) + " " + cell(st, 2) + " " + cell(st, 3), c.expected);
    }
    EXPECT_FALSE(st.step());
}
