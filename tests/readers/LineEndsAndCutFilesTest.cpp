// OFX and CODA files as they arrive in practice: any line ends (also mixed), a byte-order mark, a
// blank line at the end, a file cut short, values the format does not allow. Each once lost rows
// or misread a value while the file passed as complete.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "CamtTestSupport.h"
#include "convert/BankFileType.h"
#include "readers/coda/ReadCODA.h"
#include "readers/ofx/ReadOFX10.h"

using namespace readertest;

namespace {

// The tests import OFX and CODA fixture files through the real readers and compare the stored rows
// and the report text. Files read within one test add to the same database, so rows are told apart
// by file name and plain counts run over everything read so far. The report is shared state too: a
// test that needs the messages of one file alone must reset it before the read.
class LineEndsAndCutFiles : public ReaderTest {
protected:
    // beginFile gets the type code before the reader runs, and the done flag must be set when it
    // returns, also after a cut or invalid file.
    void readOfx(const fs::path& file) {
        beginFile("11");
        ReadOFX10(file, db);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
    void readCoda(const fs::path& file) {
        beginFile("30");
        ReadCODA(file, db);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
    // Narrows the table to one file, so two imports in the same database can be compared row for
    // row.
    std::vector<Row> rowsOf(const std::string& table, const std::string& fileName) {
        return rowsOfFile(db, table, fileName);
    }
    // Searches the whole report text, so a message from an earlier read also matches unless the
    // report was reset in between.
    bool reported(const std::string& part) { return errorText().find(part) != std::string::npos; }
};

TEST_F(LineEndsAndCutFiles, OfxWithMixedLineEndsGivesTheSameRows) {
    readOfx(fixture("ofx/ofx102_two_statements.ofx"));
    readOfx(fixture("ofx/ofx102_mixed_line_ends.ofx"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    const auto expected = rowsOf("Transactions", "ofx102_two_statements.ofx");
    // Fixes the count first: without it, two empty results would compare as equal.
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(rowsOf("Transactions", "ofx102_mixed_line_ends.ofx"), expected);
    EXPECT_EQ(rowsOf("Balansen", "ofx102_mixed_line_ends.ofx"), rowsOf("Balansen", "ofx102_two_statements.ofx"));
}

TEST_F(LineEndsAndCutFiles, CodaWithCarriageReturnsByteOrderMarkOrTrailingBlankLine) {
    readCoda(fixture("coda/coda_two_statements.cod"));
    const auto expected = rowsOf("Transactions", "coda_two_statements.cod");
    ASSERT_EQ(expected.size(), 4u);
    // Each name serves twice: as the fixture to open and as the file name its rows are looked up
    // by.
    for (const char* name : {"coda_cr_line_ends.cod", "coda_bom_trailing_blank.cod"}) {
        readCoda(fixture(std::string("coda/") + name));
        EXPECT_EQ(rowsOf("Transactions", name), expected) << name;
        EXPECT_EQ(rowsOf("Balansen", name), rowsOf("Balansen", "coda_two_statements.cod")) << name;
    }
    // Each of the three reports only that its totals do not add up (see CodaReaderTest), the same three
    // figures each.
    std::size_t warnings = 0;
    // Adds 1 for each report row that holds the words, however often they occur in it: three files
    // with three rows each give 9.
    for (const std::string& r : errorRows()) warnings += r.find("klopt niet") != std::string::npos;
    EXPECT_EQ(warnings, 9u) << errorText();
    EXPECT_EQ(errorText().find("Regel"), std::string::npos) << errorText();

    // The byte-order mark does not hide the file's kind either.
    std::ifstream in(fixture("coda/coda_bom_trailing_blank.cod"), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. Binary mode leaves the mark and the line ends as they are on disk.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(CAMTMT940::sTypeOfBytes(bytes), "30");
}

TEST_F(LineEndsAndCutFiles, CutFilesAreReportedAndKeepTheirRows) {
    readCoda(fixture("coda/broken/no_trailer.cod"));
    EXPECT_EQ(count(db, "Transactions"), 4);
    EXPECT_TRUE(reported("no trailer record 9")) << errorText();

    ErrorModule::ResetERROR();
    // Must follow the reset: taken earlier, the count would include the messages of the previous
    // file.
    reportHeaderRows() = ErrorModule::sErrorData.size();
    readOfx(fixture("ofx/broken/cut_in_transaction.ofx"));
    // The reset clears the report but not the database, so the 4 CODA rows still count.
    EXPECT_EQ(count(db, "Transactions"), 4 + 1);  // the complete first transaction
    EXPECT_TRUE(reported("the file ends inside a transaction")) << errorText();

    ErrorModule::ResetERROR();
    reportHeaderRows() = ErrorModule::sErrorData.size();
    readOfx(fixture("ofx/broken/cut_before_ledger_balance.ofx"));
    EXPECT_TRUE(reported("the file ends before the end of the statement")) << errorText();
}

TEST_F(LineEndsAndCutFiles, OfxValuesTheFormatDoesNotAllowAreReportedNeverMisread) {
    readOfx(fixture("ofx/ofx102_bad_values.ofx"));
    const auto rows = tx();
    // Stops the test here when rows are missing, because the checks below index into them. It also
    // shows that an invalid value does not cost its row.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(val(rows[0], "Amt"), "<NULL>");  // "-1,000.50" was read as 1.00
    EXPECT_EQ(val(rows[0], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(rows[1], "Amt"), "<NULL>");  // "1e308"
    EXPECT_EQ(val(rows[2], "BookgDt"), "20240230");  // no day: kept as written, never in the form of one
    EXPECT_TRUE(reported("line 43: invalid amount, not stored '-1,000.50'")) << errorText();
    EXPECT_TRUE(reported("invalid amount, not stored '1e308'")) << errorText();
    EXPECT_TRUE(reported("invalid date '20240230'")) << errorText();
    // Looks through the whole table, so an amount cut off at the thousands comma would be found in
    // any row.
    EXPECT_EQ(count(db, "Transactions WHERE Amt = 1"), 0);
}

}  // namespace

namespace {

// Loads one language column (1 NL, 2 EN, 3 DE, 4 FR) of the language table into the texts.
void loadLanguage(int column) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/resources/language.tsv");
    std::string line;
    // The first line is dropped. A line whose first field is not a number would give id 0 below
    // and overwrite text 0.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Splits at tabs and keeps empty fields: "440", tab, tab, "x" gives "440", "" and, through
        // the push after the loop, "x".
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        // A line without this column leaves the text as it was; column 4 needs at least five
        // fields.
        if (fields.size() <= static_cast<std::size_t>(column)) continue;
        const int id = std::atoi(fields[0].c_str());
        if (id >= 0 && id < static_cast<int>(DECLenFUNCT::sTeksten.size())) DECLenFUNCT::sTeksten[id] = fields[column];
    }
}

TEST_F(LineEndsAndCutFiles, ReportLinesComeFromTheLanguageTableInEveryLanguage) {
    struct Language {
        int column;
        const char* cutOfx;
        const char* badAmount;
        const char* noTrailer;
    };
    const Language languages[] = {
        {1, "Het bestand houdt op binnen een transactie (na regel",
         "Regel 43: ongeldig bedrag, niet opgeslagen '-1,000.50'", "geen afsluitend record 9"},
        {2, "The file ends inside a transaction (after line", "Line 43: invalid amount, not stored '-1,000.50'",
         "no trailer record 9"},
        {3, "Die Datei endet innerhalb einer Buchung (nach Zeile",
         "Zeile 43: ungültiger Betrag, nicht gespeichert '-1,000.50'", "keinen Schlusssatz 9"},
        {4, "Le fichier s'arrête au milieu d'une opération (après la ligne",
         "Ligne 43 : montant non valide, non enregistré '-1,000.50'", "pas d'enregistrement final 9"},
    };
    for (const Language& l : languages) {
        // The texts are replaced before the reads, so that the reports are made in this language.
        loadLanguage(l.column);
        ErrorModule::ResetERROR();
        reportHeaderRows() = ErrorModule::sErrorData.size();
        readOfx(fixture("ofx/broken/cut_in_transaction.ofx"));
        readOfx(fixture("ofx/ofx102_bad_values.ofx"));
        readCoda(fixture("coda/broken/no_trailer.cod"));
        EXPECT_TRUE(reported(l.cutOfx)) << l.column << "\n" << errorText();
        EXPECT_TRUE(reported(l.badAmount)) << l.column << "\n" << errorText();
        EXPECT_TRUE(reported(l.noTrailer)) << l.column << "\n" << errorText();
    }
    // The texts are shared by the whole test program, so the initial ones are put back. The checks
    // above are EXPECT, so a failed one still gets here.
    DECLenFUNCT::resetToInitial();
}

// Every text number the readers report with has its text in all four languages.
TEST(ReaderTexts, EveryReportTextHasFourLanguages) {
    for (int column = 1; column <= 4; ++column) {
        // Cleared for each column, because loadLanguage leaves a text alone when its line is
        // missing or too short, and the previous language would then hide the gap.
        for (auto& t : DECLenFUNCT::sTeksten) t.clear();
        loadLanguage(column);
        for (int id : {440, 441, 442, 443, 444, 445, 446, 447, 448, 449, 450, 451, 452, 453, 454, 458, 459,
                       460, 461, 462, 463, 464, 500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 530, 531,
                       532, 533, 534, 535, 536, 537, 538, 539, 540})
            EXPECT_FALSE(DECLenFUNCT::sTeksten[static_cast<std::size_t>(id)].empty()) << id << " column " << column;
    }
    DECLenFUNCT::resetToInitial();
}

}  // namespace
