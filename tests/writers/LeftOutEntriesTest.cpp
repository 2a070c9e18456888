// Entries an export leaves out (an amount the reader could not read): each warning about an entry
// left out names the entry; the workbook's info sheet counts what the workbook holds.
#include <cctype>
#include <set>
#include <sstream>

#include "WriterTestSupport.h"
#include "XlsxDump.h"
#include "convert/BankFileType.h"
#include "convert/Commandline.h"
#include "core/Text.h"
#include "store/Statements.h"

using namespace writertest;

namespace {

class LeftOutEntriesTest : public ExportWithSettingsTest {
protected:
    int convert(const fs::path& input, const std::string& kind, const fs::path& out) {
        err.str("");
        CAMTMT940class converter;
        return CommandlineExecute(input.string() + " -e " + kind + " -o " + out.string(), err, converter);
    }
    std::ostringstream err;
};

// ---------------------------------------------------------------- the warnings and the info sheet

// Three entries whose amount could not be read ("2O,00", "3O,00", "5O,00") among six: the workbook
// holds three rows, its info sheet counts those three and their sums, and each entry left out has its
// own warning line, named by its date and entry number.
TEST_F(LeftOutEntriesTest, TheInfoSheetCountsWhatTheWorkbookHoldsAndEachWarningNamesItsEntry) {
    const fs::path out = tmp.path() / "cli" / "book.xlsx";
    fs::create_directories(out.parent_path());
    ASSERT_EQ(convert(fixture("left_out/three_unreadable.sta"), "EXCEL", out), 1) << err.str();
    std::vector<std::string> warnings;
    for (const std::string& line : split(err.str(), "\n"))
        if (line.find("Bedrag ontbreekt") != std::string::npos) warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 3u) << err.str();
    const std::string named[] = {"datum 2024-06-03, post 2:", "datum 2024-06-04, post 3:", "datum 2024-06-05, post 5:"};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(warnings[i].find("afschrift 00043/001, " + named[i]), std::string::npos) << warnings[i];
    EXPECT_EQ(std::set<std::string>(warnings.begin(), warnings.end()).size(), 3u);

    std::map<std::string, std::string> info;
    int rows = 0;
    for (const auto& sheet : kvtest::loadWorkbook(out)) {
        for (const auto& [at, cell] : sheet["cells"].items()) {
            if (sheet["name"] == "Bankmutatie info") info[at] = cell["value"].is_string() ? cell["value"].get<std::string>()
                                                                                          : cell["value"].dump();
            // A row of the sheet holds its side (column M) below the heading.
            if (sheet["name"] == "Mutaties" && at.size() > 1 && at[0] == 'M' &&
                std::isdigit(static_cast<unsigned char>(at[1])) && at != "M1")
                ++rows;
        }
    }
    EXPECT_EQ(rows, 3);
    const std::map<std::string, std::string> expected = {{"A6", "TOTAL transactions"}, {"B6", "3"},
                                                         {"A7", "CREDIT transactions"}, {"B7", "1"},
                                                         {"A8", "DEBIT transactions"}, {"B8", "2"},
                                                         {"A9", "CREDIT Amnt total"}, {"B9", "100.00"},
                                                         {"A10", "DEBIT Amnt total"}, {"B10", "46.00"}};
    for (const auto& [at, text] : expected) EXPECT_EQ(info[at], text) << at;
}

// An entry without an entry number is named by its reference, and with neither by its row; in
// value-date mode by its value date.
TEST_F(LeftOutEntriesTest, AnEntryIsNamedByWhatItHas) {
    freshDataDb();
    const std::map<std::string, std::string> base = {{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "3"},
                                                     {"BookgDt", "2024-05-02"},          {"ValDt", "2024-05-01"},
                                                     {"CdtDbtInd", "CRDT"},              {"FileName", "c.xml"}};
    auto with = [&](std::map<std::string, std::string> more) {
        more.insert(base.begin(), base.end());
        insertRow(more);
    };
    with({{"Amt", "10"}});
    with({{"NTRYcount", "8"}, {"RefsAcctSvcrRef", "SVC-8"}, {"Amt", "1e300"}});
    with({{"NtryRef", "NOTPROVIDED"}, {"RefsEndToEndId", "E2E-9"}});
    with({{"RefsEndToEndId", "NOTPROVIDED"}});
    with({{"NTRYcount", "11"}, {"BookgDt", "morgen"}, {"ValDt", "gisteren"}, {"Amt", "4"}});
    const std::string head = "bestand c.xml, rekening NL91ABNA0417164300, afschrift 3, ";
    const std::vector<std::string> expected = {
        "Bedrag niet schrijfbaar: " + head + "datum 2024-05-01, post 8, referentie SVC-8: bedrag '1.0e+300' is geen "
                                             "eindig getal of heeft meer dan 15 cijfers; de transactie staat niet in "
                                             "de export.",
        "Bedrag ontbreekt: " + head + "datum 2024-05-01, referentie E2E-9: het bedrag kon bij het inlezen niet "
                                      "worden gelezen; de transactie staat niet in de export.",
        "Bedrag ontbreekt: " + head + "datum 2024-05-01, rij 4: het bedrag kon bij het inlezen niet worden gelezen; "
                                      "de transactie staat niet in de export.",
        "Geen geldige boek- of valutadatum: " + head + "post 11 (boekdatum 'morgen', valutadatum 'gisteren'); de "
                                                       "transactie staat niet in de export."};
    DECLenFUNCT::bUSEvalDT = true;
    ErrorModule::ResetERROR();
    exportTo("10", 1, "named.xml");
    EXPECT_EQ(errorRows(), expected);
}

}  // namespace
