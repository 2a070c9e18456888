// The OFX writer: the document matches its golden file, reads back with our own reader and with
// Debian's ofxparse (amounts, dates, names, memos, ledger balances, unique FITIDs, accented names),
// and hostile texts neither break the document nor leave its declared character set.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "WriterTestSupport.h"
#include "core/Text.h"
#include "readers/ofx/ReadOFX10.h"
#include "store/Statements.h"
#include "writers/ExportKernel.h"
#include "writers/OfxText.h"

using namespace writertest;

namespace {

// Answers the text behind the tag when the trimmed line starts with it, else an empty string;
// rfind from position 0 can match only at the start. "<TRNAMT>-12.50" with the tag "<TRNAMT>"
// gives "-12.50". A tag with nothing behind it looks the same as a line without the tag, so
// callers skip both.
std::string after(const std::string& line, const std::string& tag) {
    const std::string t = trim(line);
    return t.rfind(tag, 0) == 0 ? t.substr(tag.size()) : std::string();
}

// Unique FITIDs and no control character in any line; answers the FITIDs.
std::vector<std::string> checkDocument(const std::string& text) {
    std::vector<std::string> fitids;
    for (const auto& l : crlfLines(text)) {
        // An empty FITID is not collected, so it shows up as a count that falls short of the
        // number of store rows in the golden test.
        if (const std::string v = after(l, "<FITID>"); !v.empty()) fitids.push_back(v);
        // The byte is taken as unsigned because the document holds Windows-1252 letters such as
        // 0xE9; as a negative signed char they would fail the lower bound.
        for (unsigned char c : l) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << l;
    }
    std::set<std::string> unique(fitids.begin(), fitids.end());
    EXPECT_EQ(unique.size(), fitids.size());
    return fitids;
}

// Runs the writer through the CAMTMT940 globals, since WriteOFX takes no arguments, and lets
// ofxparse read the result in a separate Python process.
class OfxTest : public ExportTest {
protected:
    fs::path exportOfx(const std::string& name = "out.ofx") {
        const fs::path target = tmp.path() / "exports" / name;
        fs::create_directories(target.parent_path());
        CAMTMT940::fBankFiles = {target};
        CAMTMT940::sBANKtype.set("11");
        // Cleared first, so that the true expected after WriteOFX can only come from this run.
        CAMTMT940::bBANKklaar = false;
        WriteOFX();
        EXPECT_TRUE(CAMTMT940::bBANKklaar);
        return target;
    }
    // What ofxparse reads: per account "ACCT|balance", per transaction "TRN|amount|date|payee|memo|id".
    std::string ofxparse(const fs::path& file) {
        const fs::path script = tmp.path() / "read.py";
        writeFile(
            script,
            "import sys, ofxparse\n"
            "with open(sys.argv[1], 'rb') as f:\n"
            "    o = ofxparse.OfxParser.parse(f)\n"
            "for a in o.accounts:\n"
            "    print('ACCT|%s|%s' % (a.account_id, a.statement.balance))\n"
            "    for t in a.statement.transactions:\n"
            "        print('TRN|%s|%s|%s|%s|%s' % (t.amount, t.date.strftime('%Y-%m-%d'), t.payee, t.memo, t.id))\n");
        // Error output is merged into the answer, so a Python traceback or a missing module shows
        // up in the messages of the failed expectations.
        const std::string cmd = "/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[4096];
            while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
            pclose(p);
        }
        return out;
    }
};

TEST_F(OfxTest, DocumentMatchesGoldenAndReadsBackWithBothReaders) {
    importCamt({fixture("camt053_export/three_accounts.xml")});
    Db db(data.string());
    const fs::path out = exportOfx();
    EXPECT_TRUE(errorRows().empty()) << join(errorRows(), "\n");
    const std::string text = readFile(out);
    const fs::path golden = fixture("ofx_export/golden/out.ofx");
    // With the variable set, whatever its value, the golden file is rewritten before the
    // comparison, which then compares the text with itself.
    if (std::getenv("KV_UPDATE_GOLDEN")) writeFile(golden, text);
    EXPECT_EQ(text, readFile(golden));
    const auto fitids = checkDocument(text);

    // Per statement: LEDGERBAL = the store's opening balance + the TRNAMTs.
    std::string account, start;
    double sum = 0;
    int statements = 0;
    for (const auto& l : crlfLines(text)) {
        // The running sum relies on the order of the document: the account opens a statement and
        // resets the sum, the amounts follow, and the balance closes it.
        if (const std::string v = after(l, "<ACCTID>"); !v.empty()) account = v, sum = 0;
        if (const std::string v = after(l, "<DTSTART>"); !v.empty())
            start = v.substr(0, 4) + "-" + v.substr(4, 2) + "-" + v.substr(6, 2);
        if (const std::string v = after(l, "<TRNAMT>"); !v.empty()) sum += std::strtod(v.c_str(), nullptr);
        if (const std::string v = after(l, "<BALAMT>"); !v.empty()) {
            ++statements;
            // dGetSaldo needs the statement's sequence number, which this loop does not take from
            // the document; it comes from a store row with the same account and booking date.
            Statement seq = db.prepare("SELECT StmtElctrncSeqNb FROM Transactions WHERE StmtIBAN = ? AND BookgDt = ?");
            seq.bind(1, account).bind(2, start);
            ASSERT_TRUE(seq.step());
            const double opening = CAMTMT940::dGetSaldo(account, seq.getText(0), start, false, false, data);
            // The margin covers half a cent of rounding plus a little floating-point noise.
            EXPECT_NEAR(std::strtod(v.c_str(), nullptr), opening + sum, 0.0051) << account;
        }
    }
    // Guards the loop itself: without any BALAMT line it would have checked nothing and still
    // passed.
    EXPECT_EQ(statements, 4);

    // Every row of the store, in the same amounts, dates, names and memos.
    Statement st = db.prepare(
        "SELECT CASE WHEN CdtDbtInd='DBIT' THEN -1 ELSE 1 END * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt "
        "END), BookgDt, ifnull(PartyNm,''), ifnull(Ustrd,''), ifnull(PartyIBAN,'') FROM Transactions");
    // A multiset ignores the order but counts equal transactions as often as they occur; a plain
    // set would hide a lost duplicate.
    std::multiset<std::string> expected;
    while (st.step()) {
        char amount[64];
        // Both sides are printed with two decimals, so 12.5 from the store and 12.50 from the
        // parser compare as the same text.
        std::snprintf(amount, sizeof amount, "%.2f", st.getDouble(0));
        // The memo is the other party's IBAN, a space and the description; trim drops the space
        // when there is no IBAN. Without a description no memo is expected, even if the IBAN is
        // known.
        std::string memo = st.getText(3).empty() ? "" : trim(st.getText(4) + " " + st.getText(3));
        expected.insert(std::string(amount) + "|" + st.getText(1).substr(0, 10) + "|" + st.getText(2) + "|" + memo);
    }
    EXPECT_EQ(fitids.size(), expected.size());

    const std::string parsed = ofxparse(out);
    std::multiset<std::string> got;
    std::set<std::string> ids;
    // Python ends its lines with a bare line feed, while crlfLines splits on CR LF, hence the
    // replacement first.
    for (const auto& l : crlfLines(replaceAll(parsed, "\n", "\r\n"))) {
        if (l.rfind("TRN|", 0) != 0) continue;
        std::vector<std::string> f;
        // Starts behind "TRN|". The loop cuts at each bar, and the last field runs to the end of
        // the line, so a complete line gives at least five fields: amount, date, payee, memo and
        // id.
        std::size_t from = 4;
        for (;;) {
            std::size_t bar = l.find('|', from);
            f.push_back(l.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        ASSERT_GE(f.size(), 5u) << l;
        char amount[64];
        std::snprintf(amount, sizeof amount, "%.2f", std::strtod(f[0].c_str(), nullptr));
        // Python prints a missing value as "None"; it counts as empty here, as ifnull does on the
        // store's side.
        got.insert(std::string(amount) + "|" + f[1] + "|" + (f[2] == "None" ? "" : f[2]) + "|" +
                   (f[3] == "None" ? "" : f[3]));
        ids.insert(f[4]);
    }
    EXPECT_EQ(got, expected) << parsed;
    EXPECT_EQ(ids.size(), expected.size());
    // The name comes back as UTF-8, which shows that the parser decoded the document by the
    // character set it declares.
    EXPECT_NE(parsed.find("Brasserie l'\xC3\x89toile"), std::string::npos) << parsed;

    // Our own reader: the same number of rows and the same signed total per account.
    const fs::path back = tmp.path() / "back.sqlite";
    ASSERT_EQ(CAMTMT940::CreateDatabase(back), "");
    // The export left this flag true, so it is lowered again before the reader runs.
    CAMTMT940::bBANKklaar = false;
    CAMTMT940::sBANKtype.set("11");
    ReadOFX10(out, back);
    EXPECT_EQ(CAMTMT940::sERROR.get(), "");
    const std::string totals =
        "SELECT StmtIBAN, count(*), round(sum(CASE WHEN CdtDbtInd='DBIT' THEN -1 ELSE 1 END * (CASE WHEN "
        "Details='true' THEN AmtDtlsAmt ELSE Amt END)), 2) FROM Transactions GROUP BY StmtIBAN ORDER BY StmtIBAN";
    Db readBack(back.string());
    // The same query runs on both stores, and its ORDER BY lets the two results be stepped side by
    // side.
    Statement a = db.prepare(totals), b = readBack.prepare(totals);
    while (a.step()) {
        ASSERT_TRUE(b.step());
        EXPECT_EQ(trim(b.getText(0)), a.getText(0));
        EXPECT_EQ(b.getInt64(1), a.getInt64(1));
        EXPECT_NEAR(b.getDouble(2), a.getDouble(2), 0.001);
    }
    // The loop follows the original store, so an account that exists only in the read-back store
    // is caught here.
    EXPECT_FALSE(b.step());
}

TEST_F(OfxTest, TextForms) {
    using namespace ofxtext;
    EXPECT_EQ(exportkernel::escapeMarkup("a<b&c>"), "a&lt;b&amp;c&gt;");
    // The accented letter, the euro sign and the dash each become one byte, the four-byte emoji
    // becomes a single "?", and CR and LF each become a space.
    EXPECT_EQ(toWindows1252("\xC3\x89t\xE2\x82\xAC \xE2\x80\x94 \xF0\x9F\x98\x80\r\n"), "\xC9t\x80 \x97 ?  ");
    EXPECT_EQ(toWindows1252("\xE4\xB8\xAD"), "?");
}

TEST_F(OfxTest, HostileTextsStayInsideTheirElements) {
    freshDataDb();
    // Markup stands in the account, the currency, the name and the description, which also holds a
    // line break and a character outside Windows-1252.
    insertRow({{"StmtIBAN", "NL91&<ABNA>0417164300"},
               {"StmtElctrncSeqNb", "1"},
               {"StmtCcy", "E<R"},
               {"BookgDt", "2024-01-02"},
               {"ValDt", "2024-01-02"},
               {"CdtDbtInd", "DBIT"},
               {"Details", "false"},
               {"Amt", "12.5"},
               {"Ustrd", "line\r\n</STMTTRN><TRNAMT>999\xE4\xB8\xAD"},
               {"PartyNm", "Caf\xC3\xA9 <&>"}});
    const std::string text = readFile(exportOfx());
    // One note: the Chinese character became "?".
    ASSERT_EQ(errorRows().size(), 1u) << join(errorRows(), "\n");
    EXPECT_NE(errorRows()[0].find("out.ofx"), std::string::npos) << errorRows()[0];
    // The replaced character is reported as a row but does not mark the run as failed.
    EXPECT_FALSE(ErrorModule::bIsError);
    checkDocument(text);
    EXPECT_NE(text.find("<ACCTID>NL91&amp;&lt;ABNA&gt;0417164300\r\n"), std::string::npos);
    EXPECT_NE(text.find("<CURDEF>XXX\r\n"), std::string::npos);  // no currency code: the code for none
    EXPECT_NE(text.find("<NAME>Caf\xE9 &lt;&amp;&gt;\r\n"), std::string::npos);
    // The line break became two spaces, and the closing tag became plain text, so no second
    // transaction amount appears.
    EXPECT_NE(text.find("<MEMO>line  &lt;/STMTTRN&gt;&lt;TRNAMT&gt;999?\r\n"), std::string::npos);
    EXPECT_NE(text.find("<TRNAMT>-12.50\r\n"), std::string::npos);
    const std::string parsed = ofxparse(tmp.path() / "exports" / "out.ofx");
    EXPECT_NE(parsed.find("TRN|-12.50|2024-01-02|Caf\xC3\xA9 <&>|"), std::string::npos) << parsed;
}

TEST_F(OfxTest, UnwritableTargetGivesTheReportBlock) {
    importCamt({fixture("camt053_export/three_accounts.xml")});
    ErrorModule::ResetERROR();
    // ResetERROR may leave rows behind, so the report is counted from this size on.
    const std::size_t header = ErrorModule::sErrorData.size();
    CAMTMT940::fBankFiles = {tmp.path() / "missing" / "x.ofx"};
    CAMTMT940::sBANKtype.set("11");
    CAMTMT940::bBANKklaar = false;
    WriteOFX();
    // The flag is raised after a failure too, so code that waits for it does not hang.
    EXPECT_TRUE(CAMTMT940::bBANKklaar);
    const auto all = ErrorModule::sErrorData.get();
    ASSERT_EQ(all.size(), header + 8);
    EXPECT_EQ(all[header], "WRITE, BANKTYPE : 11");
}

}  // namespace
