// Saved smart-filter definitions: the codes made from names, storing, reading back and deleting
// rows of table Filters in a keyed general database of our own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "store/SavedFilters.h"

namespace {

// Drives SavedFilters against a real keyed database in a temporary folder. The SavedFilters calls
// get no path or key as arguments, so the fixture sets the globals DBfolderALG and sALGkey before
// each test and clears them after it. Tests either go through add() or plant rows directly with
// insert(), then read back through list(), json() and codes(). The two SavedFilterCodes tests need
// none of this, as codePrefix() works on the name alone.
const char* const kKey = "test-key-0123456";

class SavedFiltersTest : public ::testing::Test {
protected:
    void SetUp() override {
        DECLenFUNCT::DBfolderALG = dir / "main.sqlite";
        DECLenFUNCT::sALGkey = kKey;
        // The fresh folder holds no database yet, hence the create mode. The key must equal
        // sALGkey, or the store could not read what the tests write.
        Db db(DECLenFUNCT::DBfolderALG.string(), kKey, OpenMode::CreateReadWrite);
        // Code has no UNIQUE constraint, so the table itself accepts two rows with one code; the
        // KEEP01 case below depends on that.
        db.exec("CREATE TABLE Filters (Code TEXT, Naam TEXT, JSON TEXT, Datum TEXT)");
    }
    // The globals outlive the fixture; clearing them keeps a later test from reaching for this
    // test's path.
    void TearDown() override {
        DECLenFUNCT::DBfolderALG.clear();
        DECLenFUNCT::sALGkey.clear();
    }

    // Goes round add() to plant codes it would not make itself, such as one with quotes or a
    // duplicate. The values are bound, so a quote in them is stored as it stands.
    void insert(const std::string& code, const std::string& name = "n", const std::string& json = "{}") {
        Db db(DECLenFUNCT::DBfolderALG.string(), kKey);
        db.prepare("INSERT INTO Filters VALUES (?, ?, ?, '2024-01-01')")
            .bind(1, code)
            .bind(2, name)
            .bind(3, json)
            .run();
    }
    // Keeps the order of list(), so a comparison with the result checks the order as well as the
    // contents.
    std::vector<std::string> codes() {
        std::vector<std::string> out;
        for (const auto& row : SavedFilters::list().rows) out.push_back(row.code);
        return out;
    }

    kvtest::TempDir dir;
};

// Removal comes before the cut to four: "a&b'c.d" loses three signs and still fills "ABCD". What
// is left is put in upper case and filled up with zeros, so "a.b" gives "AB" and then "AB00".
// Length counts characters, not bytes: "çà" is four bytes in UTF-8 but still gets two zeros. A
// slash stays, and so does "ß".
TEST(SavedFilterCodes, PrefixTakesFourCharactersWithoutTheRemovedOnes) {
    const struct {
        const char* name;
        const char* prefix;
    } cases[] = {
        {"Maandfilter", "MAAN"}, {"maandoverzicht", "MAAN"},
        {"a.b", "AB00"},         {"x-y_z", "XYZ0"},
        {"Jan Piet's", "JANP"},  {"- _", "0000"},
        {"   ", "0000"},         {"", "0000"},
        {"a&b'c.d", "ABCD"},     {"a/b", "A/B0"},
        {"élan vital", "ÉLAN"},  {"12 ab", "12AB"},
        {"ßtraße", "ßTRA"},      {"çà", "ÇÀ00"},
    };
    for (const auto& c : cases) EXPECT_EQ(SavedFilters::codePrefix(c.name), c.prefix) << c.name;
}

// A character outside the Basic Multilingual Plane stays one whole, valid UTF-8 character.
TEST(SavedFilterCodes, PrefixKeepsCharactersBeyondThreeBytesWhole) {
    // The four-byte character counts as one of the four, which leaves room for three letters.
    EXPECT_EQ(SavedFilters::codePrefix("\xF0\x9F\x98\x80spaar"), "\xF0\x9F\x98\x80SPA");
    // The expected text is split because a hex escape runs on over every hex digit that follows;
    // joined, "\x80" and "00" would be read as a single escape.
    EXPECT_EQ(SavedFilters::codePrefix("a\xF0\x9D\x90\x80"),
              "A\xF0\x9D\x90\x80"
              "00");
}

// Each prefix has its own counter, and the cases build on each other: "maandoverzicht" gets 02
// only because "Maandfilter" has already stored MAAN01.
TEST_F(SavedFiltersTest, CodesTakeTheLowestFreeCounter) {
    const struct {
        const char* name;
        const char* code;
    } cases[] = {
        {"Maandfilter", "MAAN01"}, {"maandoverzicht", "MAAN02"}, {"a.b", "AB0001"},
        {"x-y_z", "XYZ001"},       {"Jan Piet's", "JANP01"},     {"- _", "000001"},
    };
    for (const auto& c : cases) {
        const SavedFilters::AddResult r = SavedFilters::add(c.name, "{}", "2024-05-01");
        // Stops at the first failure, since later codes depend on the rows stored before them.
        ASSERT_EQ(r.outcome, SavedFilters::Outcome::Done) << r.message;
        EXPECT_EQ(r.code, c.code) << c.name;
    }
    // The lowest free counter is given again after a delete; the others stay.
    ASSERT_EQ(SavedFilters::remove("MAAN01").outcome, SavedFilters::Outcome::Done);
    // Asking for a code does not reserve it: the list checked next still has no MAAN01.
    EXPECT_EQ(SavedFilters::sUniekID("maanlicht"), "MAAN01");
    EXPECT_EQ(codes(), (std::vector<std::string>{"MAAN02", "AB0001", "XYZ001", "JANP01", "000001"}));
}

TEST_F(SavedFiltersTest, AfterNinetyNineCodesTheCounterGrowsToThreeDigits) {
    {
        Db db(DECLenFUNCT::DBfolderALG.string(), kKey);
        Transaction t(db);
        // The zero in front of 1 to 9 gives the codes the form add() uses, MAAN01 to MAAN99, so
        // that every two-digit counter is taken.
        for (int n = 1; n <= 99; ++n)
            db.prepare("INSERT INTO Filters (Code) VALUES (?)")
                .bind(1, "MAAN" + std::string(n < 10 ? "0" : "") + std::to_string(n))
                .run();
        t.commit();
    }
    // Two digits are a minimum width, not a limit; the code grows to seven characters.
    EXPECT_EQ(SavedFilters::sUniekID("maandag"), "MAAN100");
    insert("MAAN100");
    EXPECT_EQ(SavedFilters::sUniekID("maandag"), "MAAN101");
}

TEST_F(SavedFiltersTest, RowsKeepNameAndJsonExactlyAndComeBackInStoredOrder) {
    // Holds a single quote, a bar, escaped double quotes and a backslash, so any quoting or
    // unescaping on the way in or out would change the text.
    const std::string json = R"({"TableName":"Transactions","FilterOptions":[{"Waarde":"l'hotel|\"a\"\\b"}]})";
    ASSERT_EQ(SavedFilters::add("Zeta's filter", json, "2024-05-01").outcome, SavedFilters::Outcome::Done);
    ASSERT_EQ(SavedFilters::add("   ", "{}", "2024-05-02").outcome, SavedFilters::Outcome::Done);
    ASSERT_EQ(SavedFilters::add("alpha", "[1]", "2024-05-03").outcome, SavedFilters::Outcome::Done);
    ASSERT_EQ(SavedFilters::add("alpha", "[2]", "2024-05-04").outcome, SavedFilters::Outcome::Done);

    const SavedFilters::ListResult listed = SavedFilters::list();
    ASSERT_EQ(listed.outcome, SavedFilters::Outcome::Done);
    // Must hold before the rows are indexed below.
    ASSERT_EQ(listed.rows.size(), 4u);
    EXPECT_EQ(listed.rows[0].code, "ZETA01");
    EXPECT_EQ(listed.rows[0].name, "Zeta's filter");
    EXPECT_EQ(listed.rows[0].date, "2024-05-01");
    EXPECT_EQ(listed.rows[1].code, "000001");
    // The name is stored untrimmed, although the code made from it lost all three spaces.
    EXPECT_EQ(listed.rows[1].name, "   ");
    EXPECT_EQ(listed.rows[2].code, "ALPH01");
    EXPECT_EQ(listed.rows[3].code, "ALPH02");  // the same name twice: two rows, two codes

    EXPECT_EQ(SavedFilters::json("ZETA01").json, json);
    EXPECT_EQ(SavedFilters::json("ALPH02").json, "[2]");
    EXPECT_EQ(SavedFilters::json("NONE01").outcome, SavedFilters::Outcome::NotFound);
}

TEST_F(SavedFiltersTest, CodesReachSqlBoundEvenWhenTheTableHoldsAQuote) {
    // A row written by something else, with a code that would end a spliced literal.
    insert("X' OR '1'='1", "evil", "[evil]");
    insert("KEEP01", "keep", "[keep]");
    // Spliced into the SQL, this value would make the condition Code = 'X' OR '1'='1', which is
    // true for every row. Bound, it matches only its own.
    EXPECT_EQ(SavedFilters::json("X' OR '1'='1").json, "[evil]");
    ASSERT_EQ(SavedFilters::remove("X' OR '1'='1").outcome, SavedFilters::Outcome::Done);
    // KEEP01 is still there, so the delete took one code and not the whole table.
    EXPECT_EQ(codes(), std::vector<std::string>{"KEEP01"});
    // Deleting a code removes every row that has it.
    insert("KEEP01", "twice", "[again]");
    ASSERT_EQ(SavedFilters::remove("KEEP01").outcome, SavedFilters::Outcome::Done);
    EXPECT_TRUE(codes().empty());
}

TEST_F(SavedFiltersTest, MissingDatabaseOrTableIsReportedAndChangesNothing) {
    {
        Db db(DECLenFUNCT::DBfolderALG.string(), kKey);
        // The file still opens with its key but the queries have no table, which gives Failed; a
        // file that does not exist gives NoDatabase further down.
        db.exec("DROP TABLE Filters");
    }
    EXPECT_EQ(SavedFilters::list().outcome, SavedFilters::Outcome::Failed);
    EXPECT_EQ(SavedFilters::add("x", "{}", "2024-01-01").outcome, SavedFilters::Outcome::Failed);
    EXPECT_EQ(SavedFilters::json("X00001").outcome, SavedFilters::Outcome::Failed);
    EXPECT_EQ(SavedFilters::remove("X00001").outcome, SavedFilters::Outcome::Failed);

    DECLenFUNCT::DBfolderALG = dir / "absent.sqlite";
    EXPECT_EQ(SavedFilters::list().outcome, SavedFilters::Outcome::NoDatabase);
    // sUniekID returns a bare string with no outcome beside it, so kNoCode is how it tells that no
    // code could be made.
    EXPECT_EQ(SavedFilters::sUniekID("x"), SavedFilters::kNoCode);
    EXPECT_EQ(SavedFilters::add("x", "{}", "2024-01-01").outcome, SavedFilters::Outcome::NoDatabase);
    EXPECT_EQ(SavedFilters::json("X00001").outcome, SavedFilters::Outcome::NoDatabase);
    EXPECT_EQ(SavedFilters::remove("X00001").outcome, SavedFilters::Outcome::NoDatabase);
    // None of the calls, add() included, may leave a new database behind at a wrong path.
    EXPECT_FALSE(std::filesystem::exists(DECLenFUNCT::DBfolderALG));
}

}  // namespace
