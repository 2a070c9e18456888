// Times every analysis and drill-down of the analysis module on a generated data database.
//
//   bench_analyses_all [ROWS] [FOLDER]
//
// ROWS transactions (default 1000000) are written once into FOLDER/data.sqlite (default: a new
// temporary folder, removed at the end); an existing FOLDER/data.sqlite with rows is reused.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "analyses/ChartData.h"
#include "analyses/Dunmere.h"
#include "store/Statements.h"
#include "results/ResultTableModel.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "store/DataDb.h"
#include "GeneratedDataSet.h"

namespace {

using Clock = std::chrono::steady_clock;
using benchdata::countRows;
using benchdata::peakMemoryKb;

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

void run(const char* name, const std::function<std::shared_ptr<Dataset>()>& analysis) {
    auto start = Clock::now();
    auto table = analysis();
    double s = seconds(start);
    std::printf("%-44s %9.3f s  %9lld rows x %4lld columns\n", name, s, static_cast<long long>(table ? table->rowcount : 0),
                static_cast<long long>(table ? table->colcount : 0));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    bool temporary = argc <= 2;
    std::filesystem::path folder;
    if (temporary) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        folder = pattern;
    } else {
        folder = argv[2];
        std::filesystem::create_directories(folder);
    }
    std::filesystem::path file = folder / "data.sqlite";
    DECLenFUNCT::fappDATA = folder;
    DECLenFUNCT::sTeksten.assign(DECLenFUNCT::kTextCount, "text");

    try {
        if (countRows(file) == 0) {
            std::filesystem::remove(file);
            auto start = Clock::now();
            benchdata::generate(file, rows);
            double s = seconds(start);
            std::printf("generated %lld transactions in %.1f s (%.0f rows/s)\n", static_cast<long long>(rows), s,
                        static_cast<double>(rows) / s);
        }
        std::printf("data database: %s, %lld transactions\n\n", file.string().c_str(), static_cast<long long>(countRows(file)));

        using namespace Dunmere;
        using benchdata::counterpartyIban;
        for (int filtered = 0; filtered < 2; ++filtered) {
            DECLenFUNCT::sMainFilter =
                filtered ? "StmtIBAN IN ('NL01BANK0000000001','NL02BANK0000000002')|(BookgDt BETWEEN '2018-01-01' AND '2021-12-31')" : "";
            std::printf("%s\n", filtered ? "-- with a main filter on two accounts and four years" : "-- without a main filter");
            run("DSanalyse 1 transaction list", [] { return DSanalyse(1); });
            run("DSanalyse 2 per counterparty IBAN", [] { return DSanalyse(2); });
            run("DSanalyse 4 IBAN with several names", [] { return DSanalyse(4); });
            run("DSanalyse 5 name with several IBANs", [] { return DSanalyse(5); });
            run("DSbenfordLaw", [] { return DSbenfordLaw(); });
            run("DSdayoftheweek", [] { return DSdayoftheweek(); });
            run("DSongeldigeIBAN", [] { return DSongeldigeIBAN(); });
            run("DSdubbeleTransacties DBIT 14", [] { return DSdubbeleTransacties("DBIT", 14); });
            run("DSdubbeleTransacties CRDT 14", [] { return DSdubbeleTransacties("CRDT", 14); });
            run("ShowGetalfreqentie 1 (mode 8)", [] { return ShowGetalfreqentieTable(1).table; });
            run("ShowIBAN", [] { return ShowIBANTable(counterpartyIban(5)).table; });
            run("ShowAMNT", [] { return ShowAMNTTable("1000").table; });
            run("Showweekdaytransactions 0 BookDt", [] { return ShowweekdaytransactionsTable("0", "TOTALBookDt").table; });
            run("ShowNM", [] { return ShowNMTable("Huur Partij 1").table; });
            run("ShowDoubles", [] { return ShowDoublesTable("1000", "DBIT", counterpartyIban(5)).table; });
            run("ShowPeriodTransactions", [] { return ShowPeriodTransactionsTable("2020-01", "DBIT", counterpartyIban(5)).table; });
            run("ShowFeestdagTransactions", [] { return ShowFeestdagTransactionsTable("2020-12-25", "TOTALBookDt", "Kerst").table; });
            CAMTMT940::Zoekterm = "Huur 12";
            run("DSanalyse 20 search term", [] { return DSanalyse(20); });
            std::printf("\n");
        }
        DECLenFUNCT::sMainFilter.clear();
        std::printf("-- analyses without the main filter\n");
        run("ShowInfo", [] { return ShowInfoTable().table; });
        run("DSSaldoOverzicht", [] { return DSSaldoOverzicht(); });
        run("DStransactiesPerPeriode", [] { return DStransactiesPerPeriode(); });
        run("DSfeestdagen", [] { return DSfeestdagen(); });
        run("DSrondeBedragen 1000", [] { return DSrondeBedragen(1000); });
        run("DSanalyse 70 risk-score summary", [] { return DSanalyse(70); });
        run("DSanalyse 71 summary per flag", [] { return DSanalyse(71); });
        CAMTMT940::iRiskScore = 7;
        run("DSanalyse 72 risk score 7", [] { return DSanalyse(72); });
        CAMTMT940::sFlag = "flag_weekend";
        run("DSanalyse 73 flag_weekend", [] { return DSanalyse(73); });

        // The two charts against the plain aggregate queries they rest on (one per day, one per month).
        std::printf("\n-- charts (reference: the day and month GROUP BY queries alone)\n");
        {
            Db db(file.string(), "", OpenMode::ReadOnly);
            Statement period = db.prepare("SELECT MIN(BookgDt), MAX(BookgDt) FROM Transactions");
            period.step();
            DECLenFUNCT::sStartDATE = period.getText(0);
            DECLenFUNCT::sEndDATE = period.getText(1);
            auto plain = [&db](const std::string& sql) {
                auto start = Clock::now();
                Statement st = db.prepare(sql);
                while (st.step()) {
                }
                return seconds(start);
            };
            const double dayQuery = plain(
                "SELECT BookgDt, SUM(CASE WHEN Details = 'true' THEN (CASE WHEN CdtDbtInd = 'CRDT' THEN AmtDtlsAmt ELSE "
                "AmtDtlsAmt * -1 END) ELSE (CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE Amt * -1 END) END) FROM Transactions "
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
                file, charts::currentBalanceQuery(), [](const std::string& iban, const std::string& nr, const std::string& day) {
                    return CAMTMT940::dGetSaldo(iban, nr, day, false);
                });
            const double balance = seconds(start);
            start = Clock::now();
            auto sums = charts::monthlySums(file, "2020");
            const double months = seconds(start);
            std::printf("%-44s %9.3f s  %9zu points, reference %.3f s, ratio %.2f\n", "running balance (whole period)",
                        balance, points ? points->size() : 0, dayQuery, balance / dayQuery);
            std::printf("%-44s %9.3f s  %9d months, reference %.3f s, ratio %.2f\n", "monthly credit/debit 2020", months,
                        sums ? 12 : 0, monthQuery, months / monthQuery);
            std::printf("%-44s %9.3f s  both charts against both queries\n", "ratio of the two together",
                        (balance + months) / (dayQuery + monthQuery));
        }

        // The largest result (the whole transaction list) loaded into the result window's model:
        // the first page is what the window shows when it opens; the full load is the worst case.
        std::printf("\n-- the largest result in the result window's model\n");
        auto largest = DSanalyse(1);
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
            std::printf("%-44s %9.3f s  first page of 30000 rows\n", "model load (open)", first);
            std::printf("%-44s %9.3f s  40 visible rows formatted\n", "model display", format);
            std::printf("%-44s %9.3f s  %9lld rows in all\n", "model load (all pages)", rest,
                        static_cast<long long>(model.shownRows()));
        }
        std::printf("\npeak memory %.0f MB\n", static_cast<double>(peakMemoryKb()) / 1024.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        if (temporary) std::filesystem::remove_all(folder);
        return 1;
    }
    if (temporary) std::filesystem::remove_all(folder);
    return 0;
}
