// Broken and unusual MT940 files, batches of several files, and database failures: every file ends
// with the done flag, a clear error text where something was wrong, and the rows stored before the
// problem (and those of the other files of the batch) kept.

#include <cstdio>
#include <fstream>
#include <string>

#include "FaultTriggers.h"
#include "MT940TestSupport.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/RunStop.h"
#include "readers/shared/LongValue.h"

using namespace mt940test;

namespace {

const std::string kSeparator = "\n\n" + std::string(87, '-') + "\n\n";

class MT940Failure : public MT940Test {};

// A file cut in the information of its last entry: the entry is stored with what the file holds of
// it, and the missing closing balance is reported (the entry was lost, with a failure text that named
// a line by its place among the kept lines).
TEST_F(MT940Failure, TruncatedFileKeepsEveryEntryAndReportsTheMissingClosing) {
    read(fixture("broken_truncated.sta"));
    EXPECT_EQ(errorText(),
              "Afschrift zonder eindsaldo (:62F: of :62M:) in bestand broken_truncated.sta, rekening "
              "NL69INGB0123456789, vanaf regel 3: de transacties zijn ingelezen, het eindsaldo ontbreekt.");
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("RefsEndToEndId"), "CUT-1");
    EXPECT_EQ(rows[1].at("RefsEndToEndId"), "CUT-2");
    EXPECT_EQ(rows[1].at("Amt"), "1500.00");
    ASSERT_EQ(balances().size(), 1u);
    EXPECT_EQ(balances()[0].at("Tp"), "PRCD");
    EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 2);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 2);
}

// The entry is kept, without the date and the amount it does not have (once stored as the date
// "20AB-CD-EF" and the amount 0.00); the line is named as an editor numbers it.
TEST_F(MT940Failure, GarbageStatementLineIsKeptWithoutDateOrAmountAndReported) {
    read(fixture("broken_garbage61.sta"));
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("BookgDt"), kNull);
    EXPECT_EQ(rows[0].at("ValDt"), kNull);
    EXPECT_EQ(rows[0].at("Amt"), kNull);
    EXPECT_EQ(rows[0].at("CdtDbtInd"), kNull);
    EXPECT_EQ(rows[0].at("Ustrd"), ":86:rommel");
    EXPECT_EQ(rows[1].at("Amt"), "5.00");
    EXPECT_NE(errorText().find("Regel 5 van bestand broken_garbage61.sta: 'ABCDEF' is geen datum; opgeslagen zonder "
                               "datum."),
              std::string::npos)
        << errorText();
    EXPECT_NE(errorText().find("Regel 5 van bestand broken_garbage61.sta: de credit/debet-aanduiding ontbreekt of is "
                               "onbekend ('GHXYZ,,,NMSC'); opgeslagen zonder bedrag en zonder aanduiding."),
              std::string::npos)
        << errorText();
    EXPECT_EQ(errorText().find("Regel 7"), std::string::npos);
}

TEST_F(MT940Failure, February30IsReported) {
    read(fixture("broken_feb30.sta"));
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("BookgDt"), "2023-02-30");
    EXPECT_NE(errorText().find("2023-02-30"), std::string::npos) << errorText();
    EXPECT_EQ(balances().size(), 2u);
}

// A balance dated on a day that does not exist is reported as an entry's date is (it was stored
// without a word).
TEST_F(MT940Failure, February30OfABalanceIsReported) {
    read(fixture("broken_feb30_balance.sta"));
    ASSERT_EQ(transactions().size(), 1u);
    const auto saldi = balances();
    ASSERT_EQ(saldi.size(), 2u);
    EXPECT_EQ(saldi[1].at("Dt"), "2023-02-30");
    const std::string report = errorText();
    EXPECT_NE(report.find("Regel 7"), std::string::npos) << report;
    EXPECT_NE(report.find("2023-02-30"), std::string::npos) << report;
    EXPECT_EQ(report.find("Regel 5"), std::string::npos) << report;
}

TEST_F(MT940Failure, CarriageReturnLineEndsReadNormally) {
    read(fixture("broken_cr_only.sta"));
    EXPECT_EQ(errorText(), "");
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Ustrd"), "Alleen CR");
    EXPECT_EQ(balances().size(), 2u);
}

TEST_F(MT940Failure, EmptyFileStoresNothingAndReportsNothing) {
    read(fixture("broken_empty.sta"));
    EXPECT_EQ(errorText(), "");
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), -1);
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), "TRAN");
    EXPECT_TRUE(transactions().empty());
}

// A file of one line that ends in a line end holds no statement: said so (it once failed on asking
// for a second line, with "Er is een fout opgetreden bij regel 0 van totaal 0 regels ... datum :").
TEST_F(MT940Failure, FileOfOneLineHoldsNoStatement) {
    read(fixture("broken_oneline.sta"));
    EXPECT_EQ(errorText(), "In bestand broken_oneline.sta is geen afschrift gevonden (geen :25:-regel).");
    EXPECT_TRUE(transactions().empty());
}

// A file without any line end is named as such in the user's language, however long its one line
// (beyond a piece of the reader too, read in one go), with its length in the language's number form.
TEST_F(MT940Failure, AFileWithoutALineEndIsNamedAsSuch) {
    const std::string fields = ":20:STARTUMSE :25:NL91ABNA0417164300 :28C:00001/001 :60F:C240101EUR0,00 ";
    std::string big = fields;
    while (big.size() < 600000) big += ":61:2401020102C1,00NTRFNONREF :86:geen regeleinde ";
    const struct {
        const char* language;
        std::string content;
        std::string told;
    } cases[] = {
        {"NL", fields,
         "Bestand one.sta heeft geen regeleinde: de hele inhoud (" + std::to_string(fields.size()) +
             " tekens) staat op één regel, terwijl een afschriftbestand (MT940/MT942) elk veld op een eigen regel "
             "heeft; er is niets ingelezen."},
        {"EN", big,
         "File one.sta has no line ending: its whole content (" +
             numbertext::grouped(static_cast<double>(big.size()), 0, numbertext::signsFor("EN")) +
             " characters) is a single line, while a statement file (MT940/MT942) has each field on a line of its "
             "own; nothing was read."},
        {"DE", big,
         "Die Datei one.sta hat kein Zeilenende: ihr ganzer Inhalt (" +
             numbertext::grouped(static_cast<double>(big.size()), 0, numbertext::signsFor("DE")) +
             " Zeichen) steht in einer einzigen Zeile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SetUp();
        const fs::path file = dir_ / "one.sta";
        {
            std::ofstream out(file, std::ios::binary);
            out << c.content;
        }
        DECLenFUNCT::sTaal = c.language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        read(file);
        const std::string err = errorText();
        DECLenFUNCT::resetToInitial();
        EXPECT_EQ(err.rfind(c.told, 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;  // that one sentence, nothing else
        EXPECT_TRUE(transactions().empty());
        EXPECT_TRUE(balances().empty());
    }
}

TEST_F(MT940Failure, BinaryBytesAreDroppedOrMadeAscii) {
    read(fixture("broken_binary.sta"));
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 1u);
    const std::string& text = rows[0].at("Ustrd");
    EXPECT_EQ(text.rfind(":86:binyt", 0), 0u) << text;  // NUL and control bytes dropped, Latin-1 bytes made letters
    EXPECT_NE(text.find("Cafe Zoe e"), std::string::npos) << text;
    for (char c : text) EXPECT_TRUE(c == '\t' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
    EXPECT_EQ(balances().size(), 2u);
}

TEST_F(MT940Failure, FileOfBinaryJunkIsReported) {
    read(fixture("broken_junk.sta"));
    EXPECT_NE(errorText().find("In bestand broken_junk.sta is geen afschrift gevonden"), std::string::npos)
        << errorText();
    EXPECT_TRUE(transactions().empty());
    EXPECT_TRUE(balances().empty());
}

TEST_F(MT940Failure, StatementWithoutNumberIsReportedNotSkippedInSilence) {
    read(fixture("broken_missing28.sta"));
    const std::string err = errorText();
    EXPECT_NE(err.find("Afschrift zonder afschriftnummer (:28: of :28C:) in bestand broken_missing28.sta, rekening "
                       "NL11BANK0000000001, vanaf regel 2"),
              std::string::npos)
        << err;
    // The second statement stops after its number: no opening balance.
    EXPECT_NE(err.find("Afschrift zonder beginsaldo"), std::string::npos) << err;
    EXPECT_NE(err.find(kSeparator), std::string::npos);
    EXPECT_TRUE(transactions().empty());
    EXPECT_TRUE(balances().empty());
}

TEST_F(MT940Failure, StatementWithoutOpeningBalanceIsReportedAndTheNextOneKeepsItsOwnAccount) {
    read(fixture("broken_missing60.sta"));
    EXPECT_NE(errorText().find("Afschrift zonder beginsaldo (:60F: of :60M:) in bestand broken_missing60.sta, rekening "
                               "NL22BANK0000000002"),
              std::string::npos)
        << errorText();
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("StmtIBAN"), "NL33BANK0000000003");
    EXPECT_EQ(rows[0].at("StmtId"), "00002");
    EXPECT_EQ(rows[0].at("Ustrd"), ":86:tweede afschrift");
    EXPECT_EQ(balances().size(), 2u);
}

TEST_F(MT940Failure, FileThatCannotBeOpenedIsReportedAndLeavesTheDatabaseFree) {
    read(dir_ / "does-not-exist.sta");
    EXPECT_NE(errorText().find("Het bestand does-not-exist.sta kan niet worden geopend of gelezen"), std::string::npos)
        << errorText();
    // The transaction was rolled back: the next file can write.
    read(fixture("mollie.sta"));
    EXPECT_EQ(transactions().size(), 2u);
}

TEST_F(MT940Failure, FolderInsteadOfFileIsReported) {
    read(dir_);
    EXPECT_NE(errorText().find("kan niet worden geopend of gelezen"), std::string::npos);
}

TEST_F(MT940Failure, MissingDatabaseIsReported) {
    CAMTMT940::bBANKklaar = false;
    ReadMT940(fixture("ing.sta"), dir_ / "nothing-here" / "data.sqlite", false);
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_NE(errorText().find("De database"), std::string::npos) << errorText();
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 0);
}

TEST_F(MT940Failure, RefusedInsertEndsTheFileAndCountsOnlyStoredRows) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    {
        Db db(db_.string());
        db.exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN NEW.Amt > 1000 "
            "BEGIN SELECT RAISE(ABORT, 'te groot'); END");
    }
    read(fixture("ing.sta"));
    EXPECT_NE(errorText().find("Fout bij het opslaan van bestand ing.sta in de database (regel 11)"), std::string::npos)
        << errorText();
    EXPECT_NE(errorText().find("te groot"), std::string::npos);
    EXPECT_EQ(transactions().size(), 1u);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 1);
    EXPECT_EQ(balances().size(), 1u);  // the opening balance; the closing line was never reached
}

TEST_F(MT940Failure, DatabaseWithoutTransactionsTableIsReported) {
    {
        Db db(db_.string());
        db.exec("DROP TABLE Transactions");
    }
    read(fixture("ing.sta"));
    EXPECT_NE(errorText().find("Fout bij het opslaan van bestand ing.sta"), std::string::npos) << errorText();
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 0);
}

TEST_F(MT940Failure, BatchOfSeveralFilesNumbersOnAndKeepsEveryGoodFile) {
    read(fixture("ing.sta"));
    read(fixture("broken_truncated.sta"));
    read(fixture("broken_oneline.sta"));
    read(fixture("rabobank.sta"));
    read(fixture("ing.sta"));

    const auto rows = transactions();
    // ing 2 + truncated 2 + rabobank 3 + ing 2
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 9);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 9);
    EXPECT_EQ(rows[0].at("NTRYcount"), "1");
    EXPECT_EQ(rows[2].at("NTRYcount"), "3");
    EXPECT_EQ(rows[2].at("FileName"), "broken_truncated.sta");
    EXPECT_EQ(rows[3].at("NTRYcount"), "4");
    EXPECT_EQ(rows[3].at("FileName"), "broken_truncated.sta");
    EXPECT_EQ(rows[4].at("NTRYcount"), "5");
    EXPECT_EQ(rows[4].at("FileName"), "rabobank.sta");
    EXPECT_EQ(rows[8].at("NTRYcount"), "9");

    EXPECT_EQ(CAMTMT940::sIBANread.get(), (std::vector<std::string>{"NL69INGB0123456789", "NL02RABO0123456789"}));

    const std::string err = errorText();
    const std::size_t sep = err.find(kSeparator);
    ASSERT_NE(sep, std::string::npos) << err;
    EXPECT_EQ(err.rfind("Afschrift zonder eindsaldo (:62F: of :62M:) in bestand broken_truncated.sta", 0), 0u);
    EXPECT_EQ(err.substr(sep + kSeparator.size()).rfind("In bestand broken_oneline.sta is geen afschrift gevonden", 0),
              0u);
    EXPECT_EQ(err.find(kSeparator, sep + 1), std::string::npos);
}

// An information text far longer than the format allows is stored as its first 65,536 bytes (the
// bound of every text value, readers/shared/LongValue.h), and told with its whole length.
TEST_F(MT940Failure, LinesFarLongerThanTheFormatAllowsAreCutToTheBound) {
    const fs::path file = dir_ / "long.sta";
    const std::string longText(200000, 'x');
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, ":20:X\n:25:NL01BANK0000000001\n:28C:1\n:60F:C230101EUR0,00\n:61:2301010101C1,00NTRFNONREF\n");
        std::fprintf(f, ":86:%s\n%s\n:62F:C230101EUR1,00\n", longText.c_str(), longText.c_str());
        std::fclose(f);
    }
    read(file);
    const std::string err = errorText();
    EXPECT_NE(err.find(":86:"), std::string::npos) << err;
    EXPECT_NE(err.find(numbertext::shownCount(400004)), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;  // that one warning
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Ustrd"), (":86:" + longText).substr(0, longvalue::kMaxBytes));
}

TEST_F(MT940Failure, CancelledRunStopsEarlyAndKeepsItsRows) {
    // A file large enough to pass the reader's cancellation check.
    const fs::path big = dir_ / "big.sta";
    {
        std::FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(":20:X\n:25:NL01BANK0000000001\n:28C:1\n:60F:C230101EUR0,00\n", f);
        for (int i = 0; i < 20000; ++i) std::fputs(":61:2301010101C1,00NTRFNONREF\n:86:x\n", f);
        std::fputs(":62F:C230101EUR20000,00\n", f);
        std::fclose(f);
    }
    CAMTMT940::requestStop();
    read(big);
    CAMTMT940::clearStop();
    const auto n = transactions().size();
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, 20000u);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), static_cast<std::int64_t>(n));
}

// Files of several megabytes are read into one block of their size: every entry arrives, whatever
// the line ends, also with blank lines and lines of blanks between the entries, and with a byte
// beyond ASCII that shifts the rest of the text.
TEST_F(MT940Failure, LargeFilesArriveWholeWithAnyLineEnds) {
    const struct {
        const char* name;
        const char* eol;
        const char* between;
    } cases[] = {{"crlf.sta", "\r\n", ""}, {"lf.sta", "\n", "\n   \n"}, {"cr.sta", "\r", "\r\t\r"}};
    for (const auto& c : cases) {
        CAMTMT940::resetToInitial();
        {
            Db db(db_.string());
            db.exec("DELETE FROM Transactions");
            db.exec("DELETE FROM Balansen");
        }
        const fs::path big = dir_ / c.name;
        std::string text;
        const std::string eol = c.eol;
        text += ":20:X" + eol + ":25:NL01BANK0000000001" + eol + ":28C:1" + eol + ":60F:C230101EUR0,00" + eol;
        const int entries = 12000;  // some 3 MB
        const std::string padding(200, 'x');
        for (int i = 1; i <= entries; ++i) {
            text += ":61:2301010101C" + std::to_string(i) + ",25NTRFNONREF" + eol + c.between;
            text +=
                ":86:/REMI/USTD//Factuur " + std::to_string(i) + (i == 7 ? " caf\xC3\xA9" : "") + "/" + padding + eol;
        }
        text += ":62F:C230101EUR0,00" + eol;
        std::ofstream(big, std::ios::binary) << text;
        ASSERT_GT(fs::file_size(big), 2u << 20);
        read(big);
        Db db(db_.string(), "", OpenMode::ReadOnly);
        Statement st =
            db.prepare("SELECT COUNT(*), SUM(Amt), MAX(NTRYcount), typeof(MAX(NTRYcount)) FROM Transactions");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.getInt64(0), entries) << c.name;
        EXPECT_DOUBLE_EQ(st.getDouble(1), entries * (entries + 1.0) / 2.0 + entries * 0.25) << c.name;
        EXPECT_EQ(st.getInt64(2), entries) << c.name;
        EXPECT_EQ(st.getText(3), "integer") << c.name;
        Statement last = db.prepare("SELECT Ustrd FROM Transactions WHERE NTRYcount IN (7, " + std::to_string(entries) +
                                    ") ORDER BY NTRYcount");
        ASSERT_TRUE(last.step());
        EXPECT_EQ(last.getText(0), ":86:/REMI/USTD//Factuur 7 cafe/" + padding) << c.name;
        ASSERT_TRUE(last.step());
        EXPECT_EQ(last.getText(0), ":86:/REMI/USTD//Factuur " + std::to_string(entries) + "/" + padding) << c.name;
    }
}

}  // namespace

namespace {

// The reader's messages come in the loaded language, and a file name is put in as written, even
// when it holds a "%" and a digit (it is never taken for a place of the message).
TEST_F(MT940Failure, MessagesInTheLoadedLanguageKeepFileNamesAsWritten) {
    const fs::path odd = dir_ / "rent%3.sta";
    fs::copy_file(fixture("broken_garbage61.sta"), odd);

    read(dir_ / "rent%2.sta");  // not there
    read(odd);
    std::string err = errorText();
    EXPECT_NE(err.find("Het bestand rent%2.sta kan niet worden geopend of gelezen: "), std::string::npos) << err;
    EXPECT_NE(err.find("Regel 5 van bestand rent%3.sta: 'ABCDEF' is geen datum"), std::string::npos) << err;

    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    CAMTMT940::sERROR.set("");
    read(dir_ / "rent%2.sta");
    read(odd);
    err = errorText();
    DECLenFUNCT::resetToInitial();
    EXPECT_NE(err.find("The file rent%2.sta cannot be opened or read: "), std::string::npos) << err;
    EXPECT_NE(err.find("Line 5 of file rent%3.sta: 'ABCDEF' is not a date; stored without a date."), std::string::npos)
        << err;
    EXPECT_EQ(err.find("Regel"), std::string::npos) << err;
}

}  // namespace
