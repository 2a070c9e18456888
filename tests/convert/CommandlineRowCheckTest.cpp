// Rows that lack a field their format carries, converted on the command line with the program's own
// readers (the kinds the command line reads: CAMT, OFX, MT940, CODA): every row is converted, each one
// that lacks something is a line on standard error in the statement check's form and the exit
// status is 1.

#include <sstream>

#include "convert/Commandline.h"
#include "convert/DriverTestSupport.h"

using namespace drivertest;

namespace {

class CommandlineRowCheck : public DriverTest {
protected:
    int convert(const std::string& fixtureName, const fs::path& output) {
        const fs::path in = root / "work" / fs::path(fixtureName).filename();
        fs::create_directories(in.parent_path());
        fs::copy_file(fs::path(KV_FIXTURES) / fixtureName, in, fs::copy_options::overwrite_existing);
        err.str("");
        CAMTMT940class plain;
        return CommandlineExecute({in.string(), "-e", "DBASE", "-o", output.string()}, err, plain);
    }
    std::ostringstream err;
};

std::vector<std::string> currencies(const fs::path& dataDb) {
    std::vector<std::string> out;
    Db db(dataDb.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT DISTINCT StmtCcy FROM Transactions ORDER BY 1");
    while (st.step()) out.push_back(st.isNull(0) ? "<NULL>" : st.getText(0));
    return out;
}

}  // namespace

TEST_F(CommandlineRowCheck, RowsThatLackAFieldAreWarnedOnStandardErrorWithExitOne) {
    struct Case {
        const char* fixture;
        std::int64_t rows;
        std::vector<std::string> lines;  // among the lines on standard error
    };
    const Case cases[] = {
        {"rowcheck/camt_rows.xml",
         7,
         {"Afschrift 1 van rekening NL91ABNA0417164300 in bestand camt_rows.xml: post 2 (referentie VALUE-DATE-ONLY) "
          "is opgeslagen zonder boekingsdatum.",
          "Afschrift 1 van rekening NL91ABNA0417164300 in bestand camt_rows.xml: post 3 (referentie TOO-LARGE) is "
          "opgeslagen met bedrag 9.999.999.999.999.999,99, in de database afgerond tot 10.000.000.000.000.000,00."}},
        // ROWS-4 and ROWS-5 give their account (and ROWS-4 its currency) after their transactions.
        {"rowcheck/ofx_rows.ofx",
         10,
         {"Afschrift ROWS-1 van rekening NL91ABNA0417164300 in bestand ofx_rows.ofx: post 2 (referentie R2) is "
          "opgeslagen met bedrag 9.999.999.999.999.999,99, in de database afgerond tot 10.000.000.000.000.000,00.",
          "Afschrift ROWS-4 van rekening NL91ABNA0417164300 in bestand ofx_rows.ofx: post 2 (referentie R9) is "
          "opgeslagen zonder boekingsdatum.",
          "Afschrift ROWS-5 van rekening NL91ABNA0417164300 in bestand ofx_rows.ofx: post 1 (referentie R10) is "
          "opgeslagen zonder munt."}},
        {"rowcheck/mt940_rows.sta",
         8,
         {"Afschrift 2/1 van rekening - in bestand mt940_rows.sta: post 1 is opgeslagen zonder rekening."}},
        {"rowcheck/coda_rows.cod",
         6,
         {"Afschrift - van rekening - in bestand coda_rows.cod: post 1 is opgeslagen zonder rekening, zonder munt."}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path out = root / "work" / ("rows" + std::to_string(++n) + ".sqlite");
        EXPECT_EQ(convert(c.fixture, out), 1) << c.fixture << "\n" << err.str();
        EXPECT_EQ(transactionRows(out), c.rows) << c.fixture;
        const std::string text = err.str();
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line + "\n"), std::string::npos) << c.fixture << ": " << line << "\n" << text;
    }
    // The first transaction of ROWS-4 got its account and currency at its statement's end: no warning.
    EXPECT_EQ(err.str().find("(referentie R8)"), std::string::npos) << err.str();
}

// A currency written in small letters is read in capitals, without a word.
TEST_F(CommandlineRowCheck, ACurrencyInSmallLettersIsStoredInCapitals) {
    const fs::path out = root / "work" / "small.sqlite";
    EXPECT_EQ(convert("rowcheck/mt940_small_letters.sta", out), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(currencies(out), std::vector<std::string>{"EUR"});
}
