// A CAMT statement that does not add up, converted on the command line with the program's own
// reader: the file is converted, the difference is one line on standard error and the exit status
// is 1; a statement that adds up converts without a word.

#include <sstream>

#include "convert/Commandline.h"
#include "convert/DriverTestSupport.h"

using namespace drivertest;

namespace {

class CommandlineStatementCheck : public DriverTest {
protected:
    int convert(const std::string& fixtureName, const fs::path& output) {
        const fs::path in = root / "work" / fs::path(fixtureName).filename();
        fs::create_directories(in.parent_path());
        fs::copy_file(fs::path(KV_FIXTURES) / fixtureName, in);
        err.str("");
        CAMTMT940class plain;
        return CommandlineExecute({in.string(), "-e", "DBASE", "-o", output.string()}, err, plain);
    }
    std::ostringstream err;
};

TEST_F(CommandlineStatementCheck, AStatementThatDoesNotAddUpIsWarnedOnStandardError) {
    const fs::path out = root / "work" / "totals.sqlite";
    EXPECT_EQ(convert("camt_check/statement_totals.xml", out), 1) << err.str();
    // Every statement's rows are converted; each difference is its own line.
    EXPECT_EQ(transactionRows(out), 21);
    const std::string text = err.str();
    EXPECT_NE(text.find("Afschrift 2 van rekening NL91ABNA0417164300 in bestand statement_totals.xml klopt niet: "
                        "eindsaldo volgens het bestand 1209.41, ingelezen 1209.40, verschil -0.01.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Afschrift 3 van rekening NL91ABNA0417164300 in bestand statement_totals.xml klopt niet: "
                        "aantal afschrijvingen volgens het bestand 3, ingelezen 2, verschil -1.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Afschrift 1 "), std::string::npos) << text;

    // A statement that adds up: no warning, exit 0.
    const fs::path sound = root / "work" / "sound.sqlite";
    EXPECT_EQ(convert("camt/camt053_v04.xml", sound), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(transactionRows(sound), 1);
}

// Valid files that were warned about (or refused): each converts without a word, exit 0, and a
// batch whose details do not reach its figures is said on standard error. (The command line does
// not convert MT942, so the message end written as "-" is tested with the reader alone.)
TEST_F(CommandlineStatementCheck, ValidFilesConvertWithoutAWord) {
    const struct {
        const char* fixture;
        std::int64_t rows;
    } files[] = {
        {"camt_check/utf16le.xml", 2},           {"camt_check/utf16be.xml", 2},
        {"camt_check/plus_amount.xml", 1},       {"camt_check/entry_charges.xml", 8},
        {"camt_check/entry_charges_v02.xml", 2}, {"camt_check/currency_conversion.xml", 2},
        {"coda/totals/thousandths.cod", 2},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.fixture);
        const fs::path out = root / "work" / (fs::path(f.fixture).stem().string() + ".sqlite");
        EXPECT_EQ(convert(f.fixture, out), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(transactionRows(out), f.rows);
    }

    const fs::path batches = root / "work" / "batches.sqlite";
    EXPECT_EQ(convert("camt_check/batch_totals.xml", batches), 1) << err.str();
    EXPECT_NE(err.str().find("Afschrift 2 van rekening NL91ABNA0417164300 in bestand batch_totals.xml klopt niet: "
                             "aantal transacties van batch PMT-3 volgens het bestand 3, ingelezen 2, verschil -1.\n"),
              std::string::npos)
        << err.str();
}

}  // namespace
