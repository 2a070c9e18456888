// Files that users already have, written by the program's earlier builds on SQLCipher 3.4.1
// (SQLite 3.15.2): the keyed general database with its settings, a saved filter and a parked data
// set, the parked copy itself and a .KVS copy of the data database (tests/fixtures/sqlcipher3, made
// by that build's own code). They open with today's library, and a keyed file keeps SQLCipher 3's
// form when today's build writes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TempDir.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "store/KvsTransfer.h"
#include "store/ParkedDataSets.h"
#include "store/SavedFilters.h"

namespace fs = std::filesystem;

namespace {

const fs::path kOld = fs::path(KV_FIXTURES) / "sqlcipher3";

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string one(Db& db, const std::string& sql) {
    Statement st = db.prepare(sql);
    return st.step() ? st.getText(0) : std::string("(no row)");
}

// A copy of the old files in a folder of their own, set up as the program's place.
class SqlCipher3FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"main.sqlite", "DEVR01.swap", "DeVries2026.KVS"})
            fs::copy_file(kOld / name, dir / name);
        place = {dir / "main.sqlite", DECLenFUNCT::kGeneralDatabaseKey, dir.path(), dir / "data.sqlite"};
        DECLenFUNCT::DBfolderALG = place.generalDb;
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
    }
    void TearDown() override {
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::DBfolderALG.clear();
        DECLenFUNCT::sALGkey.clear();
    }
    static std::int64_t transactions(const fs::path& file) {
        Db db(file.string(), "", OpenMode::ReadOnly);
        return std::stoll(one(db, "SELECT count(*) FROM Transactions"));
    }
    kvtest::TempDir dir{"kv-sqlcipher3"};
    ParkedDataSets::Place place;
};

}  // namespace

TEST_F(SqlCipher3FilesTest, TheOldGeneralDatabaseOpensWithItsSettingsFilterAndParkedSet) {
    // Still encrypted on disk: no plain SQLite header.
    ASSERT_NE(readAll(place.generalDb).substr(0, 15), "SQLite format 3");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Progversion"), "1.7");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Taal"), "EN");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("OpenFolder"), "/home/auditor/Statements 2026");

    const SavedFilters::ListResult filters = SavedFilters::list();
    ASSERT_EQ(filters.rows.size(), 1u);
    EXPECT_EQ(filters.rows[0].name, "Grote bedragen");
    const SavedFilters::JsonResult json = SavedFilters::json(filters.rows[0].code);
    EXPECT_NE(json.json.find("\"Waarde\":\"10000\""), std::string::npos) << json.json;

    const ParkedDataSets::ListResult parked = ParkedDataSets::list(place);
    ASSERT_EQ(parked.outcome, ParkedDataSets::Outcome::Done) << parked.error;
    ASSERT_EQ(parked.rows.size(), 1u);
    EXPECT_EQ(parked.rows[0].code, "DEVR01");
    EXPECT_EQ(parked.rows[0].name, "De Vries & Co");
    EXPECT_EQ(parked.rows[0].date, "2026-12-14");

    // A wrong key is still told apart from a damaged file.
    try {
        Db wrong(place.generalDb.string(), "not-the-key-0000");
        FAIL() << "opened with a wrong key";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.notADatabase()) << e.what();
    }
}

TEST_F(SqlCipher3FilesTest, TheOldParkedSetAndKvsCopyBecomeTheDataSet) {
    const std::int64_t parkedRows = transactions(dir / "DEVR01.swap");
    ASSERT_GT(parkedRows, 0);

    const ParkedDataSets::Result restored =
        ParkedDataSets::restore(place, "DEVR01", [](const fs::path& source, const fs::path& dataFile) {
            return KvsTransfer::importDataDatabase(source, dataFile).detail;
        });
    ASSERT_EQ(restored.outcome, ParkedDataSets::Outcome::Done) << restored.message;
    EXPECT_EQ(readAll(place.dataFile), readAll(dir / "DEVR01.swap"));
    EXPECT_EQ(ParkedDataSets::currentState(place), ParkedDataSets::CurrentState::Parked);

    const KvsTransfer::Result checked = KvsTransfer::checkDataDatabase(dir / "DeVries2026.KVS");
    ASSERT_TRUE(checked.ok()) << checked.detail;
    fs::remove(place.dataFile);
    const KvsTransfer::Result imported = KvsTransfer::importDataDatabase(dir / "DeVries2026.KVS", place.dataFile);
    ASSERT_TRUE(imported.ok()) << imported.detail;
    EXPECT_EQ(transactions(place.dataFile), parkedRows);
    Db data(place.dataFile.string(), "", OpenMode::ReadOnly);
    EXPECT_EQ(one(data, "SELECT info FROM Generiek WHERE veld = 'IBAN'"), "NL91ABNA0417164300");
}

TEST_F(SqlCipher3FilesTest, KeyedFilesKeepTheFormThePreviousReleaseOpens) {
    // The old file after today's build has written to it, and a general database today's build
    // creates: both in SQLCipher 3's form (1024-byte pages, 64,000 key-derivation rounds of
    // PBKDF2-HMAC-SHA1, HMAC-SHA1 per page), written by SQLite 3.51 or later.
    DECLenFUNCT::SetALGEMEEN("Taal", "DE");
    DECLenFUNCT::closeSettingsConnection();
    {
        Db created((dir / "new.sqlite").string(), DECLenFUNCT::kGeneralDatabaseKey, OpenMode::CreateReadWrite);
        created.exec("PRAGMA user_version = 0");
        created.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)");
    }
    for (const char* name : {"main.sqlite", "new.sqlite"}) {
        SCOPED_TRACE(name);
        const std::string bytes = readAll(dir / name);
        EXPECT_EQ(bytes.size() % 1024, 0u);
        EXPECT_NE(bytes.substr(0, 15), "SQLite format 3");
        Db db((dir / name).string(), DECLenFUNCT::kGeneralDatabaseKey);
        EXPECT_EQ(one(db, "PRAGMA cipher_page_size"), "1024");
        EXPECT_EQ(one(db, "PRAGMA kdf_iter"), "64000");
        EXPECT_EQ(one(db, "PRAGMA cipher_hmac_algorithm"), "HMAC_SHA1");
        EXPECT_EQ(one(db, "PRAGMA cipher_kdf_algorithm"), "PBKDF2_HMAC_SHA1");
        EXPECT_EQ(one(db, "SELECT count(*) FROM Algemeen WHERE Tag = 'Progversion'"), name == std::string("main.sqlite") ? "1" : "0");
    }
    Db main((dir / "main.sqlite").string(), DECLenFUNCT::kGeneralDatabaseKey);
    EXPECT_EQ(one(main, "SELECT Info FROM Algemeen WHERE Tag = 'Taal'"), "DE");
}

TEST(SqlCipherLibrary, TheStoreRunsOnSqlite351OrLater) {
    kvtest::TempDir dir{"kv-sqlcipher"};
    Db db((dir / "plain.sqlite").string(), "", OpenMode::CreateReadWrite);
    const std::string version = one(db, "SELECT sqlite_version()");
    const auto dot = version.find('.');
    const int minor = std::stoi(version.substr(dot + 1));
    EXPECT_TRUE(std::stoi(version.substr(0, dot)) == 3 && minor >= 51) << version;
    const std::string cipher = one(db, "PRAGMA cipher_version");
    EXPECT_EQ(cipher.substr(0, 2), "4.") << cipher;
}
