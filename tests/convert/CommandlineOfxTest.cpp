// OFX statements converted on the command line with the program's own reader: a statement whose parts
// come in another order, or that stands beside other transaction responses, converts to the same
// rows without a word; a statement without a currency is one warning and exit status 1; a statement
// given twice is stored with what the repeated-statement report compares.

#include <sstream>

#include "convert/Commandline.h"
#include "convert/DriverTestSupport.h"

using namespace drivertest;

namespace {

class CommandlineOfx : public DriverTest {
protected:
    int convert(const std::string& name, const fs::path& output) {
        const fs::path in = root / "work" / name;
        fs::create_directories(in.parent_path());
        fs::copy_file(fs::path(KV_FIXTURES) / "ofx" / "statement" / name, in, fs::copy_options::overwrite_existing);
        err.str("");
        CAMTMT940class plain;
        return CommandlineExecute({in.string(), "-e", "DBASE", "-o", output.string()}, err, plain);
    }
    // One text per row of the query's first column.
    static std::vector<std::string> column(const fs::path& dataDb, const std::string& sql) {
        Db db(dataDb.string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare(sql);
        std::vector<std::string> out;
        while (st.step()) out.push_back(st.isNull(0) ? "<NULL>" : st.getText(0));
        return out;
    }
    std::ostringstream err;
};

TEST_F(CommandlineOfx, AStatementsPartsInAnyOrderConvertToTheSameRowsWithoutAWord) {
    for (const char* name : {"usual_order.ofx", "curdef_after_list.ofx", "ledger_before_list.ofx",
                             "account_after_list.ofx", "reversed.ofx", "other_responses.ofx"}) {
        SCOPED_TRACE(name);
        const fs::path out = root / "work" / (std::string(name) + ".sqlite");
        EXPECT_EQ(convert(name, out), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(column(out,
                         "SELECT StmtIBAN || ' ' || StmtCcy || ' ' || CdtDbtInd || ' ' || Amt FROM Transactions "
                         "ORDER BY rowid"),
                  (std::vector<std::string>{"NL69INGB0123456789 EUR DBIT 42.5", "NL69INGB0123456789 EUR CRDT 50.0",
                                            "NL69INGB0123456789 EUR DBIT 12.5"}));
        EXPECT_EQ(column(out,
                         "SELECT Tp || ' ' || StmtIBAN || ' ' || Ccy || ' ' || CdtDbtInd || ' ' || Amt || ' ' || Dt "
                         "FROM Balansen ORDER BY rowid"),
                  (std::vector<std::string>{"CLBD NL69INGB0123456789 EUR CRDT 100.0 2024-05-28",
                                            "PRCD NL69INGB0123456789 EUR CRDT 105.0 2024-05-03"}));
    }
}

TEST_F(CommandlineOfx, AStatementWithoutACurrencyIsWarnedOnStandardError) {
    const fs::path out = root / "work" / "no_currency.sqlite";
    EXPECT_EQ(convert("no_currency.ofx", out), 1) << err.str();
    EXPECT_EQ(transactionRows(out), 3);
    EXPECT_NE(err.str().find("Afschrift 20240531-1 van rekening NL69INGB0123456789 in bestand no_currency.ofx (vanaf "
                             "regel 29) heeft geen munt (<CURDEF>)"),
              std::string::npos)
        << err.str();
}

// Both copies of a statement given twice carry the account, the statement number and the closing
// date, whatever the order of its parts: what the batch compares to find a repeated statement.
TEST_F(CommandlineOfx, AStatementGivenTwiceIsStoredWithWhatTheRepeatedStatementReportCompares) {
    for (const char* name : {"repeated_usual_order.ofx", "repeated_ledger_first.ofx"}) {
        SCOPED_TRACE(name);
        const fs::path out = root / "work" / (std::string(name) + ".sqlite");
        convert(name, out);
        EXPECT_EQ(transactionRows(out), 6);
        EXPECT_EQ(column(out,
                         "SELECT StmtIBAN || ' ' || StmtId || ' ' || Dt FROM Balansen WHERE Tp = 'CLBD' "
                         "ORDER BY rowid"),
                  (std::vector<std::string>{"NL69INGB0123456789 20240531-1 2024-05-28",
                                            "NL69INGB0123456789 20240531-1 2024-05-28"}));
    }
}

}  // namespace
