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
                        "eindsaldo volgens het bestand 1.209,41, ingelezen 1.209,40, verschil -0,01.\n"),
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

// The balances of a statement checked on the command line, one file per reader: each difference
// is one line on standard error, the rows are converted as read, and the exit status is 1.
TEST_F(CommandlineStatementCheck, EveryBalanceIsCheckedOnTheCommandLine) {
    const struct {
        const char* fixture;
        int rows;
        std::vector<std::string> lines;  // on standard error, each with its line end
    } cases[] = {
        {"mt940/totals/balances.sta",
         10,
         {"Afschrift 00202/001 van rekening NL91ABNA0417164300 in bestand balances.sta klopt niet: saldo :62F: "
          "staat in USD, het afschrift in EUR; dit saldo is niet vergeleken.\n",
          "Afschrift 00205/002 van rekening NL91ABNA0417164300 in bestand balances.sta sluit niet aan op de vorige "
          "pagina: beginsaldo :60M: 150,00, eindsaldo :62M: van afschrift 00205/001 110,00, verschil +40,00.\n",
          "Afschrift 00203/001 van rekening NL91ABNA0417164300 in bestand balances.sta: saldo :62F: "
          "('C240703105000,00') heeft geen geldige munt en is niet te lezen; het is niet vergeleken.\n"}},
        {"coda/hostile/balances.cod",
         3,
         {"Afschrift 061 van rekening BE68539007547034 in bestand balances.cod klopt niet: saldo record 8 staat in "
          "USD, het afschrift in EUR; dit saldo is niet vergeleken.\n",
          "Afschrift 062 van rekening BE68539007547034 in bestand balances.cod klopt niet: saldo record 8 is van "
          "rekening BE71096123456769; dit saldo is niet vergeleken.\n"}},
        {"camt_check/balances.xml",
         7,
         {"Afschrift 4 van rekening NL91ABNA0417164300 in bestand balances.xml klopt niet: een tweede saldo OPBD van "
          "150,00 naast het eerste van 100,00; vergeleken is het eerste.\n",
          "Afschrift 3 van rekening NL91ABNA0417164300 in bestand balances.xml: saldo OPBD ('100.00') heeft geen "
          "credit/debet-aanduiding en is niet te lezen; het is niet vergeleken.\n"}},
        {"camt_check/interim_report.xml",
         6,
         {"Afschrift 2 van rekening NL91ABNA0417164300 in bestand interim_report.xml klopt niet: tussensaldo ITBD "
          "van 2024-04-01T12:00:00 volgens het bestand 120,00, ingelezen 110,00, verschil -10,00.\n"}},
        {"camt_check/interim_beside_closing.xml",
         8,
         {"Afschrift 2 van rekening NL91ABNA0417164300 in bestand interim_beside_closing.xml klopt niet: tussensaldo "
          "ITBD van 2024-04-02 volgens het bestand 120,00, ingelezen 110,00, verschil -10,00.\n"}},
        {"camt_check/no_closing_balance.xml",
         4,
         {"Afschrift 1 zonder eindsaldo (CLBD) in bestand no_closing_balance.xml, rekening NL91ABNA0417164300, vanaf "
          "regel 6: de transacties zijn ingelezen, het eindsaldo ontbreekt.\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const fs::path out = root / "work" / (fs::path(c.fixture).filename().string() + ".sqlite");
        EXPECT_EQ(convert(c.fixture, out), 1) << err.str();
        EXPECT_EQ(transactionRows(out), c.rows);
        for (const std::string& line : c.lines) EXPECT_NE(err.str().find(line), std::string::npos) << err.str();
    }
}

// A CAMT document without any statement gives no rows: told as a file without statement is, and
// the command line fails with 4 as for every file that gives no rows and a reason.
TEST_F(CommandlineStatementCheck, ACamtDocumentWithoutStatementFails) {
    const fs::path out = root / "work" / "empty.sqlite";
    EXPECT_EQ(convert("camt_check/no_statement.xml", out), 4) << err.str();
    EXPECT_NE(err.str().find("In bestand no_statement.xml is geen afschrift gevonden (geen Stmt, Rpt of Ntfctn)."),
              std::string::npos)
        << err.str();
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
