// The MT940 reader (and the CAMT reader, below) tallies the rows it stores into an empty table, so that the facts of the batch
// (counts and sums per side, first and last booking date, currency) need not read every row again.
// The facts from the tally must be exactly those the summary query over the table gives, for every
// file the reader takes (broken ones included), and for the values SQLite judges in its own way.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MT940TestSupport.h"
#include "convert/BatchFacts.h"
#include "readers/camt/ReadCAMT053.h"
#include "store/DataSetChange.h"
#include "store/StoredRowFacts.h"

using namespace mt940test;

namespace {

const std::vector<std::string> kFactKeys = {"transactionsCdt", "transactionsDbt", "TOTamtCdt", "TOTamtDbt",
                                            "StartDate",       "EndDate",         "Currency"};

// The row facts as writeRowFacts writes them, with or without a tally.
std::map<std::string, std::string> rowFacts(const fs::path& dbFile, const StoredRowFacts::Tally* tally) {
    Db db(dbFile.string(), "", OpenMode::ReadWrite);
    Transaction tx(db);
    DataSetChange::writeRowFacts(db, DataSetChange::FactWrite::All, tally);
    std::map<std::string, std::string> facts;
    for (const std::string& key : kFactKeys) {
        Statement st = db.prepare("SELECT info FROM Generiek WHERE veld = ?");
        st.bind(1, key);
        facts[key] = st.step() ? st.getText(0) : "<none>";
    }
    tx.commit();
    return facts;
}

class MT940RowFacts : public MT940Test {};

TEST_F(MT940RowFacts, TheTallyOfEveryFixtureGivesTheFactsOfTheQuery) {
    int tallied = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(KV_FIXTURES) / "mt940")) {
        const fs::path file = entry.path();
        SCOPED_TRACE(file.filename().string());
        fs::remove(db_);
        ASSERT_EQ(CAMTMT940::CreateDatabase(db_), "");
        CAMTMT940::resetToInitial();
        read(file, file.filename().string().find("mt942") != std::string::npos);

        std::optional<StoredRowFacts::Tally> tally = StoredRowFacts::take(db_);
        const std::int64_t rows = static_cast<std::int64_t>(transactions().size());
        if (rows == 0) continue;
        ASSERT_TRUE(tally) << "a file read into an empty table leaves its tally";
        ASSERT_TRUE(tally->usable());
        EXPECT_EQ(tally->rows(), rows);
        ++tallied;
        EXPECT_EQ(rowFacts(db_, &*tally), rowFacts(db_, nullptr));
    }
    EXPECT_GT(tallied, 25);
}

// Rows are stored many to a statement, the rest of a batch and the rows before a balance one by
// one: statements of 37, 1 and 270 entries (no multiple of a group, batches crossed), dates and
// sides changing from entry to entry, one entry without a date. The tally counts every row once.
TEST_F(MT940RowFacts, TheTallyOfRowsStoredManyToAStatementGivesTheFactsOfTheQuery) {
    const fs::path file = dir_ / "groups.sta";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        int n = 0;
        const int sizes[] = {37, 1, 270};
        for (int s = 0; s < 3; ++s) {
            std::fprintf(f, ":20:REF%d\r\n:25:NL0%dBANK000000000%d\r\n:28C:%d\r\n:60F:C221231EUR0,00\r\n", s, s + 1,
                         s + 1, s + 1);
            for (int i = 0; i < sizes[s]; ++i) {
                ++n;
                const char* date = n == 77 ? "23AB01" : nullptr;
                if (date)
                    std::fprintf(f, ":61:%sC%d,%02dNTRFNONREF\r\n", date, n, n % 100);
                else
                    std::fprintf(f, ":61:23%02d%02d%c%d,%02dNTRFNONREF\r\n", n % 12 + 1, n % 28 + 1,
                                 n % 3 == 0 ? 'D' : 'C', n * 7, n % 100);
                std::fprintf(f, ":86:/REMI/USTD//payment %d/\r\n", n);
            }
            std::fprintf(f, ":62F:C231231EUR0,00\r\n");
        }
        std::fclose(f);
    }
    read(file);
    std::optional<StoredRowFacts::Tally> tally = StoredRowFacts::take(db_);
    ASSERT_EQ(transactions().size(), 308u);
    ASSERT_TRUE(tally);
    ASSERT_TRUE(tally->usable());
    EXPECT_EQ(tally->rows(), 308);
    EXPECT_EQ(rowFacts(db_, &*tally), rowFacts(db_, nullptr));
}

// Rows as SQLite's summary query sees them: every case is a set of rows inserted by SQL, and the
// same values given to a tally.
struct TallyRow {
    std::optional<std::string> mark, details;
    std::optional<double> amt, detailAmt;
    std::optional<std::string> date, currency;
};

TEST_F(MT940RowFacts, TheTallyJudgesValuesAsTheQueryDoes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto none = std::nullopt;
    const std::vector<std::pair<const char*, std::vector<TallyRow>>> cases = {
        {"marks: only CRDT is a credit, no mark and lower case are debits",
         {{"CRDT", "false", 10.0, none, "2024-01-02", "EUR"},
          {"crdt", "false", 1.25, none, "2024-01-02", "EUR"},
          {none, "false", 2.5, none, "2024-01-02", "EUR"},
          {"", "false", 4.0, none, "2024-01-02", "EUR"},
          {"DBIT", "false", 8.0, none, "2024-01-02", "EUR"}}},
        {"details: the detail amount counts when Details is 'true' only",
         {{"CRDT", "true", 100.0, 40.0, "2024-01-02", "EUR"},
          {"CRDT", "true", 100.0, none, "2024-01-02", "EUR"},
          {"CRDT", "TRUE", 100.0, 40.0, "2024-01-02", "EUR"},
          {"DBIT", none, 7.0, 3.0, "2024-01-02", "EUR"}}},
        {"amounts: none, NaN (stored as NULL), negative, many small parts",
         {{"CRDT", "false", none, none, "2024-01-02", "EUR"},
          {"CRDT", "false", nan, none, "2024-01-02", "EUR"},
          {"DBIT", "false", -5.0, none, "2024-01-02", "EUR"},
          {"CRDT", "false", 0.1, none, "2024-01-02", "EUR"},
          {"CRDT", "false", 0.2, none, "2024-01-02", "EUR"},
          {"CRDT", "false", 0.3, none, "2024-01-02", "EUR"},
          {"CRDT", "false", 1e15, none, "2024-01-02", "EUR"},
          {"CRDT", "false", 0.005, none, "2024-01-02", "EUR"}}},
        // Summed one after the other the large amounts swallow the cents (0.50); a compensated sum,
        // as later SQLite versions make, gives 0.60: a change of SQLite's arithmetic fails here.
        {"sums: plain double additions in storing order",
         {{"CRDT", "false", 1e15, none, "2024-01-02", "EUR"},
          {"CRDT", "false", 0.3, none, "2024-01-02", "EUR"},
          {"CRDT", "false", 0.3, none, "2024-01-02", "EUR"},
          {"CRDT", "false", -1e15, none, "2024-01-02", "EUR"}}},
        {"only credits: the debit sum is 0.00",
         {{"CRDT", "false", 3.0, none, "2024-01-02", "EUR"}}},
        {"dates: without one, empty, bytes above ASCII, another form",
         {{"CRDT", "false", 1.0, none, none, "EUR"},
          {"CRDT", "false", 1.0, none, "2024-03-01", "EUR"},
          {"CRDT", "false", 1.0, none, "2023-12-31", "EUR"},
          {"CRDT", "false", 1.0, none, "2024-03-01\xC3\xA9", "EUR"},
          {"CRDT", "false", 1.0, none, "20240301", "EUR"}}},
        {"no row with a date", {{"CRDT", "false", 1.0, none, none, "EUR"}}},
        {"dates: an empty one is the first", {{"CRDT", "false", 1.0, none, "", "EUR"},
                                              {"CRDT", "false", 1.0, none, "2024-01-01", "EUR"}}},
        {"currency: the least in byte order",
         {{"CRDT", "false", 1.0, none, "2024-01-02", "USD"},
          {"CRDT", "false", 1.0, none, "2024-01-02", "CHF"},
          {"CRDT", "false", 1.0, none, "2024-01-02", "eur"}}},
        {"currency: one row without one leaves none",
         {{"CRDT", "false", 1.0, none, "2024-01-02", "EUR"}, {"CRDT", "false", 1.0, none, "2024-01-02", none}}},
        {"currency: an empty one is the least",
         {{"CRDT", "false", 1.0, none, "2024-01-02", "EUR"}, {"CRDT", "false", 1.0, none, "2024-01-02", ""}}},
    };
    for (const auto& [what, rows] : cases) {
        SCOPED_TRACE(what);
        fs::remove(db_);
        ASSERT_EQ(CAMTMT940::CreateDatabase(db_), "");
        StoredRowFacts::Tally tally;
        {
            Db db(db_.string(), "", OpenMode::ReadWrite);
            Statement ins = db.prepare(
                "INSERT INTO Transactions (CdtDbtInd, Details, Amt, AmtDtlsAmt, BookgDt, StmtCcy) VALUES (?, ?, ?, ?, ?, "
                "?)");
            for (const TallyRow& r : rows) {
                auto text = [&](int i, const std::optional<std::string>& v) {
                    if (v)
                        ins.bind(i, *v);
                    else
                        ins.bindNull(i);
                };
                auto number = [&](int i, const std::optional<double>& v) {
                    if (v)
                        ins.bind(i, *v);
                    else
                        ins.bindNull(i);
                };
                text(1, r.mark);
                text(2, r.details);
                number(3, r.amt);
                number(4, r.detailAmt);
                text(5, r.date);
                text(6, r.currency);
                ins.run();
                ins.reset();
                auto view = [](const std::optional<std::string>& v) -> std::optional<std::string_view> {
                    if (!v) return std::nullopt;
                    return std::string_view(*v);
                };
                tally.add(view(r.mark), view(r.details), r.amt, r.detailAmt, view(r.date), view(r.currency));
            }
        }
        ASSERT_TRUE(tally.usable());
        EXPECT_EQ(rowFacts(db_, &tally), rowFacts(db_, nullptr));
    }
}

// The tally counts only for a table that holds exactly its rows: a second file into the same
// table, or rows of another reader after it, leave the facts to the query.
TEST_F(MT940RowFacts, ATableWithOtherRowsGetsTheFactsOfTheQuery) {
    auto factsOfBatch = [&] {
        CAMTMT940::GeneriekeData(db_, CAMTMT940::Durability::EachCommit);
        std::map<std::string, std::string> facts;
        for (const std::string& key : kFactKeys) facts[key] = CAMTMT940::sGetBANKalgemeen(key, db_);
        return facts;
    };

    // Two MT940 files: the second found rows in the table and tallies nothing.
    read(fixture("ing.sta"));
    read(fixture("rabobank.sta"));
    EXPECT_FALSE(StoredRowFacts::take(db_)) << "the second file's rows were not tallied";
    read(fixture("rabobank.sta"));  // slot empty again; the facts below come from the query
    std::map<std::string, std::string> viaBatch = factsOfBatch();
    EXPECT_EQ(viaBatch, rowFacts(db_, nullptr));

    // An MT940 file, then rows of a CAMT file: the MT940 tally is left in the slot but no longer
    // describes the table.
    fs::remove(db_);
    ASSERT_EQ(CAMTMT940::CreateDatabase(db_), "");
    read(fixture("ing.sta"));
    const std::size_t mt940Rows = transactions().size();
    ReadCAMT053(fs::path(KV_FIXTURES) / "camt" / "camt053_v02_full.xml", db_);
    ASSERT_GT(transactions().size(), mt940Rows);
    EXPECT_EQ(factsOfBatch(), rowFacts(db_, nullptr));

    // A new batch into the same file forgets what an earlier one left.
    fs::remove(db_);
    ASSERT_EQ(CAMTMT940::CreateDatabase(db_), "");
    read(fixture("ing.sta"));
    ASSERT_EQ(CAMTMT940::CreateDatabase(db_), "");
    EXPECT_FALSE(StoredRowFacts::take(db_));
}

// The CAMT reader's writing thread tallies the rows it stores into an empty table as well: the facts
// from its tally must be those of the query for every CAMT fixture, for details without an amount of
// their own (stored with an empty amount), and for an entry with so many details that the first
// detail row is changed after it was stored (the tally then no longer counts).

// A camt.053 statement of the entries given, each as written inside <Ntry>.
void writeCamt(const fs::path& file, const std::string& entries) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
                 "<GrpHdr><MsgId>M1</MsgId><CreDtTm>2024-02-01T10:00:00</CreDtTm></GrpHdr>"
                 "<Stmt><Id>S1</Id><ElctrncSeqNb>1</ElctrncSeqNb><CreDtTm>2024-02-01T10:00:00</CreDtTm>"
                 "<Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy></Acct>%s</Stmt>"
                 "</BkToCstmrStmt></Document>\n",
                 entries.c_str());
    std::fclose(f);
}

std::string entry(const char* amount, const char* side, const char* date, const std::string& details) {
    return std::string("<Ntry><Amt Ccy=\"EUR\">") + amount + "</Amt><CdtDbtInd>" + side +
           "</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>" + date + "</Dt></BookgDt>" + details + "</Ntry>";
}

std::string detail(const char* amount) {
    std::string d = "<TxDtls>";
    if (amount) d += std::string("<AmtDtls><TxAmt><Amt Ccy=\"EUR\">") + amount + "</Amt></TxAmt></AmtDtls>";
    return d + "<RmtInf><Ustrd>x</Ustrd></RmtInf></TxDtls>";
}

class CamtRowFacts : public MT940Test {};

TEST_F(CamtRowFacts, TheTallyOfEveryFixtureGivesTheFactsOfTheQuery) {
    int tallied = 0;
    for (const auto& item : fs::recursive_directory_iterator(fs::path(KV_FIXTURES) / "camt")) {
        if (!item.is_regular_file() || item.path().extension() != ".xml") continue;
        SCOPED_TRACE(item.path().string());
        fs::remove(db_);
        ASSERT_EQ(CAMTMT940::CreateDatabase(db_), "");
        CAMTMT940::resetToInitial();
        ReadCAMT053(item.path(), db_);
        std::optional<StoredRowFacts::Tally> tally = StoredRowFacts::take(db_);
        const std::int64_t rows = static_cast<std::int64_t>(transactions().size());
        if (rows == 0) continue;
        ASSERT_TRUE(tally) << "a file read into an empty table leaves its tally";
        if (!tally->usable()) continue;
        EXPECT_EQ(tally->rows(), rows);
        ++tallied;
        EXPECT_EQ(rowFacts(db_, &*tally), rowFacts(db_, nullptr));
    }
    EXPECT_GT(tallied, 5);
}

TEST_F(CamtRowFacts, DetailsWithoutAmountAndManyDetailsGiveTheFactsOfTheQuery) {
    struct Case {
        const char* what;
        std::string entries;
        bool usable;  // whether the tally still counts
    };
    std::string many;
    for (int i = 0; i < 1001; ++i) many += detail(nullptr);
    const Case cases[] = {
        {"a batch of details without amounts: the first carries the entry amount, the others none",
         entry("30.00", "DBIT", "2024-01-03", "<NtryDtls>" + detail(nullptr) + detail(nullptr) + detail(nullptr) +
                                                  "</NtryDtls>") +
             entry("12.50", "CRDT", "2024-01-02", "") +
             entry("7.25", "CRDT", "2024-01-05", "<NtryDtls>" + detail("7.25") + "</NtryDtls>"),
         true},
        {"details with amounts of their own on both sides",
         entry("80.00", "DBIT", "2024-01-04",
               "<NtryDtls><TxDtls><AmtDtls><TxAmt><Amt Ccy=\"EUR\">100.00</Amt></TxAmt></AmtDtls>"
               "<CdtDbtInd>DBIT</CdtDbtInd></TxDtls><TxDtls><AmtDtls><TxAmt><Amt Ccy=\"EUR\">20.00</Amt></TxAmt>"
               "</AmtDtls><CdtDbtInd>CRDT</CdtDbtInd></TxDtls></NtryDtls>"),
         true},
        {"more details than are kept in memory: the first detail row gets the entry amount afterwards",
         entry("5.00", "CRDT", "2024-01-06", "<NtryDtls>" + many + "</NtryDtls>") +
             entry("1.00", "DBIT", "2024-01-01", ""),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(db_);
        ASSERT_EQ(CAMTMT940::CreateDatabase(db_), "");
        CAMTMT940::resetToInitial();
        const fs::path file = dir_ / "entries.xml";
        writeCamt(file, c.entries);
        ReadCAMT053(file, db_);
        ASSERT_FALSE(transactions().empty());
        std::optional<StoredRowFacts::Tally> tally = StoredRowFacts::take(db_);
        ASSERT_TRUE(tally);
        EXPECT_EQ(tally->usable(), c.usable);
        EXPECT_EQ(tally->rows(), static_cast<std::int64_t>(transactions().size()));
        // A tally that no longer counts leaves the facts to the query; one that does gives the same.
        EXPECT_EQ(rowFacts(db_, &*tally), rowFacts(db_, nullptr));
    }
}

}  // namespace
