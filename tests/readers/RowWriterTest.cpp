// The readers' row writer (readers/shared/PendingRow.h): a column whose value is the one of the row before is
// not bound again, so each stored row must still hold exactly its own values, whatever the columns
// did in the rows before it (NULL, the empty text, a text, a number, a numeric column's text that is
// no number), also once a row with a column not written before has prepared the statement anew.

#include <gtest/gtest.h>

#include <array>
#include <optional>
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

// A row given to the writer and what T should hold for it.
struct Case {
    const char* name;  // nullptr: no value
    const char* amount;
    const char* note;
    long long number;  // -1: no value
    std::string expected;
};

Row rowOf(const Case& c) {
    Row row;
    if (c.name) row.set(0, c.name);
    if (c.amount) row.set(1, c.amount);
    if (c.note) row.set(2, c.note);
    if (c.number >= 0) row.setNumber(3, c.number);
    return row;
}

// Every row of T in the order stored, its cells as cell() gives them.
std::vector<std::string> storedRows(Db& db) {
    Statement st = db.prepare(
        "SELECT typeof(Name), Name, typeof(Amt), Amt, typeof(Note), Note, typeof(Number), Number FROM T ORDER BY "
        "rowid");
    std::vector<std::string> rows;
    while (st.step()) rows.push_back(cell(st, 0) + " " + cell(st, 1) + " " + cell(st, 2) + " " + cell(st, 3));
    return rows;
}

}  // namespace

TEST(RowWriter, EveryRowHoldsItsOwnValuesWhenColumnsRepeatOrChange) {
    Db db(":memory:", std::string(), OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE T (Name TEXT, Amt REAL, Note TEXT, Number INTEGER)");
    pendingrow::RowWriter<4> writer(db, "T", kColumns, kNumeric);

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
        Row row = rowOf(c);
        writer.insert(row);
        // The writer's own copies of the texts are what is bound: the caller's row may change at once.
        row.set(0, "changed");
        row.set(2, "changed");
    }
    const std::vector<std::string> stored = storedRows(db);
    ASSERT_EQ(stored.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(stored[i], cases[i].expected) << "row " << i;
}

// Rows of two shapes in turns, each stored by the statement whose row before had its shape, which
// binds only what can differ from that row (its numbers and its texts that are not empty): every row
// holds its own values, its empty texts stay empty texts and its columns without a value NULL, also
// for the rows of either shape after a row with a column not written before has prepared every
// statement anew.
TEST(RowWriter, RowsOfAShapeStoredBeforeHoldTheirOwnValues) {
    Db db(":memory:", std::string(), OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE T (Name TEXT, Amt REAL, Note TEXT, Number INTEGER)");
    pendingrow::RowWriter<4> writer(db, "T", kColumns, kNumeric);

    const std::vector<Case> cases = {
        {"a1", "", nullptr, 1, "text:a1 text: null: integer:1"},
        {"", "12.50", nullptr, -1, "text: real:12.5 null: null:"},
        {"a2", "", nullptr, 2, "text:a2 text: null: integer:2"},
        {"", "3", nullptr, -1, "text: real:3.0 null: null:"},
        {"a2", "", nullptr, 2, "text:a2 text: null: integer:2"},
        {"", "abc", nullptr, -1, "text: text:abc null: null:"},
        // Note written for the first time: every statement is prepared anew over the wider set.
        {"c", "", "n", 5, "text:c text: text:n integer:5"},
        {"a3", "", nullptr, 3, "text:a3 text: null: integer:3"},
        {"", "4.25", nullptr, -1, "text: real:4.25 null: null:"},
        {"a3", "", nullptr, 4, "text:a3 text: null: integer:4"},
        {"", "4.25", nullptr, -1, "text: real:4.25 null: null:"},
        {"c", "", "n", 5, "text:c text: text:n integer:5"},
        {"c2", "", "m", 5, "text:c2 text: text:m integer:5"},
    };
    for (const Case& c : cases) writer.insert(rowOf(c));
    const std::vector<std::string> stored = storedRows(db);
    ASSERT_EQ(stored.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(stored[i], cases[i].expected) << "row " << i;
}

// What the writer tells of a numeric column's text is the number it bound it as, also for a row that
// repeats the text of the row before (not bound again), and nothing once the column holds no text.
TEST(RowWriter, TellsTheNumberANumericTextWasBoundAs) {
    Db db(":memory:", std::string(), OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE T (Name TEXT, Amt REAL, Note TEXT, Number INTEGER)");
    pendingrow::RowWriter<4> writer(db, "T", kColumns, kNumeric);
    struct Case {
        const char* amount;  // nullptr: no value
        bool wholeNumber;    // the amount column set as a whole number instead
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {"12.50", false, 12.5}, {"12.50", false, 12.5}, {"abc", false, std::nullopt}, {"abc", false, std::nullopt},
        {"", false, std::nullopt}, {nullptr, false, std::nullopt}, {"7", false, 7.0},
        {nullptr, true, std::nullopt}, {"7", false, 7.0}, {"0.01", false, 0.01},
    };
    int at = 0;
    for (const Case& c : cases) {
        Row row;
        row.set(0, "x");
        if (c.amount) row.set(1, c.amount);
        if (c.wholeNumber) row.setNumber(1, 7);
        writer.insert(row);
        EXPECT_EQ(writer.numberBound(1), c.expected) << "row " << at;
        EXPECT_EQ(writer.numberBound(0), std::nullopt) << "row " << at;  // a text column is bound as text
        ++at;
    }
}

// Rows of many shapes (which columns hold no value, the empty text, a text, a number) in an order that
// comes back to each shape after others, more shapes than the writer keeps statements for, and a
// column first written halfway: every row is stored with its own values and the next rowid, as a plain
// INSERT of the row alone stores it, and what the writer tells of a row is told of that row.
TEST(RowWriter, RowsOfManyShapesInAnyOrderAreStoredAsEachAlone) {
    Db db(":memory:", std::string(), OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE T (Name TEXT, Amt REAL, Note TEXT, Number INTEGER)");
    db.exec("CREATE TABLE R (Name TEXT, Amt REAL, Note TEXT, Number INTEGER)");
    pendingrow::RowWriter<4> writer(db, "T", kColumns, kNumeric);
    Statement plain = db.prepare("INSERT INTO R VALUES (?, ?, ?, ?)");
    const std::array<const char*, 4> texts = {"a", "12.50", "abc", "a text longer than the small-string room"};
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < 400; ++i) {
        Row row;
        plain.reset();
        plain.clearBindings();
        std::optional<double> amountBound;
        for (int c = 0; c < 4; ++c) {
            // Note holds no value in the first rows: its first value prepares the statements anew.
            const std::uint32_t state = c == 2 && i < 150 ? 0 : next(4);
            if (state == 1) {
                row.set(c, "");
                plain.bind(c + 1, "");
            } else if (state == 2) {
                const char* text = texts[next(static_cast<std::uint32_t>(texts.size()))];
                row.set(c, text);
                plain.bind(c + 1, text);
                if (c == 1 && std::string_view(text) == "12.50") amountBound = 12.5;
            } else if (state == 3) {
                row.setNumber(c, 7 + static_cast<int>(next(2)));
                plain.bind(c + 1, row.number(c));
            }
        }
        writer.insert(row);
        plain.run();
        ASSERT_EQ(db.lastInsertRowId(), i + 1);
        EXPECT_EQ(writer.numberBound(1), amountBound) << "row " << i;
    }
    const std::string cells =
        "rowid, typeof(Name), Name, typeof(Amt), Amt, typeof(Note), Note, typeof(Number), Number";
    Statement stored = db.prepare("SELECT " + cells + " FROM T ORDER BY rowid");
    Statement alone = db.prepare("SELECT " + cells + " FROM R ORDER BY rowid");
    int rows = 0;
    while (alone.step()) {
        ASSERT_TRUE(stored.step());
        for (int k = 0; k < 9; ++k) EXPECT_EQ(stored.getText(k), alone.getText(k)) << "row " << rows << ", cell " << k;
        ++rows;
    }
    EXPECT_FALSE(stored.step());
    EXPECT_EQ(rows, 400);
}

// A row copied onto another holds exactly the values of the row copied, whatever each column held
// before on either side (no value, the empty text, a short or a long text, a whole number).
TEST(RowRecord, ACopyHoldsTheValuesOfTheRowCopied) {
    const auto setState = [](Row& row, int column, int state) {
        switch (state) {
            case 0: break;
            case 1: row.set(column, ""); break;
            case 2: row.set(column, "a"); break;
            case 3: row.set(column, "a text longer than the small-string room"); break;
            default: row.setNumber(column, 40 + column); break;
        }
    };
    std::vector<Row> rows;
    for (int k = 0; k < 5; ++k) {
        Row row;
        for (int c = 0; c < 4; ++c) setState(row, c, (k + c) % 5);
        rows.push_back(row);
        Row reversed;
        for (int c = 0; c < 4; ++c) setState(reversed, c, (k + 3 * c) % 5);
        rows.push_back(reversed);
    }
    for (std::size_t from = 0; from < rows.size(); ++from)
        for (std::size_t onto = 0; onto < rows.size(); ++onto) {
            Row copy = rows[onto];
            copy = rows[from];
            const Row& want = rows[from];
            EXPECT_EQ(copy.presentMask(), want.presentMask());
            EXPECT_EQ(copy.numberMask(), want.numberMask());
            EXPECT_EQ(copy.filledMask(), want.filledMask());
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(copy.get(c), want.get(c)) << from << " onto " << onto << ", column " << c;
                if (want.isNumber(c)) {
                    EXPECT_EQ(copy.number(c), want.number(c));
                }
            }
        }
}
