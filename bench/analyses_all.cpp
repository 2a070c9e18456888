// Times every analysis and drill-down of the analysis module on a generated data database, each
// beside a plain SQLite pass over the same table that reads the columns the analysis reads as text
// (every row, under the same main filter), measured in the same run.
//
//   bench_analyses_all [ROWS] [FOLDER] [NAME] [REPEAT] [PARTIES] [NAMES]
//
// ROWS transactions (default 1000000) are written once into FOLDER/data.sqlite (default: a new
// temporary folder, removed at the end); an existing FOLDER/data.sqlite with rows is reused. NAME runs
// only the rows whose name holds that text, or one of several texts separated by "|" ("" or "all":
// every row). Each analysis and its reference
// run REPEAT times (default 1) alternately; the median time of each is printed with their ratio.
// PARTIES (default 0: the set's own long tail of about 20,000 counterparties) gives the set that many
// counterparties of equal share, each with its own IBAN (1000000: a payment processor's account);
// NAMES (default 0: each its own) lets them share that many names.
//
// NAME "result windows" runs instead every kind of result window on the set (the code its menu item
// or the window's own menu calls, the window's model with every page shown, the window closed) and
// prints for each the result's rows and the resident memory: before, the peak while the result was
// made, with the window open, the peak while it was open, and after it closed. In that mode REPEAT,
// when given, names the kinds to run ("|" between texts, as NAME); with KV_BENCH_DIGEST set in the
// environment each line ends with the first digits of the result's digest (read after the window's
// figures, since a list read by page is then read whole).
//
// With KV_BENCH_PAUSE_MS set, each run of an analysis waits that many milliseconds after its
// reference: on a virtual machine whose host takes back the memory the guest leaves free (free page
// reporting), the analysis's fresh memory then comes from pages the host took back, as it does in
// the window program after the user paused.
//
// Each row ends with the first hex digits of a SHA-256 digest of the analysis's result table (its
// column titles and types, row tags and cells in order); the digest of all of them together closes
// the run, so two builds can be shown to give the same results on the same FOLDER.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <openssl/evp.h>

#include "ExportBenchData.h"
#include "GeneratedDataSet.h"
#include "analyses/ChartData.h"
#include "analyses/ColumnEnrichment.h"
#include "analyses/Dunmere.h"
#include "analyses/FilterQuery.h"
#include "analyses/Screening.h"
#include "core/TaskRun.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/ProcessHeap.h"
#include "core/Utilities.h"
#include "results/ResultTableModel.h"
#include "store/DataDb.h"
#include "store/Statements.h"
#include "tables/ResultLogic.h"

namespace {

using Clock = std::chrono::steady_clock;
using benchdata::countRows;
using benchdata::peakMemoryKb;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Starts the peak resident memory (VmHWM) afresh from the current figure, where the system allows it.
void resetPeakMemory() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// SHA-256 over texts fed in turn, each behind its length, so no two different lists of texts give
// the same bytes.
class Digest {
public:
    Digest() : context_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context_, EVP_sha256(), nullptr); }
    ~Digest() { EVP_MD_CTX_free(context_); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void add(std::string_view text) {
        const auto size = static_cast<std::uint64_t>(text.size());
        EVP_DigestUpdate(context_, &size, sizeof size);
        EVP_DigestUpdate(context_, text.data(), text.size());
    }
    void add(std::int64_t number) { add(std::to_string(number)); }
    // The digest in hex; the digest is spent.
    std::string hex() {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(context_, bytes, &size);
        std::string out;
        char two[3];
        for (unsigned int i = 0; i < size; ++i) {
            std::snprintf(two, sizeof two, "%02x", bytes[i]);
            out += two;
        }
        return out;
    }

private:
    EVP_MD_CTX* context_;
};

// The digest of a result table: its size, column titles and types, its row tags and its cells in
// order. No table (an analysis that refused) has a digest of its own.
std::string tableDigest(const Dataset* table) {
    Digest d;
    if (!table) {
        d.add("no table");
        return d.hex();
    }
    d.add(table->rowcount);
    d.add(table->colcount);
    for (std::int64_t c = 1; c <= table->colcount; ++c) {
        d.add(table->GetHead(c));
        d.add(table->GetType(c));
    }
    d.add(static_cast<std::int64_t>(table->bRowtag));
    // Held or read by page alike.
    d.add(static_cast<std::int64_t>(table->tagCount()));
    for (std::size_t i = 0; i < table->tagCount(); ++i) d.add(table->tagView(i));
    d.add(static_cast<std::int64_t>(table->cellCount()));
    for (std::size_t i = 0; i < table->cellCount(); ++i) d.add(table->cellAt(i));
    return d.hex();
}

// Columns of Transactions the analyses read.
const char* const kListColumns =
    "rowid, StmtIBAN, BookgDt, ValDt, CdtDbtInd, Details, Amt, AmtDtlsAmt, StmtCcy, Ustrd, RmtInfRef, PartyNm, "
    "PartyIBAN, AddtlNtryInf";
const char* const kAmountColumns = "CdtDbtInd, Details, Amt, AmtDtlsAmt";

struct Bench {
    std::filesystem::path file;
    std::string only;
    int repeat = 1;
    // Milliseconds waited between each reference and its analysis (KV_BENCH_PAUSE_MS).
    long pauseMs = 0;
    double analysisTotal = 0;
    double referenceTotal = 0;
    double worstRatio = 0;
    std::string worstName;
    // Every table's name and digest, in the order they ran.
    Digest all;

    // NAME may list several texts separated by "|": a row is run when its name holds one of them.
    bool wanted(const char* name) const {
        if (only.empty()) return true;
        const std::string_view texts(only), row(name);
        for (std::size_t from = 0; from <= texts.size();) {
            std::size_t bar = texts.find('|', from);
            if (bar == std::string_view::npos) bar = texts.size();
            const std::string_view part = texts.substr(from, bar - from);
            if (!part.empty() && row.find(part) != std::string_view::npos) return true;
            from = bar + 1;
        }
        return false;
    }

    // The reference: each statement stepped to its end with every column read as text, as the
    // project's other benchmarks read their plain passes.
    double reference(const std::vector<std::string>& statements) const {
        return benchdata::plainPass(file, statements);
    }

    void run(const char* name, const std::vector<std::string>& referenceStatements,
             const std::function<std::shared_ptr<Dataset>()>& analysis) {
        if (!wanted(name)) return;
        std::vector<double> times, referenceTimes, cpu, referenceCpu;
        std::shared_ptr<Dataset> table;
        resetPeakMemory();
        for (int i = 0; i < repeat; ++i) {
            double c0 = benchdata::cpuSeconds();
            referenceTimes.push_back(reference(referenceStatements));
            referenceCpu.push_back(benchdata::cpuSeconds() - c0);
            table.reset();
            if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            c0 = benchdata::cpuSeconds();
            auto start = Clock::now();
            try {
                table = analysis();
            } catch (const std::exception& e) {
                // An analysis that refuses (a table too large to hold) says so; its time is the refusal's.
                if (i == 0) std::printf("%-40s refused: %s\n", name, e.what());
            }
            times.push_back(seconds(start));
            cpu.push_back(benchdata::cpuSeconds() - c0);
        }
        const std::string digest = tableDigest(table.get());
        all.add(name);
        all.add(digest);
        const double best = median(times), bestReference = median(referenceTimes);
        const double cpuRatio = median(cpu) / median(referenceCpu);
        const double ratio = best / bestReference;
        analysisTotal += best;
        referenceTotal += bestReference;
        if (ratio > worstRatio) {
            worstRatio = ratio;
            worstName = name;
        }
        std::printf("%-40s %8.3f s %8lld x %3lld  reference %7.3f s  ratio %5.2f  cpu %5.2f  peak %5.0f MB  %.12s\n",
                    name, best, static_cast<long long>(table ? table->rowcount : 0),
                    static_cast<long long>(table ? table->colcount : 0), bestReference, ratio, cpuRatio,
                    static_cast<double>(peakMemoryKb()) / 1024.0, digest.c_str());
        std::fflush(stdout);
    }
};

// "SELECT <columns> FROM Transactions" under the current main filter.
std::string plain(const std::string& columns, const std::string& table = "Transactions") {
    return "SELECT " + columns + " FROM " + table +
           (table == "Transactions" ? DECLenFUNCT::sGetFilter(1) : std::string());
}

// The smart filter as its menu item runs it (task 1's routine on this thread): the definition's
// fields of Transactions under its conditions, or its cross table.
std::shared_ptr<Dataset> smartFilter(const std::filesystem::path& file, SmartFilterDefinition def) {
    TaskInputs in;
    in.dataDb = file;
    in.filter = std::move(def);
    TaskStatus status;
    std::stop_source stop;
    TaskContext task(in, status, stop.get_token());
    TaskResult r = FilterQuery::run(task);
    if (r.outcome != TaskOutcome::Finished) throw std::runtime_error("smart filter: " + r.message);
    return r.table;
}

// NAME "result windows": every kind of result window on the set, each as the window program shows
// it: the result made (by the code its menu item or the window's own menu calls), the window's model
// opened and every page shown, a screen read at the top and at the end, and the window closed. For
// each: the result's rows, the peak resident memory while the result was made, the resident memory
// with the window open, the peak while it was open, and the resident memory after it closed.
void resultWindows(const std::filesystem::path& file, const Bench& which) {
    // KV_BENCH_DIGEST set: each result's digest too (a list read by page is then read whole).
    const bool wantDigest = std::getenv("KV_BENCH_DIGEST") != nullptr;
    using namespace Dunmere;
    struct Kind {
        const char* name;
        std::function<std::shared_ptr<Dataset>()> make;
    };
    const std::string firstParty = benchdata::counterpartyIban(5);
    // The list the window's own menu items (pivot, totals, added column) start from.
    auto list = [] { return DSanalyse(1); };
    SmartFilterDefinition all;
    all.table = "Transactions";
    all.fields = {"StmtIBAN", "BookgDt", "ValDt", "Amt", "CdtDbtInd", "PartyNm", "PartyIBAN", "Ustrd", "RmtInfRef"};
    all.condField = {"Amt"};
    all.condOperator = {"greater than"};
    all.condValue = {"0"};
    SmartFilterDefinition cross;
    cross.table = "Transactions";
    cross.pivot = true;
    cross.pivotColumn = "StmtIBAN";
    cross.pivotRow = "PartyIBAN";
    cross.pivotValue = "Amt";
    cross.pivotAggregate = "Som";
    const std::vector<Kind> kinds = {
        {"transaction list", list},
        {"sum per counterparty IBAN", [] { return DSanalyse(2); }},
        {"counter account per period", [] { return DStransactiesPerPeriode(); }},
        {"IBAN with several names", [] { return DSanalyse(4); }},
        {"name with several IBANs", [] { return DSanalyse(5); }},
        {"invalid IBANs", [] { return DSongeldigeIBAN(); }},
        {"balances per statement", [] { return DSSaldoOverzicht(); }},
        {"Benford", [] { return DSbenfordLaw(false, false); }},
        {"day of the week", [] { return DSdayoftheweek(); }},
        {"holidays", [] { return DSfeestdagen(); }},
        {"round amounts", [] { return DSrondeBedragen(1000); }},
        {"doubles DBIT 14 days", [] { return DSdubbeleTransacties("DBIT", 14); }},
        {"risk score summary", [] { return DSanalyse(70); }},
        {"risk summary per flag", [] { return DSanalyse(71); }},
        {"risk list: score 7", [] { return DSanalyse(72, {}, ModeInputs::forRiskScore(7)); }},
        {"risk list: flag_weekend", [] { return DSanalyse(73, {}, ModeInputs::forFlag("flag_weekend")); }},
        {"search-term details (Huur)",
         [file] {
             Db db(file.string(), "", OpenMode::ReadOnly);
             return searchTermDetails(db, {"huur"}, ScanControl{});
         }},
        {"search-term counts (Huur)",
         [file] {
             Db db(file.string(), "", OpenMode::ReadOnly);
             return searchTermCounts(db, {"huur"}, ScanControl{});
         }},
        {"drill-down: one counterparty", [firstParty] { return ShowIBANTable(firstParty).table; }},
        {"smart filter: Amt > 0, 9 fields", [file, all] { return smartFilter(file, all); }},
        {"smart filter: cross table", [file, cross] { return smartFilter(file, cross); }},
        {"pivot of the list on PartyIBAN",
         [list] {
             auto t = list();
             return results::pivotOnColumn(*t, t->SearchCol("PartyIBAN"));
         }},
        {"totals of the list",
         [list] {
             auto t = list();
             return results::columnTotals(*t, "Name", "Total");
         }},
        {"list with a column added (RmtInfRef)",
         [list, file] {
             auto t = list();
             enrich::Context ctx;
             ctx.dataFile = file;
             return enrich::addTransactionField(t, ctx, 2, "RmtInfRef", "RmtInfRef");
         }},
        {"list with a risk column added",
         [list, file] {
             auto t = list();
             enrich::Context ctx;
             ctx.dataFile = file;
             bool failed = false;
             return enrich::addRiskColumn(t, ctx, 2, "RiskScore", "RiskScore", failed);
         }},
    };
    std::printf("%-40s %10s %5s %6s %9s %9s %9s %9s %9s %8s %s\n", "result window", "rows", "cols", "paged", "before",
                "peak", "open", "open peak", "closed", "time s", "digest");
    for (const Kind& kind : kinds) {
        if (!which.wanted(kind.name)) continue;
        const long before = benchdata::currentMb();
        benchdata::resetPeak();
        const auto start = Clock::now();
        std::shared_ptr<Dataset> table;
        try {
            table = kind.make();
        } catch (const std::exception& e) {
            std::printf("%-40s refused: %s\n", kind.name, e.what());
            std::fflush(stdout);
            continue;
        }
        const double made = seconds(start);
        const long peak = benchdata::peakMb();
        long open = 0, openPeak = 0;
        {
            results::ResultTableModel model;
            model.setTable(table);
            while (model.addRows(30000) > 0) {
            }
            const int last = static_cast<int>(model.shownRows()) - 1;
            for (int r = 0; r < 40 && r <= last; ++r)
                for (int c = 0; c < model.columnCount(); ++c) (void)model.data(model.index(r, c), Qt::DisplayRole);
            for (int r = std::max(0, last - 39); r <= last; ++r)
                for (int c = 0; c < model.columnCount(); ++c) (void)model.data(model.index(r, c), Qt::DisplayRole);
            open = benchdata::currentMb();
            openPeak = benchdata::peakMb();
            model.clearTable();
        }
        // Read after the window's figures: a digest of a list read by page walks every page.
        const std::string digest = wantDigest ? tableDigest(table.get()).substr(0, 12) : std::string("-");
        const long long rows = table ? static_cast<long long>(table->rowcount) : 0;
        const long long cols = table ? static_cast<long long>(table->colcount) : 0;
        const bool paged = table && table->isPaged();
        table.reset();
        giveBackFreeMemory();  // as the window does when it closes
        std::printf("%-40s %10lld %5lld %6s %6ld MB %6ld MB %6ld MB %6ld MB %6ld MB %8.1f %s\n", kind.name, rows, cols,
                    paged ? "yes" : "no", before, peak, open, openPeak, benchdata::currentMb(), made, digest.c_str());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    bool temporary = argc <= 2;
    const std::filesystem::path folder = benchdata::benchFolder(argc, argv);
    if (folder.empty()) return 1;
    std::filesystem::path file = folder / "data.sqlite";
    DECLenFUNCT::fappDATA = folder;
    DECLenFUNCT::sTeksten.assign(DECLenFUNCT::kTextCount, "text");

    try {
        if (countRows(file) == 0) {
            std::filesystem::remove(file);
            auto start = Clock::now();
            benchdata::generate(file, rows, argc > 5 ? std::atoll(argv[5]) : 0, argc > 6 ? std::atoll(argv[6]) : 0);
            double s = seconds(start);
            std::printf("generated %lld transactions in %.1f s (%.0f rows/s)\n", static_cast<long long>(rows), s,
                        static_cast<double>(rows) / s);
        }
        std::printf("data database: %s, %lld transactions\n\n", file.string().c_str(),
                    static_cast<long long>(countRows(file)));

        using namespace Dunmere;
        using benchdata::counterpartyIban;
        Bench bench;
        bench.file = file;
        bench.only = argc > 3 && std::string(argv[3]) != "all" ? argv[3] : "";
        bench.repeat = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
        if (const char* pause = std::getenv("KV_BENCH_PAUSE_MS")) bench.pauseMs = std::max(0L, std::atol(pause));
        const std::string amounts = kAmountColumns;
        if (bench.only == "result windows") {
            // REPEAT, when given, names the kinds to run (texts separated by "|", as NAME does).
            Bench which;
            which.only = argc > 4 ? argv[4] : "";
            resultWindows(file, which);
            if (temporary) std::filesystem::remove_all(folder);
            return 0;
        }
        // NAME "result window": only the largest result loaded into the result window's model below.
        const bool windowOnly = bench.only == "result window";
        for (int filtered = 0; filtered < 2 && !windowOnly; ++filtered) {
            DECLenFUNCT::sMainFilter = filtered ? "StmtIBAN IN ('NL01BANK0000000001','NL02BANK0000000002')|(BookgDt "
                                                  "BETWEEN '2018-01-01' AND '2021-12-31')"
                                                : "";
            std::printf("%s\n",
                        filtered ? "-- with a main filter on two accounts and four years" : "-- without a main filter");
            const std::vector<std::string> list = {plain(kListColumns)};
            bench.run("DSanalyse 1 transaction list", list, [] { return DSanalyse(1); });
            bench.run("DSanalyse 2 per counterparty IBAN", {plain("PartyIBAN, PartyNm, " + amounts)},
                      [] { return DSanalyse(2); });
            bench.run("DSanalyse 4 IBAN with several names", {plain("PartyIBAN, PartyNm")},
                      [] { return DSanalyse(4); });
            bench.run("DSanalyse 5 name with several IBANs", {plain("PartyNm, PartyIBAN")},
                      [] { return DSanalyse(5); });
            bench.run("DSbenfordLaw", {plain("Details, Amt, AmtDtlsAmt")}, [] { return DSbenfordLaw(); });
            bench.run("DSdayoftheweek", {plain("BookgDt, ValDt, " + amounts)}, [] { return DSdayoftheweek(); });
            bench.run("DSongeldigeIBAN", {plain("PartyIBAN")}, [] { return DSongeldigeIBAN(); });
            const std::vector<std::string> doubles = {
                plain(amounts + ", PartyIBAN, PartyNm, BookgDt, Ustrd, RmtInfRef")};
            bench.run("DSdubbeleTransacties DBIT 14", doubles, [] { return DSdubbeleTransacties("DBIT", 14); });
            bench.run("DSdubbeleTransacties CRDT 14", doubles, [] { return DSdubbeleTransacties("CRDT", 14); });
            bench.run("ShowGetalfreqentie 1 (mode 8)", {plain("Details, Amt, AmtDtlsAmt")},
                      [] { return ShowGetalfreqentieTable(1).table; });
            bench.run("ShowIBAN", list, [] { return ShowIBANTable(counterpartyIban(5)).table; });
            bench.run("ShowAMNT", list, [] { return ShowAMNTTable("1000").table; });
            bench.run("Showweekdaytransactions 0 BookDt", list,
                      [] { return ShowweekdaytransactionsTable("0", "TOTALBookDt").table; });
            bench.run("ShowNM", list, [] { return ShowNMTable("Huur Partij 1").table; });
            bench.run("ShowDoubles", list, [] { return ShowDoublesTable("1000", "DBIT", counterpartyIban(5)).table; });
            bench.run("ShowPeriodTransactions", list,
                      [] { return ShowPeriodTransactionsTable("2020-01", "DBIT", counterpartyIban(5)).table; });
            bench.run("ShowFeestdagTransactions", list,
                      [] { return ShowFeestdagTransactionsTable("2020-12-25", "TOTALBookDt", "Kerst").table; });
            bench.run("DSanalyse 20 search term", list,
                      [] { return DSanalyse(20, {}, ModeInputs::forTerm("Huur 12")); });
            std::printf("\n");
        }
        DECLenFUNCT::sMainFilter.clear();
        if (!windowOnly) std::printf("-- analyses without the main filter\n");
        if (windowOnly) bench.only = "\x01";  // no analysis below matches
        bench.run("ShowInfo", {plain("veld, info", "Generiek")}, [] { return ShowInfoTable().table; });
        bench.run("DSSaldoOverzicht", {plain("StmtIBAN, StmtId, Tp, Dt, Amt, Ccy, CdtDbtInd", "Balansen")},
                  [] { return DSSaldoOverzicht(); });
        bench.run("DStransactiesPerPeriode", {plain("PartyIBAN, PartyNm, BookgDt, " + amounts)},
                  [] { return DStransactiesPerPeriode(); });
        bench.run("DSfeestdagen", {plain("BookgDt, ValDt, " + amounts)}, [] { return DSfeestdagen(); });
        bench.run("DSrondeBedragen 1000", {plain(kListColumns)}, [] { return DSrondeBedragen(1000); });
        std::string flags;
        for (const auto& f : riskFlagColumns()) flags += ", " + f;
        bench.run("DSanalyse 70 risk-score summary", {plain("RiskScore, Amt", "RisicoclassificatieKV")},
                  [] { return DSanalyse(70); });
        bench.run("DSanalyse 71 summary per flag", {plain("Amt" + flags, "RisicoclassificatieKV")},
                  [] { return DSanalyse(71); });
        const std::vector<std::string> riskList = {
            plain(std::string(kListColumns) + ", RefsEndToEndId, RefsMndtId, FileName"),
            plain("trRowID, RiskScore" + flags, "RisicoclassificatieKV")};
        bench.run("DSanalyse 72 risk score 7", riskList, [] { return DSanalyse(72, {}, ModeInputs::forRiskScore(7)); });
        bench.run("DSanalyse 73 flag_weekend", riskList,
                  [] { return DSanalyse(73, {}, ModeInputs::forFlag("flag_weekend")); });
        if (bench.referenceTotal > 0)
            std::printf("\n%-40s %8.3f s  reference %7.3f s  ratio %5.2f; worst %.2f (%s), goal 3\n", "all rows above",
                        bench.analysisTotal, bench.referenceTotal, bench.analysisTotal / bench.referenceTotal,
                        bench.worstRatio, bench.worstName.c_str());
        if (bench.referenceTotal > 0) std::printf("digest of every result above: %s\n", bench.all.hex().c_str());
        if (!bench.only.empty() && !windowOnly) {
            std::printf("\npeak memory %.0f MB\n", static_cast<double>(peakMemoryKb()) / 1024.0);
            if (temporary) std::filesystem::remove_all(folder);
            return 0;
        }

        // The two charts against the plain aggregate queries they rest on (one per day, one per month).
        if (!windowOnly) {
            std::printf("\n-- charts (reference: the day and month GROUP BY queries alone)\n");
            Db db(file.string(), "", OpenMode::ReadOnly);
            Statement period = db.prepare("SELECT MIN(BookgDt), MAX(BookgDt) FROM Transactions");
            period.step();
            DECLenFUNCT::sStartDATE = period.getText(0);
            DECLenFUNCT::sEndDATE = period.getText(1);
            // Ends the read: a statement left on its row keeps the file's read lock, and the setting
            // written below through another connection would wait for it and fail as locked.
            period.reset();
            auto plain = [&db](const std::string& sql) {
                auto start = Clock::now();
                Statement st = db.prepare(sql);
                while (st.step()) {
                }
                return seconds(start);
            };
            const double dayQuery = plain(
                "SELECT BookgDt, SUM(CASE WHEN Details = 'true' THEN (CASE WHEN CdtDbtInd = 'CRDT' THEN AmtDtlsAmt "
                "ELSE "
                "AmtDtlsAmt * -1 END) ELSE (CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE Amt * -1 END) END) FROM "
                "Transactions "
                "GROUP BY BookgDt");
            const double monthQuery = plain(
                "SELECT strftime('%m',BookgDt) AS MAAND, SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE 0 END), "
                "SUM(CASE WHEN CdtDbtInd = 'DBIT' THEN Amt ELSE 0 END) FROM Transactions "
                "WHERE strftime('%Y', BookgDt) = '2020' GROUP BY MAAND");
            CAMTMT940::SetBANKalgemeen("IBAN",
                                       "NL01BANK0000000001 | NL02BANK0000000002 | NL03BANK0000000003 | "
                                       "NL04BANK0000000004 | NL05BANK0000000005",
                                       file);
            auto start = Clock::now();
            auto points = charts::runningBalancePoints(
                file, charts::currentBalanceQuery(),
                [](const std::string& iban, const std::string& nr, const std::string& day) {
                    return CAMTMT940::dGetSaldo(iban, nr, day, false);
                });
            const double balance = seconds(start);
            start = Clock::now();
            auto sums = charts::monthlySums(file, "2020");
            const double months = seconds(start);
            std::printf("%-44s %9.3f s  %9zu points, reference %.3f s, ratio %.2f\n", "running balance (whole period)",
                        balance, points ? points->size() : 0, dayQuery, balance / dayQuery);
            std::printf("%-44s %9.3f s  %9d months, reference %.3f s, ratio %.2f\n", "monthly credit/debit 2020",
                        months, sums ? 12 : 0, monthQuery, months / monthQuery);
            std::printf("%-44s %9.3f s  both charts against both queries\n", "ratio of the two together",
                        (balance + months) / (dayQuery + monthQuery));
        }

        // The largest result (the whole transaction list) in the result window's model, the way the
        // window program goes: the analysis, the window open on its first page, a screen drawn, a jump
        // to the last screen, every cell read once (as scrolling to the end or an export reads them)
        // and the window closed. The list keeps its rows' numbers and reads the cells by page, so the
        // memory is that of the numbers and a few pages. Reference: the plain pass over the list's
        // columns, timed in this run (clock and processor time).
        std::printf("\n-- the largest result in the result window's model\n");
        double referenceCpu = benchdata::cpuSeconds();
        const double referenceClock = bench.reference({plain(kListColumns)});
        referenceCpu = benchdata::cpuSeconds() - referenceCpu;
        std::printf("%-44s %9.3f s  cpu %.3f s\n", "reference (plain pass over the list's columns)", referenceClock,
                    referenceCpu);
        const long residentBefore = benchdata::currentMb();
        benchdata::resetPeak();
        auto startList = Clock::now();
        double cpuList = benchdata::cpuSeconds();
        auto largest = DSanalyse(1);
        const double listClock = seconds(startList);
        cpuList = benchdata::cpuSeconds() - cpuList;
        std::printf("%-44s %9.3f s  cpu %.3f s  ratio %.2f  cpu %.2f  %lld rows, peak %ld MB, resident %ld MB "
                    "(before %ld MB)\n",
                    "transaction list (analysis)", listClock, cpuList, listClock / referenceClock,
                    cpuList / referenceCpu, static_cast<long long>(largest->rowcount), benchdata::peakMb(),
                    benchdata::currentMb(), residentBefore);
        {
            results::ResultTableModel model;
            auto start = Clock::now();
            model.setTable(largest);
            model.addRows(30000);
            double first = seconds(start);
            // Formatting of one screen of cells, as the view asks for it.
            auto startFormat = Clock::now();
            for (int r = 0; r < 40; ++r)
                for (int c = 0; c < model.columnCount(); ++c) (void)model.data(model.index(r, c), Qt::DisplayRole);
            double format = seconds(startFormat);
            start = Clock::now();
            while (model.addRows(30000) > 0) {
            }
            double rest = seconds(start);
            // The last screen, far from every page read so far.
            start = Clock::now();
            const int lastRow = static_cast<int>(model.shownRows()) - 1;
            for (int r = std::max(0, lastRow - 39); r <= lastRow; ++r)
                for (int c = 0; c < model.columnCount(); ++c) (void)model.data(model.index(r, c), Qt::DisplayRole);
            double jump = seconds(start);
            // Every cell once, in order, of the first 1,000,000 rows (all of them on a smaller list), so
            // that a run on 10,000,000 rows stays short; the times are scaled to all rows. (Rows taken
            // far apart would read a whole page for each.)
            const std::int64_t read = std::min<std::int64_t>(model.shownRows(), 1000000);
            const double scale = read > 0 ? static_cast<double>(model.shownRows()) / static_cast<double>(read) : 1.0;
            start = Clock::now();
            double cpuAll = benchdata::cpuSeconds();
            std::size_t bytes = 0;
            for (std::int64_t r = 0; r < read; ++r)
                for (int c = 0; c < model.columnCount(); ++c) bytes += model.storedText(r, c).size();
            const double all = seconds(start) * scale;
            cpuAll = (benchdata::cpuSeconds() - cpuAll) * scale;
            std::printf("%-44s %9.3f s  first page of 30000 rows\n", "model load (open)", first);
            std::printf("%-44s %9.3f s  40 visible rows formatted\n", "model display", format);
            std::printf("%-44s %9.3f s  %9lld rows in all\n", "model load (all pages)", rest,
                        static_cast<long long>(model.shownRows()));
            std::printf("%-44s %9.3f s  40 rows at the end formatted\n", "jump to the last screen", jump);
            std::printf("%-44s %9.3f s  cpu %.3f s  ratio %.2f  cpu %.2f  the first %lld rows read, %zu bytes; "
                        "times scaled to all rows\n",
                        "every cell read once", all, cpuAll, all / referenceClock, cpuAll / referenceCpu,
                        static_cast<long long>(read), bytes);
            std::printf("%-44s %9ld MB  resident with every row shown (peak %ld MB)\n", "window open",
                        benchdata::currentMb(), benchdata::peakMb());
            // The window closes: its model lets go of the table, and so does the hand-over slot.
            model.clearTable();
        }
        largest.reset();
        std::printf("%-44s %9ld MB  resident (before the analysis %ld MB)\n", "window closed",
                    benchdata::currentMb(), residentBefore);
        std::printf("\npeak memory %.0f MB\n", static_cast<double>(peakMemoryKb()) / 1024.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        if (temporary) std::filesystem::remove_all(folder);
        return 1;
    }
    if (temporary) std::filesystem::remove_all(folder);
    return 0;
}
