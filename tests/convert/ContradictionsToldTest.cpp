// A file that contradicts itself is told in the user's words, and what it holds is stored as written:
// a currency that is no code or given twice, a time of day that is none, a balance without its kind,
// an IBAN element that holds no IBAN, information that belongs to no entry, dates of one statement
// that run backwards, a requested date that is none. Each case is one small file of ours read as the
// import worker reads a batch.

#include <gtest/gtest.h>

#include <algorithm>

#include "convert/BatchRun.h"
#include "convert/DriverTestSupport.h"
#include "core/Db.h"
#include "core/Language.h"

using namespace drivertest;
using importexport::RunOutcome;
using importexport::RunStatus;

namespace {

class ContradictionsTold : public DriverTest {
protected:
    // One import batch of the fixture; answers the rows of the error report.
    std::vector<std::string> import(const std::string& name, bool stores = true) {
        const fs::path source = fs::path(KV_FIXTURES) / name;
        fs::create_directories(root / "in");
        const fs::path input = root / "in" / source.filename();
        fs::copy_file(source, input, fs::copy_options::overwrite_existing);
        ErrorModule::ResetERROR();
        CAMTMT940::fBankFiles = {input};
        CAMTMT940::sBANKactie.set("READ");
        CAMTMT940class converter;
        RunStatus status;
        std::stop_source stop;
        importexport::ThreadADF_Run(converter, status, stop.get_token());
        if (stores) {
            EXPECT_EQ(status.result(), RunOutcome::Finished);
        }
        // The line-based readers (MT940) say theirs in their own channel, which the window shows too.
        std::vector<std::string> rows = ErrorModule::sErrorData.get();
        std::string messages = CAMTMT940::sERROR.get();
        for (std::size_t end; !messages.empty(); messages.erase(0, end == std::string::npos ? end : end + 1)) {
            end = messages.find('\n');
            rows.push_back(messages.substr(0, end));
        }
        CAMTMT940::sERROR.set("");
        return rows;
    }
    // The first value of a query on the data set, as text ("" when it gives no row).
    std::string value(const std::string& sql) {
        Db db(dataDb().string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare(sql);
        return st.step() ? st.getText(0) : std::string();
    }
    static std::size_t rowsWith(const std::vector<std::string>& rows, const std::string& part) {
        return static_cast<std::size_t>(std::count_if(
            rows.begin(), rows.end(), [&](const std::string& r) { return r.find(part) != std::string::npos; }));
    }
};

struct Case {
    const char* fixture;
    const char* told;    // what the report says (Dutch)
    const char* query;   // what is stored ...
    const char* stored;  // ... as written
};

TEST_F(ContradictionsTold, EachContradictionIsToldOnceAndStoredAsWritten) {
    const Case cases[] = {
        // OFX: a currency of four letters is kept, not cut to three; a second one keeps the first.
        {"told/ofx_curdef_four_letters.ofx", "<CURDEF>-munt 'EURO' is geen code van drie letters",
         "SELECT StmtCcy FROM Transactions", "EURO"},
        {"told/ofx_curdef_twice.ofx", "een tweede munt (<CURDEF>) 'USD' in één afschrift; de eerste, 'EUR'",
         "SELECT group_concat(Ccy) FROM Balansen", "EUR,EUR"},
        {"told/ofx_period_backwards.ofx", "het begin van de periode (<DTSTART>) 2024-01-31 ligt na het einde (<DTEND>) 2024-01-01",
         "SELECT BookgDt FROM Transactions", "2024-01-15"},
        // A date that is none is stored as written, never as a day the file does not hold.
        {"told/ofx_date_dashes.ofx", "ongeldige datum '15-01-2024'", "SELECT BookgDt FROM Transactions",
         "15-01-2024"},
        // Eight digits that are no day (30 February) are kept as written too: in the form of a day
        // they sorted and compared among the days as one.
        {"told/ofx_date_no_day.ofx", "ongeldige datum '20240230' /", "SELECT BookgDt || ' ' || ValDt FROM Transactions",
         "20240230 20240230"},
        {"told/ofx_date_no_day.ofx", "ongeldige datum '20240230120000'", "SELECT StmtCreDtTm FROM Transactions",
         "20240230120000"},
        // MT942: a time of day that is none.
        {"told/mt942_time_25_60.sta", "'2401102560+0100' in :13D: is geen datum en tijd",
         "SELECT StmtCreDtTm FROM Transactions", "2401102560+0100"},
        // MT940: information before the first entry belongs to none.
        {"told/mt940_info_before_entry.sta", "informatie (:86:) voor de eerste transactie (:61:)",
         "SELECT count(*) FROM Transactions WHERE AddtlNtryInf LIKE '%hoort bij geen%'", "0"},
        {"told/mt940_dates_backwards.sta", "het beginsaldo :60F: is gedateerd 2024-01-09, na het eindsaldo :62F: van 2024-01-05",
         "SELECT Dt FROM Balansen WHERE Tp IN ('OPBD', 'PRCD') ORDER BY rowid", "2024-01-09"},
        // CAMT: a balance without kind, an IBAN that is none, a period and balances that run backwards.
        {"told/camt_bal_without_type.xml", "het saldo (Bal) op regel", "SELECT count(*) FROM Balansen WHERE Tp IS NULL",
         "1"},
        {"told/camt_iban_no_iban.xml", "'my acct 1234' in Acct/Id/IBAN is geen IBAN",
         "SELECT StmtIBAN FROM Transactions", "my acct 1234"},
        {"told/camt_period_backwards.xml", "de periode (FrToDt) begint op 2024-01-31, na het einde op 2024-01-01",
         "SELECT count(*) FROM Transactions", "1"},
        {"told/camt_dates_backwards.xml", "het beginsaldo OPBD is gedateerd 2024-01-09, na het eindsaldo CLBD van 2024-01-05",
         "SELECT Dt FROM Balansen WHERE Tp = 'OPBD'", "2024-01-09"},
        // CODA: the old balance dated after the new one.
        {"told/coda_dates_backwards.cod", "is gedateerd 2024-02-05, na het eindsaldo", "SELECT count(*) FROM Transactions",
         "1"},
        // pain.001: a requested execution date that is none.
        {"told/pain001_date_no_date.xml", "'next monday' in ReqdExctnDt is geen datum",
         "SELECT count(*) FROM Transactions", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        fs::remove(dataDb());
        const auto rows = import(c.fixture);
        EXPECT_EQ(rowsWith(rows, c.told), 1u) << importexport::errorReportText(rows);
        ASSERT_TRUE(fs::exists(dataDb()));
        EXPECT_EQ(value(c.query), c.stored);
    }
}

// HTML's named characters are decoded and then folded as the OFX reader folds its text (to ASCII).
TEST_F(ContradictionsTold, NamedCharactersOfOfxAreDecoded) {
    const auto rows = import("told/ofx_named_entities.ofx");
    EXPECT_EQ(rowsWith(rows, "ofx_named_entities.ofx"), 0u) << importexport::errorReportText(rows);
    EXPECT_EQ(value("SELECT PartyNm FROM Transactions"), "Cafe & Thesalon Creme");
}

// A payment whose amount is given as its equivalent in another currency is stored with that amount
// and currency (it was stored without amount and the file blamed); the transfer currency is noted.
TEST_F(ContradictionsTold, AnEquivalentAmountIsThePaymentsAmount) {
    const auto rows = import("pain/pain001_equivalent_amount.xml");
    EXPECT_EQ(rowsWith(rows, "tegenwaarde (EqvtAmt) EUR 100,00, over te maken in USD"), 1u)
        << importexport::errorReportText(rows);
    EXPECT_EQ(rowsWith(rows, "zonder bedrag"), 0u);
    EXPECT_EQ(rowsWith(rows, "CtrlSum"), 0u);
    EXPECT_EQ(value("SELECT Amt || ' ' || StmtCcy FROM Transactions"), "100.0 EUR");
}

// The texts come in the user's language, with numbers in its form.
TEST_F(ContradictionsTold, TheTextsComeInTheUsersLanguage) {
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    const auto curdef = import("told/ofx_curdef_four_letters.ofx");
    EXPECT_EQ(rowsWith(curdef, "<CURDEF> currency 'EURO' is no code of three letters"), 1u)
        << importexport::errorReportText(curdef);
    fs::remove(dataDb());
    const auto dates = import("told/mt940_dates_backwards.sta");
    EXPECT_EQ(rowsWith(dates, "Dates run backwards in statement"), 1u) << importexport::errorReportText(dates);
    fs::remove(dataDb());
    const auto pain = import("pain/pain001_equivalent_amount.xml");
    EXPECT_EQ(rowsWith(pain, "as an equivalent (EqvtAmt) EUR 100.00, to be transferred in USD"), 1u)
        << importexport::errorReportText(pain);
    DECLenFUNCT::sTaal = "NL";
    DECLenFUNCT::Taalkeuze();
}

// A file of a format that is known but not read (OFX 2) is told once in the batch's report.
TEST_F(ContradictionsTold, AFileNotReadIsToldOnce) {
    const auto rows = import("driver/ofx2_statement.ofx", false);
    EXPECT_EQ(rowsWith(rows, "OFX 2 (XML) wordt niet ingelezen"), 1u) << importexport::errorReportText(rows);
}

}  // namespace
