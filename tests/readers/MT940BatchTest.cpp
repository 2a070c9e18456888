// The MT940 reader stores its rows on a thread of its own, in batches, while it parses on. Files of
// many batches must come out exactly as if every row were stored the moment it was read: every row
// in file order with its entry number, the balances, the warnings and accounts in the report; and a
// row that cannot be stored ends the file there, with the line of that row, keeping what came
// before and nothing after (not the rows, not the warnings, not the accounts of later statements).

#include <cstdio>
#include <string>
#include <vector>

#include "FaultTriggers.h"
#include "MT940TestSupport.h"

using namespace mt940test;

namespace {

// A file of statements written line by line; remembers the line of every entry's last line.
class StatementFile {
public:
    void statement(const std::string& account, int number) {
        add(":20:REF" + std::to_string(number));
        add(":25:" + account);
        add(":28C:" + std::to_string(number));
        add(":60F:C230101EUR0,00");
    }
    // Entry n: n euro and one cent, credit (or as given); date as given (six characters).
    void entry(int n, const std::string& date = "230102", char side = 'C') {
        add(":61:" + date + side + std::to_string(n) + ",01NTRFNONREF");
        add(":86:/REMI/USTD//payment " + std::to_string(n) + "/");
        lastLineOf.push_back(line_);
    }
    void close(const std::string& amount) { add(":62F:C230102EUR" + amount); }

    void write(const fs::path& path) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text_.c_str(), f);
        std::fclose(f);
    }

    std::vector<int> lastLineOf{0};  // by entry number (from 1)

private:
    void add(const std::string& l) {
        text_ += l;
        text_ += "\r\n";
        ++line_;
    }
    std::string text_;
    int line_ = 0;
};

std::string amount(int n) { return std::to_string(n) + ".01"; }

class MT940Batches : public MT940Test {
protected:
    // Three statements of 300, 250 and 150 entries (several batches); entries 100 and 600 have a
    // date that is no date.
    StatementFile threeStatements() {
        StatementFile f;
        int n = 0;
        const std::pair<const char*, int> statements[] = {
            {"NL01BANK0000000001", 300}, {"NL02BANK0000000002", 250}, {"NL03BANK0000000003", 150}};
        int number = 0;
        for (const auto& [account, entries] : statements) {
            f.statement(account, ++number);
            for (int i = 0; i < entries; ++i) {
                ++n;
                f.entry(n, n == 100 || n == 600 ? "23AB01" : "230102");
            }
            f.close("1,00");
        }
        f.write(dir_ / "three.sta");
        return f;
    }
    static std::string badDateWarning(int line) {
        return "Regel " + std::to_string(line) + " van bestand three.sta: '23AB01' is geen datum";
    }
};

TEST_F(MT940Batches, EveryRowOfManyBatchesIsStoredInFileOrder) {
    const StatementFile f = threeStatements();
    read(dir_ / "three.sta");

    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 700u);
    for (int n = 1; n <= 700; ++n) {
        const Record& r = rows[static_cast<std::size_t>(n - 1)];
        ASSERT_EQ(r.at("NTRYcount"), std::to_string(n));
        EXPECT_EQ(r.at("Amt"), amount(n));
        EXPECT_EQ(r.at("StmtIBAN"), n <= 300   ? "NL01BANK0000000001"
                                    : n <= 550 ? "NL02BANK0000000002"
                                               : "NL03BANK0000000003");
        // The date that is no date is left out, never taken over from the row before.
        EXPECT_EQ(r.at("BookgDt"), n == 100 || n == 600 ? kNull : "2023-01-02") << n;
    }
    const auto bal = balances();
    ASSERT_EQ(bal.size(), 6u);
    for (std::size_t i = 0; i < bal.size(); ++i) EXPECT_EQ(bal[i].at("Tp"), i % 2 == 0 ? "PRCD" : "CLBD");
    EXPECT_EQ(bal[5].at("StmtIBAN"), "NL03BANK0000000003");

    const std::string err = errorText();
    const auto first = err.find(badDateWarning(f.lastLineOf[100] - 1));
    const auto second = err.find(badDateWarning(f.lastLineOf[600] - 1));
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_NE(second, std::string::npos) << err;
    EXPECT_LT(first, second);
    EXPECT_EQ(CAMTMT940::sIBANread.get(),
              (std::vector<std::string>{"NL01BANK0000000001", "NL02BANK0000000002", "NL03BANK0000000003"}));
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 700);
    EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 700);
}

// A row refused by the database in a later batch: the file ends at that row as it always did.
// Cases: an entry of the second statement, and the closing balance of the second statement.
TEST_F(MT940Batches, RowThatCannotBeStoredEndsTheFileThereEvenBatchesLater) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    struct Case {
        const char* trigger;
        int storedRows;   // the rows before the refused one
        int entryNumber;  // the last entry number given out
        int balanceRows;  // the balances before the refused one
    };
    const Case cases[] = {
        {"CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN NEW.NTRYcount = 500 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
         499, 500, 3},
        {"CREATE TRIGGER refuse BEFORE INSERT ON Balansen WHEN NEW.Tp = 'CLBD' AND NEW.StmtIBAN = 'NL02BANK0000000002' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
         550, 550, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        CAMTMT940::resetToInitial();
        {
            Db db(db_.string());
            db.exec("DELETE FROM Transactions");
            db.exec("DELETE FROM Balansen");
            db.exec("DROP TRIGGER IF EXISTS refuse");
            db.exec(c.trigger);
        }
        const StatementFile f = threeStatements();
        read(dir_ / "three.sta");

        const auto rows = transactions();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.storedRows));
        for (int n = 1; n <= c.storedRows; ++n)
            ASSERT_EQ(rows[static_cast<std::size_t>(n - 1)].at("NTRYcount"), std::to_string(n));
        EXPECT_EQ(balances().size(), static_cast<std::size_t>(c.balanceRows));
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), c.storedRows);
        EXPECT_EQ(CAMTMT940::iNTRYcount.load(), c.entryNumber);

        const std::string err = errorText();
        // The refused row's line: the last line of entry 500, or the closing line after entry 550.
        const int line = c.storedRows == 499 ? f.lastLineOf[500] : f.lastLineOf[550] + 1;
        EXPECT_NE(err.find("Fout bij het opslaan van bestand three.sta in de database (regel " + std::to_string(line) +
                           "): step: refused. De eerder ingelezen regels van dit bestand zijn bewaard."),
                  std::string::npos)
            << err;
        // What came before the refused row is reported; what came after it is not.
        EXPECT_NE(err.find(badDateWarning(f.lastLineOf[100] - 1)), std::string::npos) << err;
        EXPECT_EQ(err.find(badDateWarning(f.lastLineOf[600] - 1)), std::string::npos) << err;
        EXPECT_EQ(CAMTMT940::sIBANread.get(), (std::vector<std::string>{"NL01BANK0000000001", "NL02BANK0000000002"}));

        // The next file of the batch numbers on from the refused entry.
        {
            Db db(db_.string());
            db.exec("DROP TRIGGER refuse");
        }
        read(fixture("ing.sta"));
        const auto after = transactions();
        ASSERT_EQ(after.size(), static_cast<std::size_t>(c.storedRows + 2));
        EXPECT_EQ(after[static_cast<std::size_t>(c.storedRows)].at("NTRYcount"), std::to_string(c.entryNumber + 1));
    }
}

// The storing thread inserts several rows with one statement. Statements of 37, 1 and 270 entries
// (no multiple of a group, one statement shorter than a group, batches crossed), warnings between
// the entries (the dates of entries 1 to 3 and 140; a date the first entries lack comes up inside a
// group): a row refused anywhere, first, inside or last of a group, of a batch or of the file, ends
// the file at that very row. A trigger's RAISE(FAIL) keeps what its statement stored before the
// refused row, RAISE(ROLLBACK) takes back the whole file.
TEST_F(MT940Batches, RowRefusedAnywhereAmongRowsStoredTogetherEndsTheFileThere) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    const char* const accounts[] = {"NL01BANK0000000001", "NL02BANK0000000002", "NL03BANK0000000003"};
    const auto noDate = [](int n) { return n <= 3 || n == 140; };
    StatementFile f;
    {
        const int sizes[] = {37, 1, 270};
        int n = 0;
        for (int s = 0; s < 3; ++s) {
            f.statement(accounts[s], s + 1);
            for (int i = 0; i < sizes[s]; ++i) {
                ++n;
                // Dates that change from entry to entry, and both sides.
                const std::string date = "2301" + std::string(n % 28 < 9 ? "0" : "") + std::to_string(n % 28 + 1);
                f.entry(n, noDate(n) ? "23AB01" : date, n % 3 == 0 ? 'D' : 'C');
            }
            f.close("1,00");
        }
        f.write(dir_ / "groups.sta");
    }
    const int total = 308;
    // The first entry of the second and third statement.
    const int second = 38, third = 39;
    const auto badDate = [&](int n) {
        return "Regel " + std::to_string(f.lastLineOf[static_cast<std::size_t>(n)] - 1) +
               " van bestand groups.sta: '23AB01' is geen datum";
    };

    enum class Refusal { None, Abort, Fail, Rollback, ClosingOfSecond };
    struct Case {
        Refusal refusal;
        int entry;  // the entry refused
    };
    const Case cases[] = {
        {Refusal::None, 0},      {Refusal::Abort, 1},     {Refusal::Abort, 2},     {Refusal::Abort, 3},
        {Refusal::Abort, 4},     {Refusal::Abort, 5},     {Refusal::Abort, 140},   {Refusal::Abort, 16},
        {Refusal::Abort, 17},    {Refusal::Abort, 31},    {Refusal::Abort, 37},    {Refusal::Abort, second},
        {Refusal::Abort, third}, {Refusal::Abort, 54},    {Refusal::Abort, 55},    {Refusal::Abort, 141},
        {Refusal::Abort, 256},   {Refusal::Abort, 257},   {Refusal::Abort, 300},   {Refusal::Abort, total},
        {Refusal::Fail, 1},      {Refusal::Fail, 20},     {Refusal::Fail, 32},     {Refusal::Fail, 50},
        {Refusal::Fail, 262},    {Refusal::Rollback, 20}, {Refusal::Rollback, 45}, {Refusal::ClosingOfSecond, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("refusal " + std::to_string(static_cast<int>(c.refusal)) + " at entry " + std::to_string(c.entry));
        CAMTMT940::resetToInitial();
        {
            Db db(db_.string());
            db.exec("DELETE FROM Transactions");
            db.exec("DELETE FROM Balansen");
            db.exec("DROP TRIGGER IF EXISTS refuse");
            const std::string when = " WHEN NEW.NTRYcount = " + std::to_string(c.entry) + " BEGIN SELECT RAISE(";
            switch (c.refusal) {
                case Refusal::None: break;
                case Refusal::Abort:
                    db.exec("CREATE TRIGGER refuse BEFORE INSERT ON Transactions" + when + "ABORT, 'refused'); END");
                    break;
                case Refusal::Fail:
                    db.exec("CREATE TRIGGER refuse BEFORE INSERT ON Transactions" + when + "FAIL, 'refused'); END");
                    break;
                case Refusal::Rollback:
                    db.exec("CREATE TRIGGER refuse BEFORE INSERT ON Transactions" + when + "ROLLBACK, 'refused'); END");
                    break;
                case Refusal::ClosingOfSecond:
                    db.exec(
                        "CREATE TRIGGER refuse BEFORE INSERT ON Balansen WHEN NEW.Tp = 'CLBD' AND NEW.StmtIBAN = "
                        "'NL02BANK0000000002' BEGIN SELECT RAISE(ABORT, 'refused'); END");
                    break;
            }
        }
        read(dir_ / "groups.sta");

        // The entries read: up to the refused one (the closing balance of the second statement
        // comes after its one entry).
        const int reached = c.refusal == Refusal::None              ? total
                            : c.refusal == Refusal::ClosingOfSecond ? second
                                                                    : c.entry;
        // The rows and balances before the refused row.
        const int before = c.refusal == Refusal::None              ? total
                           : c.refusal == Refusal::ClosingOfSecond ? second
                                                                   : c.entry - 1;
        const int balancesBefore = c.refusal == Refusal::None              ? 6
                                   : c.refusal == Refusal::ClosingOfSecond ? 3
                                   : c.entry < second                      ? 1
                                   : c.entry == second                     ? 3
                                                                           : 5;
        const bool kept = c.refusal != Refusal::Rollback;
        const auto rows = transactions();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kept ? before : 0));
        for (int n = 1; n <= static_cast<int>(rows.size()); ++n) {
            const Record& r = rows[static_cast<std::size_t>(n - 1)];
            ASSERT_EQ(r.at("NTRYcount"), std::to_string(n));
            ASSERT_EQ(r.at("Amt"), amount(n));
            ASSERT_EQ(r.at("CdtDbtInd"), n % 3 == 0 ? "DBIT" : "CRDT");
            ASSERT_EQ(r.at("StmtIBAN"), accounts[n < second ? 0 : n == second ? 1 : 2]);
            ASSERT_EQ(r.at("BookgDt"),
                      noDate(n) ? kNull : "2023-01-" + std::string(n % 28 < 9 ? "0" : "") + std::to_string(n % 28 + 1))
                << n;
            ASSERT_EQ(r.at("Ustrd"), ":86:/REMI/USTD//payment " + std::to_string(n) + "/") << n;
        }
        EXPECT_EQ(balances().size(), static_cast<std::size_t>(kept ? balancesBefore : 0));
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), kept ? before : 0);
        EXPECT_EQ(CAMTMT940::iNTRYcount.load(), reached);

        const std::string err = errorText();
        if (c.refusal == Refusal::None) {
            EXPECT_EQ(err.find("Fout bij het opslaan"), std::string::npos) << err;
        } else if (kept) {
            const int line = c.refusal == Refusal::ClosingOfSecond ? f.lastLineOf[second] + 1
                                                                   : f.lastLineOf[static_cast<std::size_t>(c.entry)];
            EXPECT_NE(
                err.find("Fout bij het opslaan van bestand groups.sta in de database (regel " + std::to_string(line) +
                         "): step: refused. De eerder ingelezen regels van dit bestand zijn bewaard."),
                std::string::npos)
                << err;
        } else {
            EXPECT_NE(err.find("Fout bij het opslaan van bestand groups.sta in de database: step: refused. Van dit "
                               "bestand is niets bewaard"),
                      std::string::npos)
                << err;
        }
        // The warnings and accounts read before the refused row are reported, the later ones are not.
        // (A warning about an entry comes before its row.)
        EXPECT_NE(err.find(badDate(1)), std::string::npos) << err;
        EXPECT_EQ(err.find(badDate(3)) != std::string::npos, reached >= 3) << err;
        EXPECT_EQ(err.find(badDate(140)) != std::string::npos, reached >= 140) << err;
        std::vector<std::string> accountsRead{accounts[0]};
        if (reached >= second) accountsRead.push_back(accounts[1]);
        if (reached >= third) accountsRead.push_back(accounts[2]);
        EXPECT_EQ(CAMTMT940::sIBANread.get(), accountsRead);
    }
}

}  // namespace

// A file of more than 4 MB is counted by threads while it is already being read: its rows, entry
// numbers, warnings and progress total are those of a file counted first, and a row refused late
// in it still ends the file at that row.
TEST_F(MT940Batches, LargeFileReadWhileItsLinesAreCounted) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    constexpr int kEntries = 70000;
    StatementFile f;
    int lines = 0;
    for (int s = 0; s < 7; ++s) {
        f.statement("NL01BANK0000000001", s + 1);
        for (int i = 1; i <= kEntries / 7; ++i) {
            const int n = s * (kEntries / 7) + i;
            f.entry(n, n == 69000 ? "23AB01" : "230102");
        }
        f.close("1,00");
        lines += 4 + 2 * (kEntries / 7) + 1;
    }
    f.write(dir_ / "large.sta");
    ASSERT_GT(fs::file_size(dir_ / "large.sta"), std::uintmax_t{16} * 256 * 1024);

    struct Case {
        const char* trigger;  // none: every row is stored
        int storedRows;
    };
    for (const Case& c : {Case{nullptr, kEntries},
                          Case{"CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN NEW.NTRYcount = 65000 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                               64999}}) {
        SCOPED_TRACE(c.trigger ? c.trigger : "no trigger");
        CAMTMT940::resetToInitial();
        {
            Db db(db_.string());
            db.exec("DELETE FROM Transactions");
            db.exec("DELETE FROM Balansen");
            db.exec("DROP TRIGGER IF EXISTS refuse");
            if (c.trigger) db.exec(c.trigger);
        }
        read(dir_ / "large.sta");
        const std::string err = errorText();
        {
            Db db(db_.string());
            Statement st = db.prepare(
                "SELECT count(*), sum(NTRYcount = rowid), max(NTRYcount), sum(abs(Amt - NTRYcount - 0.01) < 0.001) FROM Transactions");
            ASSERT_TRUE(st.step());
            EXPECT_EQ(st.getInt64(0), c.storedRows) << err.substr(0, 2000);
            EXPECT_EQ(st.getInt64(1), c.storedRows);  // in file order, numbered from 1
            EXPECT_EQ(st.getInt64(2), c.storedRows);
            EXPECT_EQ(st.getInt64(3), c.storedRows);
        }
        EXPECT_EQ(CAMTMT940::iBANKtotal.load(), lines - 1);
        const std::string badDate =
            "Regel " + std::to_string(f.lastLineOf[69000] - 1) + " van bestand large.sta: '23AB01' is geen datum";
        if (c.trigger) {
            EXPECT_NE(err.find("Fout bij het opslaan van bestand large.sta in de database (regel " +
                               std::to_string(f.lastLineOf[65000]) + "): step: refused."),
                      std::string::npos)
                << err;
            EXPECT_EQ(err.find(badDate), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find(badDate), std::string::npos) << err;
        }
    }
}
