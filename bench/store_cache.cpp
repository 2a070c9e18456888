// Result table and result cache on a large table: fills a table of ROWS x 20 cells, saves it to the
// cache of a data database and loads it back, printing times, the table's cell memory and the
// process's peak memory.
//
// bench_store_cache [ROWS]

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Globals.h"
#include "store/DataDb.h"
#include "store/DatasetCache.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

long peakMemoryMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const int columns = 20;
    auto folder = std::filesystem::temp_directory_path() / ("kv-bench-cache-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto file = folder / "data.sqlite";
    CAMTMT940::CreateDatabase(file);
    DECLenFUNCT::sProgvers = "1.7";

    auto start = Clock::now();
    auto table = std::make_shared<Dataset>();
    for (int c = 1; c <= columns; ++c) table->AddHead("Column " + std::to_string(c), c % 5 + 1);
    table->sData.reserve(static_cast<std::size_t>(rows) * columns);
    char cell[64];
    for (long r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            switch (c % 4) {
                case 0: std::snprintf(cell, sizeof cell, "%ld.%02d", (r * 37 + c) % 100000, c); break;
                case 1: std::snprintf(cell, sizeof cell, "2024-%02ld-%02ld", 1 + r % 12, 1 + r % 28); break;
                case 2: std::snprintf(cell, sizeof cell, "NL%02ldBANK%010ld", r % 90, r); break;
                default: std::snprintf(cell, sizeof cell, "Omschrijving \"%ld\"", r % 977); break;
            }
            table->appendCell(cell);
        }
        table->sRowtag.push_back(std::to_string(r + 1));
    }
    table->updateRowcount();
    table->bRowtag = true;
    std::printf("filled %ld x %d cells in %.2f s; cells take %.1f MB (%.1f bytes per cell)\n", rows, columns,
                seconds(start), table->sData.memoryBytes() / 1048576.0,
                static_cast<double>(table->sData.memoryBytes()) / (static_cast<double>(rows) * columns));
    std::printf("peak memory after filling: %ld MB\n", peakMemoryMb());

    start = Clock::now();
    bool saved = DatasetCACHE::SaveDatasetToCacheAsJSON(table, "ZOEKTD", "", "", "", file);
    const double saveTime = seconds(start);
    std::printf("save: %s in %.2f s (%.0f rows/s); database %.1f MB\n", saved ? "ok" : "FAILED", saveTime,
                rows / saveTime, std::filesystem::file_size(file) / 1048576.0);

    table.reset();
    start = Clock::now();
    auto loaded = DatasetCACHE::LoadDatasetFromCacheAsJSON("ZOEKTD", file);
    const double loadTime = seconds(start);
    std::printf("load: %s in %.2f s (%.0f rows/s)\n", loaded && loaded->rowcount == rows ? "ok" : "FAILED", loadTime,
                rows / loadTime);
    std::printf("peak memory: %ld MB\n", peakMemoryMb());

    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return saved && loaded ? 0 : 1;
}
