#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "CamtTestSupport.h"
#include "FaultTriggers.h"
#include "readers/camt/CamtEventReader.h"
#include "readers/camt/ReadCAMT053.h"

using namespace readertest;

namespace {

// A camt.053 document around the given entries of one statement.
std::string camtDoc(const std::string& entries, const std::string& stmtExtra = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
           "<GrpHdr><MsgId>M1</MsgId><CreDtTm>2024-03-01T10:00:00</CreDtTm></GrpHdr>"
           "<Stmt><Id>S1</Id>" +
           stmtExtra + "<CreDtTm>2024-03-01T10:00:00</CreDtTm><Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></Acct>" +
           entries + "</Stmt></BkToCstmrStmt></Document>\n";
}

class CamtReaderTest : public ReaderTest {
protected:
    void read(const fs::path& file) {
        beginFile("10");
        ReadCAMT053(file, db);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
};

}  // namespace

TEST_F(CamtReaderTest, FullStatementStoresEveryElementGroup) {
    DECLenFUNCT::sTeksten[370] = "unused";
    read(fixture("camt/camt053_v02_full.xml"));
    EXPECT_TRUE(errorRows().empty()) << errorText();

    auto rows = tx();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 6);
    EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 5);
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 5);
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 4);  // only TtlNtries counts, not TtlCdtNtries
    EXPECT_EQ(CAMTMT940::sIBANread.get(), (std::vector<std::string>{"NL91ABNA0417164300", "5566778899"}));

    // Entry without details; its charges block and amount details do not replace its own amount.
    const Row& e1 = rows[0];
    EXPECT_EQ(val(e1, "MsgId"), "STMT-20240131-0001");
    EXPECT_EQ(val(e1, "CreDtTm"), "2024-01-31T18:05:12");
    EXPECT_EQ(val(e1, "Nm"), "Bakkerij De Korenschoof BV");
    EXPECT_EQ(val(e1, "StmtId"), "2024-01-31-NL91ABNA");
    EXPECT_EQ(val(e1, "StmtElctrncSeqNb"), "31");
    EXPECT_EQ(val(e1, "StmtCreDtTm"), "2024-01-31T18:05:12");
    EXPECT_EQ(val(e1, "StmtIBAN"), "NL91ABNA0417164300");  // not the owner's organisation id
    EXPECT_EQ(val(e1, "StmtCcy"), "EUR");
    EXPECT_EQ(val(e1, "NTRYcount"), "1");
    EXPECT_EQ(val(e1, "NtryRef"), "NTRY-001");
    EXPECT_EQ(val(e1, "Amt"), "12.5");
    EXPECT_EQ(val(e1, "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(e1, "BookgDt"), "2024-01-31");
    EXPECT_EQ(val(e1, "ValDt"), "2024-01-31");
    EXPECT_EQ(val(e1, "DomnCd"), "ACMT");
    EXPECT_EQ(val(e1, "FmlyCd"), "MDOP");
    EXPECT_EQ(val(e1, "SubFmlyCd"), "CHRG");
    EXPECT_EQ(val(e1, "PrtryCd"), "N093");
    EXPECT_EQ(val(e1, "PrtryIssr"), "ABNAMRO");
    EXPECT_EQ(val(e1, "AddtlNtryInf"), "Kosten betalingsverkeer januari");
    EXPECT_EQ(val(e1, "Details"), "false");
    EXPECT_EQ(val(e1, "AmtDtlsAmt"), "");
    EXPECT_EQ(val(e1, "PartyType"), "");
    EXPECT_EQ(val(e1, "PmtInfId"), "<NULL>");
    EXPECT_EQ(val(e1, "BtchPmtInfId"), "");
    EXPECT_EQ(val(e1, "FileName"), "camt053_v02_full.xml");

    // Credit with one detail: the debtor is the counterparty.
    const Row& d = rows[1];
    EXPECT_EQ(val(d, "NTRYcount"), "2");
    EXPECT_EQ(val(d, "Details"), "true");
    EXPECT_EQ(val(d, "Amt"), "1250.0");
    EXPECT_EQ(val(d, "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(d, "ValDt"), "2024-02-01");
    EXPECT_EQ(val(d, "DomnCd"), "PMNT");
    EXPECT_EQ(val(d, "FmlyCd"), "RCDT");
    EXPECT_EQ(val(d, "SubFmlyCd"), "ESCT");
    EXPECT_EQ(val(d, "PrtryCd"), "<NULL>");  // not left over from the entry before
    EXPECT_EQ(val(d, "RefsMsgId"), "MSG-778");
    EXPECT_EQ(val(d, "RefsAcctSvcrRef"), "SVC-002");
    EXPECT_EQ(val(d, "RefsEndToEndId"), "INV-2024-0042");
    EXPECT_EQ(val(d, "RefsMndtId"), "MNDT-01");
    EXPECT_EQ(val(d, "InstdAmt"), "1360.0");
    EXPECT_EQ(val(d, "AmtDtlsAmt"), "1250.0");
    EXPECT_EQ(val(d, "SrcCcy"), "USD");
    EXPECT_EQ(val(d, "TrgtCcy"), "EUR");
    EXPECT_EQ(val(d, "UnitCcy"), "USD");
    EXPECT_EQ(val(d, "XchgRate"), "0.9191");
    EXPECT_EQ(val(d, "PartyType"), "Dbtr");
    EXPECT_EQ(val(d, "PartyNm"), "Caf\xC3\xA9 Noord");  // not the contact's name
    EXPECT_EQ(val(d, "PartyCtry"), "NL");
    EXPECT_EQ(val(d, "PartyAdress"), "Street 1|1234 AB Town");
    EXPECT_EQ(val(d, "PartyIBAN"), "NL20INGB0001234567");  // not the own account of CdtrAcct
    EXPECT_EQ(val(d, "PartyBIC"), "INGBNL2A");             // the agent's name does not replace its BIC
    EXPECT_EQ(val(d, "PartyUltmtNm"), "Noord Horeca Groep");
    EXPECT_EQ(val(d, "InitgPtyNm"), "Caf\xC3\xA9 Noord Holding");
    EXPECT_EQ(val(d, "Ustrd"), "Factuur 2024-0042 broodleveringen januari");
    EXPECT_EQ(val(d, "AddtlNtryInf"), "O'Brien's payment");

    // Batch booking with two details: batch columns on both, nothing of the first in the second.
    const Row& b1 = rows[2];
    const Row& b2 = rows[3];
    EXPECT_EQ(val(b1, "NTRYcount"), "3");
    EXPECT_EQ(val(b2, "NTRYcount"), "3");
    for (const Row* r : {&b1, &b2}) {
        EXPECT_EQ(val(*r, "BtchPmtInfId"), "BATCH-2024-01");
        EXPECT_EQ(val(*r, "BtchNbOfTxs"), "2");
        EXPECT_EQ(val(*r, "BtchTtlAmt"), "300.0");
        EXPECT_EQ(val(*r, "BtchCdtDbtInd"), "DBIT");
        EXPECT_EQ(val(*r, "PartyType"), "Cdtr");
        EXPECT_EQ(val(*r, "AddtlNtryInf"), "");
    }
    EXPECT_EQ(val(b1, "PartyNm"), "Molenaar Graan & Meel");
    EXPECT_EQ(val(b1, "PartyBIC"), "RABONL2U");
    EXPECT_EQ(val(b1, "PartyIBAN"), "0123456789");
    EXPECT_EQ(val(b1, "PrtryTp"), "INTERMEDIARY");
    EXPECT_EQ(val(b1, "PrvtId"), "ORG-55");
    EXPECT_EQ(val(b1, "RmtInfRef"), "RF18539007547034");
    EXPECT_EQ(val(b1, "AddtlRmtInf"), "Graanlevering week 4");
    EXPECT_EQ(val(b1, "AmtDtlsAmt"), "175.0");
    EXPECT_EQ(val(b2, "PartyNm"), "Verpakkingen Zuid");
    EXPECT_EQ(val(b2, "PartyIBAN"), "NL02RABO0123456789");
    EXPECT_EQ(val(b2, "PartyBIC"), "");
    EXPECT_EQ(val(b2, "RmtInfRef"), "");
    EXPECT_EQ(val(b2, "PrtryTp"), "");
    EXPECT_EQ(val(b2, "Ustrd"), "Dozen en zakken");
    EXPECT_EQ(val(b2, "AmtDtlsAmt"), "125.0");

    // Batch block without details: one entry row; nothing of the entry before leaks into it.
    const Row& e4 = rows[4];
    EXPECT_EQ(val(e4, "Details"), "false");
    EXPECT_EQ(val(e4, "BtchPmtInfId"), "PIN-TERMINAL-31");
    EXPECT_EQ(val(e4, "BtchNbOfTxs"), "57");
    EXPECT_EQ(val(e4, "PrtryCd"), "BATCH");
    EXPECT_EQ(val(e4, "DomnCd"), "<NULL>");
    EXPECT_EQ(val(e4, "ValDt"), "<NULL>");
    EXPECT_EQ(val(e4, "NtryRef"), "<NULL>");
    EXPECT_EQ(val(e4, "AddtlNtryInf"), "PIN-ontvangsten 31-01");

    // Second statement: account from Acct/Id/Othr/Id, sequence number falls back to its id; it
    // names no currency of its own, so it takes the one of its balance (Bal/Amt Ccy).
    const Row& s2 = rows[5];
    EXPECT_EQ(val(s2, "StmtIBAN"), "5566778899");
    EXPECT_EQ(val(s2, "StmtId"), "2024-01-31-SPAAR");
    EXPECT_EQ(val(s2, "StmtElctrncSeqNb"), "2024-01-31-SPAAR");
    EXPECT_EQ(val(s2, "StmtCcy"), "EUR");
    EXPECT_EQ(val(s2, "MsgId"), "STMT-20240131-0001");

    auto b = bal();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(val(b[0], "Tp"), "OPBD");
    EXPECT_EQ(val(b[0], "Amt"), "1500.0");
    EXPECT_EQ(val(b[0], "StmtIBAN"), "NL91ABNA0417164300");
    EXPECT_EQ(val(b[0], "StmtId"), "2024-01-31-NL91ABNA");
    EXPECT_EQ(val(b[0], "StmtElctrncSeqNb"), "31");
    EXPECT_EQ(val(b[0], "Ccy"), "<NULL>");
    EXPECT_EQ(val(b[0], "FileName"), "camt053_v02_full.xml");
    EXPECT_EQ(val(b[1], "Tp"), "CLBD");
    EXPECT_EQ(val(b[1], "Amt"), "2943.25");  // not the availability amount
    EXPECT_EQ(val(b[1], "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(b[1], "Dt"), "2024-01-31");
    EXPECT_EQ(val(b[2], "StmtIBAN"), "5566778899");
    EXPECT_EQ(val(b[2], "StmtElctrncSeqNb"), "2024-01-31-SPAAR");

    // The signed amounts of every entry's rows add up to the entry.
    auto sums = query(db,
                      "SELECT NTRYcount, MAX(Amt) AS entry, SUM(CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt "
                      "END) AS rowsum FROM Transactions GROUP BY NTRYcount");
    for (const auto& s : sums)
        EXPECT_NEAR(std::stod(val(s, "entry")), std::stod(val(s, "rowsum")), 0.001) << val(s, "NTRYcount");
}

TEST_F(CamtReaderTest, SameRowsWhateverThePieceSize) {
    // Elements, tags and multi-byte characters cut by piece borders are put together again. A file
    // whose length is a multiple of the piece size ends with an empty piece.
    beginFile("10");
    camtreader::readCamtFile(fixture("camt/camt053_v02_full.xml"), db, camtreader::kPieceSize);
    auto reference = tx();
    auto referenceBal = bal();
    ASSERT_EQ(reference.size(), 6u);
    const std::size_t size = std::filesystem::file_size(fixture("camt/camt053_v02_full.xml"));
    std::size_t divisor = 64;
    while (size % divisor != 0) ++divisor;
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{4096}, divisor, size,
                              size - 1, size + 1}) {
        SetUp();
        beginFile("10");
        camtreader::readCamtFile(fixture("camt/camt053_v02_full.xml"), db, piece);
        EXPECT_TRUE(errorRows().empty()) << errorText();
        auto rows = tx();
        ASSERT_EQ(rows.size(), reference.size()) << piece;
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], reference[i]) << "piece " << piece;
        EXPECT_EQ(bal(), referenceBal);
    }
}

TEST_F(CamtReaderTest, MaskedBytesAreRestoredOrBlankedWithTheOption) {
    read(fixture("camt/camt053_v02_full.xml"));
    EXPECT_EQ(val(tx()[1], "PartyNm"), "Caf\xC3\xA9 Noord");

    SetUp();
    CAMTMT940::bDeleteSpecial = true;
    read(fixture("camt/camt053_v02_full.xml"));
    auto rows = tx();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(val(rows[1], "PartyNm"), "Caf   Noord");
    EXPECT_EQ(val(rows[2], "PartyNm"), "Molenaar Graan  amp; Meel");
    EXPECT_EQ(val(rows[1], "AddtlNtryInf"), "O'Brien's payment");
}

TEST_F(CamtReaderTest, Latin1TextIsStoredAsUtf8) {
    auto f = write("latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                                     camtDoc("<Ntry><Amt>1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
                                             "<AddtlNtryInf>Caf\xE9</AddtlNtryInf></Ntry>")
                                         .substr(39));
    read(f);
    auto rows = tx();
    ASSERT_EQ(rows.size(), 1u) << errorText();
    EXPECT_EQ(val(rows[0], "AddtlNtryInf"), "Caf\xC3\xA9");
}

TEST_F(CamtReaderTest, DetailWithoutAmountTakesTheEntryAmountOnlyWhenAlone) {
    std::string one =
        "<Ntry><Amt>80.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><NtryDtls><TxDtls><RmtInf><Ustrd>alone</Ustrd></RmtInf>"
        "</TxDtls></NtryDtls></Ntry>";
    std::string two =
        "<Ntry><Amt>100.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><NtryDtls>"
        "<TxDtls><AmtDtls><TxAmt><Amt>30.00</Amt></TxAmt></AmtDtls></TxDtls>"
        "<TxDtls><RmtInf><Ustrd>no amount</Ustrd></RmtInf></TxDtls></NtryDtls>"
        "<AddtlNtryInf>two details</AddtlNtryInf></Ntry>";
    read(write("amounts.xml", camtDoc(one + two)));
    auto rows = tx();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(val(rows[0], "AmtDtlsAmt"), "80.0");
    EXPECT_EQ(val(rows[1], "AmtDtlsAmt"), "30.0");
    EXPECT_EQ(val(rows[2], "AmtDtlsAmt"), "");
    EXPECT_EQ(val(rows[1], "AddtlNtryInf"), "two details");
    EXPECT_EQ(val(rows[2], "AddtlNtryInf"), "two details");
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 3);
}

TEST_F(CamtReaderTest, NamesThatOnlyBeginLikeTheUsualOneAreNoneOfTheFormat) {
    // Entries repeat their elements in the same order; a name where another usually stands, or one
    // that begins or ends like it, is read as what it is.
    const std::string usual = "<Ntry><NtryRef>R</NtryRef><Amt>1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd></Ntry>";
    std::string entries;
    for (int i = 0; i < 3; ++i) entries += usual;
    entries += "<Ntry><NtryRef>S</NtryRef><AmtX>2.00</AmtX><Am>3.00</Am><CdtDbtInd>DBIT</CdtDbtInd></Ntry>";
    entries += "<Ntry><NtryRefs>T</NtryRefs><Amt>4.00</Amt><CdtDbtInd>CRDT</CdtDbtInd></Ntry>";
    entries += usual;
    read(write("names.xml", camtDoc(entries)));
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(val(rows[2], "Amt"), "1.0");
    EXPECT_EQ(val(rows[3], "NtryRef"), "S");
    EXPECT_EQ(val(rows[3], "Amt"), "<NULL>");
    EXPECT_EQ(val(rows[4], "NtryRef"), "<NULL>");
    EXPECT_EQ(val(rows[4], "Amt"), "4.0");
    EXPECT_EQ(val(rows[5], "NtryRef"), "R");
    EXPECT_EQ(val(rows[5], "Amt"), "1.0");
    const std::string report = errorText();
    EXPECT_NE(report.find("Amt"), std::string::npos) << report;  // the entry without an amount is told
}

TEST_F(CamtReaderTest, ManyDetailsOfOneEntryAllGetTheEntryInformation) {
    std::string details;
    const int n = static_cast<int>(Camt053reader::kMaxBufferedDetails) + 5;
    for (int i = 0; i < n; ++i) details += "<TxDtls><AmtDtls><TxAmt><Amt>1.00</Amt></TxAmt></AmtDtls></TxDtls>";
    read(write("many.xml",
               camtDoc("<Ntry><Amt>" + std::to_string(n) + ".00</Amt><CdtDbtInd>CRDT</CdtDbtInd><NtryDtls>" + details +
                       "</NtryDtls><AddtlNtryInf>Salarissen</AddtlNtryInf></Ntry>"
                       "<Ntry><Amt>2.00</Amt><CdtDbtInd>CRDT</CdtDbtInd></Ntry>")));
    EXPECT_EQ(count(db, "Transactions"), n + 1);
    auto withInfo = query(db, "SELECT COUNT(*) AS c FROM Transactions WHERE AddtlNtryInf = 'Salarissen'");
    EXPECT_EQ(val(withInfo[0], "c"), std::to_string(n));
}

TEST_F(CamtReaderTest, StoreFailureLateInALargeFileRollsTheWholeFileBack) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    // Rows are written while the parse goes on: an insert that fails after many entries still stops
    // the file, leaves no row of it and is reported with the database's message.
    {
        Db d(db.string());
        d.exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN (SELECT COUNT(*) FROM Transactions) >= 1500 "
            "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }
    std::string entries;
    for (int i = 0; i < 3000; ++i)
        entries += "<Ntry><NtryRef>R" + std::to_string(i) + "</NtryRef><Amt>1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>" +
                   (i % 2 ? "<NtryDtls><TxDtls><RmtInf><Ustrd>d</Ustrd></RmtInf></TxDtls></NtryDtls>" : "") + "</Ntry>";
    CAMTMT940::iDETAILcount = 7;
    read(write("late.xml", camtDoc("<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt>1.00</Amt>"
                                   "<CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-03-01</Dt></Dt></Bal>" +
                                   entries)));
    EXPECT_EQ(count(db, "Transactions"), 0);
    EXPECT_EQ(count(db, "Balansen"), 0);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 7);
    EXPECT_NE(errorText().find("disk is full"), std::string::npos) << errorText();
    EXPECT_NE(errorText().find("late.xml"), std::string::npos) << errorText();

    // The same file without the trigger stores every entry.
    {
        Db d(db.string());
        d.exec("DROP TRIGGER refuse");
    }
    read(write("late.xml", camtDoc(entries)));
    EXPECT_EQ(count(db, "Transactions"), 3000);
}

TEST_F(CamtReaderTest, CamtVariantsAndVersions) {
    struct Case {
        const char* file;
        std::size_t rows;
        std::size_t balances;
        const char* report;  // the one line reported, or "" for none
    };
    for (const Case& c :
         {Case{"camt/camt052_v02.xml", 2, 1, "1 posten met status PDNG (samen +200,00)"},
          Case{"camt/camt054_v02.xml", 2, 0, ""}, Case{"camt/camt053_v08.xml", 3, 2, ""},
          Case{"camt/camt053_v04.xml", 1, 2, ""}, Case{"camt/camt053_v08_balance_datetimes.xml", 5, 6, ""}}) {
        SetUp();
        read(fixture(c.file));
        if (*c.report) {
            // The report block's frame and the line.
            EXPECT_EQ(errorRows().size(), 6u) << c.file << errorText();
            EXPECT_NE(errorText().find(c.report), std::string::npos) << c.file << errorText();
        } else {
            EXPECT_TRUE(errorRows().empty()) << c.file << errorText();
        }
        EXPECT_EQ(tx().size(), c.rows) << c.file;
        EXPECT_EQ(bal().size(), c.balances) << c.file;
    }
}

TEST_F(CamtReaderTest, Version08PartiesAndAgentBics) {
    read(fixture("camt/camt053_v08.xml"));
    auto rows = tx();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(val(rows[0], "PartyNm"), "Energie Noord BV");
    EXPECT_EQ(val(rows[0], "PartyCtry"), "NL");
    EXPECT_EQ(val(rows[0], "AmtDtlsAmt"), "145.0");
    EXPECT_EQ(val(rows[0], "PartyBIC"), "RABONL2U");
    EXPECT_EQ(val(rows[0], "PartyIBAN"), "NL02RABO0123456789");
    EXPECT_EQ(val(rows[0], "Ustrd"), "Termijn maart");
    EXPECT_EQ(val(rows[1], "PartyNm"), "Huurder Jansen");
    EXPECT_EQ(val(rows[1], "PartyBIC"), "INGBNL2A");
    EXPECT_EQ(val(rows[1], "AmtDtlsAmt"), "950.0");  // the detail's own amount
    EXPECT_EQ(val(rows[2], "PartyNm"), "Huurder de Vries");
    EXPECT_EQ(val(rows[2], "PartyBIC"), "");
    EXPECT_EQ(val(rows[2], "AmtDtlsAmt"), "950.0");
}

// Supplementary data (SplmtryData) carries the bank's own vocabulary, here in a default namespace of
// its own, so that its names carry no prefix. Its counterparty, remittance text and amount within a
// detail, and a statement with an entry at the end of the message, are none of the statement's: the
// detail keeps what the file gives it, and no other row is stored or reported.
TEST_F(CamtReaderTest, SupplementaryDataIsNotReadAsTheStatements) {
    read(fixture("camt/camt053_supplementary_data.xml"));
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(val(rows[0], "PartyNm"), "Drukkerij Van Dam");
    EXPECT_EQ(val(rows[0], "Ustrd"), "Factuur 118 visitekaartjes");
    EXPECT_EQ(val(rows[0], "AmtDtlsAmt"), "62.4");
    EXPECT_EQ(val(rows[0], "StmtIBAN"), "NL86SNSB0123456789");
    EXPECT_EQ(bal().size(), 2u);
    EXPECT_EQ(errorText(), "");
}

TEST_F(CamtReaderTest, NamespacePrefixIsReadAndAnotherMessageIsReported) {
    // The namespace names the format, not the prefix: a prefixed document is read as any other.
    read(fixture("camt/broken/prefixed_namespace.xml"));
    EXPECT_EQ(count(db, "Transactions"), 1);
    EXPECT_EQ(count(db, "Balansen"), 1);
    // Its one entry has no booking date: the row check says so; its statement has no closing balance
    // (CLBD), which is told as well. Nothing else is reported.
    const auto report = errorRows();
    ASSERT_EQ(report.size(), 7u) << errorText();
    EXPECT_EQ(report[3],
              "Afschrift S zonder eindsaldo (CLBD) in bestand prefixed_namespace.xml, rekening "
              "NL91ABNA0417164300, vanaf regel 5: de transacties zijn ingelezen, het eindsaldo ontbreekt.");
    EXPECT_EQ(report[4],
              "Afschrift S van rekening NL91ABNA0417164300 in bestand prefixed_namespace.xml: post 1 is opgeslagen "
              "zonder boekingsdatum.");

    // A document of another message type yields no rows and a report.
    SetUp();
    read(write("pain.xml",
               "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\">"
               "<CstmrCdtTrfInitn><GrpHdr><MsgId>P</MsgId></GrpHdr></CstmrCdtTrfInitn></Document>"));
    EXPECT_EQ(count(db, "Transactions"), 0);
    EXPECT_NE(errorText().find("no CAMT statement found"), std::string::npos);
}

TEST_F(CamtReaderTest, ParseErrorsAreReportedAndRolledBack) {
    DECLenFUNCT::sTeksten[370] = "TEXT-370";
    DECLenFUNCT::sTeksten[371] = "TEXT-371";
    DECLenFUNCT::sTeksten[372] = "TEXT-372";
    struct Case {
        const char* file;
        int code;
        const char* message;
        const char* text;  // language text row, or "" for none
    };
    const Case cases[] = {
        {"camt/broken/bare_ampersand.xml", 4, "not well-formed (invalid token)", "TEXT-371"},
        {"camt/broken/mismatched_tag.xml", 7, "mismatched tag", "TEXT-372"},
        {"camt/broken/truncated.xml", 3, "no element found", ""},
        {"camt/broken/byte_before_declaration.xml", 4, "not well-formed (invalid token)", "TEXT-371"},
        {"camt/broken/billion_laughs.xml", 35, "parsing aborted (entity declarations are not accepted)", ""},
        {"camt/broken/external_entity.xml", 35, "parsing aborted (entity declarations are not accepted)", ""},
        {"camt/broken/syntax_error.xml", 2, "syntax error", "TEXT-370"},
    };
    for (const Case& c : cases) {
        SetUp();
        DECLenFUNCT::sTeksten[370] = "TEXT-370";
        DECLenFUNCT::sTeksten[371] = "TEXT-371";
        DECLenFUNCT::sTeksten[372] = "TEXT-372";
        CAMTMT940::iDETAILcount = 7;
        read(fixture(c.file));
        EXPECT_EQ(count(db, "Transactions"), 0) << c.file;
        EXPECT_EQ(count(db, "Balansen"), 0) << c.file;
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 7) << c.file;
        EXPECT_TRUE(ErrorModule::bIsError.load()) << c.file;
        auto e = errorRows();
        ASSERT_GE(e.size(), 12u) << c.file;
        EXPECT_EQ(e[0], "READ, BANKTYPE : 10");
        EXPECT_EQ(e[1], "");
        EXPECT_EQ(e[2], std::string("Bestandnaam / filename  : ") + fs::path(c.file).filename().string());
        EXPECT_EQ(e[3], "Foutcode / naam             : " + std::to_string(c.code) + "  --->  " + c.message) << c.file;
        EXPECT_EQ(e[4].rfind("Regel / kolom                  : ", 0), 0u);
        EXPECT_EQ(e[6], "Regel met fout leesbaar en als base64:");
        EXPECT_EQ(e.back(), std::string(78, '-'));
        if (*c.text) {
            EXPECT_EQ(e[e.size() - 3], c.text) << c.file;
            EXPECT_EQ(e[e.size() - 2], "");
        } else {
            EXPECT_EQ(e.size(), 12u) << c.file;
        }
        // No transaction is left open: another connection can write at once.
        Db other(db.string());
        other.exec("BEGIN IMMEDIATE");
        other.exec("ROLLBACK");
    }
}

TEST_F(CamtReaderTest, ErrorExcerptAroundTheErrorPosition) {
    // Error at byte 10: the 30 bytes from there; further on: 30 bytes before and 30 after.
    read(write("early.xml", "<Document>&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&</Document>"));
    auto e = errorRows();
    ASSERT_GE(e.size(), 10u);
    EXPECT_EQ(e[7], std::string(30, '&'));

    SetUp();
    std::string doc = "<Document>" + std::string(90, 'x') + "<a></b>" + std::string(80, 'y') + "</Document>";
    read(write("late.xml", doc));
    e = errorRows();
    ASSERT_GE(e.size(), 10u);
    std::size_t at = doc.find("</b>") + 2;  // Expat reports the name of the mismatched end tag
    EXPECT_EQ(e[7], doc.substr(at - 30, 60));
    EXPECT_EQ(e[9], camtreader::base64(reinterpret_cast<const unsigned char*>(doc.data() + at - 30), 60));

    // A file of fewer than four bytes is parsed from a copy of its only piece: the excerpt is read
    // from that copy, which has to outlive the parse, and gives the file's own bytes.
    for (const std::string tiny : {"&ab", "<?", "&"}) {
        SetUp();
        read(write("tiny.xml", tiny));
        e = errorRows();
        ASSERT_GE(e.size(), 10u) << tiny;
        EXPECT_EQ(e[7], tiny);
        EXPECT_EQ(e[9], camtreader::base64(reinterpret_cast<const unsigned char*>(tiny.data()), tiny.size()));
    }
    // The same with a byte beyond ASCII after the "?" (where the parser stops), blanked in the text
    // the parser saw.
    SetUp();
    read(fixture("camt/broken/three_bytes.xml"));
    e = errorRows();
    ASSERT_GE(e.size(), 10u);
    EXPECT_EQ(e[7], " ");
    EXPECT_EQ(e[9], "IA==");
}

TEST_F(CamtReaderTest, BrokenFileInABatchLosesOnlyItsOwnRows) {
    read(fixture("camt/camt053_v02_full.xml"));
    const auto afterFirst = CAMTMT940::iDETAILcount.load();
    read(fixture("camt/broken/mismatched_tag.xml"));
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), afterFirst);
    read(fixture("camt/camt052_v02.xml"));
    EXPECT_EQ(count(db, "Transactions"), 8);
    EXPECT_EQ(count(db, "Transactions WHERE FileName = 'mismatched_tag.xml'"), 0);
    EXPECT_EQ(count(db, "Transactions WHERE FileName = 'camt052_v02.xml'"), 2);
    // Entry numbers keep counting over the batch.
    auto last = query(db, "SELECT MAX(NTRYcount) AS m FROM Transactions");
    EXPECT_GT(std::stoi(val(last[0], "m")), 6);
}

TEST_F(CamtReaderTest, EmptyAndMissingFilesAndMissingDatabase) {
    read(write("empty.xml", ""));
    EXPECT_TRUE(errorRows().empty());
    EXPECT_EQ(count(db, "Transactions"), 0);

    read(dir / "does-not-exist.xml");
    EXPECT_TRUE(errorRows().empty());

    beginFile("10");
    ReadCAMT053(fixture("camt/camt053_v02_full.xml"), dir / "nowhere" / "data.sqlite");
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_FALSE(fs::exists(dir / "nowhere" / "data.sqlite"));
}

TEST_F(CamtReaderTest, EntryOutsideAStatementIsIgnoredAndOneInTheHeaderIsRead) {
    std::string doc =
        "<Document><BkToCstmrStmt><Ntry><Amt>5.00</Amt><CdtDbtInd>CRDT</CdtDbtInd></Ntry>"
        "<GrpHdr><MsgId>M</MsgId><Ntry><Amt>6.00</Amt><CdtDbtInd>DBIT</CdtDbtInd></Ntry></GrpHdr>"
        "<Stmt><Id>S</Id><Ntry><Amt>7.00</Amt><CdtDbtInd>CRDT</CdtDbtInd></Ntry></Stmt>"
        "</BkToCstmrStmt></Document>";
    read(write("odd.xml", doc));
    auto rows = tx();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(val(rows[0], "Amt"), "6.0");
    EXPECT_EQ(val(rows[1], "Amt"), "7.0");
    EXPECT_EQ(val(rows[1], "StmtId"), "S");
}

TEST_F(CamtReaderTest, TextSplitOverEventsAndWhitespace) {
    std::string doc = camtDoc(
        "<Ntry><Amt>1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><NtryDtls><TxDtls><RltdPties><Dbtr><Nm>  Two  spaces</Nm>"
        "</Dbtr></RltdPties><RmtInf><Ustrd>line one\r\nline two &amp; "
        "more</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>");
    read(write("text.xml", doc));
    auto rows = tx();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(val(rows[0], "PartyNm"), "  Two  spaces");
    EXPECT_EQ(val(rows[0], "Ustrd"), "line one\nline two & more");
}

#include "readers/coda/ReadCODA.h"
#include "readers/json/ReadJSON.h"
#include "readers/ofx/ReadOFX10.h"

namespace {

// One good file of each reader that shares the transaction frame.
struct ReaderCase {
    const char* type;
    const char* file;
    RunReport (*reader)(const std::filesystem::path&, const std::filesystem::path&);
};
const ReaderCase kEveryReader[] = {
    {"10", "camt/camt053_v02_full.xml", &ReadCAMT053},
    {"30", "coda/coda_two_statements.cod", &ReadCODA},
    {"11", "ofx/ofx102_two_statements.ofx", &ReadOFX10},
    {"40", "json/transactions_export.json", &ReadJSON},
};

}  // namespace

TEST_F(CamtReaderTest, StoreFailureIsReportedByEveryReader) {
    for (const ReaderCase& c : kEveryReader) {
        SetUp();
        {
            Db d(db.string());
            d.exec("DROP TABLE Transactions");
            d.exec("CREATE TABLE Transactions (Other TEXT)");
        }
        CAMTMT940::iDETAILcount = 2;
        beginFile(c.type);
        c.reader(fixture(c.file), db);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << c.file;
        EXPECT_TRUE(ErrorModule::bIsError.load()) << c.file;
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 2) << c.file;
        EXPECT_TRUE(CAMTMT940::sIBANread.get().empty()) << c.file;
        EXPECT_EQ(count(db, "Balansen"), 0) << c.file;  // rolled back with the rest
        EXPECT_NE(errorText().find(fs::path(c.file).filename().string()), std::string::npos) << errorText();
        Db other(db.string());
        other.exec("BEGIN IMMEDIATE");
        other.exec("ROLLBACK");
    }
}

TEST_F(CamtReaderTest, DataDatabaseThatCannotBeOpenedIsReportedByEveryReader) {
    for (const ReaderCase& c : kEveryReader) {
        SetUp();
        CAMTMT940::iDETAILcount = 3;
        beginFile(c.type);
        c.reader(fixture(c.file), dir / "nowhere" / "data.sqlite");
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << c.file;
        EXPECT_TRUE(ErrorModule::bIsError.load()) << c.file;
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 3) << c.file;
        EXPECT_TRUE(CAMTMT940::sIBANread.get().empty()) << c.file;
        const std::string report = errorText();
        EXPECT_NE(report.find("the database cannot be opened"), std::string::npos) << report;
        EXPECT_NE(report.find(fs::path(c.file).filename().string()), std::string::npos) << report;
        EXPECT_FALSE(fs::exists(dir / "nowhere" / "data.sqlite")) << c.file;
    }
}

// Another program holds the data database locked for the whole time-out: the file is reported, the
// database keeps what it had and is free again afterwards.
TEST_F(CamtReaderTest, LockedDataDatabaseIsReportedAndKeepsItsRows) {
    beginFile("30");
    ReadCODA(fixture("coda/coda_two_statements.cod"), db);
    // The fixture's own totals do not add up (see CodaReaderTest): its report is those three warnings.
    const auto first = errorRows();
    ASSERT_EQ(first.size(), 8u) << errorText();
    ASSERT_EQ(std::count_if(first.begin(), first.end(),
                            [](const std::string& r) { return r.find("klopt niet") != std::string::npos; }),
              3)
        << errorText();
    ErrorModule::ResetERROR();
    reportHeaderRows() = ErrorModule::sErrorData.size();
    const auto rowsBefore = count(db, "Transactions");
    const auto detailBefore = CAMTMT940::iDETAILcount.load();
    {
        Db holder(db.string());
        holder.exec("BEGIN EXCLUSIVE");
        beginFile("30");
        ReadCODA(fixture("coda/coda_two_statements.cod"), db);
        holder.exec("ROLLBACK");
    }
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_TRUE(ErrorModule::bIsError.load());
    // In the user's words, not SQLite's "database is locked".
    EXPECT_NE(errorText().find("een ander programma houdt het bestand bezet"), std::string::npos) << errorText();
    EXPECT_EQ(errorText().find("database is locked"), std::string::npos) << errorText();
    EXPECT_NE(errorText().find("coda_two_statements.cod"), std::string::npos) << errorText();
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), detailBefore);
    EXPECT_EQ(count(db, "Transactions"), rowsBefore);
    Db other(db.string());
    other.exec("BEGIN IMMEDIATE");
    other.exec("ROLLBACK");
}

#include "readers/mt940/ReadMT940.h"

TEST_F(CamtReaderTest, MixedBatchOfEveryFormatInOneDatabase) {
    struct File {
        const char* type;
        const char* path;
        RunReport (*read)(const std::filesystem::path&, const std::filesystem::path&);
        std::int64_t rows;
    };
    auto mt940 = [](const std::filesystem::path& f, const std::filesystem::path& d) { return ReadMT940(f, d, false); };
    const File files[] = {
        {"10", "camt/camt053_v02_full.xml", &ReadCAMT053, 6},
        {"30", "coda/coda_two_statements.cod", &ReadCODA, 4},
        {"20", "mt940/abnamro.sta", mt940, -1},
        {"11", "ofx/ofx102_two_statements.ofx", &ReadOFX10, 6},
        {"40", "json/transactions_export.json", &ReadJSON, 4},
        {"10", "camt/camt054_v02.xml", &ReadCAMT053, 2},
    };
    std::int64_t total = 0;
    for (const File& f : files) {
        const auto before = CAMTMT940::iDETAILcount.load();
        beginFile(f.type);
        f.read(fixture(f.path), db);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << f.path;
        const auto grown = CAMTMT940::iDETAILcount.load() - before;
        if (f.rows >= 0) {
            EXPECT_EQ(grown, f.rows) << f.path;
        }
        EXPECT_EQ(
            count(db, std::string("Transactions WHERE FileName = '") + fs::path(f.path).filename().string() + "'"),
            grown)
            << f.path;
        total += grown;
    }
    // Only the CODA fixture's own totals do not add up (see CodaReaderTest): three warnings. The JSON
    // export holds a transaction with two amounts, an element that is no transaction and two that
    // lack fields (see JsonReaderTest): four more, in a block of their own.
    const auto report = errorRows();
    EXPECT_EQ(report.size(), 17u) << errorText();
    EXPECT_EQ(std::count_if(report.begin(), report.end(),
                            [](const std::string& r) { return r.find("klopt niet") != std::string::npos; }),
              3)
        << errorText();
    EXPECT_EQ(std::count_if(report.begin(), report.end(),
                            [](const std::string& r) { return r.find(" is opgeslagen zonder ") != std::string::npos; }),
              2)
        << errorText();
    EXPECT_EQ(count(db, "Transactions"), total);
    // Entry numbers run on over the whole batch without repeating across files.
    auto perFile = query(db,
                         "SELECT FileName, MIN(NTRYcount) AS lo, MAX(NTRYcount) AS hi FROM Transactions "
                         "GROUP BY FileName ORDER BY lo");
    for (std::size_t i = 1; i < perFile.size(); ++i)
        EXPECT_GT(std::stoll(val(perFile[i], "lo")), std::stoll(val(perFile[i - 1], "hi")));
}

TEST_F(CamtReaderTest, MaskedOffsetsCountFromTheStartOfTheFileOverPieces) {
    // Feeds the document in pieces of the given size, as the import does, and hands back the masked
    // bytes the reader still holds after the last piece.
    auto leftOver = [&](std::string doc, std::size_t size) {
        Db d(db.string(), "", OpenMode::ReadWrite);
        Camt053reader reader(d);
        for (std::size_t at = 0; at < doc.size(); at += size) {
            const std::size_t n = std::min(size, doc.size() - at);
            EXPECT_TRUE(reader.feed(reinterpret_cast<unsigned char*>(doc.data() + at), n, at + n == doc.size()));
        }
        return std::make_pair(reader.dropPlaces(), reader.dropTexts());
    };
    // With pieces of 10 bytes the byte at offset 3 of the third piece is the file's byte 23; it lies
    // in a comment behind the last collected text, so its entry stays in the lists after the file.
    std::string doc = "<?a?><Document/><!--xxx\xE9-->\n";
    ASSERT_EQ(doc.find('\xE9'), 23u);
    const auto [places, texts] = leftOver(doc, 10);
    EXPECT_EQ(places, (std::vector<std::int64_t>{23}));
    EXPECT_EQ(texts, (std::vector<std::string>{"\xE9"}));

    // Bytes before the first "?" are never masked.
    std::string before = "\xEF\xBB\xBF<?xml version=\"1.0\"?><Document/>";
    EXPECT_TRUE(leftOver(before, 7).first.empty());

    // Masked bytes in text that no value is taken from are passed as well: the lists stay short.
    std::string unread = "<?xml version=\"1.0\"?><Document><Note>caf\xE9 cr\xE8me</Note><Note>\xE9</Note></Document>";
    EXPECT_TRUE(leftOver(unread, 16).first.empty());
}
