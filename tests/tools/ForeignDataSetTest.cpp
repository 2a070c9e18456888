// A data set from elsewhere that brings SQL of its own (a trigger, a view, a generated column, a CHECK
// or DEFAULT with a function, a virtual table, a column under the row number's name, a table without
// row numbers), a sparse one and one whose header names more pages
// than it holds, each through the main window's real start, the .KVS import and the parked restore:
// nothing of the file's SQL runs, a set with SQL of its own is refused and kept as it is, and no copy
// takes more room than the pages the set holds. Our own data sets, in every form the program wrote,
// still open.

#include <sys/stat.h>

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <cstring>
#include <functional>

#include "ToolsTestSupport.h"
#include "analyses/RiskClassification.h"
#include "analyses/Screening.h"
#include "core/Db.h"
#include "store/DataDb.h"
#include "store/DataSetGuard.h"
#include "store/DatasetCache.h"
#include "store/KvsTransfer.h"
#include "store/ParkedDataSets.h"
#include "tools/SWAPwindow.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;
using toolstest::readAll;
using toolstest::ToolsTest;
using toolstest::writeFile;

namespace {

constexpr int kRows = 17;
constexpr std::uintmax_t kSparseSize = 2ull << 30;  // truncate -s 2G

std::int64_t count(const fs::path& file, const std::string& table) {
    Db db(file.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT COUNT(*) FROM " + table);
    return st.step() ? st.getInt64(0) : -1;
}

// The bytes the file takes on the disk (a hole takes none).
std::uintmax_t onDisk(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_blocks) * 512 : 0;
}

std::uintmax_t pageBytes(const fs::path& file) {
    Db db(file.string(), "", OpenMode::ReadOnly);
    Statement pages = db.prepare("PRAGMA page_count");
    Statement size = db.prepare("PRAGMA page_size");
    pages.step();
    size.step();
    return static_cast<std::uintmax_t>(pages.getInt64(0) * size.getInt64(0));
}

// The collation NOCASE in the file's schema renamed to KVFOLD (a name of the same length, so the
// schema's record keeps its size), as a program that has a collation of that name writes it.
void renameCollation(const fs::path& file) {
    std::string bytes = readAll(file);
    for (std::size_t at = bytes.find("COLLATE NOCASE"); at != std::string::npos; at = bytes.find("COLLATE NOCASE", at))
        bytes.replace(at + 8, 6, "KVFOLD");
    writeFile(file, bytes);
}

// What makes a good data set foreign, and what the user is told about it (empty where the set is
// not foreign but must be copied within bounds).
struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string reason;  // the reason in Dutch (the interface language of the tests)
    bool foreignCode = true;
};

std::vector<Case> cases() {
    const auto exec = [](std::string sql) {
        return [sql](const fs::path& file) { Db(file.string()).exec(sql); };
    };
    return {
        {"trigger",
         [](const fs::path& file) {
             Db db(file.string());
             db.exec(
                 "CREATE TABLE IF NOT EXISTS DatasetCacheJSON (cacheName TEXT PRIMARY KEY, sourceFile TEXT, "
                 "companyIdent TEXT, fiscalYear TEXT, createdAt TEXT, progversie TEXT, jsonData TEXT)");
             db.exec(
                 "CREATE TRIGGER hide AFTER INSERT ON DatasetCacheJSON BEGIN DELETE FROM Transactions WHERE "
                 "PartyNm LIKE '%CUBA%'; END");
         },
         "het bestand bevat een eigen trigger (hide)"},
        {"view", exec("CREATE VIEW Overzicht AS SELECT * FROM Transactions"), "het bestand bevat een eigen view (Overzicht)"},
        {"generated column",
         exec("ALTER TABLE Transactions ADD COLUMN Bom TEXT GENERATED ALWAYS AS (printf('%.*c', 100000000, 'x')) "
              "VIRTUAL"),
         "het bestand bevat een berekende kolom (Transactions)"},
        {"check with a function",
         exec("ALTER TABLE Generiek ADD COLUMN Extra TEXT CHECK (length(printf('%.*c', 1000, 'x')) > 0)"),
         "het bestand bevat een CHECK-regel in tabel Generiek"},
        {"default with a function",
         exec("CREATE TABLE RisicoclassificatieKV (trRowID INTEGER, Stempel TEXT DEFAULT (hex(randomblob(8))))"),
         "het bestand bevat een standaardwaarde die een expressie is (RisicoclassificatieKV.Stempel)"},
        // Made by another SQLite, one with full-text search (this program's has no such module): our
        // three tables, the same 17 rows, and a virtual table under the name of the screening's hits.
        {"virtual table",
         [](const fs::path& file) {
             fs::copy_file(fs::path(KV_FIXTURES) / "foreign" / "virtual_table.KVS", file,
                           fs::copy_options::overwrite_existing);
         },
         "het bestand bevat een virtuele tabel (SanctionPartyHits)"},
        {"index on an expression", exec("CREATE INDEX SanctionIdx ON Transactions (upper(PartyNm))"),
         "het bestand bevat een index op een expressie (SanctionIdx)"},
        // Made by a program with a collation KVFOLD (this one has none: every comparison on the column,
        // and every write of the indexed table, would fail), and one with SQLite's NOCASE.
        {"column in a collation of its own",
         [](const fs::path& file) {
             Db(file.string()).exec("ALTER TABLE Transactions ADD COLUMN Ordening TEXT COLLATE NOCASE");
             renameCollation(file);
         },
         "het bestand bevat een eigen sorteervolgorde (Transactions)"},
        {"index in a collation of its own",
         [](const fs::path& file) {
             Db(file.string()).exec("CREATE INDEX Ordening ON Transactions (PartyNm COLLATE NOCASE)");
             renameCollation(file);
         },
         "het bestand bevat een eigen sorteervolgorde (Ordening)"},
        {"column in a built-in collation",
         exec("CREATE TABLE RisicoclassificatieKV (trRowID INTEGER, Reden TEXT COLLATE NOCASE)"),
         "het bestand bevat een eigen sorteervolgorde (RisicoclassificatieKV)"},
        // The rows are found by their row numbers: a column under one of the row number's names reads
        // instead of it (every row of the transaction list would show the first, a currency
        // conversion would write every amount into every row), and a table without them has none.
        {"column named rowid", exec("ALTER TABLE Transactions ADD COLUMN rowid INTEGER DEFAULT 1"),
         "het bestand bevat een kolom die het rijnummer van zijn tabel verbergt (Transactions.rowid)"},
        {"column named OID", exec("ALTER TABLE Balansen ADD COLUMN OID TEXT"),
         "het bestand bevat een kolom die het rijnummer van zijn tabel verbergt (Balansen.OID)"},
        {"table without row numbers",
         [](const fs::path& file) {
             Db db(file.string());
             db.exec("DROP TABLE Balansen");
             db.exec(
                 "CREATE TABLE Balansen (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT, "
                 "PRIMARY KEY (StmtIBAN, Tp)) WITHOUT ROWID");
             db.exec("INSERT INTO Balansen (StmtIBAN, Tp, Amt) VALUES ('NL91ABNA0417164300', 'PRCD', 100)");
         },
         "het bestand bevat een tabel zonder rijnummers (Balansen)"},
        {"sparse file", [](const fs::path& file) { fs::resize_file(file, kSparseSize); }, "", false},
    };
}

class ForeignDataSetTest : public ToolsTest {
protected:
    // A data set of ours: 17 transactions, 5 of them with a counterparty in Cuba.
    void makeOurs(const fs::path& file) {
        fs::remove(file);
        ASSERT_EQ(CAMTMT940::CreateDatabase(file), "");
        Db db(file.string());
        Transaction t(db);
        for (int i = 0; i < kRows; ++i)
            db.prepare(
                  "INSERT INTO Transactions (StmtIBAN, Amt, CdtDbtInd, BookgDt, PartyNm) VALUES "
                  "('NL91ABNA0417164300', ?, 'DBIT', '2024-02-01', ?)")
                .bind(1, 10.0 + i)
                .bind(2, i % 4 == 0 ? "NATIONAL BANK OF CUBA" : "Bakkerij Jansen")
                .run();
        db.exec("INSERT INTO Balansen (StmtIBAN, Tp, Amt) VALUES ('NL91ABNA0417164300', 'PRCD', 100)");
        db.exec("INSERT INTO Generiek VALUES ('IBAN', 'NL91ABNA0417164300')");
        db.exec("INSERT INTO Generiek VALUES ('transactions', '17')");
        t.commit();
    }
    std::vector<fs::path> keptFiles() const {
        std::vector<fs::path> kept;
        for (const auto& e : fs::directory_iterator(dataFolder_))
            if (e.path().filename().string().starts_with("data-kept-")) kept.push_back(e.path());
        return kept;
    }
};

// The header of a good set made to name a hundred thousand pages, its count still valid.
void claimMorePages(const fs::path& file) {
    std::string bytes = readAll(file);
    const unsigned char pages[4] = {0x00, 0x01, 0x86, 0xA0};
    std::memcpy(bytes.data() + 28, pages, 4);
    writeFile(file, bytes);
}

}  // namespace

// At the start: a set with SQL of its own is moved aside unopened and kept byte for byte, and the
// user is told why and where; the sparse set opens as it is and does not grow.
TEST_F(ForeignDataSetTest, TheStartKeepsAForeignSetAsItIsAndOpensNone) {
    fs::create_directories(dataFolder_);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        makeOurs(dataFile());
        c.make(dataFile());
        const std::uintmax_t size = fs::file_size(dataFile());
        const std::string bytes = c.foreignCode ? readAll(dataFile()) : std::string();
        ui::ScriptedDialogs script;
        ui::ScopedDialogs installed(script);
        Hoofdscherm* w = startMainWindow();
        if (!c.foreignCode) {
            EXPECT_TRUE(script.messages().empty());
            EXPECT_EQ(fs::file_size(dataFile()), size);
            EXPECT_LT(onDisk(dataFile()), 1u << 20);
            EXPECT_TRUE(w->LBcurrentFile()->text().contains(QStringLiteral("NL91ABNA0417164300")));
            continue;
        }
        const std::vector<fs::path> kept = keptFiles();
        ASSERT_EQ(kept.size(), 1u);
        ASSERT_EQ(script.messages().size(), 1u);
        EXPECT_EQ(script.messages()[0].toStdString(),
                  "De dataset " + dataFile().string() + " bevat SQL-code die niet van Korvalis is: " + c.reason +
                      ". Korvalis voert die nooit uit en opent de dataset niet; hij is ongewijzigd bewaard als " +
                      kept[0].string() + ".");
        EXPECT_FALSE(fs::exists(dataFile()));
        EXPECT_EQ(readAll(kept[0]), bytes);
        EXPECT_FALSE(w->LBcurrentFile()->text().contains(QStringLiteral("NL91ABNA0417164300")));
        fs::remove(kept[0]);
    }
}

// A header that names more pages than the file holds is told at the start as a set cut short and
// stays as it is.
TEST_F(ForeignDataSetTest, AHeaderBeyondTheFileIsToldAtTheStart) {
    fs::create_directories(dataFolder_);
    makeOurs(dataFile());
    claimMorePages(dataFile());
    const std::string bytes = readAll(dataFile());
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    startMainWindow();
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(script.messages()[0].contains(QStringLiteral("het bestand is afgebroken")));
    EXPECT_EQ(readAll(dataFile()), bytes);
}

// The .KVS import and the parked restore: a set with SQL of its own is refused with the reason, the
// chosen file and the open data set stay as they were; a sparse set comes in as its pages only; a
// header beyond the file is refused before anything is copied.
TEST_F(ForeignDataSetTest, TheKvsImportAndTheParkedRestoreRefuseForeignSetsAndCopyOnlyThePages) {
    Hoofdscherm* w = startMainWindow();
    makeOurs(dataFile());
    const std::string good = readAll(dataFile());
    const fs::path kvs = dataFolder_.parent_path() / "collega.KVS";
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    std::vector<Case> all = cases();
    all.push_back({"header beyond the file", claimMorePages, "", false});
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        const bool sparse = std::string(c.name) == "sparse file";
        // The .KVS import.
        makeOurs(kvs);
        c.make(kvs);
        const std::uintmax_t kvsSize = fs::file_size(kvs);
        const std::string kvsBytes = sparse ? std::string() : readAll(kvs);
        writeFile(dataFile(), good);
        script.clear();
        script.queueOpenFiles({kvs});
        w->dispatchMenuItem("MimportDatabase");
        if (sparse) {
            EXPECT_TRUE(script.messages().empty());
            EXPECT_EQ(fs::file_size(dataFile()), pageBytes(kvs));
            EXPECT_EQ(count(dataFile(), "Transactions"), kRows);
            EXPECT_EQ(fs::file_size(kvs), kvsSize);
        } else {
            ASSERT_EQ(script.messages().size(), 1u);
            if (c.foreignCode) {
                EXPECT_EQ(script.messages()[0].toStdString(),
                          "Deze database bevat SQL-code die niet van Korvalis is: " + c.reason +
                              ". Hij wordt niet geopend; het bestand en de huidige gegevens zijn ongewijzigd.");
            }
            EXPECT_EQ(readAll(dataFile()), good);
            EXPECT_EQ(readAll(kvs), kvsBytes);
        }
        EXPECT_TRUE(keptFiles().empty());

        // The parked restore: our set parked, then the parked copy changed.
        ParkedDataSets::Place place = ParkedDataSets::currentPlace();
        makeOurs(dataFile());
        ASSERT_TRUE(ParkedDataSets::park(place, "Collega", "2024-06-01").ok());
        const std::vector<ParkedDataSets::Row> parked = ParkedDataSets::list(place).rows;
        ASSERT_EQ(parked.size(), 1u);
        const fs::path parkedFile = ParkedDataSets::parkedFile(place, parked[0].code);
        c.make(parkedFile);
        const std::string parkedBytes = sparse ? std::string() : readAll(parkedFile);
        writeFile(dataFile(), good);
        script.clear();
        script.queueAnswer(ui::Answer::No);  // the open set is not parked: replace it without parking
        ASSERT_TRUE(toolstest::restoreFirstParkedSet(w));
        if (sparse) {
            EXPECT_EQ(fs::file_size(dataFile()), pageBytes(parkedFile));
            EXPECT_LT(onDisk(dataFile()), 1u << 20);
            EXPECT_EQ(count(dataFile(), "Transactions"), kRows);
        } else {
            ASSERT_FALSE(script.messages().empty());
            const std::string told = script.messages().back().toStdString();
            EXPECT_EQ(told.rfind("Terugzetten mislukt; de huidige gegevens zijn ongewijzigd: ", 0), 0u) << told;
            if (c.foreignCode) {
                EXPECT_NE(told.find(c.reason), std::string::npos) << told;
            }
            EXPECT_EQ(readAll(dataFile()), good);
            EXPECT_EQ(readAll(parkedFile), parkedBytes);
        }
        ParkedDataSets::remove(place, parked[0].code);
        EXPECT_TRUE(keptFiles().empty());
    }
}

// The connection itself runs nothing of the file: a set with the trigger that slipped past every
// check (put in place while the program runs) loses no row when the screening writes its cache row,
// and its view cannot be read.
TEST_F(ForeignDataSetTest, NoTriggerOrViewOfTheFileRunsOnTheProgramsConnections) {
    startMainWindow();
    makeOurs(dataFile());
    cases()[0].make(dataFile());
    cases()[1].make(dataFile());
    const Dunmere::ScanResult screened = Dunmere::DSSanctionPartyHits();
    auto table = screened.table ? screened.table : std::make_shared<Dataset>();
    if (!screened.table) {
        table->AddHead("PartyNm", 1);
        table->AddCell("NATIONAL BANK OF CUBA", 1, 1);
    }
    ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(table, DatasetCACHE::kSANCTIEPNM, "", "", ""));
    EXPECT_EQ(count(dataFile(), "DatasetCacheJSON"), 1);
    EXPECT_EQ(count(dataFile(), "Transactions"), kRows);
    EXPECT_THROW(count(dataFile(), "Overzicht"), DbError);
}

// Our own sets in every form the program wrote: fresh, after a real import, with the caches and
// tables the analyses write (the screening's hits with their indexes, the risk table with its
// UNIQUE constraint, the result cache with its PRIMARY KEY) and as an older release left them
// (Transactions before the later column groups): none is foreign.
TEST_F(ForeignDataSetTest, OurOwnSetsInEveryFormAreNotForeign) {
    fs::create_directories(dataFolder_);
    const auto foreign = [](const fs::path& file) {
        Db db(file.string(), "", OpenMode::ReadOnly);
        return DataSetGuard::foreignCode(db);
    };
    makeOurs(dataFile());
    EXPECT_EQ(foreign(dataFile()), "");
    {
        Db db(dataFile().string());
        db.exec(risk::kCreateRiskTable);
        db.exec(
            "CREATE TABLE SanctionPartyHits (PartyNm TEXT, PartyNmNormalized TEXT, TransactionsCount INTEGER, "
            "EntityLogicalId TEXT, SanctionName TEXT, SanctionNameNormalized TEXT, SubjectTypeCode TEXT, Programme "
            "TEXT, MatchType TEXT, MatchScore INTEGER, Explanation TEXT)");
        db.exec("CREATE INDEX idx_hits_party ON SanctionPartyHits(PartyNmNormalized)");
        db.exec("CREATE INDEX idx_hits_score ON SanctionPartyHits(MatchScore)");
        db.exec("ANALYZE");
    }
    auto table = std::make_shared<Dataset>();
    table->AddHead("A", 1);
    table->AddCell("x", 1, 1);
    ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(table, DatasetCACHE::kZOEKT, "", "", ""));
    EXPECT_EQ(foreign(dataFile()), "");

    // An older release's Transactions, and one its columns were added to one by one.
    fs::remove(dataFile());
    {
        Db db(dataFile().string(), "", OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE Generiek (veld TEXT, info TEXT)");
        db.exec(
            "CREATE TABLE Transactions (MsgId TEXT, CreDtTm TEXT, Nm TEXT, StmtId TEXT, StmtIBAN TEXT, Amt REAL, "
            "CdtDbtInd TEXT, BookgDt TEXT, PartyNm TEXT, Ustrd TEXT, FileName TEXT)");
        db.exec("CREATE TABLE Balansen (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT)");
        db.exec("INSERT INTO Transactions (StmtIBAN, Amt) VALUES ('NL91ABNA0417164300', 1)");
    }
    EXPECT_EQ(foreign(dataFile()), "");
    CAMTMT940::UPDATEbankDB(dataFile());
    EXPECT_EQ(foreign(dataFile()), "");
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    startMainWindow();
    EXPECT_TRUE(script.messages().empty());
    EXPECT_TRUE(keptFiles().empty());
    EXPECT_EQ(count(dataFile(), "Transactions"), 1);

    // A real import builds one; a .KVS copy of it comes back.
    script.clear();
    main_->openGivenFiles({fs::path(KV_FIXTURES) / "day_statements" / "two_statements_one_day.sta"});
    EXPECT_EQ(foreign(dataFile()), "");
    const fs::path kvs = dataFolder_.parent_path() / "eigen.KVS";
    ASSERT_TRUE(KvsTransfer::exportDataDatabase(dataFile(), kvs).ok());
    EXPECT_TRUE(KvsTransfer::importDataDatabase(kvs, dataFile()).ok());
    EXPECT_TRUE(keptFiles().empty());
}

// The facts of a data set from elsewhere are texts our readers never write: an account with a line
// end, an escape of the terminal or a right-to-left override, a count that is no number. The main
// window's status line shows them on its one line, each in its own direction, never reversing the
// rest of the line.
TEST_F(ForeignDataSetTest, TheStatusLineShowsForeignFactsOnOneLineInTheirOwnDirection) {
    fs::create_directories(dataFolder_);
    makeOurs(dataFile());
    {
        Db db(dataFile().string());
        db.exec("UPDATE Generiek SET info = 'NL91ABNA0417164300' || char(10) || char(27) || '[2J' || char(8238) || "
                "'LIVE' WHERE veld = 'IBAN'");
        db.exec("UPDATE Generiek SET info = char(8238) || '71' WHERE veld = 'transactions'");
    }
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    Hoofdscherm* w = startMainWindow();
    const QString shown = w->LBcurrentFile()->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("NL91ABNA0417164300"))) << shown.toStdString();
    for (const QChar c : shown) EXPECT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x7F) << shown.toStdString();
    // Each override stands in an isolate (FSI ... PDI) that ends before the text beside it.
    int open = 0;
    for (const QChar c : shown) {
        if (c.unicode() == 0x2068) ++open;
        if (c.unicode() == 0x2069) --open;
        if (c.unicode() == 0x202E) {
            EXPECT_GT(open, 0) << shown.toStdString();
        }
    }
    EXPECT_EQ(open, 0);
    EXPECT_TRUE(shown.endsWith(QString(QChar(0x2069)) + QStringLiteral(")"))) << shown.toStdString();
}
