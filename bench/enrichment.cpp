// Times the result window's column operations on the all-transactions result of a generated data
// database, against one plain scan "SELECT rowid, PartyNm FROM Transactions" that reads every row as
// text, measured in the same run.
//
//   bench_enrichment [ROWS] [FOLDER] [NAME] [REPEAT]
//
// ROWS transactions (default 1000000) are written once into FOLDER/data.sqlite (default: a new
// temporary folder, removed at the end); an existing FOLDER/data.sqlite with rows is reused. NAME
// runs only the operations whose name holds that text ("" or "all": every one); REPEAT runs each
// operation and the reference that many times, alternately, and keeps the best of each.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "GeneratedDataSet.h"
#include "analyses/ColumnEnrichment.h"
#include "analyses/CountryColumns.h"
#include "analyses/Dunmere.h"
#include "core/Db.h"
#include "core/Globals.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Processor time of this thread (user and system) in seconds: steadier than the clock while other
// work competes for the processors.
double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The two figures differ in scope: wall is elapsed time, while cpu counts the calling thread
// alone, so work an operation hands to other threads would show in wall but not in cpu.
struct Timing {
    double wall = 0, cpu = 0;
};

// A risk table with a row per transaction, flags and scores drawn at random.
void riskTable(const std::filesystem::path& file) {
    // The transactions must already be in the file, since each risk row is made from one of them.
    // Dropping the table first lets a reused data set be prepared again on every start.
    Db db(file.string(), "", OpenMode::ReadWrite);
    db.exec("DROP TABLE IF EXISTS RisicoclassificatieKV");
    db.exec(
        "CREATE TABLE RisicoclassificatieKV (trRowID INTEGER, Amt REAL, z2_abs REAL, roundScore INTEGER, "
        "flag_Z2 INTEGER, flag_Round INTEGER, flag_words INTEGER, Words TEXT, flag_weekend INTEGER, "
        "flag_holiday INTEGER, flag_amnt INTEGER, flag_rare_party INTEGER, flag_foreign_iban INTEGER, "
        "flag_currency INTEGER, flag_batch INTEGER, flag_missing_party INTEGER, RiskScore INTEGER, "
        "UNIQUE(trRowID))");
    Transaction tx(db);
    // The seed is fixed and the raw generator output is used, so the same rows get the same draws
    // on every run.
    std::mt19937 rng(7);
    // The amount is copied from the transaction itself, found by the last parameter; the seven
    // before it fill the drawn columns. Columns left out of the list, such as z2_abs and
    // flag_amnt, stay NULL.
    Statement st = db.prepare(
        "INSERT INTO RisicoclassificatieKV (trRowID, Amt, flag_Z2, flag_Round, flag_words, Words, flag_weekend, "
        "flag_holiday, RiskScore) SELECT rowid, Amt, ?, ?, ?, ?, ?, ?, ? FROM Transactions WHERE rowid = ?");
    // All ids are read before the first insert, so no scan is open while the table is being
    // filled. This holds eight bytes a row, about 8 MB for a million rows.
    Statement ids = db.prepare("SELECT rowid FROM Transactions");
    std::vector<std::int64_t> all;
    while (ids.step()) all.push_back(ids.getInt64(0));
    for (std::int64_t id : all) {
        st.reset();
        // The first two flags are set for about half of the rows, the third for about one in five.
        const int a = static_cast<int>(rng() % 2), b = static_cast<int>(rng() % 2),
                  c = static_cast<int>(rng() % 5 == 0);
        // Words is filled exactly when the third flag is set. The weekend flag is drawn at two in
        // seven and does not follow the booking date.
        st.bind(1, a).bind(2, b).bind(3, c).bind(4, c ? "loterij" : "").bind(5, static_cast<int>(rng() % 7 < 2));
        // The score adds up the first three flags, so it lies between 0 and 3: flags 1, 0 and 1
        // give 2. The weekend flag does not count towards it.
        st.bind(6, 0).bind(7, a + b + c).bind(8, id);
        st.run();
    }
    tx.commit();
}

// Builds the two small lookup databases that the country name and score operations read. Tables
// are dropped first because a kept folder may still have them from an earlier run.
void referenceDbs(const std::filesystem::path& folder) {
    Db iso((folder / "countryiso.db").string(), "", OpenMode::CreateReadWrite);
    iso.exec("DROP TABLE IF EXISTS \"ISO landen\"");
    iso.exec("CREATE TABLE \"ISO landen\" (countryname TEXT, ISO TEXT, alpha3 TEXT)");
    iso.exec("INSERT INTO \"ISO landen\" VALUES ('Netherlands', 'NL', 'NLD'), ('Belgium', 'BE', 'BEL')");
    Db cpi((folder / "cpiindex.db").string(), "", OpenMode::CreateReadWrite);
    cpi.exec("DROP TABLE IF EXISTS CPIindex");
    cpi.exec("CREATE TABLE CPIindex (ISO2 TEXT, CPIscore INTEGER, YEAR INTEGER)");
    cpi.exec("INSERT INTO CPIindex VALUES ('NL', 50, 2024), ('BE', 40, 2024)");  // made-up figures
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    // Without a FOLDER argument the folder belongs to this run, and the end of main deletes it.
    const bool temporary = argc <= 2;
    const std::string only = argc > 3 && std::string(argv[3]) != "all" ? argv[3] : "";
    // At least one round is needed, or the best times would stay at zero; text that is not a
    // number also ends up as 1.
    const int repeat = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
    const std::filesystem::path folder = benchdata::benchFolder(argc, argv);
    if (folder.empty()) return 1;
    const std::filesystem::path file = folder / "data.sqlite";
    // These globals have to be set before DSanalyse, which is handed just a number and no path.
    DECLenFUNCT::fappDATA = folder;
    DECLenFUNCT::sTeksten.assign(DECLenFUNCT::kTextCount, "text");
    int status = 0;
    try {
        // A missing file and one without rows are treated alike: removed if present, then
        // generated. When rows are found the ROWS argument has no effect.
        if (benchdata::countRows(file) == 0) {
            std::filesystem::remove(file);
            auto start = Clock::now();
            benchdata::generate(file, rows);
            std::printf("generated %lld transactions in %.1f s\n", static_cast<long long>(rows), seconds(start));
        }
        auto start = Clock::now();
        riskTable(file);
        referenceDbs(folder);
        std::printf("risk table and reference databases in %.1f s\n", seconds(start));

        start = Clock::now();
        auto shown = Dunmere::DSanalyse(1);
        std::printf("all transactions: %lld rows x %lld columns in %.2f s\n\n", static_cast<long long>(shown->rowcount),
                    static_cast<long long>(shown->colcount), seconds(start));

        // The reference: one scan reading every row's id and PartyNm as text.
        std::size_t bytes = 0;
        // Opens its own connection inside the timed span, so opening and preparing count towards
        // the reference. The byte total starts from zero each time, so a repeated scan does not
        // add to the previous one.
        auto scan = [&] {
            auto t0 = Clock::now();
            const double c0 = cpuSeconds();
            bytes = 0;
            Db db(file.string(), "", OpenMode::ReadOnly);
            Statement st = db.prepare("SELECT rowid, PartyNm FROM Transactions");
            while (st.step()) bytes += st.getText(0).size() + st.getText(1).size();
            return Timing{seconds(t0), cpuSeconds() - c0};
        };
        const Timing reference = scan();
        std::printf("%-46s %8.3f s  cpu %6.3f s  (%zu bytes)\n", "reference: SELECT rowid, PartyNm scan",
                    reference.wall, reference.cpu, bytes);
        std::fflush(stdout);

        enrich::Context ctx{file, {}, nullptr};
        // Runs one operation, prints its best times against the scan and returns the last result,
        // so that a later operation can build on it. An operation left out by NAME returns null.
        auto time = [&](const char* name, const std::function<std::shared_ptr<Dataset>()>& op) {
            std::shared_ptr<Dataset> out;
            if (!only.empty() && std::string(name).find(only) == std::string::npos) return out;
            Timing best, bestReference = reference;
            for (int i = 0; i < repeat; ++i) {
                // A fresh scan before each run lets both sides meet the same conditions on the
                // machine. With a single round the scan made earlier serves as the reference.
                if (repeat > 1) {
                    const Timing r = scan();
                    // The first round sets the value, since a minimum against the initial zero
                    // would stay zero: 0.8 s and then 0.6 s give 0.6. Wall and cpu are minimised
                    // separately and may come from different rounds.
                    bestReference.wall = i ? std::min(bestReference.wall, r.wall) : r.wall;
                    bestReference.cpu = i ? std::min(bestReference.cpu, r.cpu) : r.cpu;
                }
                // Releases the previous round's result before the clock starts, so that freeing it
                // is not charged to this round.
                out.reset();
                auto t0 = Clock::now();
                const double c0 = cpuSeconds();
                out = op();
                const Timing t{seconds(t0), cpuSeconds() - c0};
                best.wall = i ? std::min(best.wall, t.wall) : t.wall;
                best.cpu = i ? std::min(best.cpu, t.cpu) : t.cpu;
            }
            std::printf("%-46s %8.3f s  cpu %6.3f s  %6.2fx the scan (cpu %5.2fx)  (%lld columns)\n", name, best.wall,
                        best.cpu, best.wall / bestReference.wall, best.cpu / bestReference.cpu,
                        static_cast<long long>(out ? out->colcount : 0));
            std::fflush(stdout);
            return out;
        };
        time("transaction field PartyNm", [&] { return enrich::addTransactionField(shown, ctx, 3, "PartyNm", ""); });
        time("risk score with explanation", [&] {
            // The operation reports failure through this flag; throwing ends the benchmark with
            // status 1 instead of printing a time for a failed lookup.
            bool failed = false;
            auto out = enrich::addRiskColumn(shown, ctx, 3, "RiskScore", "", failed);
            if (failed) throw std::runtime_error("risk lookup failed");
            return out;
        });
        time("three picked fields", [&] {
            return enrich::addTransactionFieldsMulti(shown, ctx, 3,
                                                     "Transactions|PartyNm,Transactions|Amt,Transactions|BookgDt");
        });
        time("column removal", [&] { return enrich::removeColumn(shown, 3); });
        std::string refusal;
        std::shared_ptr<Dataset> withCountry =
            time("country from PartyIBAN", [&] { return enrich::addCountryFromIban(*shown, 3, refusal); });
        // The two operations below need this column as input, so it is made here when NAME skipped
        // the timed run.
        if (!withCountry) withCountry = enrich::addCountryFromIban(*shown, 3, refusal);  // not timed
        if (withCountry) {
            time("country name",
                 [&] { return enrich::addCountryName(*withCountry, folder / "countryiso.db", 3).table; });
            // The year has to match the one referenceDbs stores, 2024, for its rows to be found.
            time("corruption-perception score 2024",
                 [&] { return enrich::addCpiScore(*withCountry, folder / "cpiindex.db", "2024", 3).table; });
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_enrichment: %s\n", e.what());
        status = 1;
    }
    // Runs after a failure too. A folder named by the caller is kept, so that its data set can be
    // reused.
    if (temporary) std::filesystem::remove_all(folder);
    return status;
}
