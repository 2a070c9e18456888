// The CAMT.053 writer: every profile's file is a valid document of its version, follows the
// profile's form, keeps its balances and summaries consistent and reads back with our own reader;
// bad data gives a valid document, failures a clean report.
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

#include "WriterTestSupport.h"
#include "core/Text.h"
#include "store/Statements.h"

using namespace writertest;

namespace {

double signedOf(const std::string& amount, const std::string& indicator) {
    const double v = std::strtod(amount.c_str(), nullptr);
    return indicator == "DBIT" ? -v : v;
}

// Per statement: the opening balance plus the entries equals the closing balance.
void expectBalancesAddUp(const fs::path& file, std::int64_t profile) {
    Xml x(file);
    ASSERT_TRUE(x.ok());
    for (xmlNodePtr st : x.nodes("//c:Stmt")) {
        auto opening = x.all("c:Bal[c:Tp/c:CdOrPrtry/c:Cd='PRCD' or c:Tp/c:CdOrPrtry/c:Cd='OPBD'][1]/c:Amt", st);
        auto openingInd =
            x.all("c:Bal[c:Tp/c:CdOrPrtry/c:Cd='PRCD' or c:Tp/c:CdOrPrtry/c:Cd='OPBD'][1]/c:CdtDbtInd", st);
        ASSERT_EQ(opening.size(), 1u) << profile;
        double total = signedOf(opening[0], openingInd[0]);
        const auto amounts = x.all("c:Ntry/c:Amt", st);
        const auto indicators = x.all("c:Ntry/c:CdtDbtInd", st);
        ASSERT_EQ(amounts.size(), indicators.size());
        for (std::size_t i = 0; i < amounts.size(); ++i) total += signedOf(amounts[i], indicators[i]);
        const double closing = signedOf(x.one("c:Bal[c:Tp/c:CdOrPrtry/c:Cd='CLBD']/c:Amt", st),
                                        x.one("c:Bal[c:Tp/c:CdOrPrtry/c:Cd='CLBD']/c:CdtDbtInd", st));
        EXPECT_NEAR(total, closing, 0.0051) << "profile " << profile << " statement " << x.one("c:Id", st);
    }
}

class Camt053Test : public ExportTest {
protected:
    void importFixture() { importCamt({fixture("camt053_export/three_accounts.xml")}); }
    // Exports with the profile and checks the file against its version's schema.
    fs::path exportValid(std::int64_t profile, const std::string& name = "") {
        const fs::path out = exportCamt(profile, name.empty() ? "p" + std::to_string(profile) + ".xml" : name);
        EXPECT_TRUE(CAMTMT940::bBANKklaar);
        EXPECT_TRUE(errorRows().empty()) << "profile " << profile << ": " << join(errorRows(), "\n");
        EXPECT_TRUE(fs::exists(out)) << profile;
        EXPECT_EQ(schemaErrors(schemaOfProfile(profile), out), "") << "profile " << profile;
        return out;
    }
};

// ---------------------------------------------------------------- every profile, valid and golden

TEST_F(Camt053Test, EveryProfileWritesAValidDocumentThatMatchesItsGoldenFile) {
    importFixture();
    ASSERT_GT(CAMTMT940::iDETAILcount, 0);
    const bool update = std::getenv("KV_UPDATE_GOLDEN") != nullptr;
    for (std::int64_t p : allProfiles()) {
        const fs::path out = exportValid(p);
        const fs::path golden = fixture("camt053_export/golden/profile" + std::to_string(p) + ".xml");
        if (update) writeFile(golden, readFile(out));
        EXPECT_EQ(readFile(out), readFile(golden)) << "profile " << p << " differs from " << golden;
        expectBalancesAddUp(out, p);
    }
}

TEST_F(Camt053Test, FilesImportedFromOurMt940FixturesAreValidInEveryProfile) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fixture("mt940"))) {
        if (!entry.is_regular_file()) continue;  // the folders of the hostile and totals fixtures
        const std::string name = entry.path().filename().string();
        if (startsWith(name, "broken") || name.find("mt942") != std::string::npos) continue;
        importMt940(entry.path());
        if (CAMTMT940::iDETAILcount == 0) continue;
        ++files;
        // Entries whose amount the reader could not read (a twenty-digit amount, a mark it does
        // not know) are left out and reported, never written as 0.00.
        std::size_t unread = 0;
        {
            Db db(data.string(), "", OpenMode::ReadOnly);
            Statement st = db.prepare("SELECT COUNT(*) FROM Transactions WHERE typeof(Amt) NOT IN ('integer', 'real')");
            if (st.step()) unread = static_cast<std::size_t>(st.getInt64(0));
        }
        for (std::int64_t p : allProfiles()) {
            SCOPED_TRACE(name);
            if (unread > 0) {
                ErrorModule::ResetERROR();
                const fs::path out = exportCamt(p, "p" + std::to_string(p) + ".xml");
                ASSERT_EQ(errorRows().size(), unread) << join(errorRows(), "\n");
                for (const std::string& row : errorRows())
                    EXPECT_EQ(row.rfind("Bedrag ontbreekt: bestand " + name, 0), 0u) << row;
                EXPECT_EQ(schemaErrors(schemaOfProfile(p), out), "") << "profile " << p;
                expectBalancesAddUp(out, p);
                ErrorModule::ResetERROR();
                continue;
            }
            const fs::path out = exportValid(p);
            expectBalancesAddUp(out, p);
        }
    }
    EXPECT_GE(files, 10);
}

// ---------------------------------------------------------------- the forms of the profiles

TEST_F(Camt053Test, ProfilesShapeHeaderStatementAndEntries) {
    importFixture();
    struct Expect {
        std::int64_t profile;
        const char* version;
        const char* msgId;
        const char* firstStmtId;
        const char* seqNb;
        std::vector<std::string> balances;
        bool summary;
        const char* firstNtryRef;
        const char* firstServicerRef;
        const char* proprietary;
    };
    const std::vector<Expect> table = {
        {1,
         "02",
         "202404050000000_20240405070509000",
         "202404050705090130000001",
         "<none>",
         {"PRCD", "OPBD", "CLBD", "CLAV", "FWAV", "FWAV"},
         true,
         "000000000000000000000000001",
         "00000000000000000000000000000001",
         "00100"},
        {2,
         "02",
         "9007547034.2024-04-05",
         "9007547034.2024-04-05",
         "000000000000000001",
         {"PRCD", "CLBD"},
         false,
         "<none>",
         "0000000000000000001",
         "N654"},
        {3,
         "02",
         "CAMT053PRO000000000001",
         "CAMT05300000000000000001",
         "00001",
         {"PRCD", "OPBD", "CLBD", "CLAV", "FWAV"},
         true,
         "<none>",
         "000000001:CI000DI",
         "501"},
        {4,
         "04",
         "20240405070509000000000",
         "20240405070509000000000",
         "001",
         {"OPBD", "CLBD", "CLAV", "FWAV"},
         false,
         "00000000000000001",
         "<none>",
         "<none>"},
        {5,
         "02",
         "BE68539007547034.2024-04-05",
         "BE68539007547034.2024-04-05",
         "1",
         {"OPBD", "CLBD"},
         false,
         "0000000000000000001",
         "<none>",
         "Overschrijving"},
        {6,
         "02",
         "KV-EXPORT-FIXTURE-01",
         "BE68-2024-012",
         "<none>",
         {"PRCD", "CLBD"},
         false,
         "<none>",
         "<none>",
         "<none>"},
        {7,
         "02",
         "TRIODOS/NL/2024040507050",
         "2024040507050/1",
         "<none>",
         {"PRCD", "OPBD", "CLBD"},
         false,
         "000000000000000000000000001",
         "<none>",
         "ET"},
        {66,
         "08",
         "20240405070509000000000",
         "20240405070509000000000",
         "001",
         {"OPBD", "CLBD", "CLAV", "FWAV"},
         false,
         "00000000000000001",
         "0000000000000001",
         "<none>"},
        {99,
         "02",
         "KV-EXPORT-FIXTURE-01",
         "BE68-2024-012",
         "<none>",
         {"PRCD", "CLBD"},
         true,
         "N005",
         "<none>",
         "<none>"},
        {8,
         "02",
         "KV-EXPORT-FIXTURE-01",
         "BE68-2024-012",
         "<none>",
         {"PRCD", "CLBD"},
         false,
         "<none>",
         "<none>",
         "<none>"},
    };
    for (const auto& e : table) {
        SCOPED_TRACE("profile " + std::to_string(e.profile));
        const fs::path out = exportValid(e.profile);
        const std::string text = readFile(out);
        EXPECT_NE(text.find(std::string("urn:iso:std:iso:20022:tech:xsd:camt.053.001.") + e.version),
                  std::string::npos);
        Xml x(out);
        EXPECT_EQ(x.one("//c:GrpHdr/c:MsgId"), e.msgId);
        EXPECT_EQ(x.one("//c:GrpHdr/c:CreDtTm"), "2024-04-05T07:05:09.000+01:00");
        EXPECT_EQ(x.all("//c:Stmt/c:CreDtTm"), std::vector<std::string>(4, "2024-04-05T07:05:09.000+01:00"));
        EXPECT_EQ(x.one("//c:Stmt[1]/c:Id"), e.firstStmtId);
        EXPECT_EQ(x.one("//c:Stmt[1]/c:ElctrncSeqNb"), e.seqNb);
        EXPECT_EQ(x.all("//c:Stmt[1]/c:Bal/c:Tp/c:CdOrPrtry/c:Cd"), e.balances);
        EXPECT_EQ(x.nodes("//c:TxsSummry").size(), e.summary ? 4u : 0u);
        EXPECT_EQ(x.one("//c:Ntry[1]/c:NtryRef"), e.firstNtryRef);
        EXPECT_EQ(x.one("//c:Ntry[1]/c:AcctSvcrRef"), e.firstServicerRef);
        EXPECT_EQ(x.one("//c:Ntry[1]/c:BkTxCd/c:Prtry/c:Cd"), e.proprietary);
        // Entries are numbered over the whole file.
        EXPECT_EQ(x.nodes("//c:Ntry").size(), 9u);
        EXPECT_EQ(CAMTMT940::iBANKcurrent, 9);
        EXPECT_EQ(CAMTMT940::iBANKtotal, 9);
        EXPECT_EQ(CAMTMT940::sBANKstatus.get(), "TRAN");
    }
    // Declarations.
    EXPECT_TRUE(startsWith(readFile(exportValid(1)), "<?xml version='1.0' encoding='UTF-8'?>\r\n"));
    EXPECT_TRUE(
        startsWith(readFile(exportValid(7)), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"));
    EXPECT_TRUE(startsWith(readFile(exportValid(8)),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document "
                           "xmlns:xsi="));
}

TEST_F(Camt053Test, StatementsFollowTheStatementLoop) {
    importFixture();
    const fs::path out = exportValid(3);
    Xml x(out);
    // Accounts in byte order, statement numbers as numbers, the counter running across accounts.
    EXPECT_EQ(x.all("//c:Stmt/c:Acct/c:Id/c:IBAN"),
              (std::vector<std::string>{"BE68539007547034", "DE89370400440532013000", "NL91ABNA0417164300",
                                        "NL91ABNA0417164300"}));
    EXPECT_EQ(x.all("//c:Stmt/c:ElctrncSeqNb"), (std::vector<std::string>{"00001", "00002", "00003", "00004"}));
    // The batch of three details of 100 gives three entries of 100 (each row's own amount).
    EXPECT_EQ(x.all("//c:Stmt[3]/c:Ntry/c:Amt"),
              (std::vector<std::string>{"1250.00", "100.00", "100.00", "100.00", "45.99"}));
    // Balances: the stored opening balance, moved by the statement's own rows.
    EXPECT_EQ(x.all("//c:Stmt[1]/c:Bal/c:Amt"),
              (std::vector<std::string>{"250.00", "250.00", "230.00", "230.00", "230.00"}));
    EXPECT_EQ(x.all("//c:Stmt[1]/c:Bal/c:CdtDbtInd"),
              (std::vector<std::string>{"DBIT", "DBIT", "CRDT", "CRDT", "CRDT"}));
    EXPECT_EQ(x.all("//c:Stmt[1]/c:Bal/c:Dt/c:Dt"),
              (std::vector<std::string>{"2024-03-09", "2024-03-09", "2024-03-10", "2024-03-10", "2024-03-10"}));
    // Rabobank summary with the totals per code, debit first.
    EXPECT_EQ(x.all("//c:Stmt[3]/c:TxsSummry/*/c:NbOfNtries"), (std::vector<std::string>{"5", "1", "4", "4", "1"}));
    EXPECT_EQ(x.all("//c:Stmt[3]/c:TxsSummry/*/c:Sum"),
              (std::vector<std::string>{"1595.99", "1250.00", "345.99", "345.99", "1250.00"}));
    EXPECT_EQ(x.all("//c:Stmt[3]/c:TxsSummry/c:TtlNtriesPerBkTxCd/c:CdtDbtInd"),
              (std::vector<std::string>{"DBIT", "CRDT"}));
    // Counterparties: role from the stored side, agent from the stored BIC or the BIC list.
    EXPECT_EQ(x.all("//c:Stmt[3]/c:Ntry/c:NtryDtls/c:TxDtls/c:RltdPties/*[1]/c:Nm"),
              (std::vector<std::string>{"Bakkerij De Korenschoof BV", "Jan de Vries", "Marie Dubois", "Klaus Weber"}));
    EXPECT_EQ(x.all("//c:Stmt[3]/c:Ntry[2]//c:RltdAgts/c:CdtrAgt/c:FinInstnId/c:BIC"),
              (std::vector<std::string>{"RABONL2U"}));
    EXPECT_EQ(x.all("//c:Stmt[3]/c:Ntry[1]//c:RmtInf/c:Ustrd"),
              (std::vector<std::string>{"Factuur 2024-0042 & 0043 <spoed>"}));
    EXPECT_EQ(x.all("//c:Stmt[4]/c:Ntry[1]//c:RmtInf/c:Ustrd"),
              (std::vector<std::string>{"Terugbetaling bestelling 9"}));
}

TEST_F(Camt053Test, ValueDateSettingOrdersAndDatesByValueDate) {
    importFixture();
    DECLenFUNCT::bUSEvalDT = true;
    const fs::path out = exportValid(1);
    Xml x(out);
    // NL statement 1: entries by value date (the charge of 2024-03-06 has value date 2024-03-05).
    EXPECT_EQ(x.all("//c:Stmt[3]/c:Ntry/c:ValDt/c:Dt"),
              (std::vector<std::string>{"2024-03-04", "2024-03-05", "2024-03-05", "2024-03-05", "2024-03-05"}));
    EXPECT_EQ(x.one("//c:Stmt[1]/c:FrToDt/c:ToDtTm"), "2024-03-11T23:59:59");
    expectBalancesAddUp(out, 1);
}

TEST_F(Camt053Test, TheMainFilterLimitsAccountsAndDates) {
    importFixture();
    DECLenFUNCT::sMainFilter = "StmtIBAN IN ('NL91ABNA0417164300')|(BookgDt BETWEEN '2024-03-05' AND '2024-03-31')";
    const fs::path out = exportValid(99);
    Xml x(out);
    EXPECT_EQ(x.all("//c:Stmt/c:Acct/c:Id/c:IBAN"),
              (std::vector<std::string>{"NL91ABNA0417164300", "NL91ABNA0417164300"}));
    EXPECT_EQ(x.nodes("//c:Ntry").size(), 5u);
    EXPECT_EQ(x.one("//c:Stmt[1]/c:TxsSummry/c:TtlNtries/c:NbOfNtries"), "4");
}

// ---------------------------------------------------------------- consistency on random data

TEST_F(Camt053Test, SummaryAndBalancesEqualThePerStatementQueriesOnRandomData) {
    std::mt19937 rng(20240405);
    for (int round = 0; round < 6; ++round) {
        freshDataDb();
        {
            Db db(data.string());
            Transaction t(db);
            const char* accounts[] = {"NL91ABNA0417164300", "NL02RABO0123456789", "BE68539007547034"};
            for (const char* iban : accounts) {
                const int statements = 1 + static_cast<int>(rng() % 3);
                for (int s = 1; s <= statements; ++s) {
                    const std::string seq = std::to_string(s * 3);
                    const int rows = 1 + static_cast<int>(rng() % 6);
                    for (int r = 0; r < rows; ++r) {
                        const bool detail = rng() % 3 == 0;
                        char date[32];
                        std::snprintf(date, sizeof date, "2024-%02d-%02d", s, 1 + static_cast<int>(rng() % 28));
                        insertRow({{"StmtIBAN", iban},
                                   {"StmtElctrncSeqNb", seq},
                                   {"StmtCcy", "EUR"},
                                   {"BookgDt", date},
                                   {"ValDt", date},
                                   {"Amt", std::to_string((rng() % 100000) / 100.0)},
                                   {"AmtDtlsAmt", std::to_string((rng() % 10000) / 100.0)},
                                   {"Details", detail ? "true" : "false"},
                                   {"CdtDbtInd", rng() % 2 ? "CRDT" : "DBIT"}},
                                  &db);
                    }
                    if (rng() % 4 != 0) {
                        Statement st = db.prepare(
                            "INSERT INTO Balansen (StmtIBAN, Tp, Amt, CdtDbtInd, Dt, "
                            "StmtElctrncSeqNb) VALUES (?, 'PRCD', ?, ?, ?, ?)");
                        char date[32];
                        std::snprintf(date, sizeof date, "2024-%02d-%02d", s, 1 + static_cast<int>(rng() % 10));
                        st.bind(1, iban)
                            .bind(2, std::to_string((rng() % 500000) / 100.0))
                            .bind(3, rng() % 2 ? "CRDT" : "DBIT")
                            .bind(4, date)
                            .bind(5, seq);
                        st.run();
                    }
                }
            }
            t.commit();
        }
        const fs::path out = exportValid(1);
        expectBalancesAddUp(out, 1);
        Xml x(out);
        // The statements in the file's order, as the literal queries see them.
        Db db(data.string(), "", OpenMode::ReadOnly);
        Statement keys = db.prepare(
            "SELECT DISTINCT StmtIBAN, StmtElctrncSeqNb, MIN(BookgDt) FROM Transactions "
            "GROUP BY StmtIBAN, StmtElctrncSeqNb ORDER BY StmtIBAN, "
            "CAST(StmtElctrncSeqNb AS INTEGER)");
        const auto stmts = x.nodes("//c:Stmt");
        std::size_t i = 0;
        while (keys.step()) {
            ASSERT_LT(i, stmts.size());
            const std::string iban = keys.getText(0), seq = keys.getText(1), first = keys.getText(2);
            Statement sum = db.prepare(
                "SELECT SUM((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE 0 END)) AS CRDTcount,  SUM((CASE WHEN "
                "CdtDbtInd='CRDT' THEN 0 ELSE 1 END)) AS DBITcount,  SUM((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE 0 "
                "END) * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)) AS CRDTamt,  SUM((CASE WHEN "
                "CdtDbtInd='CRDT' THEN 0 ELSE 1 END) * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)) AS "
                "DBITamt FROM Transactions WHERE StmtIBAN=? AND StmtElctrncSeqNb=?");
            sum.bind(1, iban).bind(2, seq);
            ASSERT_TRUE(sum.step());
            xmlNodePtr st = stmts[i++];
            EXPECT_EQ(x.one("c:TxsSummry/c:TtlCdtNtries/c:NbOfNtries", st), sum.getText(0));
            EXPECT_EQ(x.one("c:TxsSummry/c:TtlDbtNtries/c:NbOfNtries", st), sum.getText(1));
            EXPECT_EQ(x.one("c:TxsSummry/c:TtlCdtNtries/c:Sum", st),
                      exportkernel::formatAmount(sum.getDouble(2), true));
            EXPECT_EQ(x.one("c:TxsSummry/c:TtlDbtNtries/c:Sum", st),
                      exportkernel::formatAmount(sum.getDouble(3), true));
            const double opening = CAMTMT940::dGetSaldo(iban, seq, first, false, false, data);
            EXPECT_EQ(x.one("c:Bal[1]/c:Amt", st), exportkernel::formatAmount(opening, false)) << iban << "/" << seq;
            EXPECT_EQ(x.one("c:Bal[1]/c:CdtDbtInd", st), opening >= 0 ? "CRDT" : "DBIT");
        }
        EXPECT_EQ(i, stmts.size());
    }
}

// ---------------------------------------------------------------- round trip

TEST_F(Camt053Test, OurReaderReadsEveryExportBackToTheSameStatements) {
    importFixture();
    struct Original {
        std::string iban, booking, value, party, partyIban, e2e, msgId, mandate, ustrd;
        double amount;
    };
    std::vector<Original> rows;
    {
        Db db(data.string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare(
            "SELECT StmtIBAN, BookgDt, ValDt, PartyNm, PartyIBAN, RefsEndToEndId, RefsMsgId, RefsMndtId, Ustrd, "
            "CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END * (CASE WHEN CdtDbtInd='DBIT' THEN -1 ELSE 1 END) "
            "FROM Transactions ORDER BY StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), BookgDt, rowid");
        while (st.step())
            rows.push_back({st.getText(0), st.getText(1), st.getText(2), st.getText(3), st.getText(4), st.getText(5),
                            st.getText(6), st.getText(7), st.getText(8), st.getDouble(9)});
    }
    ASSERT_EQ(rows.size(), 9u);
    for (std::int64_t p : allProfiles()) {
        SCOPED_TRACE("profile " + std::to_string(p));
        const fs::path out = exportValid(p);
        const fs::path again = tmp.path() / ("again" + std::to_string(p)) / "data.sqlite";
        ASSERT_EQ(CAMTMT940::CreateDatabase(again), "");
        CAMTMT940::bBANKklaar = false;
        ReadCAMT053(out, again);
        Db db(again.string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare(
            "SELECT StmtIBAN, BookgDt, ValDt, PartyNm, PartyIBAN, RefsEndToEndId, RefsMsgId, RefsMndtId, Ustrd, "
            "CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END * (CASE WHEN CdtDbtInd='DBIT' THEN -1 ELSE 1 END) "
            "FROM Transactions ORDER BY rowid");
        std::size_t i = 0;
        const bool parties = p != 66;
        const bool remittance = p == 1 || p == 2 || p == 3 || p == 5 || p == 7;
        while (st.step()) {
            ASSERT_LT(i, rows.size());
            const Original& o = rows[i++];
            EXPECT_EQ(st.getText(0), o.iban);
            EXPECT_EQ(st.getText(1), o.booking);
            EXPECT_EQ(st.getText(2), o.value);
            EXPECT_NEAR(st.getDouble(9), o.amount, 0.001);
            EXPECT_EQ(st.getText(3), parties ? o.party : "");
            EXPECT_EQ(st.getText(4), parties ? o.partyIban : "");
            EXPECT_EQ(st.getText(5), o.e2e);
            EXPECT_EQ(st.getText(6), o.msgId);
            EXPECT_EQ(st.getText(7), o.mandate);
            EXPECT_EQ(st.getText(8), remittance ? exportkernel::removeFirst(o.ustrd, ":86:") : "");
        }
        EXPECT_EQ(i, rows.size());
        // Balances read back: each statement's opening and closing balance.
        Statement b = db.prepare(
            "SELECT StmtIBAN, Tp, Amt, CdtDbtInd, Dt FROM Balansen WHERE Tp IN ('OPBD', 'PRCD', "
            "'CLBD') ORDER BY rowid");
        std::set<std::string> seen;
        while (b.step())
            seen.insert(b.getText(0) + "|" + b.getText(1) + "|" + exportkernel::formatAmount(b.getDouble(2), false) +
                        "|" + b.getText(3) + "|" + b.getText(4));
        EXPECT_TRUE(seen.count("BE68539007547034|CLBD|230.00|CRDT|2024-03-10"))
            << join({seen.begin(), seen.end()}, "\n");
        EXPECT_TRUE(seen.count("NL91ABNA0417164300|CLBD|1904.01|CRDT|2024-03-06"));
        EXPECT_TRUE(seen.count("NL91ABNA0417164300|CLBD|1914.01|CRDT|2024-03-08"));
        EXPECT_TRUE(seen.count("DE89370400440532013000|CLBD|99.95|CRDT|2024-03-12"));
    }
}

// ---------------------------------------------------------------- bad data

TEST_F(Camt053Test, BadDataGivesAValidDocumentWithNoElementFromTheData) {
    freshDataDb();
    std::string accents = std::string(139, 'a');
    for (int i = 0; i < 10; ++i) accents += "é";
    const std::string nasty = "&<>\"' \x01\x1A\x1F \xE9\xFF\xC3 r\r\nn";
    insertRow({{"StmtIBAN", "NL'01 bad\"iban"},
               {"StmtElctrncSeqNb", "1'"},
               {"StmtCcy", "eu"},
               {"MsgId", ""},
               {"StmtId", ""},
               {"BookgDt", "2024-03-04"},
               {"ValDt", "2024-02-30"},
               {"Amt", "12.345"},
               {"CdtDbtInd", "CRDT"},
               {"PartyNm", nasty},
               {"PartyType", "x y"},
               {"PartyIBAN", "123 456 789 & co"},
               {"PartyBIC", "not a bic"},
               {"Ustrd", accents},
               {"AddtlNtryInf", std::string(600, 'i') + "\r\n"},
               {"NtryRef", std::string(50, 'R') + "<"},
               {"RefsEndToEndId", nasty},
               {"RefsMsgId", "\x01"},
               {"DomnCd", "TOOLONG"},
               {"FmlyCd", "<a>"},
               {"SubFmlyCd", ""},
               {"Details", "TRUE"},
               {"AmtDtlsAmt", "2"}});
    insertRow({{"StmtIBAN", "NL'01 bad\"iban"},
               {"StmtElctrncSeqNb", "1'"},
               {"StmtCcy", "eu"},
               {"BookgDt", "2024-03-05T10:11:12"},
               {"ValDt", ""},
               {"Amt", "-7"},
               {"CdtDbtInd", "dbit"},
               {"PartyNm", "\xC3\xFF"},
               {"PartyType", "Cdtr"},
               {"PartyIBAN", ""},
               {"Ustrd", ":86:"}});
    // (An amount stored empty is left out of every export: UnreadAmountTest. This row's is a real 0.)
    insertRow({{"StmtIBAN", ""},
               {"StmtElctrncSeqNb", ""},
               {"BookgDt", "2024-03-06"},
               {"Amt", "0"},
               {"CdtDbtInd", ""},
               {"PartyNm", "Only name"},
               {"PartyIBAN", "NL91ABNA0417164300"}});
    const std::set<std::string> allowed = {"Document",
                                           "BkToCstmrStmt",
                                           "GrpHdr",
                                           "MsgId",
                                           "CreDtTm",
                                           "MsgPgntn",
                                           "PgNb",
                                           "LastPgInd",
                                           "AddtlInf",
                                           "Stmt",
                                           "Id",
                                           "ElctrncSeqNb",
                                           "LglSeqNb",
                                           "FrToDt",
                                           "FrDtTm",
                                           "ToDtTm",
                                           "Acct",
                                           "IBAN",
                                           "Othr",
                                           "Tp",
                                           "Cd",
                                           "Ccy",
                                           "Nm",
                                           "Ownr",
                                           "Svcr",
                                           "FinInstnId",
                                           "BIC",
                                           "BICFI",
                                           "Bal",
                                           "CdOrPrtry",
                                           "Amt",
                                           "CdtDbtInd",
                                           "Dt",
                                           "TxsSummry",
                                           "TtlNtries",
                                           "NbOfNtries",
                                           "Sum",
                                           "TtlCdtNtries",
                                           "TtlDbtNtries",
                                           "TtlNtriesPerBkTxCd",
                                           "TtlNetNtryAmt",
                                           "BkTxCd",
                                           "Domn",
                                           "Fmly",
                                           "SubFmlyCd",
                                           "Prtry",
                                           "Issr",
                                           "Ntry",
                                           "NtryRef",
                                           "RvslInd",
                                           "Sts",
                                           "BookgDt",
                                           "ValDt",
                                           "AcctSvcrRef",
                                           "NtryDtls",
                                           "TxDtls",
                                           "Refs",
                                           "EndToEndId",
                                           "MndtId",
                                           "RltdPties",
                                           "Cdtr",
                                           "Dbtr",
                                           "CdtrAcct",
                                           "DbtrAcct",
                                           "RltdAgts",
                                           "CdtrAgt",
                                           "DbtrAgt",
                                           "RmtInf",
                                           "Ustrd",
                                           "AddtlTxInf",
                                           "AddtlNtryInf"};
    for (std::int64_t p : allProfiles()) {
        SCOPED_TRACE("profile " + std::to_string(p));
        const fs::path out = exportValid(p);
        Xml x(out);
        ASSERT_TRUE(x.ok());
        for (const auto& name : x.elementNames()) EXPECT_TRUE(allowed.count(name)) << name;
        EXPECT_EQ(x.nodes("//c:Ntry").size(), 3u);
        // A required identifier the data leaves empty is made as the ING profile makes it.
        if (p == 6 || p == 99) {
            EXPECT_EQ(x.one("//c:GrpHdr/c:MsgId"), "202404050000000_20240405070509000");
            EXPECT_EQ(x.one("//c:Stmt[2]/c:Id"), "202404050705090130000001");
        }
        // An account that is no IBAN stands under Othr.
        EXPECT_EQ(x.one("//c:Stmt[2]/c:Acct/c:Id/c:Othr/c:Id"), "NL'01 bad\"iban");
        EXPECT_EQ(x.one("//c:Stmt[1]/c:Acct/c:Id/c:Othr/c:Id"), "NOTPROVIDED");
        EXPECT_EQ(x.one("//c:Stmt[2]/c:Ntry[1]/c:Amt/@Ccy"), "XXX");
        // The detail row's own amount; the negative "dbit" is a credit of 7.
        EXPECT_EQ(x.all("//c:Stmt[2]/c:Ntry/c:Amt"), (std::vector<std::string>{"2.00", "7.00"}));
        EXPECT_EQ(x.all("//c:Stmt[2]/c:Ntry/c:CdtDbtInd"), (std::vector<std::string>{"CRDT", "CRDT"}));
        // The unreadable value date falls back to the booking date.
        EXPECT_EQ(x.all("//c:Stmt[2]/c:Ntry/c:ValDt/c:Dt"), (std::vector<std::string>{"2024-03-04", "2024-03-05"}));
        EXPECT_EQ(x.all("//c:Stmt[2]/c:Ntry/c:BookgDt/c:Dt"), (std::vector<std::string>{"2024-03-04", "2024-03-05"}));
        if (p != 66) {
            // "x y" is no element; the role follows the indicator (a credit: the counterparty paid).
            EXPECT_EQ(x.one("//c:Stmt[2]/c:Ntry[1]//c:RltdPties/c:Dbtr/c:Nm"), "&<>\"'   r\r\nn");
            EXPECT_EQ(x.one("//c:Stmt[2]/c:Ntry[1]//c:RltdPties/c:DbtrAcct/c:Id/c:Othr/c:Id"), "123 456 789 & co");
            EXPECT_TRUE(x.nodes("//c:Stmt[2]/c:Ntry[1]//c:RltdAgts").empty());
            // A name of broken bytes only is no party.
            EXPECT_TRUE(x.nodes("//c:Stmt[2]/c:Ntry[2]//c:RltdPties").empty());
        }
        if (p == 1 || p == 2 || p == 3 || p == 5 || p == 7) {
            const std::string remittance =
                p == 7 ? x.one("//c:Stmt[2]/c:Ntry[1]//c:AddtlTxInf") : x.one("//c:Stmt[2]/c:Ntry[1]//c:Ustrd");
            EXPECT_EQ(exportkernel::charCount(remittance), 140u);
            EXPECT_TRUE(endsWith(remittance, "aé"));
            EXPECT_TRUE(x.nodes("//c:Stmt[2]/c:Ntry[2]//c:RmtInf").empty());
        }
        if (p != 7) {
            EXPECT_EQ(exportkernel::charCount(x.one("//c:Stmt[2]/c:Ntry[1]/c:AddtlNtryInf")), 500u);
        }
    }
}

// ---------------------------------------------------------------- failures

TEST_F(Camt053Test, FailuresEndTheRunWithTheReportBlockAndTheDoneFlag) {
    struct Case {
        const char* name;
        std::function<fs::path()> prepare;  // answers the target
        const char* codeText;               // in row 3
        int systemError;                    // row 6 says the system refused the target so; 0: another text
    };
    const std::vector<Case> cases = {
        {"no data database", [&] { return tmp.path() / "exports" / "a.xml"; }, "data.sqlite", 0},
        {"missing folder",
         [&] {
             importFixture();
             return tmp.path() / "missing" / "a.xml";
         },
         "No such file or directory", ENOENT},
        {"full disk",
         [&] {
             importFixture();
             return fs::path("/dev/full");
         },
         "No space left on device", ENOSPC},
        {"nothing under the filter",
         [&] {
             importFixture();
             DECLenFUNCT::sMainFilter = "|(BookgDt BETWEEN '2030-01-01' AND '2030-12-31')";
             return tmp.path() / "exports" / "a.xml";
         },
         "geen transacties", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(data, ec);
        DECLenFUNCT::sMainFilter.clear();
        ErrorModule::ResetERROR();
        ErrorModule::bIsError = false;
        const std::size_t header = ErrorModule::sErrorData.size();
        const fs::path target = c.prepare();
        const bool device = target == "/dev/full";
        if (device && !fs::exists(target)) continue;
        if (!device) {
            fs::create_directories(tmp.path() / "exports");
            writeFile(tmp.path() / "exports" / "a.xml", "the export of last week");
        }
        CAMTMT940::iBANKcurrent = 17;  // what an earlier run left
        CAMTMT940::fBankFiles = {target};
        CAMTMT940::sBANKtype.set("10");
        CAMTMT940::bBANKklaar = false;
        WriteCAMT053(1);
        EXPECT_TRUE(CAMTMT940::bBANKklaar);
        EXPECT_TRUE(ErrorModule::bIsError);
        const auto all = ErrorModule::sErrorData.get();
        ASSERT_EQ(all.size(), header + 8);
        const std::vector<std::string> rows(all.begin() + static_cast<std::ptrdiff_t>(header), all.end());
        EXPECT_EQ(rows[0], "WRITE, BANKTYPE : 10");
        EXPECT_EQ(rows[1], "");
        EXPECT_TRUE(startsWith(rows[2], "Foutcode / naam        : ")) << rows[2];
        EXPECT_NE(rows[2].find(c.codeText), std::string::npos) << rows[2];
        EXPECT_TRUE(startsWith(rows[3], "Regel / row                   : ")) << rows[3];
        EXPECT_EQ(rows[4], "");
        // A target the system refused is named, with the reason in words (before: one fixed text
        // that named neither).
        if (c.systemError != 0)
            EXPECT_EQ(rows[5], exportkernel::fileFailureText(target, c.systemError));
        else
            EXPECT_FALSE(rows[5].empty());
        EXPECT_EQ(rows[6], "");
        EXPECT_EQ(rows[7], std::string(78, '-'));
        // The file that was there is kept; no half file and no temporary file is left.
        if (!device) {
            EXPECT_EQ(readFile(tmp.path() / "exports" / "a.xml"), "the export of last week");
            int files = 0;
            for (const auto& e : fs::directory_iterator(tmp.path() / "exports")) files += e.is_regular_file();
            EXPECT_EQ(files, 1);
        }
    }
}

TEST_F(Camt053Test, ACancelledRunWritesNothingAndReportsNothing) {
    importFixture();
    CAMTMT940class::requestStop();
    const fs::path target = exportCamt(1);
    EXPECT_TRUE(CAMTMT940::bBANKklaar);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(errorRows().empty());
    EXPECT_FALSE(ErrorModule::bIsError);
}

TEST_F(Camt053Test, TheConverterClassForwardsToTheWriter) {
    importFixture();
    const fs::path target = tmp.path() / "exports" / "via-class.xml";
    fs::create_directories(target.parent_path());
    CAMTMT940::fBankFiles = {target};
    CAMTMT940class converter;
    converter.WriteCAMT053(5);
    EXPECT_EQ(schemaErrors(schemaOfProfile(5), target), "");
    EXPECT_TRUE(writerAvailable("10"));
    // Profile 5 looks the servicer up; BE 539 has no BIC in the list, so no servicer is written.
    Xml x(target);
    EXPECT_TRUE(x.nodes("//c:Stmt[1]/c:Acct/c:Svcr").empty());
    EXPECT_EQ(x.one("//c:Stmt[3]/c:Acct/c:Svcr/c:FinInstnId/c:BIC"), "ABNANL2A");
}

}  // namespace
