#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/Db.h"
#include "core/DbFunctions.h"
#include "core/SqlText.h"
#include "core/Text.h"
#include "ReadOnlyPlace.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {
constexpr std::int64_t kMegabyte = 1024 * 1024;

fs::path tempFile(const std::string& name) {
    // The process's folder of test files, removed when the process ends.
    static const kvtest::TempDir dir("kv-dbtest");
    fs::path p = dir / name;
    fs::remove(p);
    return p;
}
}  // namespace

TEST(Db, TypedBindsRoundTrip) {
    Db db(tempFile("binds.sqlite").string(), "", OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE t (i INTEGER, r REAL, s TEXT, n TEXT)");
    auto ins = db.prepare("INSERT INTO t VALUES (?, ?, ?, ?)");
    ins.bind(1, std::int64_t{9007199254740993}).bind(2, 12.5).bind(3, "O'Brien; DROP TABLE t;--").bindNull(4);
    ins.run();
    auto sel = db.prepare("SELECT i, r, s, n FROM t");
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.getInt64(0), 9007199254740993);
    EXPECT_DOUBLE_EQ(sel.getDouble(1), 12.5);
    EXPECT_EQ(sel.getText(2), "O'Brien; DROP TABLE t;--");
    EXPECT_TRUE(sel.isNull(3));
    EXPECT_FALSE(sel.step());
    EXPECT_EQ(db.columnNames("t"), (std::vector<std::string>{"i", "r", "s", "n"}));
    EXPECT_TRUE(db.columnNames("missing").empty());
    EXPECT_TRUE(db.tableExists("t"));
    EXPECT_FALSE(db.tableExists("T2"));
}

// A column's storage class and text read at once are what columnType and textView read one after
// the other (the class first: reading a blob as text makes it read as a text), for every storage
// class (a number as its text, a blob as its bytes).
// A write refused because another connection holds the file is told in the user's words (the
// language's own text, Dutch when none is loaded), never as SQLite's "database is locked"; the
// error still says it is a lock, and the holder's data is untouched.
// What a failure says to the user (Dutch here, no language loaded): the file's state where the file
// is the cause, an unexpected database error with its own text for any other failure of the
// database, the system's reason for a failure of the system, and any other failure as it stands.
TEST(Db, AFailureIsWordedByItsCause) {
    const struct {
        const char* name;
        std::exception_ptr error;
        std::string words;
    } cases[] = {
        {"busy", std::make_exception_ptr(DbError("open /x/data.sqlite: database is locked", 5)),
         "een ander programma houdt het bestand bezet"},
        {"locked table", std::make_exception_ptr(DbError("database table is locked", 6)),
         "een ander programma houdt het bestand bezet"},
        {"malformed", std::make_exception_ptr(DbError("step: database disk image is malformed", 11)),
         "het bestand is beschadigd of de sleutel past niet"},
        {"no database", std::make_exception_ptr(DbError("open /x/data.sqlite: file is not a database", 26)),
         "het bestand is beschadigd of de sleutel past niet"},
        {"read only", std::make_exception_ptr(DbError("attempt to write a readonly database", 8)),
         "het bestand of zijn map mag alleen worden gelezen"},
        {"disk I/O", std::make_exception_ptr(DbError("step: disk I/O error", 10 | (1 << 8))),
         "een onverwachte fout van de database (step: disk I/O error)"},
        {"cannot open", std::make_exception_ptr(DbError("open /x/data.sqlite: unable to open database file", 14)),
         "een onverwachte fout van de database (open /x/data.sqlite: unable to open database file)"},
        {"filesystem",
         std::make_exception_ptr(fs::filesystem_error("cannot copy", fs::path("/x/a"),
                                                      std::make_error_code(std::errc::permission_denied))),
         "geen toegang (Permission denied)"},
        {"our own", std::make_exception_ptr(std::runtime_error("De lijst bevat geen namen")),
         "De lijst bevat geen namen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& e) {
            EXPECT_EQ(failureInWords(e), c.words);
        }
    }
}

TEST(Db, AFileAnotherConnectionHoldsIsToldInTheUsersWords) {
    const fs::path p = tempFile("held.sqlite");
    Db holder(p.string(), "", OpenMode::CreateReadWrite);
    holder.exec("CREATE TABLE t (v INTEGER)");
    holder.exec("INSERT INTO t VALUES (1)");
    holder.exec("BEGIN EXCLUSIVE");
    // Opening reads the schema, which the holder keeps from every other connection.
    const std::string held = "een ander programma houdt het bestand bezet";
    try {
        Db opened(p.string());
        ADD_FAILURE() << "a held file opened";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.locked());
        EXPECT_EQ(std::string(e.what()), "open " + p.string() + ": " + held);
    }
    // A connection opened before the file was held: its statements are refused the same way.
    holder.exec("ROLLBACK");
    Db other(p.string());
    other.setBusyTimeout(20);
    holder.exec("BEGIN EXCLUSIVE");
    for (const char* sql : {"INSERT INTO t VALUES (2)", "SELECT COUNT(*) FROM t"}) {
        try {
            other.exec(sql);
            ADD_FAILURE() << sql << " ran on a held file";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.locked()) << sql;
            EXPECT_EQ(std::string(e.what()), held) << sql;
        }
    }
    holder.exec("COMMIT");
    auto count = other.prepare("SELECT COUNT(*) FROM t");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.getInt64(0), 1);
}

TEST(Db, TypedViewEqualsTypeAndTextView) {
    Db db(":memory:", "", OpenMode::CreateReadWrite);
    const char* sql = "SELECT 42, -0.5, 'NL91 ABNA', '', x'610062', x'', NULL, 9007199254740993, 1e300";
    auto sel = db.prepare(sql);
    auto apart = db.prepare(sql);
    ASSERT_TRUE(sel.step());
    ASSERT_TRUE(apart.step());
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "42"}, {2, "-0.5"}, {3, "NL91 ABNA"},        {3, ""},        {4, std::string("a\0b", 3)},
        {4, ""},   {5, ""},     {1, "9007199254740993"}, {2, "1.0e+300"}};
    ASSERT_EQ(sel.columnCount(), static_cast<int>(expected.size()));
    for (int c = 0; c < sel.columnCount(); ++c) {
        int type = 0;
        const std::string_view text = sel.typedView(c, type);
        EXPECT_EQ(type, expected[static_cast<std::size_t>(c)].first) << c;
        EXPECT_EQ(text, expected[static_cast<std::size_t>(c)].second) << c;
        EXPECT_EQ(type, apart.columnType(c)) << c;
        EXPECT_EQ(text, apart.textView(c)) << c;
    }
}

TEST(Db, KeyedFileCannotBeReadWithoutItsKey) {
    fs::path p = tempFile("keyed.sqlite");
    {
        Db db(p.string(), "0123456789abcdef", OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE Algemeen (Tag TEXT, Info TEXT)");
        db.exec("INSERT INTO Algemeen VALUES ('Taal', 'NL')");
    }
    EXPECT_THROW(Db(p.string()), DbError);
    EXPECT_THROW(Db(p.string(), "wrong-key-123456"), DbError);
    Db db(p.string(), "0123456789abcdef");
    auto st = db.prepare("SELECT Info FROM Algemeen WHERE Tag = ?");
    st.bind(1, "Taal");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getText(0), "NL");
    // The plain text of the settings does not appear in the file.
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.find("Algemeen"), std::string::npos);
}

TEST(Db, ReadOnlyRefusesWritesAndMissingFileFails) {
    fs::path p = tempFile("ro.sqlite");
    {
        Db db(p.string(), "", OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE t (a)");
    }
    Db ro(p.string(), "", OpenMode::ReadOnly);
    EXPECT_THROW(ro.exec("INSERT INTO t VALUES (1)"), DbError);
    EXPECT_THROW(Db(tempFile("absent.sqlite").string(), "", OpenMode::ReadOnly), DbError);
    EXPECT_FALSE(fs::exists(tempFile("absent2.sqlite")));
}

TEST(Db, ExecIgnoreAndTransactionRollback) {
    Db db(tempFile("tx.sqlite").string(), "", OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE t (a)");
    EXPECT_FALSE(db.execIgnore("ALTER TABLE t ADD COLUMN a"));
    EXPECT_TRUE(db.execIgnore("ALTER TABLE t ADD COLUMN b"));
    {
        Transaction tx(db);
        db.exec("INSERT INTO t (a) VALUES (1)");
    }  // not committed: rolled back
    {
        Transaction tx(db);
        db.exec("INSERT INTO t (a) VALUES (2)");
        tx.commit();
    }
    auto st = db.prepare("SELECT count(*), max(a) FROM t");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getInt64(0), 1);
    EXPECT_EQ(st.getInt64(1), 2);
}

TEST(Db, NotADatabaseIsRefusedAtOpen) {
    fs::path p = tempFile("garbage.sqlite");
    std::ofstream(p) << "this is not a database, just some text that is long enough to fill a header....";
    EXPECT_THROW(Db(p.string()), DbError);
}

TEST(Db, PrepareSingleTakesOneStatementWhereTheParserEndsIt) {
    Db db(":memory:", "", OpenMode::CreateReadWrite);
    const std::pair<const char*, bool> cases[] = {
        {"SELECT 1", true},
        {"-- first\nSELECT 1 /* after */", true},
        {"SELECT ';' AS a;", true},
        {"SELECT 1;; -- done\n;/* end", true},
        {"SELECT 1 -- ;\n", true},
        {"SELECT 1; SELECT 2", false},
        {"SELECT 1 /* x */; -- y\n SELECT 2", false},
        {"SELECT 'a;'; x", false},
    };
    for (const auto& [sql, single] : cases) {
        SCOPED_TRACE(sql);
        if (single) {
            Statement st = db.prepareSingle(sql);
            EXPECT_TRUE(st.step());
        } else {
            EXPECT_THROW(db.prepareSingle(sql), DbError);
        }
    }
    EXPECT_THROW(db.prepareSingle("-- nothing but a comment"), DbError);
}

// A text function given to a connection: NULL stays NULL, a number is read as its text, the bytes
// come as stored (a zero byte inside too), a failure stops the statement with its message; it may
// stand in an index expression, which a connection takes only for functions marked harmless.
TEST(Db, TextFunctionOfAConnection) {
    Db db(tempFile("function.sqlite").string(), "", OpenMode::CreateReadWrite);
    addTextFunction(db, "kv_bracket", [](std::string_view text) {
        if (text == "fail") throw std::runtime_error("no bracket for this");
        return "[" + std::string(text) + "]";
    });
    Statement st = db.prepare("SELECT kv_bracket(NULL), kv_bracket(12), kv_bracket('a' || char(0) || 'b'), "
                              "LENGTH(CAST(kv_bracket('a' || char(0) || 'b') AS BLOB))");
    ASSERT_TRUE(st.step());
    EXPECT_TRUE(st.isNull(0));
    EXPECT_EQ(st.getText(1), "[12]");
    EXPECT_EQ(st.getInt64(3), 5);
    st = Statement();
    EXPECT_THROW(
        {
            try {
                Statement fail = db.prepare("SELECT kv_bracket('fail')");
                fail.step();
            } catch (const DbError& e) {
                EXPECT_NE(std::string(e.what()).find("no bracket for this"), std::string::npos) << e.what();
                throw;
            }
        },
        DbError);
    db.exec("CREATE TABLE t (v TEXT)");
    db.exec("CREATE INDEX t_bracket ON t (kv_bracket(v))");
    db.exec("INSERT INTO t VALUES ('x')");
    Statement indexed = db.prepare("SELECT COUNT(*) FROM t WHERE kv_bracket(v) = '[x]'");
    ASSERT_TRUE(indexed.step());
    EXPECT_EQ(indexed.getInt64(0), 1);
    EXPECT_THROW(addTextFunction(db, "no name", [](std::string_view t) { return std::string(t); }), DbError);
    // A test of a text: 1 or 0, NULL for NULL, the bytes as stored.
    addTextTest(db, "kv_has_zero", [](std::string_view text) { return text.find('\0') != std::string_view::npos; });
    Statement test = db.prepare("SELECT kv_has_zero(NULL), kv_has_zero('ab'), kv_has_zero('a' || char(0) || 'b'), "
                                "kv_has_zero(12)");
    ASSERT_TRUE(test.step());
    EXPECT_TRUE(test.isNull(0));
    EXPECT_EQ(test.getInt64(1), 0);
    EXPECT_EQ(test.getInt64(2), 1);
    EXPECT_EQ(test.getInt64(3), 0);
    EXPECT_THROW(addTextTest(db, "no name", [](std::string_view) { return true; }), DbError);
}

TEST(SqlText, TheTextInsideParenthesesThatHoldAllOfIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"(SELECT 1)", "SELECT 1"},
        {" -- c\n( (SELECT (1)) );\n-- end", "SELECT (1)"},
        {"(SELECT ')' AS p)", "SELECT ')' AS p"},
        {"(SELECT 1 /* ) */)", "SELECT 1 /* ) */"},
        {"(SELECT 1) UNION (SELECT 2)", "(SELECT 1) UNION (SELECT 2)"},
        {"(SELECT 1); DELETE FROM t", "(SELECT 1); DELETE FROM t"},
        {"(SELECT 1", "(SELECT 1"},
        {"SELECT (1)", "SELECT (1)"},
        {"", ""},
    };
    for (const auto& [sql, inside] : cases) EXPECT_EQ(sqltext::withoutOuterParentheses(sql), inside) << sql;
}

TEST(Db, AMemoryBudgetBoundsSQLiteOnTheThreadThatSetItOnly) {
    // SQLite's memory on this thread is bounded while the budget lives; a statement that needs more
    // stops with SQLITE_NOMEM and the budget says so.
    Db db(":memory:", "", OpenMode::CreateReadWrite);
    const std::string wide = "SELECT length(group_concat(printf('%01000000d', value))) FROM generate_series(1, 16)";
    db.addSeriesTable();
    {
        MemoryBudget budget(4 * kMegabyte);
        Statement st = db.prepare(wide);
        try {
            st.step();
            ADD_FAILURE() << "16 MB made within a budget of 4 MB";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code() & 0xFF, 7) << e.what();  // SQLITE_NOMEM
        }
        EXPECT_TRUE(budget.exceeded());
    }
    // Another thread, and this one once the budget has ended, allocate as before.
    std::int64_t other = 0;
    {
        MemoryBudget budget(4 * kMegabyte);
        std::thread([&] {
            Db mine(":memory:", "", OpenMode::CreateReadWrite);
            mine.addSeriesTable();
            Statement st = mine.prepare(wide);
            st.step();
            other = st.getInt64(0);
        }).join();
        EXPECT_FALSE(budget.exceeded());
    }
    EXPECT_EQ(other, 16 * 1000000 + 15);
    Statement st = db.prepare(wide);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getInt64(0), 16 * 1000000 + 15);
}

TEST(Text, CaseInsensitiveEqualityAndNumbers) {
    EXPECT_TRUE(textEquals("Taal", "TAAL"));
    EXPECT_FALSE(textEquals("Taal", "Taal "));
    EXPECT_FALSE(textEquals("é", "É"));  // ASCII only
    EXPECT_TRUE(textLess("abc", "ABD"));
    EXPECT_EQ(formatNumber(1234.5), "1234.5");
    EXPECT_EQ(formatFixed(-0.001, 2), "0.00");
    EXPECT_EQ(formatFixed(12.345, 2), "12.35");
    bool ok = false;
    EXPECT_DOUBLE_EQ(parseDouble(" 12.50 ", &ok), 12.5);
    EXPECT_TRUE(ok);
    parseDouble("12,50", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(split("a|b||c", "|"), (std::vector<std::string>{"a", "b", "", "c"}));
}

// The analyses put ASCII upper case in place of the database's UPPER: both change a-z only and
// leave every other byte, those of UTF-8 sequences included, as it is.
TEST(Text, UpperCaseAsciiEqualsTheDatabasesUpper) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    const std::string texts[] = {all, "Piet Jansen", "\xC3\xA9mile \xC3\x89MILE \xC3\x9F",
                                 "a\xE2\x80\x99"
                                 "b",
                                 ""};
    Db db(":memory:", "", OpenMode::CreateReadWrite);
    Statement upper = db.prepare("SELECT UPPER(?)");
    std::string reused = "a longer text than any of the cases, so its memory is reused";
    for (const std::string& text : texts) {
        upper.reset();
        upper.bind(1, text);
        ASSERT_TRUE(upper.step());
        EXPECT_EQ(toUpperAscii(text), upper.getText(0));
        toUpperAscii(text, reused);
        EXPECT_EQ(reused, upper.getText(0));
        // The text may be the output's own bytes (upper case in place).
        std::string own = text;
        toUpperAscii(own, own);
        EXPECT_EQ(own, upper.getText(0));
        own = "xx" + text;
        toUpperAscii(std::string_view(own).substr(2), own);
        EXPECT_EQ(own, upper.getText(0));
        // Written to a place of its own, behind other bytes, and over the text itself.
        std::string into = "xx" + std::string(text.size(), '?') + "yy";
        upperAsciiInto(text, into.data() + 2);
        EXPECT_EQ(into, "xx" + upper.getText(0) + "yy");
        own = text;
        upperAsciiInto(own, own.data());
        EXPECT_EQ(own, upper.getText(0));
    }
    EXPECT_EQ(toUpperAscii("abc xyz \xC3\xA9"), "ABC XYZ \xC3\xA9");
}

// The one Base64 of the program: the test vectors of RFC 4648 and bytes above 0x7F.
TEST(Text, Base64EncodeFollowsRfc4648) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00\x80", 4), "//4AgA=="},
        {"%PDF-1.4\n", "JVBERi0xLjQK"},
    };
    for (const auto& [bytes, encoded] : cases) EXPECT_EQ(base64Encode(bytes), encoded) << encoded;
}

// A file that may only be read (or whose folder may only be read), and one that is damaged or no
// database at all, are told in the user's words (the language's own texts, Dutch when none is
// loaded) on opening and on every statement, never as SQLite's "attempt to write a readonly
// database", "file is not a database" or "database disk image is malformed"; the error still says
// what it is, for callers that test it.
TEST(Db, AReadOnlyOrDamagedFileIsToldInTheUsersWords) {
    const std::string readOnly = "het bestand of zijn map mag alleen worden gelezen";
    const std::string damaged = "het bestand is beschadigd of de sleutel past niet";
    const auto made = [](const std::string& name) {
        const fs::path p = tempFile(name);
        Db db(p.string(), "", OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE t (v TEXT)");
        db.exec("INSERT INTO t VALUES ('" + std::string(3000, 'x') + "')");
        return p;
    };

    {
        // The file itself may only be read.
        const fs::path p = made("readonly-file.sqlite");
        kvtest::ReadOnlyPlace place(p);
        if (place.ok()) {
            Db db(p.string());
            try {
                db.exec("INSERT INTO t VALUES ('y')");
                ADD_FAILURE() << "a read-only file was written";
            } catch (const DbError& e) {
                EXPECT_TRUE(e.readOnly()) << e.what();
                EXPECT_EQ(std::string(e.what()), readOnly);
            }
        }
    }
    {
        // Its folder may only be read: no journal can be made beside it.
        const fs::path folder = tempFile("readonly-folder");
        fs::create_directories(folder);
        const fs::path p = folder / "data.sqlite";
        {
            Db db(p.string(), "", OpenMode::CreateReadWrite);
            db.exec("CREATE TABLE t (v TEXT)");
        }
        kvtest::ReadOnlyPlace place(folder);
        if (place.ok()) {
            Db db(p.string());
            try {
                db.exec("INSERT INTO t VALUES ('y')");
                ADD_FAILURE() << "a file in a read-only folder was written";
            } catch (const DbError& e) {
                EXPECT_EQ(std::string(e.what()), readOnly) << e.code();
            }
        }
    }
    {
        // No database at all: refused on opening.
        const fs::path p = tempFile("text.sqlite");
        std::ofstream(p) << "this is not a database, just some text that is long enough to fill a header....";
        try {
            Db db(p.string());
            ADD_FAILURE() << "a text file opened";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.damaged());
            EXPECT_EQ(std::string(e.what()), "open " + p.string() + ": " + damaged);
        }
    }
    {
        // A page of the table overwritten: the statement that reads it is refused.
        const fs::path p = made("malformed.sqlite");
        {
            // The table's page (the second) loses its page type and cell pointers.
            std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(4096);
            f << std::string(200, '\xff');
            f.flush();
            ASSERT_TRUE(f.good()) << p;
        }
        Db db(p.string());
        try {
            auto st = db.prepare("SELECT length(v) FROM t");
            while (st.step()) {
            }
            ADD_FAILURE() << "a damaged page was read";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.damaged()) << e.what();
            EXPECT_EQ(std::string(e.what()), damaged);
        }
    }
}
