// XLSX export of the transaction list (the analysis, in booking-date order, its cells read by page from
// the data set) as the result window's export writes it, beside the plain pass over the list's
// columns timed in the same run, by the clock and by processor time. The cells read once in order
// (as every whole-list reader reads them) are timed on their own as well, and once more with the
// same rows in the table's own order.
//
// bench_list_xlsx_export [ROWS] [FOLDER]   (default 1,000,000 rows; FOLDER keeps the data set)

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ExportBenchData.h"
#include "GeneratedDataSet.h"
#include "analyses/Dunmere.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "spreadsheet/ODSwrite.h"
#include "store/Dataset.h"
#include "store/PagedRows.h"

namespace fs = std::filesystem;

namespace {

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const bool temporary = argc <= 2;
    const fs::path folder = benchdata::benchFolder(argc, argv);
    if (folder.empty()) return 1;
    const fs::path file = folder / "data.sqlite";
    DECLenFUNCT::fappDATA = folder;
    DECLenFUNCT::sTeksten.assign(DECLenFUNCT::kTextCount, "text");
    int failed = 0;
    try {
        if (benchdata::countRows(file) == 0) {
            fs::remove(file);
            benchdata::generate(file, rows);
        }
        std::printf("data database: %s, %lld transactions\n", file.string().c_str(),
                    static_cast<long long>(benchdata::countRows(file)));

        double cpu = benchdata::cpuSeconds();
        const double reference = benchdata::plainPass(
            file, {"SELECT StmtIBAN, BookgDt, ValDt, CdtDbtInd, Details, Amt, AmtDtlsAmt, StmtCcy, Ustrd, RmtInfRef, "
                   "PartyNm, PartyIBAN, AddtlNtryInf FROM Transactions"});
        const double referenceCpu = benchdata::cpuSeconds() - cpu;
        std::printf("%-36s %8.3f s  cpu %8.3f s\n", "reference (plain pass)", reference, referenceCpu);

        const auto list = Dunmere::DSanalyse(1);
        std::printf("%-36s %lld rows, %s\n", "transaction list", static_cast<long long>(list->rowcount),
                    list->isPaged() ? "read by page" : "held whole");

        auto start = std::chrono::steady_clock::now();
        cpu = benchdata::cpuSeconds();
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < list->cellCount(); ++i) bytes += list->cellAt(i).size();
        const double read = benchdata::seconds(start);
        const double readCpu = benchdata::cpuSeconds() - cpu;
        std::printf("%-36s %8.3f s  cpu %8.3f s  ratio %.2f  cpu %.2f  (%zu bytes)\n", "every cell read once", read,
                    readCpu, read / reference, readCpu / referenceCpu, bytes);

        // The same rows in the table's own order (as a list of rows imported in date order reads): the
        // list's source, its rowids sorted.
        {
            std::vector<std::int64_t> rowids(list->paged->size());
            for (std::size_t r = 0; r < rowids.size(); ++r) rowids[r] = list->paged->rowid(r);
            std::sort(rowids.begin(), rowids.end());
            PagedRows inOrder(list->paged->source(), list->paged->columns());
            inOrder.assign(std::move(rowids));
            start = std::chrono::steady_clock::now();
            cpu = benchdata::cpuSeconds();
            std::size_t inOrderBytes = 0;
            for (std::size_t r = 0; r < inOrder.size(); ++r)
                for (std::size_t c = 0; c < inOrder.columns().size(); ++c) inOrderBytes += inOrder.cell(r, c).size();
            const double clock = benchdata::seconds(start);
            const double used = benchdata::cpuSeconds() - cpu;
            std::printf("%-36s %8.3f s  cpu %8.3f s  ratio %.2f  cpu %.2f  (%zu bytes)\n",
                        "the same, rows in the table's order", clock, used, clock / reference, used / referenceCpu,
                        inOrderBytes);
        }

        const fs::path out = folder / "xlsx";
        fs::create_directories(out);
        ODSwrite w;
        w.datasetIN = list;
        w.fODSfileOUT = out / "ExportDetails.xlsx";
        start = std::chrono::steady_clock::now();
        cpu = benchdata::cpuSeconds();
        w.XLSXcreate();
        const double xlsx = benchdata::seconds(start);
        const double xlsxCpu = benchdata::cpuSeconds() - cpu;
        std::printf("%-36s %8.3f s  cpu %8.3f s  ratio %.2f  cpu %.2f  (%.0f MB written)\n", "XLSX export", xlsx,
                    xlsxCpu, xlsx / reference, xlsxCpu / referenceCpu,
                    static_cast<double>(benchdata::folderBytes(out)) / 1e6);
        std::printf("%-36s %8ld MB\n", "peak resident", benchdata::peakMb());
        fs::remove_all(out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        failed = 1;
    }
    if (temporary) fs::remove_all(folder);
    return failed;
}
