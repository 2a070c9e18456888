// Entries an export leaves out (an amount the reader could not read) never make the file state a
// figure the bank did not: a statement file then states the bank's closing balance as the data set
// holds it, so that the file shows the gap to any reader that checks it, and everywhere else the
// closing balance stays the opening moved by the entries. Each warning about an entry left out names
// the entry; the workbook's info sheet counts what the workbook holds. The round trip of every
// reader's fixtures through every writer our readers read back keeps the count and the signed sum,
// and reports the gap of an entry left out.
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "WriterTestSupport.h"
#include "XlsxDump.h"
#include "convert/BankFileType.h"
#include "convert/Commandline.h"
#include "core/RunReport.h"
#include "core/Text.h"
#include "readers/coda/ReadCODA.h"
#include "readers/ofx/ReadOFX10.h"
#include "store/Statements.h"

using namespace writertest;
using json = nlohmann::json;

namespace {

// The written rows of a data set as the export counts them (a date and an amount it can write),
// each rounded to cents, and those it leaves out.
struct Counted {
    std::int64_t rows = 0, leftOut = 0;
    double signedSum = 0;
};

Counted counted(const fs::path& db) {
    Db d(db.string(), "", OpenMode::ReadOnly);
    Statement st = d.prepare(
        "SELECT CASE WHEN lower(Details) = 'true' THEN AmtDtlsAmt ELSE Amt END AS a, "
        "typeof(CASE WHEN lower(Details) = 'true' THEN AmtDtlsAmt ELSE Amt END), lower(ifnull(CdtDbtInd, '')), "
        "date(substr(BookgDt, 1, 10)) IS substr(BookgDt, 1, 10) OR date(substr(ValDt, 1, 10)) IS substr(ValDt, 1, 10) "
        "FROM Transactions");
    Counted c;
    while (st.step()) {
        const std::string type = st.getText(1);
        const double amount = st.getDouble(0);
        if ((type != "integer" && type != "real") || !exportkernel::amountFits(amount) || st.getInt64(3) == 0) {
            ++c.leftOut;
            continue;
        }
        ++c.rows;
        const bool debit = (st.getText(2) == "dbit") != (amount < 0);
        c.signedSum += (debit ? -1 : 1) * std::round(std::fabs(amount) * 100) / 100;
    }
    return c;
}

class LeftOutEntriesTest : public ExportWithSettingsTest {
protected:
    // Reads a written file back into a fresh data set with the reader its kind detects; answers what
    // the read reported, rows and message in one text. The empty data set is made once and copied.
    std::string readBack(const fs::path& file, const fs::path& db) {
        const fs::path empty = tmp.path() / "empty.sqlite";
        if (!fs::exists(empty)) {
            EXPECT_EQ(CAMTMT940::CreateDatabase(empty), "");
        }
        fs::copy_file(empty, db, fs::copy_options::overwrite_existing);
        return readInto(file, db);
    }
    std::string readInto(const fs::path& file, const fs::path& db) {
        const std::string code = CAMTMT940::sGetTypeBankOfFile(file);
        const filekinds::FileKind* kind = filekinds::byCode(code);
        EXPECT_TRUE(kind && kind->read) << file << " read as " << code;
        if (!kind || !kind->read) return {};
        CAMTMT940::sBANKtype.set(code);
        CAMTMT940::bBANKklaar = false;
        CAMTMT940class converter;
        converter.fFile = file;
        converter.fDatabase = db;
        const RunReport report = kind->read(converter);
        return join(report.rows, "\n") + "\n" + report.message;
    }
    // The signed closing balance (CLBD) of a data set, the last stored.
    static double closingOf(const fs::path& db) {
        Db d(db.string(), "", OpenMode::ReadOnly);
        Statement st = d.prepare(
            "SELECT CASE WHEN CdtDbtInd = 'DBIT' THEN -Amt ELSE Amt END FROM Balansen WHERE Tp = 'CLBD' "
            "ORDER BY rowid DESC LIMIT 1");
        return st.step() ? st.getDouble(0) : NAN;
    }
    // The files a writer made for a target (CODA: one per account beside it).
    static std::vector<fs::path> written(const std::string& code, const fs::path& target) {
        if (code != "30") return {target};
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(target.parent_path()))
            if (e.path().filename().string().find("_" + target.filename().string()) != std::string::npos)
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    int convert(const fs::path& input, const std::string& kind, const fs::path& out) {
        err.str("");
        CAMTMT940class converter;
        return CommandlineExecute(input.string() + " -e " + kind + " -o " + out.string(), err, converter);
    }
    std::ostringstream err;
};

struct Kind {
    std::string code;
    std::int64_t profile;
    std::string grouping;  // MT940: DAGAFSLUITINGAAN ("true": one statement per imported statement)
};

std::string traceOf(const Kind& k) { return k.code + " profile " + std::to_string(k.profile) + " " + k.grouping; }

// ---------------------------------------------------------------- the bank's closing balance

// Opening 100.00, a debit of "2O,00" that could not be read (the bank's 20.00), a credit of 5.00,
// closing 85.00. Every kind states 85.00, never the 105.00 of the entries it holds; read back, the
// statement check reports the gap of 20.00. (OFX carries no opening balance: its reader works the
// opening out from the closing, so its file states 85.00 and no reader can see a gap.)
TEST_F(LeftOutEntriesTest, EveryKindStatesTheBanksClosingBalanceAndTheGapIsReportedOnReadingBack) {
    const fs::path source = fixture("left_out/one_unreadable.sta");
    std::vector<Kind> kinds = {{"30", 0, ""}, {"11", 0, ""}, {"96", 0, ""}, {"95", 0, ""}};
    for (std::int64_t p : allProfiles()) kinds.push_back({"10", p, ""});
    for (const std::string grouping : {"true", "false"})
        for (std::int64_t p : {1, 2, 3, 5, 6}) kinds.push_back({"20", p, grouping});
    const std::string leftOut =
        "Bedrag ontbreekt: bestand one_unreadable.sta, rekening NL91ABNA0417164300, afschrift 00042/001, datum "
        "2024-05-02, post 1: het bedrag kon bij het inlezen niet worden gelezen; de transactie staat niet in de export.";
    const std::string gap = "eindsaldo volgens het bestand 85,00, ingelezen 105,00, verschil +20,00";
    for (const Kind& k : kinds) {
        SCOPED_TRACE(traceOf(k));
        CAMTMT940::iNTRYcount = 0;  // as at the start of every import
        importMt940(source);
        if (!k.grouping.empty()) DECLenFUNCT::SetALGEMEEN("DAGAFSLUITINGAAN", k.grouping);
        ErrorModule::ResetERROR();
        const fs::path out = exportTo(k.code, k.profile,
                                      "out-" + k.code + "-" + std::to_string(k.profile) + k.grouping +
                                          (k.code == "95" ? ".xlsx" : ""));
        EXPECT_EQ(errorRows(), std::vector<std::string>{leftOut});
        if (k.code == "96") {
            const std::string page = readFile(out);
            EXPECT_NE(page.find("Closing balance on <span class=\"bold\"><bdi>2024-05-03</bdi></span></td>\r\n"
                                "\t\t\t<td class =\"alignR bold\">85.00 C</td>"),
                      std::string::npos)
                << page;
            continue;
        }
        if (k.code == "95") {
            // The one row stands after the entry left out: its balance is the bank's closing balance.
            for (const auto& sheet : kvtest::loadWorkbook(out))
                if (sheet["name"] == "Mutaties") {
                    EXPECT_EQ(sheet["cells"]["N2"]["value"], 85);
                    EXPECT_FALSE(sheet["cells"].contains("N3"));
                }
            continue;
        }
        const std::vector<fs::path> files = written(k.code, out);
        ASSERT_EQ(files.size(), 1u);
        const std::string text = readFile(files[0]);
        if (k.code == "10") {
            EXPECT_EQ(schemaErrors(schemaOfProfile(k.profile), out), "");
            Xml x(out);
            EXPECT_EQ(x.one("//c:Bal[c:Tp/c:CdOrPrtry/c:Cd='CLBD']/c:Amt"), "85.00");
            EXPECT_EQ(x.one("//c:Bal[c:Tp/c:CdOrPrtry/c:Cd='CLBD']/c:Dt/c:Dt"), "2024-05-03");
        }
        if (k.code == "20") {
            EXPECT_NE(text.find(k.profile == 3 ? ":62F:C240503EUR000000000085,00\r\n" : ":62F:C240503EUR85,00\r\n"),
                      std::string::npos)
                << text;
        }
        if (k.code == "30") {
            EXPECT_NE(text.find("\r\n8000NL91ABNA0417164300                EUR0000000000085000030524 "),
                      std::string::npos)
                << text;
        }
        if (k.code == "11") {
            EXPECT_NE(text.find("<BALAMT>85.00\r\n"), std::string::npos) << text;
        }
        const fs::path again = tmp.path() / "again.sqlite";
        const std::string report = readBack(files[0], again);
        const Counted back = counted(again);
        EXPECT_EQ(back.rows, 1);
        EXPECT_NEAR(back.signedSum, 5.00, 0.001);
        EXPECT_NEAR(closingOf(again), 85.00, 0.001);
        if (k.code == "11") {
            EXPECT_EQ(report.find("eindsaldo"), std::string::npos) << report;
        } else {
            EXPECT_NE(report.find(gap), std::string::npos) << report;
        }
    }
}

// Only where entries of a statement were left out, and only with a closing balance the data set holds
// in a form a file can state for a statement the export takes whole, is that balance written;
// everywhere else the opening plus the entries.
TEST_F(LeftOutEntriesTest, TheBanksClosingBalanceOnlyWhereAnEntryWasLeftOut) {
    freshDataDb();
    const std::string account = "NL91ABNA0417164300";
    auto row = [&](const std::string& seq, const std::string& day, const std::string& amt, const std::string& side,
                   const std::string& ccy = "EUR") {
        std::map<std::string, std::string> values = {{"StmtIBAN", account}, {"StmtElctrncSeqNb", seq},
                                                     {"StmtCcy", ccy},      {"BookgDt", day},
                                                     {"ValDt", day},        {"CdtDbtInd", side},
                                                     {"Details", "false"}};
        if (!amt.empty()) values["Amt"] = amt;
        insertRow(values);
    };
    auto closing = [&](const std::string& seq, const std::string& amt, const std::string& side, const std::string& day,
                       const std::string& ccy = "EUR") {
        Db db(data.string());
        Statement st = db.prepare(
            "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES (?, 'CLBD', ?, ?, ?, "
            "?, ?)");
        st.bind(1, account).bind(2, amt).bind(3, ccy).bind(4, side).bind(5, day).bind(6, seq);
        st.run();
    };
    // 1: an entry left out, the closing held (the later of two): the bank's, on its own date.
    row("1", "2024-05-02", "10", "CRDT");
    row("1", "2024-05-03", "", "DBIT");
    closing("1", "70", "CRDT", "2024-05-03");
    closing("1", "60", "DBIT", "2024-05-04");
    // 2: an entry left out, no closing held.
    row("2", "2024-05-06", "10", "CRDT");
    row("2", "2024-05-06", "", "DBIT");
    // 3: nothing left out: the entries, whatever the bank's closing says.
    row("3", "2024-05-07", "10", "CRDT");
    closing("3", "999", "CRDT", "2024-05-07");
    // 4, 5, 6: a closing in another currency, without its side, without an amount.
    for (const std::string seq : {"4", "5", "6"}) {
        row(seq, "2024-05-08", "10", "CRDT");
        row(seq, "2024-05-08", "", "CRDT");
    }
    closing("4", "50", "CRDT", "2024-05-08", "USD");
    closing("5", "50", "", "2024-05-08");
    closing("6", "", "CRDT", "2024-05-08");
    struct Expect {
        std::string number;
        std::int64_t leftOut;
        double closing;  // with an opening of 100
        std::string date;
    };
    const std::vector<Expect> perStatement = {{"1", 1, -60, "2024-05-04"}, {"2", 1, 110, "2024-05-06"},
                                              {"3", 0, 110, "2024-05-07"}, {"4", 1, 110, "2024-05-08"},
                                              {"5", 1, 110, "2024-05-08"}, {"6", 1, 110, "2024-05-08"}};
    Db db(data.string(), "", OpenMode::ReadOnly);
    {
        exportkernel::StatementReader rows(db, "", false);
        std::size_t i = 0;
        while (rows.nextStatement()) {
            ASSERT_LT(i, perStatement.size());
            const Expect& e = perStatement[i++];
            const exportkernel::StatementTotals& t = rows.totals();
            SCOPED_TRACE(t.number);
            EXPECT_EQ(t.number, e.number);
            EXPECT_EQ(t.leftOut, e.leftOut);
            EXPECT_DOUBLE_EQ(exportkernel::closingBalance(100, t), e.closing);
            EXPECT_EQ(exportkernel::closingDate(t), e.date);
        }
        EXPECT_EQ(i, perStatement.size());
    }
    // One statement per account: the closing balance of the statement of its last row, as held.
    closing("6", "42.5", "CRDT", "2024-05-08");
    {
        exportkernel::StatementReader byAccount(db, "", false, true);
        ASSERT_TRUE(byAccount.nextStatement());
        EXPECT_EQ(byAccount.totals().leftOut, 5);
        EXPECT_DOUBLE_EQ(exportkernel::closingBalance(100, byAccount.totals()), 42.5);
    }

    // A statement the main filter cuts ends elsewhere than the bank's closing balance: computed.
    row("7", "2024-05-10", "10", "CRDT");
    row("7", "2024-05-10", "", "DBIT");
    row("7", "2024-05-11", "5", "CRDT");
    closing("7", "80", "CRDT", "2024-05-11");
    for (const std::string filter : {"", " WHERE BookgDt <= '2024-05-10'"}) {
        SCOPED_TRACE(filter);
        exportkernel::StatementReader rows(db, filter, false);
        while (rows.nextStatement() && rows.totals().number != "7") {
        }
        ASSERT_EQ(rows.totals().number, "7");
        EXPECT_EQ(rows.totals().leftOut, 1);
        EXPECT_DOUBLE_EQ(exportkernel::closingBalance(100, rows.totals()), filter.empty() ? 80 : 110);
    }
}

// A running balance (the workbook's) runs from the opening up to the entry left out, and after it is
// the bank's closing balance counted back; an entry left out without a date stands nowhere, so the
// balance is then the opening moved by the entries, as without a closing balance.
TEST_F(LeftOutEntriesTest, TheWorkbooksRunningBalanceEndsInTheBanksClosingBalance) {
    const std::string account = "NL91ABNA0417164300";
    struct Entry {
        std::string day, amt, side;
    };
    struct Case {
        std::string name;
        std::vector<Entry> entries;
        std::vector<double> balances;
    };
    // Opening 100, the bank's closing 92: 100 + 10 - 20 + 5 - 3.
    const Case cases[] = {
        {"dated",
         {{"2024-05-01", "10", "CRDT"}, {"2024-05-02", "", "DBIT"}, {"2024-05-03", "5", "CRDT"}, {"2024-05-04", "3", "DBIT"}},
         {110, 95, 92}},
        {"without a date",
         {{"2024-05-01", "10", "CRDT"}, {"", "", "DBIT"}, {"2024-05-03", "5", "CRDT"}, {"2024-05-04", "3", "DBIT"}},
         {110, 115, 112}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshDataDb();
        for (const Entry& e : c.entries) {
            std::map<std::string, std::string> values = {{"StmtIBAN", account}, {"StmtElctrncSeqNb", "7"},
                                                         {"StmtCcy", "EUR"},    {"CdtDbtInd", e.side},
                                                         {"Details", "false"}};
            if (!e.day.empty()) values["BookgDt"] = values["ValDt"] = e.day;
            if (!e.amt.empty()) values["Amt"] = e.amt;
            insertRow(values);
        }
        insertBalance(account, "PRCD", "100", "CRDT", "2024-04-30", "7");
        insertBalance(account, "CLBD", "92", "CRDT", "2024-05-04", "7");
        const fs::path out = exportTo("95", 0, "running.xlsx");
        std::vector<double> balances;
        for (const auto& sheet : kvtest::loadWorkbook(out))
            if (sheet["name"] == "Mutaties")
                for (int r = 2; sheet["cells"].contains("N" + std::to_string(r)); ++r)
                    balances.push_back(sheet["cells"]["N" + std::to_string(r)]["value"].get<double>());
        EXPECT_EQ(balances, c.balances);
    }
}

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
        "Bedrag niet schrijfbaar: " + head +
            "datum 2024-05-01, post 8, referentie SVC-8: bedrag '1e+300' is geen "
            "eindig getal of heeft meer dan 15 cijfers; de transactie staat niet in "
            "de export.",
        "Bedrag ontbreekt: " + head +
            "datum 2024-05-01, referentie E2E-9: het bedrag kon bij het inlezen niet "
            "worden gelezen; de transactie staat niet in de export.",
        "Bedrag ontbreekt: " + head +
            "datum 2024-05-01, rij 4: het bedrag kon bij het inlezen niet worden gelezen; "
            "de transactie staat niet in de export.",
        "Geen geldige boek- of valutadatum: " + head +
            "post 11 (boekdatum 'morgen', valutadatum 'gisteren'); de "
            "transactie staat niet in de export."};
    DECLenFUNCT::bUSEvalDT = true;
    ErrorModule::ResetERROR();
    exportTo("10", 1, "named.xml");
    EXPECT_EQ(errorRows(), expected);
}

// ---------------------------------------------------------------- round trips

// Warnings about a statement's figures that neither these fixtures nor a file of ours read back
// give: a second opening or closing line of an MT940 statement, a CODA record 8 of another statement
// number, an MT942 totals line in another currency, an OFX amount against its transaction type; read
// back, no second balance of any kind either.
const std::vector<std::string> kNeverOnTheseFixtures = {"een tweede saldo :6", "noemt afschriftnummer", "totaalregel",
                                                        "(<TRNTYPE>)"};
const std::vector<std::string> kNeverOnReadingBack = {"een tweede saldo", "noemt afschriftnummer", "totaalregel",
                                                      "(<TRNTYPE>)"};

// Every reader's statement fixtures, through every writer whose files our readers read: the count and
// the signed sum of the entries written come back, and a statement that left an entry out and whose
// bank closing balance tells another figure than its entries reports that gap on reading back.
TEST_F(LeftOutEntriesTest, EveryReadersFixturesRoundTripThroughEveryWriterWithTheirGaps) {
    std::vector<fs::path> sources;
    for (const char* folder : {"camt", "camt_check", "mt940", "coda", "ofx", "json", "writer_faults", "left_out"})
        for (const auto& e : fs::directory_iterator(fixture(folder)))
            if (e.is_regular_file()) sources.push_back(e.path());
    std::sort(sources.begin(), sources.end());
    const std::vector<Kind> kinds = {{"10", 1, ""}, {"20", 1, "true"}, {"20", 1, "false"}, {"30", 0, ""}, {"11", 0, ""}};
    int files = 0, gaps = 0;
    for (const fs::path& source : sources) {
        const std::string name = source.filename().string();
        const std::string code = CAMTMT940::sGetTypeBankOfFile(source);
        if (startsWith(name, "broken") || code == kindcode::kMt942 || !filekinds::byCode(code)) continue;
        SCOPED_TRACE(source.parent_path().filename().string() + "/" + name);
        CAMTMT940::iNTRYcount = 0;
        const std::string imported = readBack(source, data);
        for (const std::string& never : kNeverOnTheseFixtures)
            EXPECT_EQ(imported.find(never), std::string::npos) << imported;
        const Counted original = counted(data);
        if (original.rows == 0) continue;
        ++files;
        // The statement check of the import saw the bank's closing balance differ from the entries
        // stored; with an entry left out the written file keeps that difference.
        const bool gap = original.leftOut > 0 && imported.find("eindsaldo volgens het bestand") != std::string::npos;
        gaps += gap;
        const fs::path kept = tmp.path() / "original.sqlite";
        fs::copy_file(data, kept, fs::copy_options::overwrite_existing);
        for (const Kind& k : kinds) {
            SCOPED_TRACE(traceOf(k));
            fs::copy_file(kept, data, fs::copy_options::overwrite_existing);
            if (!k.grouping.empty()) DECLenFUNCT::SetALGEMEEN("DAGAFSLUITINGAAN", k.grouping);
            fs::remove_all(tmp.path() / "exports");
            ErrorModule::ResetERROR();
            const fs::path out = exportTo(k.code, k.profile, "round.out");
            EXPECT_FALSE(ErrorModule::bIsError) << join(errorRows(), "\n");
            const fs::path again = tmp.path() / "again.sqlite";
            std::string report;
            for (const fs::path& file : written(k.code, out))
                report += file == written(k.code, out).front() ? readBack(file, again) : readInto(file, again);
            for (const std::string& never : kNeverOnReadingBack)
                EXPECT_EQ(report.find(never), std::string::npos) << report;
            const Counted back = counted(again);
            EXPECT_EQ(back.rows, original.rows);
            EXPECT_EQ(back.leftOut, 0);
            EXPECT_NEAR(back.signedSum, original.signedSum, 0.005);
            if (k.code != "11") {
                EXPECT_EQ(report.find("eindsaldo volgens het bestand") != std::string::npos, gap) << report;
            }
            // What our own files hold is never told as missing or malformed when read back.
            for (const char* said : {"zonder eindsaldo (CLBD)", "tussensaldo", "papieren vorm",
                                     "ongeldige datum en tijd", "geen afschrift gevonden"})
                EXPECT_EQ(report.find(said), std::string::npos) << report;
        }
    }
    EXPECT_GE(files, 25);
    EXPECT_GE(gaps, 1);
}

// Every CAMT profile's file read back: no closing balance missing, no interim balance, IBAN or
// date-time told (the profiles differ in what they write of a statement).
TEST_F(LeftOutEntriesTest, EveryCamtProfileReadsBackWithoutANote) {
    for (const char* source :
         {"camt/camt053_v02_full.xml", "mt940/totals/balances.sta", "coda/totals/thousandths.cod"}) {
        SCOPED_TRACE(source);
        CAMTMT940::iNTRYcount = 0;
        readBack(fixture(source), data);
        const fs::path kept = tmp.path() / "original.sqlite";
        fs::copy_file(data, kept, fs::copy_options::overwrite_existing);
        for (std::int64_t profile = 1; profile <= 5; ++profile) {
            SCOPED_TRACE(profile);
            fs::copy_file(kept, data, fs::copy_options::overwrite_existing);
            fs::remove_all(tmp.path() / "exports");
            ErrorModule::ResetERROR();
            const fs::path out = exportTo("10", profile, "profile.xml");
            const fs::path again = tmp.path() / "again.sqlite";
            std::string report;
            for (const fs::path& file : written("10", out))
                report += file == written("10", out).front() ? readBack(file, again) : readInto(file, again);
            for (const char* said : {"zonder eindsaldo (CLBD)", "tussensaldo", "papieren vorm",
                                     "ongeldige datum en tijd", "geen afschrift gevonden"})
                EXPECT_EQ(report.find(said), std::string::npos) << report;
        }
    }
}

}  // namespace
