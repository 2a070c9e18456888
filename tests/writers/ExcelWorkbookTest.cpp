// The XLSX statement workbook, read back with openpyxl: sheets and their order, the info sheet,
// bold titles, widths, number and date formats, debit signs, the running balance per statement,
// part files at a split, hostile texts and failing targets.

#include <cerrno>

#include "WriterTestSupport.h"
#include "XlsxDump.h"
#include "core/Text.h"

#include <cstdio>
#include <nlohmann/json.hpp>

using namespace writertest;
using json = nlohmann::json;

namespace {

// Drives WriteExcel through the global export settings and checks the saved file by reading it
// back as JSON. A test fills the data database first, then sets facts and split size, then
// exports, and last compares cells, sheet names and error rows. The static helpers turn an absent
// sheet or cell into a harmless value, so a wrong workbook shows up as failed expectations instead
// of an exception halfway through a test.
class ExcelWorkbookTest : public ExportTest {
protected:
    // Runs one export to a target in the "exports" folder, which is created first. The returned
    // path is the one that was asked for, not proof of a file: a split run writes numbered parts
    // instead, and an empty selection writes nothing.
    fs::path exportExcel(const std::string& name = "output.xlsx") {
        const fs::path target = tmp.path() / "exports" / name;
        fs::create_directories(target.parent_path());
        CAMTMT940::fBankFiles = {target};
        CAMTMT940::sBANKtype.set("95");
        // Cleared before the run, so that the expectation below cannot pass on the flag left by an
        // earlier export.
        CAMTMT940::bBANKklaar = false;
        WriteExcel();
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
        return target;
    }
    // The workbook as openpyxl reads it (an empty array when it does not open).
    static json load(const fs::path& file) { return kvtest::loadWorkbook(file); }
    // Keeps the order of the array, so callers can test the position of the sheets as well as
    // their names.
    static std::vector<std::string> names(const json& book) {
        std::vector<std::string> out;
        for (const auto& s : book) out.push_back(s["name"]);
        return out;
    }
    // Answers a reference into book, so the caller must keep the loaded workbook in a named
    // variable for as long as the sheet is used.
    static const json& sheet(const json& book, const std::string& name) {
        for (const auto& s : book)
            if (s["name"] == name) return s;
        // Stands in for a missing sheet. It needs both keys, because operator[] on a const json
        // object is undefined for a key that is not there; static keeps the returned reference
        // valid.
        static const json none = json::object({{"cells", json::object()}, {"widths", json::object()}});
        return none;
    }
    // Tests for the address first, since reading an absent key of a const object is undefined. A
    // cell that the dump does not have comes back as null.
    static json cell(const json& s, const std::string& at) { return s["cells"].contains(at) ? s["cells"][at] : json(); }
    // A value that is not a string is given as its JSON text, so a numeric 3 and the text "3" can
    // look the same here. Where the difference matters, the tests check the cell's "type" too.
    static std::string text(const json& s, const std::string& at) {
        const json c = cell(s, at);
        return c.is_null() ? "<none>" : c["value"].is_string() ? c["value"].get<std::string>() : c["value"].dump();
    }
    // For a missing or non-numeric cell it records a failure and answers -999999, which lies far
    // from the expected amounts and avoids the exception that get would throw.
    static double number(const json& s, const std::string& at) {
        const json c = cell(s, at);
        EXPECT_TRUE(!c.is_null() && c["type"] == "number") << at;
        return c.is_null() || !c["value"].is_number() ? -999999 : c["value"].get<double>();
    }
    // Adds a plain entry with the same booking and value date and no separate detail amount. Of
    // the nine values stored here "Details" has no column in the sheet; the split test counts on
    // that when it adds up the filled cells.
    void row(const std::string& iban, const std::string& seq, const std::string& day, const std::string& amt,
             const std::string& side, const std::string& text = "Factuur") {
        insertRow({{"StmtIBAN", iban},
                   {"StmtElctrncSeqNb", seq},
                   {"StmtCcy", "EUR"},
                   {"BookgDt", day},
                   {"ValDt", day},
                   {"Amt", amt},
                   {"CdtDbtInd", side},
                   {"Details", "false"},
                   {"Ustrd", text}});
    }
};

// The expected first row of "Mutaties", in column order: index 0 is column A and index 47 is
// column AV. The cell addresses used in the tests depend on this order, for instance index 10 for
// K and index 38 for AM.
const char* const kTitles[48] = {
    "MsgId",    "CreDtTm",    "CompanyName",  "StmtId",          "StmtElctrncSeqNb", "StmtCreDtTm",  "StmtIBAN",
    "StmtCcy",  "StmtBIC",    "Ustrd",        "(Batch)amount",   "DtlsAmt",          "CdtDbt",       "Balance",
    "BookgDt",  "ValDt",      "NtryRef",      "DomnCd",          "FmlyCd",           "SubFmlyCd",    "AddtlNtryInf",
    "PrtryCd",  "PrtryIssr",  "RefsMsgId",    "RefsAcctSvcrRef", "RefsEndToEndId",   "RefsMndtId",   "PartyType",
    "PartyNm",  "PartyIBAN",  "PartyBIC",     "PartyCtry",       "PartyAdress",      "PartyUltmtNm", "PmtInfId",
    "PrtryTp",  "PrvtId",     "InitgPtyNm",   "InstdAmt",        "SrcCcy",           "TrgtCcy",      "UnitCcy",
    "XchgRate", "PrtryAmtTp", "BtchPmtInfId", "BtchNbOfTxs",     "BtchTtlAmt",       "FileName"};

// Column letters have no zero digit, hence the c - 1 in both steps. For 27, c starts at 28: 27 %
// 26 = 1 gives B, then 27 / 26 = 1 leaves c = 1, which gives A in front: "AB".
std::string letter(int column) {  // 0 -> A
    std::string s;
    for (int c = column + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

}  // namespace

// Four entries go in and three come out, because the one without an amount is dropped. Statement
// 10 is inserted before statement 9 on purpose: neither insertion order nor a comparison as text,
// where "10" comes before "9", would give the rows expected below.
TEST_F(ExcelWorkbookTest, WorkbookWithInfoSheetSignsAndRunningBalance) {
    freshDataDb();
    const std::string acct = "NL91ABNA0417164300";
    // Statement 10 sorts after statement 9; each restarts its balance from its own opening balance.
    insertRow({{"StmtIBAN", acct},
               {"StmtElctrncSeqNb", "10"},
               {"StmtCcy", "EUR"},
               {"BookgDt", "2024-03-04"},
               {"ValDt", "2024-03-04"},
               {"Amt", "100"},
               {"CdtDbtInd", "CRDT"},
               {"Details", "false"},
               {"CreDtTm", "2024-02-30"},
               {"StmtCreDtTm", "2024-03-04T10:11:12"},
               {"MsgId", "MSG-10"},
               {"Nm", "Bedrijf BV"},
               {"InstdAmt", "99.5"},
               {"XchgRate", "1.08"},
               {"BtchNbOfTxs", "3"},
               {"BtchTtlAmt", "250"},
               {"BtchCdtDbtInd", "DBIT"},
               {"FileName", "a.xml"}});
    // A debit batch entry of 1,000 whose row stands for a detail of 250.25.
    insertRow({{"StmtIBAN", acct},
               {"StmtElctrncSeqNb", "9"},
               {"StmtCcy", "EUR"},
               {"BookgDt", "2024-03-01"},
               {"ValDt", "2024-03-02"},
               {"Amt", "1000"},
               {"AmtDtlsAmt", "250.25"},
               {"CdtDbtInd", "DBIT"},
               {"Details", "true"}});
    // No direction mark at all: a credit.
    insertRow({{"StmtIBAN", acct},
               {"StmtElctrncSeqNb", "9"},
               {"StmtCcy", "EUR"},
               {"BookgDt", "2024-03-02"},
               {"ValDt", "2024-03-02"},
               {"Amt", "12345.678"},
               {"Details", "false"}});
    // A debit whose amount was not read: left out and reported, never a made-up 0.
    insertRow({{"StmtIBAN", acct},
               {"StmtElctrncSeqNb", "9"},
               {"StmtCcy", "EUR"},
               {"BookgDt", "2024-03-03"},
               {"CdtDbtInd", "DBIT"},
               {"Details", "false"}});
    // The opening balance of statement 9. Its first row moves it by the detail amount and not by
    // the batch amount: 500 - 250.25 = 249.75.
    insertBalance(acct, "PRCD", "500", "CRDT", "2024-03-01", "9");
    // Chosen so that a restart can be told from a balance that runs on: 2000 + 100 = 2100, whereas
    // going on from statement 9 would give 12595.428 + 100 = 12695.428.
    insertBalance(acct, "PRCD", "2000", "CRDT", "2024-03-04", "10");
    CAMTMT940::SetBANKalgemeen("IBAN", acct);
    // The data set's facts count the entry left out; the sheet counts the rows the workbook holds.
    CAMTMT940::SetBANKalgemeen("transactions", "4");
    // Matches the two credits of the data set, 100 + 12345.678 = 12445.678, rounded to cents. The
    // info sheet is expected to show this text.
    CAMTMT940::SetBANKalgemeen("TOTamtCdt", "12445.68");
    CAMTMT940::SetBANKalgemeen("FileCount", "3");
    // File facts are numbered from 0 and the rows of the sheet from 1, so FILE000 becomes file 1
    // in row 16. The name goes to column B and the last field to column C.
    CAMTMT940::SetBANKalgemeen("FILE000", "a.xml|CAMT053|3");
    CAMTMT940::SetBANKalgemeen("FILE002", "c.sta|MT940|1");  // FILE001: an unrecognised file

    // The facts above must be set before this call, because the info sheet is built during the
    // export.
    const fs::path file = exportExcel();
    // An assertion that stops the test, since the next line reads element 0. One row means that
    // the entry without an amount was reported once and nothing else was.
    ASSERT_EQ(errorRows().size(), 1u);
    // rfind with position 0 tests for a prefix. The gap after "bestand" is there because this
    // entry was stored without a FileName.
    EXPECT_EQ(errorRows()[0].rfind("Bedrag ontbreekt: bestand , rekening NL91ABNA0417164300, afschrift 9", 0), 0u)
        << errorRows()[0];
    // Progress and total both leave out the dropped entry, so a finished run ends with the two
    // equal.
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 3);
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 3);
    ASSERT_TRUE(fs::exists(file));
    const json book = load(file);
    EXPECT_EQ(names(book), (std::vector<std::string>{"Mutaties", "Bankmutatie info"}));

    const json& info = sheet(book, "Bankmutatie info");
    // B6 to B8 count the written rows, so they show 3, 2 and 1 although the "transactions" fact
    // says 4. The entry without a direction mark counts as a credit, and the debit total uses the
    // detail of 250.25, not the batch amount of 1000.
    const std::map<std::string, std::string> infoTexts = {{"A1", "Bank info"},
                                                          {"A4", "Veld"},
                                                          {"B4", "Info"},
                                                          {"A5", "IBAN(s)"},
                                                          {"B5", acct},
                                                          {"A6", "TOTAL transactions"},
                                                          {"B6", "3"},
                                                          {"A7", "CREDIT transactions"},
                                                          {"B7", "2"},
                                                          {"A8", "DEBIT transactions"},
                                                          {"B8", "1"},
                                                          {"A9", "CREDIT Amnt total"},
                                                          {"B9", "12445.68"},
                                                          {"A10", "DEBIT Amnt total"},
                                                          {"B10", "250.25"},
                                                          {"A11", "Start date"},
                                                          {"A12", "End date"},
                                                          {"A13", "File count"},
                                                          {"B13", "3"},
                                                          {"A15", "File nr."},
                                                          {"B15", "File name"},
                                                          {"C15", "Transactions"},
                                                          {"A16", "1"},
                                                          {"B16", "a.xml"},
                                                          {"C16", "3"},
                                                          {"A17", "2"},
                                                          {"A18", "3"},
                                                          {"B18", "c.sta"},
                                                          {"C18", "1"}};
    // The type is checked next to the value because text() would also accept a numeric cell: on
    // this sheet counts and amounts are stored as text.
    for (const auto& [at, want] : infoTexts) {
        EXPECT_EQ(text(info, at), want) << at;
        EXPECT_EQ(cell(info, at)["type"], "text") << at;
    }
    // A missing fact, and the file fact of an unrecognised file: blank cells, no crash.
    EXPECT_EQ(text(info, "B11"), "<none>");
    // The row of the unknown file keeps its number, so the third file stays in row 18 and does not
    // move up.
    EXPECT_EQ(text(info, "A17"), "2");
    EXPECT_EQ(text(info, "B17"), "<none>");
    for (const char* at : {"A1", "A4", "B4", "A15", "B15"}) EXPECT_TRUE(cell(info, at)["bold"].get<bool>()) << at;
    for (const char* at : {"C15", "A5", "B5", "A16"}) EXPECT_FALSE(cell(info, at)["bold"].get<bool>()) << at;
    // The margin of 1 allows for a stored width that differs slightly from the one requested.
    EXPECT_NEAR(info["widths"]["A"].get<double>(), 35, 1);
    EXPECT_NEAR(info["widths"]["B"].get<double>(), 100, 1);
    EXPECT_FALSE(info["widths"].contains("C"));

    const json& trx = sheet(book, "Mutaties");
    for (int c = 0; c < 48; ++c) {
        EXPECT_EQ(text(trx, letter(c) + "1"), kTitles[c]);
        EXPECT_TRUE(cell(trx, letter(c) + "1")["bold"].get<bool>()) << c;
    }
    // Column A keeps the default width. The widths run from B to BA (index 52), five columns past
    // the last title in AV, and BB is the first column after them without one.
    EXPECT_FALSE(trx["widths"].contains("A"));
    for (int c = 1; c <= 52; ++c) EXPECT_NEAR(trx["widths"][letter(c)].get<double>(), 14, 1) << letter(c);
    EXPECT_FALSE(trx["widths"].contains("BB"));

    // Statement 9 first: opening 500, then -250.25 (detail), +12345.678.
    EXPECT_DOUBLE_EQ(number(trx, "K2"), -1000);
    // K holds the amount of the whole batch entry and L the detail that this row stands for. Both
    // carry the debit's minus sign, and the balance in N follows L.
    EXPECT_DOUBLE_EQ(number(trx, "L2"), -250.25);
    EXPECT_EQ(text(trx, "M2"), "DBIT");
    EXPECT_DOUBLE_EQ(number(trx, "N2"), 249.75);
    EXPECT_EQ(text(trx, "O2"), "2024-03-01");
    EXPECT_EQ(text(trx, "P2"), "2024-03-02");
    EXPECT_DOUBLE_EQ(number(trx, "K3"), 12345.678);
    // The entry was stored without a direction; the sheet names the one that was assumed instead
    // of leaving the cell blank.
    EXPECT_EQ(text(trx, "M3"), "CRDT");
    // 249.75 + 12345.678. Compared with a small margin because the sum is built up in floating
    // point.
    EXPECT_NEAR(number(trx, "N3"), 12595.428, 1e-9);
    EXPECT_EQ(text(trx, "AB3"), "<none>");  // an empty value leaves its cell empty
    // Statement 10 restarts from its own opening balance.
    EXPECT_DOUBLE_EQ(number(trx, "N4"), 2100);
    EXPECT_EQ(text(trx, "A4"), "MSG-10");
    EXPECT_EQ(text(trx, "C4"), "Bedrijf BV");
    EXPECT_EQ(text(trx, "B4"), "2024-02-30");  // no such day: the stored text, never a made-up day
    EXPECT_EQ(cell(trx, "B4")["type"], "text");
    EXPECT_EQ(text(trx, "F4"), "2024-03-04");  // a date-time by its date
    EXPECT_DOUBLE_EQ(number(trx, "AM4"), 99.5);
    EXPECT_DOUBLE_EQ(number(trx, "AQ4"), 1.08);
    EXPECT_DOUBLE_EQ(number(trx, "AT4"), 3);
    // The batch total takes its sign from BtchCdtDbtInd, here DBIT, and not from the entry itself,
    // which is a credit.
    EXPECT_DOUBLE_EQ(number(trx, "AU4"), -250);
    EXPECT_EQ(text(trx, "AV4"), "a.xml");

    // AT is a count and AQ a rate, yet both share the number format and alignment of the amounts.
    for (const char* c : {"K", "L", "N", "AM", "AQ", "AT", "AU"}) {
        const json n = cell(trx, std::string(c) + "4");
        EXPECT_EQ(n["format"], "#,##0.00") << c;
        EXPECT_EQ(n["align"], "right") << c;
    }
    // Column B is a date column too, but it is left out here because its value in row 4 is the
    // impossible date that stays text.
    for (const char* c : {"F", "O", "P"}) {
        const json d = cell(trx, std::string(c) + "4");
        EXPECT_EQ(d["type"], "date") << c;
        EXPECT_EQ(d["format"], "yyyy-mm-dd") << c;
    }
    EXPECT_EQ(cell(trx, "A4")["align"], "left");
    EXPECT_FALSE(cell(trx, "A4")["bold"].get<bool>());
    EXPECT_TRUE(writerAvailable("95"));
}

// With a split size of 3, seven entries give parts of 3, 3 and 1. Six give 3, 3 and 0: a last part
// still follows, with an empty "Mutaties" sheet. Two entries stay below the limit and go to one
// file under the requested name.
TEST_F(ExcelWorkbookTest, SplitIntoNumberedPartsWithTheBalanceCarriedOn) {
    struct Case {
        int rows;
        std::vector<std::string> parts;
    };
    for (const Case& c : {Case{7, {"output_001.XLSX", "output_002.XLSX", "output_003.XLSX"}},
                          Case{6, {"output_001.XLSX", "output_002.XLSX", "output_003.XLSX"}}, Case{2, {}}}) {
        SCOPED_TRACE(c.rows);
        freshDataDb();
        // Parts of the previous case would otherwise turn up in the folder listing that is
        // compared below.
        fs::remove_all(tmp.path() / "exports");
        for (int i = 0; i < c.rows; ++i)
            row("NL91ABNA0417164300", "1", "2024-03-0" + std::to_string(i + 1), "10", "CRDT");
        // One opening balance for the whole statement; there is none per part, so later parts can
        // only get theirs from the rows before them.
        insertBalance("NL91ABNA0417164300", "PRCD", "100", "CRDT", "2024-03-01", "1");
        DECLenFUNCT::ISplitSET = 3;
        const fs::path target = exportExcel("output.xlsx");
        EXPECT_TRUE(errorRows().empty());
        EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), c.rows);
        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(target.parent_path())) written.push_back(e.path().filename());
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(written.begin(), written.end());
        if (c.parts.empty()) {
            EXPECT_EQ(written, std::vector<std::string>{"output.xlsx"});
            continue;
        }
        EXPECT_EQ(written, c.parts);
        // Declared outside the loop over the parts because the balance runs on across files. With
        // seven entries the first part ends at 130 and the second opens with 140, not with 110.
        double balance = 100;
        int seen = 0;
        for (std::size_t p = 0; p < c.parts.size(); ++p) {
            const json book = load(target.parent_path() / c.parts[p]);
            // The last part has the sheet order of an unsplit workbook, with the entries in front;
            // the earlier parts start with the info sheet.
            const bool last = p + 1 == c.parts.size();
            const std::vector<std::string> order = last ? std::vector<std::string>{"Mutaties", "Bankmutatie info"}
                                                        : std::vector<std::string>{"Bankmutatie info", "Mutaties"};
            EXPECT_EQ(names(book), order);
            EXPECT_EQ(text(sheet(book, "Bankmutatie info"), "A1"), "Bank info");
            const json& trx = sheet(book, "Mutaties");
            // What is left for this part: 3, 3, 1 for seven entries and 3, 3, 0 for six.
            const int rowsHere = std::min(3, c.rows - seen);
            EXPECT_EQ(text(trx, "A1"), rowsHere > 0 ? "MsgId" : "<none>");
            // 48 titles plus ten filled cells per entry: the eight values from row() that have a
            // column, the detail amount and the balance. A part with 3 entries has 78 cells, one
            // with 1 entry has 58, and one without entries has none, not even titles.
            EXPECT_EQ(trx["cells"].size(), rowsHere > 0 ? static_cast<std::size_t>(48 + rowsHere * 10) : 0u);
            for (int r = 0; r < rowsHere; ++r) {
                balance += 10;
                // Row 1 holds the titles, so entry r of this part is in row r + 2.
                EXPECT_DOUBLE_EQ(number(trx, "N" + std::to_string(r + 2)), balance);
            }
            seen += rowsHere;
        }
    }
}

// An xlsx extension in any mix of cases is taken off before the number is added, so it does not
// appear twice. Another extension such as ".dat" counts as part of the name and stays.
TEST_F(ExcelWorkbookTest, PartNamesDropTheExtensionWhateverItsCase) {
    freshDataDb();
    for (int i = 0; i < 2; ++i) row("NL91ABNA0417164300", "1", "2024-03-01", "1", "CRDT");
    // Two entries with a split size of 1 force numbered parts, which is where the name is taken
    // apart.
    DECLenFUNCT::ISplitSET = 1;
    for (const auto& [target, first] : std::vector<std::pair<std::string, std::string>>{
             {"Export.XlSx", "Export_001.XLSX"}, {"export.dat", "export.dat_001.XLSX"}}) {
        fs::remove_all(tmp.path() / "exports");
        exportExcel(target);
        EXPECT_TRUE(fs::exists(tmp.path() / "exports" / first)) << first;
        // A split run leaves nothing under the requested name itself.
        EXPECT_FALSE(fs::exists(tmp.path() / "exports" / target));
    }
}

// The long text mixes characters of one and two bytes so that a cut by bytes would show: 32767
// characters of it take 49151 bytes. The party name combines XML markup, a control character that
// XML 1.0 does not allow and two bytes that are never valid UTF-8.
TEST_F(ExcelWorkbookTest, HostileTextsAreRepairedAndCutToACell) {
    freshDataDb();
    std::string longText;
    for (int i = 0; i < 20000; ++i)
        longText +=
            "\xc3\xa9"
            "a";  // 40,000 characters, two bytes each for é
    insertRow({{"StmtIBAN", "NL91ABNA0417164300"},
               {"StmtElctrncSeqNb", "1"},
               {"BookgDt", "2024-03-01"},
               {"Amt", "1"},
               {"CdtDbtInd", "CRDT"},
               {"Ustrd", longText},
               {"PartyNm", std::string("<script>&\"x\x01y\xff\xfez")}});
    // A count that is not a number is read as no files: the heading of the file list stays and no
    // rows follow it.
    CAMTMT940::SetBANKalgemeen("FileCount", "abc");
    const fs::path file = exportExcel();
    // Repairing or cutting a text is done silently; it adds no row to the error list.
    EXPECT_TRUE(errorRows().empty());
    const json book = load(file);
    const json& trx = sheet(book, "Mutaties");
    const std::string cut = text(trx, "J2");
    // Checked apart from the next line, so that the limit itself is pinned and not just the
    // agreement with cutChars.
    EXPECT_EQ(exportkernel::charCount(cut), 32767u);
    EXPECT_EQ(cut, exportkernel::cutChars(longText, 32767));
    const std::string name = text(trx, "AC2");
    // Only the start is compared, which shows that the markup came back as plain text. What takes
    // the place of the invalid bytes is left open.
    EXPECT_EQ(name.rfind("<script>&\"x", 0), 0u) << name;
    EXPECT_EQ(name.find('\x01'), std::string::npos);
    const json& info = sheet(book, "Bankmutatie info");
    EXPECT_EQ(text(info, "A15"), "File nr.");
    EXPECT_EQ(text(info, "A16"), "<none>");  // "abc" files: none
}

// A selection without entries gets no workbook: the run ends with the report that says so, as every
// other export does.
TEST_F(ExcelWorkbookTest, EmptySelectionGivesNoWorkbookAndTheReport) {
    freshDataDb();
    // Reset first, so that a true value afterwards comes from this export.
    ErrorModule::bIsError = false;
    const fs::path file = exportExcel();
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_NE(join(errorRows(), "\n").find("Er zijn geen transacties om te exporteren"), std::string::npos)
        << join(errorRows(), "\n");
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), "TRAN");
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 0);
    EXPECT_FALSE(fs::exists(file));
    // An empty folder also rules out a leftover temporary file, which the check on the target
    // alone would miss.
    EXPECT_TRUE(fs::is_empty(file.parent_path()));
}

// Three failures in a row on one data set: a missing folder, a second part that cannot be saved
// and a missing database. The end flag must be set after each of them, since it is what shows that
// the run has ended.
TEST_F(ExcelWorkbookTest, UnwritableTargetOrMissingDataEndsWithTheReport) {
    freshDataDb();
    row("NL91ABNA0417164300", "1", "2024-03-01", "1", "CRDT");
    // A folder that cannot be written: it does not exist (root writes anywhere that does).
    const fs::path target = tmp.path() / "missing" / "output.xlsx";
    // The settings are made by hand because exportExcel would create the folder that has to be
    // missing here.
    CAMTMT940::fBankFiles = {target};
    CAMTMT940::bBANKklaar = false;
    WriteExcel();
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    auto rows = errorRows();
    // Stops the test when the report has another length, as rows 0 and 5 are read by position.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], "WRITE, BANKTYPE : 95");
    EXPECT_EQ(rows[5], exportkernel::fileFailureText(target, ENOENT));  // named, the reason in words
    // The writer must not create the missing folder itself.
    EXPECT_FALSE(fs::exists(target.parent_path()));

    // A failed part save stops the run: the parts before it stay, nothing half-written is left.
    ErrorModule::ResetERROR();
    DECLenFUNCT::ISplitSET = 1;
    // A second entry is needed to reach a second part at a split size of 1.
    row("NL91ABNA0417164300", "1", "2024-03-02", "1", "CRDT");
    const fs::path folder = tmp.path() / "exports";
    // A regular file cannot be renamed over a directory, not even by root, so this save fails
    // whoever runs the test.
    fs::create_directories(folder / "output_002.XLSX");  // a folder where the second part goes
    CAMTMT940::fBankFiles = {folder / "output.xlsx"};
    CAMTMT940::bBANKklaar = false;
    WriteExcel();
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_TRUE(fs::exists(folder / "output_001.XLSX"));
    std::size_t files = 0;
    // Counts regular files only, because the blocking folder is an entry as well. A total of 1
    // leaves room for the first part but for no temporary file and no later part.
    for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    // Searched for in the whole list, so the check does not depend on where in the list the report
    // starts.
    bool block = false;
    for (const auto& r : ErrorModule::sErrorData.get()) block = block || r == "WRITE, BANKTYPE : 95";
    EXPECT_TRUE(block);

    // From here on the database file is gone, while the target folder exists and can be written,
    // so the missing data is the one obstacle left.
    fs::remove(data);
    ErrorModule::ResetERROR();
    CAMTMT940::bBANKklaar = false;
    CAMTMT940::fBankFiles = {folder / "none.xlsx"};
    WriteExcel();
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_FALSE(fs::exists(folder / "none.xlsx"));
}

// Number cells come from the one number toolkit: "nan" or "inf" in a text column is no number (0),
// and an amount no cell can hold stays out of the sheet with a note; no "INF" or "NAN" cell, which
// spreadsheet readers refuse.
TEST_F(ExcelWorkbookTest, NumberCellsNeverHoldInfinityOrNotANumber) {
    freshDataDb();
    insertRow({{"StmtIBAN", "NL91ABNA0417164300"},
               {"StmtElctrncSeqNb", "1"},
               {"StmtCcy", "EUR"},
               {"BookgDt", "2024-05-02"},
               {"ValDt", "2024-05-02"},
               {"Amt", "10"},
               {"CdtDbtInd", "CRDT"},
               {"Details", "false"},
               {"InstdAmt", "nan"},
               {"XchgRate", "inf"},
               {"BtchTtlAmt", "-infinity"},
               {"FileName", "c.xml"}});
    {
        // Stored with SQL as a real number instead of as text through insertRow. The braces end
        // the life of db before the export starts.
        Db db(data.string());
        db.exec("UPDATE Transactions SET BtchNbOfTxs = 1e300");
    }
    const fs::path out = exportExcel();
    // A cell left empty with a note does not turn the run into a failed one.
    EXPECT_FALSE(ErrorModule::bIsError);
    const json book = load(out);
    const json& trx = sheet(book, "Mutaties");
    EXPECT_DOUBLE_EQ(number(trx, "AM2"), 0);  // InstdAmt "nan"
    EXPECT_DOUBLE_EQ(number(trx, "AQ2"), 0);  // XchgRate "inf"
    EXPECT_DOUBLE_EQ(number(trx, "AU2"), 0);  // BtchTtlAmt "-infinity"
    EXPECT_EQ(text(trx, "AT2"), "<none>");     // BtchNbOfTxs: more digits than a cell holds, left empty
    const auto notes = errorRows();
    // One note for four odd values: the three texts that are no number become 0 without a message,
    // and just the oversized count is reported, with its column and file.
    ASSERT_EQ(notes.size(), 1u) << join(notes, "\n");
    EXPECT_NE(notes[0].find("BtchNbOfTxs"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("c.xml"), std::string::npos) << notes[0];
    const std::string raw = readFile(out);
    EXPECT_EQ(raw.find("INF"), std::string::npos);
}
