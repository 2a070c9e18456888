// A file whose import the user cancels while it is read: the readers of the shared reader frame
// (CAMT, CODA, OFX, JSON) stop at their next line or entry and keep nothing of that file, and say
// nothing about it: a file read half-way would only be told what it lacks. What earlier files of the
// batch stored stays.

#include <gtest/gtest.h>

#include "CamtTestSupport.h"
#include "core/RunStop.h"
#include "readers/coda/ReadCODA.h"
#include "readers/json/ReadJSON.h"
#include "readers/ofx/ReadOFX10.h"

using namespace readertest;

namespace {

class CancelledRead : public ReaderTest {
protected:
    void TearDown() override {
        CAMTMT940::clearStop();
        ReaderTest::TearDown();
    }
};

TEST_F(CancelledRead, TheFileBeingReadKeepsNothingAndIsNotReported) {
    struct Case {
        const char* fixture;
        const char* type;
        RunReport (*read)(const fs::path&, const fs::path&);
    };
    const std::vector<Case> cases = {
        {"camt/camt053_v02_full.xml", "10", ReadCAMT053},
        {"ofx/ofx102_two_statements.ofx", "11", ReadOFX10},
        // Read whole, this one is reported for its missing trailer record.
        {"coda/broken/no_trailer.cod", "30", ReadCODA},
        {"json/transactions_export.json", "40", ReadJSON},
    };
    // An earlier file of the batch, read whole.
    beginFile("11");
    ReadOFX10(fixture("ofx/ofx102_elements_per_line.ofx"), db);
    const std::int64_t stored = count(db, "Transactions");
    const std::int64_t balances = count(db, "Balansen");
    ASSERT_GT(stored, 0);
    const std::int64_t details = CAMTMT940::iDETAILcount.load();
    const auto accounts = CAMTMT940::sIBANread.get();
    const auto reportBefore = errorRows();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        beginFile(c.type);
        CAMTMT940::requestStop();
        const RunReport report = c.read(fixture(c.fixture), db);
        CAMTMT940::clearStop();
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
        EXPECT_FALSE(report.failed());
        EXPECT_EQ(count(db, "Transactions"), stored);
        EXPECT_EQ(count(db, "Balansen"), balances);
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), details);
        EXPECT_EQ(CAMTMT940::sIBANread.get(), accounts);
        EXPECT_EQ(errorRows(), reportBefore) << errorText();
    }
}

}  // namespace
