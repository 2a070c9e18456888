#include <gtest/gtest.h>

#include <fstream>

#include "StoreTestSupport.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "store/DataDb.h"
#include "store/DatasetCache.h"
#include "store/Statements.h"

using namespace storetest;

namespace {

// A data database that is not a database, and one that lacks its tables: every operation answers as
// its contract says (empty, false, 0, a message or a DbError), none crashes or changes the file.
TEST(DamagedDataDb, EveryOperationAnswersSafely) {
    struct Case {
        const char* name;
        bool notADatabase;
    };
    for (const Case c : {Case{"text file", true}, Case{"database without tables", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto file = dir / "data.sqlite";
        if (c.notADatabase) {
            std::ofstream(file) << "SQLite format 2? no, just some text that is long enough to look like a header";
        } else {
            Db db(file.string(), "", OpenMode::CreateReadWrite);
            db.exec("CREATE TABLE unrelated (x TEXT)");
        }
        auto sizeBefore = std::filesystem::file_size(file);

        EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("IBAN", file), "");
        CAMTMT940::SetBANKalgemeen("IBAN", "x", file);
        EXPECT_FALSE(CAMTMT940::bBestaatKOLOM("Transactions", "Amt", file));
        CAMTMT940::UPDATEbankDB(file);
        EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists("ZOEKT", file));
        EXPECT_FALSE(DatasetCACHE::LoadDatasetFromCacheAsJSON("ZOEKT", file));
        EXPECT_FALSE(DatasetCACHE::DatasetCacheDelete(file));
        std::string message = CAMTMT940::mUPDATE_StmtElctrncSeqNb(file);
        if (c.notADatabase) {
            EXPECT_EQ(CAMTMT940::dGetSaldo("NL01", "1", "2024-01-01", true, false, file), 0.0);
            EXPECT_EQ(message, "");  // cannot be opened: nothing happens
            EXPECT_EQ(std::filesystem::file_size(file), sizeBefore);
        } else {
            EXPECT_THROW(CAMTMT940::dGetSaldo("NL01", "1", "2024-01-01", true, false, file), DbError);
            EXPECT_THROW(CAMTMT940::SaldoIndex(file, false), DbError);
            EXPECT_NE(message, "");  // the rebuild reports the missing tables and changes nothing
            Db db(file.string());
            EXPECT_FALSE(db.tableExists("BalansenTIJD"));
            EXPECT_FALSE(db.tableExists("Generiek"));
        }
    }
}

}  // namespace
