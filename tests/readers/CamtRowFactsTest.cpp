// The CAMT reader's writing thread tallies the rows it stores into an empty table (as the MT940
// reader does), so that the facts of the batch need not read every row again. The facts from the
// tally must be exactly those the summary query over the table gives: for every CAMT fixture, for
// details without an amount of their own (stored with an empty amount), and for an entry with so
// many details that the first detail row is changed after it was stored.

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "MT940TestSupport.h"
#include "readers/ReadCAMT053.h"
#include "store/DataSetChange.h"
#include "store/StoredRowFacts.h"

using namespace mt940test;

namespace {

const char* const kFactKeys[] = {"transactionsCdt", "transactionsDbt", "TOTamtCdt", "TOTamtDbt",
                                 "StartDate",       "EndDate",         "Currency"};

// The row facts as writeRowFacts writes them, with or without a tally.
std::map<std::string, std::string> rowFacts(const fs::path& dbFile, const StoredRowFacts::Tally* tally) {
    Db db(dbFile.string(), "", OpenMode::ReadWrite);
    Transaction tx(db);
    DataSetChange::writeRowFacts(db, DataSetChange::FactWrite::All, tally);
    std::map<std::string, std::string> facts;
    for (const char* key : kFactKeys) {
        Statement st = db.prepare("SELECT info FROM Generiek WHERE veld = ?");
        st.bind(1, key);
        facts[key] = st.step() ? st.getText(0) : "<none>";
    }
    tx.commit();
    return facts;
}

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
