// Where processors are free, the MT940 reader's batches are built ahead on threads of their own into
// databases in memory and moved whole into the data set (readers/mt940/MT940Store.h). The data set must
// come out exactly as when every record is stored by the storing thread itself: the same rows and
// balances in the same order, the same report (warnings in their places, the row check's first
// twenty told and the rest counted), the same counts and the same tally; and a record the data set
// refuses, or a move that fails, ends the file or is stored anew exactly as record by record.

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MT940TestSupport.h"
#include "readers/mt940/MT940Store.h"
#include "store/StoredRowFacts.h"

using namespace mt940test;

namespace {

// Three statements of 2500, 1800 and 1300 entries: batches crossed inside statements. Every 97th
// entry has an amount that is none (a warning, and a row the row check tells or counts), every
// 500th a date that is no date; sides and dates change along the way.
void writeStatements(const fs::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const int sizes[] = {2500, 1800, 1300};
    int n = 0;
    for (int s = 0; s < 3; ++s) {
        std::fprintf(f, ":20:REF%d\r\n:25:NL0%dBANK000000000%d\r\n:28C:%05d/001\r\n:60F:C230101EUR0,00\r\n", s,
                     s + 1, s + 1, s + 1);
        for (int i = 0; i < sizes[s]; ++i) {
            ++n;
            const std::string amount = n % 97 == 0 ? "5,001" : std::to_string(n % 1000) + "," + std::to_string(n % 90 + 10);
            const std::string date = n % 500 == 0 ? "23AB01" : "2301" + std::to_string(10 + n % 18);
            std::fprintf(f, ":61:%s%c%sNTRFNONREF//B%d\r\n:86:/TRTP/SEPA OVERBOEKING/IBAN/NL20INGB000%07d/NAME/J %d/REMI/%d/\r\n",
                         date.c_str(), n % 3 == 0 ? 'D' : 'C', amount.c_str(), n, n % 777, n % 41, n);
        }
        std::fprintf(f, ":62F:C230131EUR1,00\r\n-\r\n");
    }
    std::fclose(f);
}

// Everything a read leaves: the tables, the report, the counts and the tally.
struct Outcome {
    std::vector<Record> rows, balances;
    std::string report;
    std::int64_t stored = 0, entries = 0;
    std::vector<std::string> accounts;
    std::optional<std::int64_t> tallied;
    std::string tallySums;

    bool operator==(const Outcome&) const = default;
};

class MT940BuiltAhead : public MT940Test {
protected:
    void TearDown() override {
        mt940::setBuildAheadThreads(-1);
        mt940::setMoveCheckForTesting({});
        MT940Test::TearDown();
    }

    // Reads the file into a new data set (made by `makeDataSet` after the usual one, when given)
    // with that many threads building ahead.
    Outcome readWith(int builders, const fs::path& file, const std::function<void(Db&)>& makeDataSet = {}) {
        fs::remove(db_);
        EXPECT_EQ(CAMTMT940::CreateDatabase(db_), "");
        if (makeDataSet) {
            Db db(db_.string());
            makeDataSet(db);
        }
        CAMTMT940::resetToInitial();
        mt940::setBuildAheadThreads(builders);
        read(file);
        Outcome o;
        o.rows = transactions();
        o.balances = balances();
        o.report = errorText();
        o.stored = CAMTMT940::iDETAILcount.load();
        o.entries = CAMTMT940::iNTRYcount.load();
        o.accounts = CAMTMT940::sIBANread.get();
        if (const std::optional<StoredRowFacts::Tally> tally = StoredRowFacts::take(db_); tally && tally->usable()) {
            o.tallied = tally->rows();
            o.tallySums = std::to_string(tally->credits()) + " " + std::to_string(tally->creditSum()) + " " +
                          std::to_string(tally->debitSum()) + " " + tally->firstDate() + " " + tally->lastDate() +
                          " " + tally->currency();
        }
        return o;
    }
};

// The data set's Transactions table made again with a CHECK constraint added (its rows and columns
// as the program makes them): the constraint refuses a row wherever it is stored, in memory too.
std::function<void(Db&)> withCheck(const std::string& table, const std::string& check) {
    return [table, check](Db& db) {
        Statement st = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
        st.bind(1, table);
        ASSERT_TRUE(st.step());
        std::string sql = st.getText(0);
        st = Statement();
        const std::size_t close = sql.rfind(')');
        ASSERT_NE(close, std::string::npos);
        sql.insert(close, ", CHECK (" + check + ")");
        db.exec("DROP TABLE " + table);
        db.exec(sql);
    };
}

}  // namespace

TEST_F(MT940BuiltAhead, StoresWhatTheStoringThreadStoresRecordByRecord) {
    const fs::path file = dir_ / "three.sta";
    writeStatements(file);
    const Outcome direct = readWith(0, file);
    ASSERT_EQ(direct.rows.size(), 5600u);
    ASSERT_EQ(direct.balances.size(), 6u);
    ASSERT_TRUE(direct.tallied);
    // The row check told twenty rows and counted the rest.
    EXPECT_NE(direct.report.find("post 97 is opgeslagen zonder bedrag"), std::string::npos) << direct.report;
    for (const int builders : {1, 3}) {
        SCOPED_TRACE(std::to_string(builders) + " threads building ahead");
        EXPECT_TRUE(readWith(builders, file) == direct);
    }
    // Into a data set that holds rows already: numbered on, and nothing tallied.
    const auto twice = [&](int builders) {
        readWith(builders, file);
        CAMTMT940::resetToInitial();
        read(file);
        return std::make_pair(transactions(), errorText());
    };
    const auto directTwice = twice(0);
    ASSERT_EQ(directTwice.first.size(), 11200u);
    EXPECT_TRUE(twice(3) == directTwice);
    // A data set whose table numbers its rows in a column of its own (its rowid), holding a row
    // numbered far on: the new rows are numbered after it.
    const auto numbered = [](Db& db) {
        Statement st = db.prepare("SELECT sql FROM sqlite_master WHERE name = 'Transactions'");
        ASSERT_TRUE(st.step());
        std::string sql = st.getText(0);
        st = Statement();
        sql.insert(sql.find('(') + 1, "Nr INTEGER PRIMARY KEY, ");
        db.exec("DROP TABLE Transactions");
        db.exec(sql);
        db.exec("INSERT INTO Transactions (Nr, Nm) VALUES (100000, 'earlier')");
    };
    const Outcome directNumbered = readWith(0, file, numbered);
    ASSERT_EQ(directNumbered.rows.size(), 5601u);
    EXPECT_EQ(directNumbered.rows.back().at("Nr"), "105600");
    EXPECT_TRUE(readWith(3, file, numbered) == directNumbered);
}

// A record the data set refuses (a CHECK constraint, which the databases in memory carry as well):
// the file ends at that record, in the first batch, in a later one, or at a balance, as record by
// record.
// Also when the batches after the refused one were built meanwhile (the first batch's move made
// slow): what they hold is neither counted nor told.
TEST_F(MT940BuiltAhead, ARecordTheDataSetRefusesEndsTheFileThereAsRecordByRecord) {
    const fs::path file = dir_ / "three.sta";
    writeStatements(file);
    struct Case {
        const char* table;
        const char* check;
        bool slowFirstMove;
    };
    const Case cases[] = {
        {"Transactions", "NTRYcount <> 700", false},
        {"Transactions", "NTRYcount <> 4500", false},
        {"Transactions", "NTRYcount <> 3000", true},
        {"Balansen", "Tp <> 'CLBD' OR StmtIBAN <> 'NL02BANK0000000002'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        const Outcome direct = readWith(0, file, withCheck(c.table, c.check));
        EXPECT_NE(direct.report.find("CHECK constraint failed"), std::string::npos) << direct.report;
        EXPECT_LT(direct.rows.size(), 5600u);
        if (c.slowFirstMove)
            mt940::setMoveCheckForTesting([](std::string_view table, std::int64_t lastEntry) {
                if (table == "Transactions" && lastEntry == 2048)
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
            });
        EXPECT_TRUE(readWith(3, file, withCheck(c.table, c.check)) == direct);
        mt940::setMoveCheckForTesting({});
    }
}

// A move into the data set that fails (as a full disk fails it): the rows it moved are taken out
// again and the batch is stored record by record, so that nothing is lost or stored twice.
TEST_F(MT940BuiltAhead, AMoveThatFailsIsTakenBackAndItsBatchStoredRecordByRecord) {
    const fs::path file = dir_ / "three.sta";
    writeStatements(file);
    const Outcome direct = readWith(0, file);
    for (const char* failing : {"Transactions", "Balansen"}) {
        SCOPED_TRACE(failing);
        int failed = 0;
        mt940::setMoveCheckForTesting([&failed, failing](std::string_view table, std::int64_t lastEntry) {
            // The second batch, and the last (its balances): once each.
            if (table == failing && (lastEntry == 4096 || lastEntry == 5600)) {
                ++failed;
                throw DbError("database or disk is full", 13);
            }
        });
        EXPECT_TRUE(readWith(3, file) == direct);
        EXPECT_EQ(failed, 2);
        mt940::setMoveCheckForTesting({});
    }
}

// The data set's own statements that made its tables are what the databases in memory are made
// with: one that carries more than its CREATE TABLE (a data set from elsewhere, its schema written
// by hand) has nothing else run, and its rows are stored as ever. No connection of the program can
// write such a schema (SQLite's defensive mode keeps sqlite_master read-only), and the read goes on
// as ever.
TEST_F(MT940BuiltAhead, ATableDefinitionCarryingMoreStatementsRunsNoneOfThem) {
    const fs::path file = dir_ / "three.sta";
    writeStatements(file);
    const fs::path side = dir_ / "side.sqlite";
    const Outcome o = readWith(3, file, [&side](Db& db) {
        db.exec("PRAGMA writable_schema = ON");
        EXPECT_THROW(db.prepare("UPDATE sqlite_master SET sql = sql || '; ATTACH ' || quote(?) || ' AS side; "
                                "CREATE TABLE side.t (x)' WHERE name = 'Transactions'")
                         .bind(1, side.string())
                         .run(),
                     DbError);
    });
    EXPECT_FALSE(fs::exists(side));
    EXPECT_EQ(o.rows.size(), 5600u);
}
