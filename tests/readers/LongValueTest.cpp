// Every reader keeps at most the bound of a text value (readers/shared/LongValue.h): a longer value is
// stored as its first 65,536 bytes, never splitting a character, and told in one warning that names
// the field, the entry and the whole length; a value of exactly the bound is stored whole, without
// a word. Each reader reads a small file built here around one value of the length the case asks.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CamtTestSupport.h"
#include "core/Globals.h"
#include "core/NumberText.h"
#include "core/RunReport.h"
#include "readers/camt/ReadCAMT053.h"
#include "readers/json/ReadJSON.h"
#include "readers/mt940/ReadMT940.h"
#include "readers/ofx/ReadOFX10.h"
#include "readers/pain/ReadSepaPain.h"
#include "readers/shared/LongValue.h"

namespace {

using namespace readertest;

constexpr std::size_t kBound = longvalue::kMaxBytes;

// A statement file of one kind with the long value in one field; the value includes what the
// reader stores with it (MT940 stores the ":86:" tag with its information text).
struct Kind {
    const char* name;
    const char* typeCode;  // as the import worker sets it
    const char* file;
    const char* field;     // as the warning names it
    const char* column;    // where the value is stored
    bool utf8;             // the reader keeps UTF-8 text as written (MT940 and OFX read ASCII)
    std::string prefix;    // the start of every value
    std::function<std::string(const std::string&)> content;
};

std::string mt940(const std::string& value) {
    return ":20:STARTUMSE\r\n:25:10020030/1234567890\r\n:28C:00001/001\r\n:60F:C230315EUR1500,00\r\n"
           ":61:2303150315DR45,00NMSCNONREF\r\n" +
           value + "\r\n:61:2303150315CR12,00NMSCNONREF\r\n:86:Storno\r\n:62F:C230315EUR1467,00\r\n";
}

std::string ofx(const std::string& value) {
    return "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX><SIGNONMSGSRSV1><SONRS><DTSERVER>20240405090000"
           "</SONRS></SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1><STMTTRNRS><TRNUID>20240405-L\r\n<STMTRS><CURDEF>EUR"
           "<BANKACCTFROM><BANKID>RABONL2U<ACCTID>NL44RABO0123456789</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n"
           "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240401<TRNAMT>-19.95<FITID>L1<NAME>Bol.com<MEMO>" +
           value +
           "</MEMO></STMTTRN>\r\n<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240402<TRNAMT>250.00<FITID>L2<MEMO>Huur"
           "</STMTTRN></BANKTRANLIST>\r\n<LEDGERBAL><BALAMT>726.00<DTASOF>20240405</LEDGERBAL></STMTRS>"
           "</STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";
}

std::string camt(const std::string& value) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.04"><BkToCstmrStmt>
<GrpHdr><MsgId>M1</MsgId><CreDtTm>2024-02-29T23:00:00</CreDtTm></GrpHdr>
<Stmt><Id>S1</Id><ElctrncSeqNb>59</ElctrncSeqNb><Acct><Id><IBAN>NL20INGB0001234567</IBAN></Id><Ccy>EUR</Ccy></Acct>
<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy="EUR">100.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-02-29</Dt></Dt></Bal>
<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy="EUR">240.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-02-29</Dt></Dt></Bal>
<Ntry><NtryRef>REF-7</NtryRef><Amt Ccy="EUR">140.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2024-02-29</Dt></BookgDt>
<NtryDtls><TxDtls><Amt Ccy="EUR">140.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><RmtInf><Ustrd>)" +
           value + R"(</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>
)";
}

std::string json(const std::string& value) {
    return R"({"Transactions": [{"Description": ")" + value +
           R"(", "TransactionDate": "2024-03-01", "Owner": {"BankEntity": {"AccountIdentification": "NL91ABNA0417164300", "Currency": "EUR"}}, "Amounts": [{"Value": -10}]}]})";
}

std::string pain(const std::string& value) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:pain.001.001.03"><CstmrCdtTrfInitn>
<GrpHdr><MsgId>MSG-1</MsgId><CreDtTm>2024-03-01T10:00:00</CreDtTm><NbOfTxs>1</NbOfTxs><CtrlSum>12.50</CtrlSum><InitgPty><Nm>Bakkerij</Nm></InitgPty></GrpHdr>
<PmtInf><PmtInfId>BLOCK-1</PmtInfId><PmtMtd>TRF</PmtMtd><NbOfTxs>1</NbOfTxs><CtrlSum>12.50</CtrlSum><ReqdExctnDt>2024-03-04</ReqdExctnDt>
<Dbtr><Nm>Bakkerij</Nm></Dbtr><DbtrAcct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></DbtrAcct><DbtrAgt><FinInstnId><BIC>ABNANL2A</BIC></FinInstnId></DbtrAgt>
<CdtTrfTxInf><PmtId><EndToEndId>E2E-1</EndToEndId></PmtId><Amt><InstdAmt Ccy="EUR">12.50</InstdAmt></Amt>
<Cdtr><Nm>Drukkerij</Nm></Cdtr><CdtrAcct><Id><IBAN>DE89370400440532013000</IBAN></Id></CdtrAcct>
<RmtInf><Ustrd>)" +
           value + R"(</Ustrd></RmtInf></CdtTrfTxInf></PmtInf></CstmrCdtTrfInitn></Document>
)";
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"MT940", "20", "long.sta", ":86:", "Ustrd", false, ":86:", mt940},
        {"OFX", "11", "long.ofx", "MEMO", "Ustrd", false, "", ofx},
        {"CAMT", "10", "long.xml", "Ustrd", "Ustrd", true, "", camt},
        {"JSON", "40", "long.json", "Description", "Ustrd", true, "", json},
        {"pain.001", "50", "long.pain.xml", "Ustrd", "Ustrd", true, "", pain},
    };
    return all;
}

class LongValueTest : public ReaderTest {
protected:
    // Reads the file as the import worker does; answers the run's report as one text.
    std::string read(const Kind& kind, const std::string& value) {
        const fs::path file = write(kind.file, kind.content(value));
        beginFile(kind.typeCode);
        CAMTMT940::fDATAdb = db;
        RunReport report;
        const std::string type = kind.typeCode;
        if (type == "20")
            report = ReadMT940(file, db, false);
        else if (type == "11")
            report = ReadOFX10(file, db);
        else if (type == "10")
            report = ReadCAMT053(file, db);
        else if (type == "40")
            report = ReadJSON(file, db);
        else
            report = ReadSepaPain(file, type);
        std::string all = report.message;
        for (const std::string& row : report.rows) all += row + "\n";
        return all;
    }

    // The longest value the column holds, as stored.
    std::string stored(const Kind& kind) {
        std::string longest;
        for (const Row& r : tx()) {
            const std::string v = val(r, kind.column);
            if (v.size() > longest.size()) longest = v;
        }
        return longest;
    }
};

// A value of `bytes` bytes: the kind's prefix, then words.
std::string valueOf(const Kind& kind, std::size_t bytes) {
    std::string v = kind.prefix;
    while (v.size() < bytes) v += "betaling 0123456789 ";
    v.resize(bytes);
    return v;
}

TEST_F(LongValueTest, AValueOverTheBoundIsCutAndToldOneAtTheBoundIsNot) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        // 70 KiB: stored as its first 64 KiB, and told with the field, the entry and the length.
        const std::string over = valueOf(kind, 70 * 1024);
        std::string report = read(kind, over);
        EXPECT_EQ(stored(kind), over.substr(0, kBound));
        EXPECT_NE(report.find(kind.field), std::string::npos) << report;
        // The length and the bound, in the user's number form.
        EXPECT_NE(report.find(numbertext::shownCount(70 * 1024)), std::string::npos) << report;
        EXPECT_NE(report.find(numbertext::shownCount(kBound)), std::string::npos) << report;
        SetUp();

        // Exactly the bound: stored whole, no warning about it.
        const std::string at = valueOf(kind, kBound);
        report = read(kind, at);
        EXPECT_EQ(stored(kind), at);
        EXPECT_EQ(report.find(numbertext::shownCount(kBound)), std::string::npos) << report;
        SetUp();
    }
}

TEST_F(LongValueTest, TheCutNeverSplitsACharacter) {
    for (const Kind& kind : kinds()) {
        if (!kind.utf8) continue;
        SCOPED_TRACE(kind.name);
        // "é" (two bytes) across the bound: the kept text ends before it.
        std::string value = valueOf(kind, kBound - 1) + "\xC3\xA9" + valueOf(kind, 1000);
        const std::string report = read(kind, value);
        EXPECT_EQ(stored(kind), value.substr(0, kBound - 1));
        EXPECT_NE(report.find(kind.field), std::string::npos) << report;
        SetUp();
    }
}

TEST_F(LongValueTest, TheWarningNamesTheEntryAsTheRowCheckDoes) {
    const Kind& camtKind = kinds()[2];
    const std::string report = read(camtKind, valueOf(camtKind, 70 * 1024));
    // File, statement, account, the entry by its number and reference, the field.
    EXPECT_NE(report.find("long.xml"), std::string::npos) << report;
    EXPECT_NE(report.find("59"), std::string::npos) << report;
    EXPECT_NE(report.find("NL20INGB0001234567"), std::string::npos) << report;
    EXPECT_NE(report.find("REF-7"), std::string::npos) << report;
}

TEST(LongValueCut, CutsBetweenCharactersOnly) {
    const std::string a(kBound - 2, 'a');
    EXPECT_EQ(longvalue::cutAt(a + "\xE2\x82\xAC" + "b"), kBound - 2);  // "€" would end past the bound
    EXPECT_EQ(longvalue::cutAt(a + "bb" + "\xE2\x82\xAC"), kBound);
    EXPECT_EQ(longvalue::cutAt(a + "b"), kBound - 1);                      // within the bound: whole
    longvalue::Gather g;
    for (int i = 0; i < 1000; ++i) g.append(std::string(1000, 'x'));
    EXPECT_EQ(g.length(), 1000000u);
    EXPECT_TRUE(g.finish());
    EXPECT_EQ(g.text().size(), kBound);
}

}  // namespace
