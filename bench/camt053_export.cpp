// CAMT.053 export of a large data set against a plain SQLite pass over the same rows.
//
// Generates a data.sqlite of TRANSACTIONS rows (default 1,000,000: six accounts, statements of 50
// to 200,000 rows, batches of detail rows), then in the same run times
//   - the reference: the writers' main query stepped through (once only stepping, once reading
//     every column as text),
//   - the export with profile 1 (ING: every element group),
// and prints rows per second, the ratios and the peak memory of each pass (each pass runs in a
// child process of its own, so its memory is its own). A second data set of the same size cut
// into statements of 50 rows shows that the export's memory does not grow with the statement size.
//
// bench_camt053_export [TRANSACTIONS] [FOLDER]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ExportBenchData.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "writers/Writers.h"

namespace fs = std::filesystem;

namespace {

struct Figures {
    double scan = 0, scanRead = 0, exportSeconds = 0;
    long scanPeak = 0, scanReadPeak = 0, exportPeak = 0;
};

Figures measure(const fs::path& folder, long transactions, const benchdata::Options& options, const char* label) {
    Figures f;
    const fs::path data = folder / "data.sqlite";
    auto t0 = std::chrono::steady_clock::now();
    benchdata::generate(data, options);
    std::printf("%s: generated %ld transactions in %.1f s\n", label, transactions, benchdata::seconds(t0));

    auto timed = [](auto&& body) {
        return [body] {
            const auto start = std::chrono::steady_clock::now();
            body();
            return benchdata::seconds(start);
        };
    };
    std::tie(f.scan, f.scanPeak) = benchdata::inChild(timed([&] { benchdata::referencePass(data, false); }));
    std::tie(f.scanRead, f.scanReadPeak) = benchdata::inChild(timed([&] { benchdata::referencePass(data, true); }));

    const fs::path target = folder / "export.xml";
    std::tie(f.exportSeconds, f.exportPeak) = benchdata::inChild([&] {
        DECLenFUNCT::fappDATA = folder;
        DECLenFUNCT::bUSEvalDT = false;
        CAMTMT940::fBankFiles = {target};
        CAMTMT940::sBANKtype.set("10");
        CAMTMT940::bBANKklaar = false;
        ErrorModule::ResetERROR();
        ErrorModule::bIsError = false;
        const auto start = std::chrono::steady_clock::now();
        WriteCAMT053(1);
        const double s = benchdata::seconds(start);
        if (ErrorModule::bIsError) {
            for (const auto& row : ErrorModule::sErrorData.get()) std::fprintf(stderr, "  %s\n", row.c_str());
            return -1.0;
        }
        return s;
    });
    std::error_code ec;
    const auto bytes = fs::file_size(target, ec);
    if (f.exportSeconds < 0 || ec) {
        std::printf("%s: the export failed\n", label);
        std::exit(1);
    }
    const double rows = static_cast<double>(transactions);
    std::printf("%s: scan %.2f s (%.0f rows/s, peak %ld MB); scan reading every column %.2f s (peak %ld MB)\n", label,
                f.scan, rows / f.scan, f.scanPeak, f.scanRead, f.scanReadPeak);
    std::printf("%s: export %.2f s (%.0f rows/s, %.0f MB written, peak %ld MB)\n", label, f.exportSeconds,
                rows / f.exportSeconds, static_cast<double>(bytes) / 1e6, f.exportPeak);
    std::printf("%s: ratio export / scan %.2f; export / scan reading every column %.2f\n", label,
                f.exportSeconds / f.scan, f.exportSeconds / f.scanRead);
    fs::remove(target, ec);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const long transactions = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const fs::path folder =
        argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / ("kv-bench-camt053-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    benchdata::Options mixed;
    mixed.transactions = transactions;
    const Figures big = measure(folder, transactions, mixed, "statements of 50 to 200000 rows");

    benchdata::Options small;
    small.transactions = transactions;
    small.statementSizes = {50};
    const Figures many = measure(folder, transactions, small, "statements of 50 rows");

    std::printf("export peak memory: %ld MB with statements up to 200000 rows, %ld MB with statements of 50 rows\n",
                big.exportPeak, many.exportPeak);
    std::error_code ec;
    if (argc <= 2) fs::remove_all(folder, ec);
    return 0;
}
