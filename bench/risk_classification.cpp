// Times the risk classification with every test on over a generated data database, against a
// reference measured in the same run: one SQLite scan of the classification's transaction query
// that reads every column of every row as text.
//
//   bench_risk_classification [ROWS] [FOLDER]
//
// ROWS transactions (default 1000000) are written once into FOLDER/data.sqlite (default: a new
// temporary folder, removed at the end) by the analysis benchmarks' generator; the general database
// FOLDER/main.sqlite gets 200 active search terms, a few of them hitting about 1 to 3% of the rows.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "GeneratedDataSet.h"
#include "analyses/RiskClassification.h"
#include "app/GeneralDb.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Settings.h"

namespace {

using Clock = std::chrono::steady_clock;
using benchdata::countRows;
using benchdata::peakMemoryKb;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// 200 terms in one active group (and a few in a group that is off): ten that hit the generated
// remittance texts ("<word> <number>"), the rest words that occur nowhere.
void writeSearchTerms(const std::filesystem::path& folder) {
    // An outcome other than Connected is thrown with its message, and the catch in main turns that
    // into exit status 1.
    auto opened = GeneralDb::createOrOpen(folder);
    if (opened.outcome != GeneralDb::Outcome::Connected) throw std::runtime_error("main.sqlite: " + opened.message);
    Db& db = opened.connection;
    // One transaction spans the deletes and the inserts, so the old terms and the new ones change
    // over in a single commit.
    Transaction tx(db);
    // Emptying both tables first keeps a rerun in a kept folder at exactly 200 active terms, where
    // they would otherwise pile up.
    db.exec("DELETE FROM Zoektermen");
    db.exec("DELETE FROM Zoekgroep");
    db.exec(
        "INSERT INTO Zoekgroep (Zoektgroep, GroepAanUit, versie) VALUES ('bench', 'aan', '1'), ('uit', 'uit', '1')");
    Statement st = db.prepare("INSERT INTO Zoektermen (Zoekterm, Zoekgroep) VALUES (?, ?)");
    const char* hitting[] = {"Huur 2",    "premie 3",      "SALARIS 4",    "Retour 10", "termijn 1",
                             "factuur 9", "Abonnement 33", "bestelling 7", "Huur 4",    "Premie 1"};
    // Counts the terms of the active group over both loops: it stands at 10 after the first, so
    // the second adds 190.
    int n = 0;
    for (const char* t : hitting) {
        st.reset();
        st.bind(1, t).bind(2, "bench").run();
        ++n;
    }
    // The stems include one beyond ASCII and one with both LIKE wildcards, % and _, so such terms
    // take part in the run too.
    const char* stems[] = {"casino",   "crypto",    "wapens",    "gokken",      "contant",
                           "offshore", "cadeaubon", "loterij",   "bitcoin",     "kasgeld",
                           "smokkel",  "escort",    "café noir", "50%_korting", "spelen"};
    // The number after the stem keeps the terms distinct although the stems repeat every 15: i = 0
    // gives "casino 0", i = 15 gives "casino 15" and the last, i = 189, gives "kasgeld 189".
    for (int i = 0; n < 200; ++i, ++n) {
        st.reset();
        st.bind(1, std::string(stems[i % 15]) + " " + std::to_string(i)).bind(2, "bench").run();
    }
    st.reset();
    st.bind(1, "SEPA").bind(2, "uit").run();  // a group that is off: never searched
    // Replaces the prepared insert with an empty statement, so that it is let go before the
    // commit.
    st = Statement();
    tx.commit();
}

}  // namespace

// The order matters: the data and the terms are in place and the globals set before either timing
// starts, and the reference runs before the classification so that both read the same rows.
int main(int argc, char** argv) {
    // ROWS counts only when data is generated; atoll gives 0 for text that is not a number.
    std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    bool temporary = argc <= 2;
    const std::filesystem::path folder = benchdata::benchFolder(argc, argv);
    if (folder.empty()) return 1;
    const std::filesystem::path file = folder / "data.sqlite";
    // These globals are filled before the first database is opened; the text list gets its full
    // length, so that each index below kTextCount exists.
    DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
    DECLenFUNCT::sTeksten.assign(DECLenFUNCT::kTextCount, "");
    int status = 0;
    try {
        // A database that already holds transactions is reused whatever ROWS says.
        if (countRows(file) == 0) {
            std::filesystem::remove(file);
            auto start = Clock::now();
            benchdata::generate(file, rows);
            std::printf("generated %lld transactions in %.1f s\n", static_cast<long long>(rows), seconds(start));
        }
        {
            // The generator leaves a stand-in risk table of another shape; the classification makes its own.
            Db db(file.string(), "", OpenMode::ReadWrite);
            // Runs on a reused file as well, which clears the results of an earlier run. The block
            // ends the connection before the timed work.
            db.exec("DROP TABLE IF EXISTS RisicoclassificatieKV");
        }
        writeSearchTerms(folder);
        // The classification is called without a path, so the folder is handed over through this
        // global.
        DECLenFUNCT::fappDATA = folder;
        const std::int64_t count = countRows(file);
        std::printf("data database: %s, %lld transactions, 200 active search terms\n\n", file.string().c_str(),
                    static_cast<long long>(count));

        // Reference: the transaction query of the classification, every column read as text.
        const std::string s =
            "((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * (CASE WHEN Details='true' THEN "
            "AmtDtlsAmt ELSE Amt END))";
        // The clock starts before the database is opened, so opening and preparing count towards
        // the reference.
        auto start = Clock::now();
        double cpuStart = benchdata::cpuSeconds();
        std::size_t bytes = 0;
        std::int64_t scanned = 0;
        {
            Db db(file.string(), "", OpenMode::ReadOnly);
            // The amount is signed: a DBIT row with Amt 25 gives -25. A row whose chosen amount is
            // NULL gives NULL and is left out, so fewer rows may be scanned than the table holds.
            Statement st = db.prepare(
                "SELECT rowid AS trRowID, " + s +
                " AS Amount, StmtIBAN, CdtDbtInd, DomnCd, FmlyCd, SubFmlyCd, BookgDt, "
                "ValDt, PartyNm, PartyIBAN, AddtlNtryInf, AddtlRmtInf, Ustrd, Details, StmtCcy, SrcCcy, TrgtCcy, "
                "XchgRate, BtchPmtInfId, BtchNbOfTxs, BtchTtlAmt FROM Transactions WHERE " +
                s + " IS NOT NULL ORDER BY rowid");
            const int columns = st.columnCount();
            while (st.step()) {
                ++scanned;
                // Adding up the sizes, printed later, gives the reads a result that is used;
                // numeric columns also bear the cost of conversion to text.
                for (int c = 0; c < columns; ++c) bytes += st.textView(c).size();
            }
        }
        const double reference = seconds(start);
        const double referenceCpu = benchdata::cpuSeconds() - cpuStart;

        // Names and values alternate between the bars, as in "fct_round|2", so a test or weight is
        // added or removed as a pair.
        DECLenFUNCT::sSHARE =
            "feestdag|true|round|true|weekend|true|zterm|true|z2|true|ForeignIBAN|true|amnt|true|RareParty|true|"
            "Currency|true|Batch|true|missendeCP|true|date|BOTH|fct_feestdag|3|fct_round|2|fct_weekend|2|fct_zterm|5|"
            "fct_amnt|4|fct_rare|3|fct_NOIBAN|3|fct_OTHCUR|2|fct_BATCH|2|fct_OntbrCP|4|fct_zscore1|3|fct_zscore2|5|"
            "fct_zscore3|8|amntsize|10000";
        start = Clock::now();
        cpuStart = benchdata::cpuSeconds();
        risk::RunReport report = KVSfinRiskclassification().BuildRiskClassification(false);
        const double engine = seconds(start);
        const double engineCpu = benchdata::cpuSeconds() - cpuStart;
        const risk::PhaseTimes phases = risk::lastPhaseTimes();
        // An unfinished run still goes on to the figures below; only the messages and the exit
        // status tell it apart.
        if (report.end != risk::RunEnd::Finished) {
            std::printf("the classification did not finish:");
            for (const auto& m : report.messages) std::printf(" %s", m.c_str());
            std::printf("\n");
            status = 1;
        }

        std::int64_t hits = 0, flagged = 0;
        {
            Db db(file.string(), "", OpenMode::ReadOnly);
            // A comparison is 1 or 0 in SQLite, so its sum counts rows: scores 0, 3 and 5 give 2.
            Statement st = db.prepare("SELECT SUM(flag_words), SUM(RiskScore > 0) FROM RisicoclassificatieKV");
            if (st.step()) {
                hits = st.getInt64(0);
                flagged = st.getInt64(1);
            }
        }
        std::printf("reference scan (every column as text)   %8.3f s  cpu %8.3f s  %9lld rows  %.0f rows/s"
                    "  (%zu bytes)\n",
                    reference, referenceCpu, static_cast<long long>(scanned), static_cast<double>(scanned) / reference,
                    bytes);
        std::printf("risk classification, every test on      %8.3f s  cpu %8.3f s  %9lld rows  %.0f rows/s\n", engine,
                    engineCpu, static_cast<long long>(report.classified),
                    static_cast<double>(report.classified) / engine);
        std::printf("  settings and search terms             %8.3f s\n", phases.settingsAndTerms);
        std::printf("  statistics, parties, holiday years    %8.3f s\n", phases.statistics);
        std::printf("  classification pass and inserts       %8.3f s\n", phases.classify);
        std::printf("  commit                                %8.3f s\n", phases.commit);
        // The share is taken of all transactions, with 1 as divisor for an empty table: 25000 hits
        // in 1000000 rows print as 2.50%.
        std::printf("rows with a search-term hit: %lld (%.2f%%), rows with a score above 0: %lld\n",
                    static_cast<long long>(hits),
                    100.0 * static_cast<double>(hits) / static_cast<double>(count ? count : 1),
                    static_cast<long long>(flagged));
        // The goal is only printed; missing it leaves the exit status alone.
        std::printf("ratio classification / reference scan: %.2f by the clock, %.2f by cpu (goal: at most 10)\n",
                    engine / reference, engineCpu / referenceCpu);
        std::printf("peak memory: %ld MB\n", peakMemoryKb() / 1024);
    } catch (const std::exception& e) {
        // Failures end here instead of leaving main, so the closing and the removal below still
        // happen.
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        status = 1;
    }
    // Comes before the removal, so that the connection is closed by the time the folder goes.
    DECLenFUNCT::closeSettingsConnection();
    // A folder named by the caller stays, ready for reuse.
    if (temporary) std::filesystem::remove_all(folder);
    return status;
}
