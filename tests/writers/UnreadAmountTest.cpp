// Amounts and dates a reader could not read, as every writer meets them: an amount stored empty
// (NULL) or as the text the reader found is never written as 0.00 (the entry is left out and
// reported), OFX never writes "-0.00", a workbook cell with a booking or value date that is no date
// gets a note, and a split workbook whose part names would pass the folder's name limit is refused
// before anything is written.
#include <nlohmann/json.hpp>

#include "WriterTestSupport.h"
#include "XlsxDump.h"
#include "core/Text.h"
#include "readers/ofx/ReadOFX10.h"
#include "writers/CAMTWRITER.h"

using namespace writertest;
using json = nlohmann::json;

namespace {

class UnreadAmountTest : public ExportWithSettingsTest {
protected:
    // One statement: an entry that was read, and three whose amount was not (stored empty, stored
    // as the text found, a detail without its amount), each named so that the file shows it.
    void unreadAmounts() {
        freshDataDb();
        Db db(data.string());
        db.exec(
            "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, StmtCcy, BookgDt, ValDt, Amt, AmtDtlsAmt, "
            "CdtDbtInd, Details, PartyNm, FileName) VALUES "
            "('NL91ABNA0417164300', '1', 'EUR', '2024-05-02', '2024-05-02', 75.25, NULL, 'CRDT', 'false', "
            "'Gelezen', 'a.sta'),"
            "('NL91ABNA0417164300', '1', 'EUR', '2024-05-03', '2024-05-03', NULL, NULL, 'CRDT', 'false', "
            "'Leegbedrag', 'a.sta'),"
            "('NL91ABNA0417164300', '1', 'EUR', '2024-05-03', '2024-05-03', '12a,00', NULL, 'DBIT', 'false', "
            "'Tekstbedrag', 'a.sta'),"
            "('NL91ABNA0417164300', '1', 'EUR', '2024-05-04', '2024-05-04', 40, NULL, 'DBIT', 'true', "
            "'Detailzonder', 'a.sta')");
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(UnreadAmountTest, EveryWriterLeavesOutAndReportsAnAmountThatWasNotRead) {
    struct Case {
        std::string code;
        std::int64_t profile;
    };
    std::vector<Case> cases = {{"20", 1}, {"20", 2}, {"20", 3}, {"20", 5}, {"20", 6}, {"11", 0},
                               {"30", 0}, {"96", 0}, {"95", 0}};
    for (std::int64_t p : allProfiles()) cases.push_back({"10", p});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + " profile " + std::to_string(c.profile));
        unreadAmounts();
        ErrorModule::ResetERROR();
        ErrorModule::bIsError = false;
        const std::string ext = c.code == "95" ? ".xlsx" : ".out";
        fs::path out = exportTo(c.code, c.profile, "unread-" + c.code + "-" + std::to_string(c.profile) + ext);
        EXPECT_FALSE(ErrorModule::bIsError);
        const std::vector<std::string> notes = errorRows();
        ASSERT_EQ(notes.size(), 3u) << join(notes, "\n");
        for (const std::string& note : notes) {
            EXPECT_EQ(note.rfind("Bedrag ontbreekt: bestand a.sta, rekening NL91ABNA0417164300, afschrift 1", 0), 0u)
                << note;
        }
        if (c.code == "30") out = out.parent_path() / ("NL91ABNA0417164300_" + out.filename().string());
        ASSERT_TRUE(fs::exists(out));
        if (c.code == "95") {
            const json book = kvtest::loadWorkbook(out);
            std::string cells;
            for (const auto& sheet : book)
                for (const auto& [at, cell] : sheet["cells"].items()) cells += cell["value"].dump() + "\n";
            for (const char* name : {"Leegbedrag", "Tekstbedrag", "Detailzonder"})
                EXPECT_EQ(cells.find(name), std::string::npos) << name;
            EXPECT_NE(cells.find("Gelezen"), std::string::npos);
            continue;
        }
        const std::string text = readFile(out);
        for (const char* name : {"Leegbedrag", "Tekstbedrag", "Detailzonder"})
            EXPECT_EQ(text.find(name), std::string::npos) << name;
        if (c.code == "10") {
            EXPECT_EQ(schemaErrors(schemaOfProfile(c.profile), out), "");
            EXPECT_EQ(Xml(out).all("//c:Ntry").size(), 1u);
        }
        if (c.code == "20") {
            // One statement line, the entry that was read; no "C0,00" / "D0,00" entry.
            EXPECT_EQ(count(text, ":61:"), 1u) << text;
            EXPECT_EQ(text.find("C0,00N"), std::string::npos) << text;
            EXPECT_EQ(text.find("D0,00N"), std::string::npos) << text;
        }
        if (c.code == "11") {
            EXPECT_EQ(count(text, "<STMTTRN>"), 1u) << text;
            EXPECT_NE(text.find("<TRNAMT>75.25"), std::string::npos) << text;
        }
    }
}

// The CAMT document of the whole data set leaves such a row out and reports it.
TEST_F(UnreadAmountTest, TheCamtDocumentLeavesOutAndReportsAnAmountThatWasNotRead) {
    unreadAmounts();
    Db(data.string()).exec(
        "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES "
        "('NL91ABNA0417164300', 'PRCD', 100, 'EUR', 'CRDT', '2024-05-01', '1')");
    CAMTWRITER writer([] { return LocalDateTime{2024, 4, 5, 7, 5, 9, 60}; });
    writer.maakbestand();
    ASSERT_TRUE(writer.CAMTXML);
    const fs::path file = tmp.path() / "document.xml";
    ASSERT_EQ(xmlSaveFormatFileEnc(file.c_str(), writer.CAMTXML.get(), "UTF-8", 1) > 0, true);
    EXPECT_EQ(schemaErrors(schema("camt.053.001.02.xsd"), file), "");
    const Xml xml(file);
    // The entry that was read, and the detail row's entry amount without a made-up detail amount.
    EXPECT_EQ(xml.all("//c:Ntry/c:Amt"), (std::vector<std::string>{"000000000000075.25", "000000000000040.00"}));
    EXPECT_TRUE(xml.all("//c:AmtDtls").empty());
    const std::vector<std::string> notes = errorRows();
    ASSERT_EQ(notes.size(), 2u) << join(notes, "\n");
    for (const std::string& note : notes) EXPECT_EQ(note.rfind("Bedrag ontbreekt: bestand a.sta", 0), 0u) << note;
}

// A debit that rounds to zero is written as "0.00", never "-0.00"; it reads back as an entry of 0.
TEST_F(UnreadAmountTest, OfxNeverWritesMinusZero) {
    freshDataDb();
    for (const char* amount : {"0", "0.004"})
        insertRow({{"StmtIBAN", "NL91ABNA0417164300"},
                   {"StmtElctrncSeqNb", "1"},
                   {"StmtCcy", "EUR"},
                   {"BookgDt", "2024-05-02"},
                   {"ValDt", "2024-05-02"},
                   {"Amt", amount},
                   {"CdtDbtInd", "DBIT"},
                   {"Details", "false"}});
    insertRow({{"StmtIBAN", "NL91ABNA0417164300"},
               {"StmtElctrncSeqNb", "1"},
               {"StmtCcy", "EUR"},
               {"BookgDt", "2024-05-03"},
               {"ValDt", "2024-05-03"},
               {"Amt", "12.5"},
               {"CdtDbtInd", "DBIT"},
               {"Details", "false"}});
    const std::string text = readFile(exportTo("11", 0, "zero.ofx"));
    EXPECT_EQ(text.find("-0.00"), std::string::npos) << text;
    EXPECT_EQ(count(text, "<TRNAMT>0.00\r\n"), 2u) << text;
    EXPECT_NE(text.find("<TRNAMT>-12.50\r\n"), std::string::npos) << text;
}

class WorkbookFaultsTest : public UnreadAmountTest {
protected:
    static const json& rowsSheet(const json& book) {
        for (const auto& s : book)
            if (s["name"] == "Mutaties") return s;
        static const json none = json::object({{"cells", json::object()}});
        return none;
    }
    static std::string cellText(const json& sheet, const std::string& at) {
        if (!sheet["cells"].contains(at)) return "<none>";
        const json& v = sheet["cells"][at]["value"];
        return v.is_string() ? v.get<std::string>() : v.dump();
    }
};

// A booking or value date that is no date stays in its cell as text, with a note, in either date mode.
TEST_F(WorkbookFaultsTest, AnUnreadableBookingOrValueDateGetsANote) {
    struct Case {
        bool useValDt;
        std::string booking, value;
        std::string column;  // the column of the note
    };
    for (const Case& c : {Case{false, "2024-05-02", "2024-13-45", "ValDt"}, Case{true, "2024-13-45", "2024-05-02", "BookgDt"},
                          Case{true, "2024-05-02", "morgen", "ValDt"}}) {
        SCOPED_TRACE(c.column + (c.useValDt ? " value-date mode" : " booking-date mode"));
        freshDataDb();
        DECLenFUNCT::bUSEvalDT = c.useValDt;
        insertRow({{"StmtIBAN", "NL91ABNA0417164300"},
                   {"StmtElctrncSeqNb", "1"},
                   {"StmtCcy", "EUR"},
                   {"BookgDt", c.booking},
                   {"ValDt", c.value},
                   {"Amt", "10"},
                   {"CdtDbtInd", "CRDT"},
                   {"Details", "false"},
                   {"FileName", "d.sta"}});
        ErrorModule::ResetERROR();
        const fs::path out = exportTo("95", 0, "dates.xlsx");
        const std::vector<std::string> notes = errorRows();
        ASSERT_EQ(notes.size(), 1u) << join(notes, "\n");
        const std::string bad = c.column == "ValDt" ? c.value : c.booking;
        EXPECT_EQ(notes[0], "Geen datum: bestand d.sta, rekening NL91ABNA0417164300, afschrift 1, kolom " + c.column +
                                ": '" + bad + "' is geen datum en staat als tekst in de cel.");
        const json book = kvtest::loadWorkbook(out);
        const json& sheet = rowsSheet(book);
        EXPECT_EQ(cellText(sheet, c.column == "ValDt" ? "P2" : "O2"), bad);
    }
}

// A worksheet's dates begin on 1900-01-01: an earlier day would be a serial of 0 or below, which a
// spreadsheet shows as another day or as no date at all. Such a booking or value date stays in its
// cell as text, with a note; a day from 1900-01-01 on is a date cell.
TEST_F(WorkbookFaultsTest, ADateBefore1900StaysTextWithANote) {
    importCamt({fixture("writer_faults/before_1900_v02.xml")});
    ErrorModule::ResetERROR();
    const fs::path out = exportTo("95", 0, "old.xlsx");
    const std::string head = "Datum vóór 1900: bestand before_1900_v02.xml, rekening NL91ABNA0417164300, afschrift 7, kolom ";
    EXPECT_EQ(errorRows(),
              (std::vector<std::string>{
                  head + "BookgDt: een werkblad kan 1899-12-29 niet als datum bevatten; de datum staat als tekst in de cel.",
                  head + "ValDt: een werkblad kan 1899-12-31 niet als datum bevatten; de datum staat als tekst in de cel."}));
    const json book = kvtest::loadWorkbook(out);
    const json& sheet = rowsSheet(book);
    struct Cell {
        std::string at, value, type;
    };
    // Row 2 the entry of 1899, row 3 the one of 1900.
    for (const Cell& c : {Cell{"O2", "1899-12-29", "text"}, Cell{"P2", "1899-12-31", "text"},
                          Cell{"O3", "1900-01-02", "date"}, Cell{"P3", "1900-01-01", "date"}}) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(cellText(sheet, c.at), c.value);
        EXPECT_EQ(sheet["cells"].contains(c.at) ? sheet["cells"][c.at]["type"].get<std::string>() : "<none>", c.type);
    }
}

// Part names that would pass the folder's name limit are refused before any part is written; a
// target whose parts just fit is split as always.
TEST_F(WorkbookFaultsTest, PartNamesPastTheNameLimitAreRefusedBeforeWriting) {
    freshDataDb();
    for (int i = 0; i < 3; ++i)
        insertRow({{"StmtIBAN", "NL91ABNA0417164300"},
                   {"StmtElctrncSeqNb", "1"},
                   {"BookgDt", "2024-03-01"},
                   {"Amt", "1"},
                   {"CdtDbtInd", "CRDT"}});
    DECLenFUNCT::ISplitSET = 1;
    // "_004.XLSX" replaces ".xlsx": 255 bytes in all give a part name of 259, 251 one of 255.
    const std::string tooLong = std::string(250, 'a') + ".xlsx";
    ErrorModule::ResetERROR();
    ErrorModule::bIsError = false;
    const fs::path out = exportTo("95", 0, tooLong);
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(fs::is_empty(out.parent_path()));
    EXPECT_NE(join(errorRows(), "\n").find("De namen van de deelbestanden worden te lang"), std::string::npos)
        << join(errorRows(), "\n");
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 0);

    fs::remove_all(tmp.path() / "exports");
    ErrorModule::ResetERROR();
    ErrorModule::bIsError = false;
    const std::string fits = std::string(246, 'b') + ".xlsx";
    exportTo("95", 0, fits);
    EXPECT_FALSE(ErrorModule::bIsError) << join(errorRows(), "\n");
    EXPECT_TRUE(fs::exists(tmp.path() / "exports" / (std::string(246, 'b') + "_004.XLSX")));
}

}  // namespace
