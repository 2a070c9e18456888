// Payment-initiation files through the import worker with the program's own readers: a single
// file, a mixed batch, a file whose rows the database refuses, and the command line, which does
// not convert them.

#include <sstream>

#include "FaultTriggers.h"
#include "convert/BankFileType.h"
#include "convert/BatchRun.h"
#include "convert/Commandline.h"
#include "convert/DriverTestSupport.h"

using namespace drivertest;
using importexport::RunOutcome;
using importexport::RunStatus;

namespace {

fs::path painFixture(const std::string& name) { return fs::path(KV_FIXTURES) / "pain" / name; }

class PainImportTest : public DriverTest {
protected:
    fs::path in(const std::string& name) const { return root / "in" / name; }
    void add(const fs::path& from, const std::string& name) {
        fs::create_directories(root / "in");
        fs::copy_file(from, in(name));
    }
    RunOutcome runImport(std::vector<std::string> names, importexport::WorkerHooks hooks = {}) {
        CAMTMT940::fBankFiles.clear();
        for (const auto& n : names) CAMTMT940::fBankFiles.push_back(in(n));
        CAMTMT940::sBANKactie.set("READ");
        CAMTMT940class converter;
        std::stop_source source;
        importexport::ThreadADF_Run(converter, status, source.get_token(), hooks);
        return status.result();
    }
    std::string report() const {
        std::string all;
        for (const auto& r : ErrorModule::sErrorData.get()) all += r + "\n";
        return all;
    }
    RunStatus status;
};

TEST_F(PainImportTest, OnePainFileReplacesTheDataSetWithItsRows) {
    makeOldDataSet();
    add(painFixture("pain001_two_blocks.xml"), "betalingen.xml");
    EXPECT_EQ(runImport({"betalingen.xml"}), RunOutcome::Finished);
    EXPECT_FALSE(ErrorModule::bIsError.load()) << report();
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_EQ(transactionRows(dataDb()), 5);
    auto f = facts(dataDb());
    EXPECT_EQ(f.count("OLD"), 0u);
    EXPECT_EQ(f["FILE000"], "betalingen.xml|PAIN001|5");
    EXPECT_EQ(f["IBAN"], "PAIN001");  // what the status line shows for a payment-file data set
    EXPECT_EQ(f["transactions"], "5");
    EXPECT_EQ(f["FileType"], "PAIN001");
    EXPECT_EQ(f["TOTamtDbt"], "1863.25");
    EXPECT_EQ(f["Currency"], "EUR");
}

TEST_F(PainImportTest, AMixedBatchRecordsEveryFileUnderItsKind) {
    add(painFixture("pain001_two_blocks_oneline.xml"), "a_overboekingen.xml");
    add(painFixture("pain008_two_blocks.xml"), "b_incasso.xml");
    add(fixture("camt053_one_entry.xml"), "c_afschrift.xml");
    EXPECT_EQ(runImport({"c_afschrift.xml", "b_incasso.xml", "a_overboekingen.xml"}), RunOutcome::Finished);
    // The one warning: the direct-debit file's group header states a control sum of 246.40 for
    // debits of 1530.00 (its blocks add up).
    const std::string text = report();
    EXPECT_NE(text.find("Afschrift KV-DD-20240301-07 van rekening - in bestand b_incasso.xml klopt niet: som van de "
                        "posten volgens het bestand 246,40, ingelezen 1.530,00, verschil +1.283,60."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("klopt niet"), text.rfind("klopt niet")) << text;
    auto f = facts(dataDb());
    EXPECT_EQ(f["FILE000"], "a_overboekingen.xml|PAIN001|5");
    EXPECT_EQ(f["FILE001"], "b_incasso.xml|PAIN008|5");
    const std::int64_t camtRows = transactionRows(dataDb()) - 10;
    EXPECT_GT(camtRows, 0);
    EXPECT_EQ(f["FILE002"], "c_afschrift.xml|CAMT|" + std::to_string(camtRows));
    EXPECT_EQ(f["FileCount"], "3");
    EXPECT_EQ(status.filesRead.load(), 3);
}

TEST_F(PainImportTest, ARefusedRowLeavesTheFileEmptyAndTheBatchGoesOn) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    add(fixture("camt053_one_entry.xml"), "a.xml");
    add(painFixture("pain001_two_blocks.xml"), "b.xml");
    add(painFixture("pain008_two_blocks.xml"), "c.xml");
    importexport::WorkerHooks hooks;
    hooks.typeOf = [this](const fs::path& file) {
        // The batch's new data database (built beside data.sqlite, named by fDATAdb while the batch
        // runs) exists from the first file on: make it refuse the third row of b.xml.
        if (file.filename() == "b.xml") {
            Db db(CAMTMT940::fDATAdb.string());
            db.exec(
                "CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN NEW.FileName = 'b.xml' AND "
                "(SELECT COUNT(*) FROM Transactions WHERE FileName = 'b.xml') >= 2 "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        }
        return CAMTMT940::sGetTypeBankOfFile(file);
    };
    EXPECT_EQ(runImport({"a.xml", "b.xml", "c.xml"}, hooks), RunOutcome::Finished);
    auto f = facts(dataDb());
    EXPECT_EQ(f["FILE001"], "b.xml|PAIN001|0");
    EXPECT_EQ(f["FILE002"], "c.xml|PAIN008|5");
    Db db(dataDb().string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT COUNT(*) FROM Transactions WHERE FileName = 'b.xml'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getInt64(0), 0);
    EXPECT_TRUE(ErrorModule::bIsError.load());
    const std::string r = report();
    EXPECT_NE(r.find("b.xml"), std::string::npos) << r;
    EXPECT_NE(r.find("disk full"), std::string::npos) << r;
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
}

TEST_F(PainImportTest, ABrokenPainFileIsReportedAndTheNextFileRead) {
    writeText(in("a.xml"),
              "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\">"
              "<CstmrDrctDbtInitn><GrpHdr><MsgId>cut off");
    add(painFixture("pain001_two_blocks.xml"), "b.xml");
    EXPECT_EQ(runImport({"a.xml", "b.xml"}), RunOutcome::Finished);
    auto f = facts(dataDb());
    EXPECT_EQ(f["FILE000"], "a.xml|PAIN008|0");
    EXPECT_EQ(f["FILE001"], "b.xml|PAIN001|5");
    EXPECT_NE(report().find("a.xml"), std::string::npos);
}

TEST_F(PainImportTest, TheCommandLineStillDeclinesPaymentFiles) {
    for (const char* name : {"pain001_two_blocks.xml", "pain008_two_blocks.xml"}) {
        add(painFixture(name), name);
        std::ostringstream err;
        CAMTMT940class converter;
        const fs::path out = root / "out.sqlite";
        EXPECT_NE(CommandlineExecute(in(name).string() + " -e DBASE -o " + out.string(), err, converter), 0) << name;
        EXPECT_NE(err.str().find("PAIN00"), std::string::npos) << err.str();
        EXPECT_FALSE(fs::exists(out)) << name;
        // The conversion works in a private data database: the application's data set is not touched.
        EXPECT_FALSE(fs::exists(dataDb())) << name;
    }
}

}  // namespace
