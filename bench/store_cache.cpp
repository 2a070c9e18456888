// Result table and result cache on a large table: fills a table of ROWS x 20 cells, saves it to the
// cache of a data database and loads it back. The load runs in a fresh process of its own, so that
// its peak memory is the reload's alone (not the filling's or the save's); it is printed against the
// table's cell memory. The reference, also in a fresh process: the stored text read with a plain
// SELECT stepped to its end (SQLite brings the whole value into memory), the least a reload does.
//
// bench_store_cache [ROWS]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "ChildProcess.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "store/DataDb.h"
#include "store/DatasetCache.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// A figure of /proc/self/status in MB (0 when it cannot be read): "VmRSS:" the resident memory now,
// "VmHWM:" its peak. Read in the child itself: the rusage of a spawned child also counts the peak of
// the process it was spawned from.
double statusMb(std::string_view field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + field.size()) / 1024.0;
    return 0;
}

// The child's part: one load or one reference read of the entry, printing "seconds S rows R cells C
// start M peak P" (C: the table's cell memory in bytes or the text's length, M: resident MB before the
// work began, P: the process's peak resident MB).
int childMain(std::string_view mode, const std::filesystem::path& file) {
    const double startMb = statusMb("VmRSS:");
    if (mode == "--load") {
        const auto start = Clock::now();
        auto loaded = DatasetCACHE::LoadDatasetFromCacheAsJSON("ZOEKTD", file);
        const double took = seconds(start);
        if (!loaded) return 1;
        std::printf("seconds %.6f rows %lld cells %zu start %.1f peak %.1f\n", took,
                    static_cast<long long>(loaded->rowcount), loaded->sData.memoryBytes(), startMb,
                    statusMb("VmHWM:"));
        return 0;
    }
    const auto start = Clock::now();
    std::size_t bytes = 0;
    {
        Db db(file.string(), std::string(), OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT jsonData FROM DatasetCacheJSON WHERE cacheName = ?");
        st.bind(1, "ZOEKTD");
        while (st.step()) bytes += st.textView(0).size();
    }
    const double took = seconds(start);
    std::printf("seconds %.6f rows 0 cells %zu start %.1f peak %.1f\n", took, bytes, startMb, statusMb("VmHWM:"));
    return bytes ? 0 : 1;
}

struct ChildFigures {
    bool ok = false;
    double seconds = 0, peakMb = 0, startMb = 0;
    long long rows = 0;
    std::size_t cells = 0;
};

ChildFigures runChild(const std::string& self, const char* mode, const std::filesystem::path& file,
                      const std::filesystem::path& output) {
    const benchchild::Run run = benchchild::run({self, mode, file.string()}, output);
    ChildFigures f;
    const std::string text = benchchild::readText(output);
    f.ok = run.status == 0 && std::sscanf(text.c_str(), "seconds %lf rows %lld cells %zu start %lf peak %lf",
                                          &f.seconds, &f.rows, &f.cells, &f.startMb, &f.peakMb) == 5;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (std::string_view(argv[1]) == "--load" || std::string_view(argv[1]) == "--reference"))
        return childMain(argv[1], argv[2]);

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
    const std::size_t cellBytes = table->sData.memoryBytes();
    const double tableMb = static_cast<double>(cellBytes) / 1048576.0;
    std::printf("filled %ld x %d cells in %.2f s; cells take %.1f MB (%.1f bytes per cell)\n", rows, columns,
                seconds(start), tableMb, static_cast<double>(cellBytes) / (static_cast<double>(rows) * columns));

    start = Clock::now();
    bool saved = DatasetCACHE::SaveDatasetToCacheAsJSON(table, "ZOEKTD", "", "", "", file);
    const double saveTime = seconds(start);
    std::printf("save: %s in %.2f s (%.0f rows/s); database %.1f MB\n", saved ? "ok" : "FAILED", saveTime,
                rows / saveTime, std::filesystem::file_size(file) / 1048576.0);
    table.reset();

    // Each in a fresh process, alternating, best time of three; the peak is the highest of the three.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto output = folder / "child.txt";
    ChildFigures load, reference;
    bool ok = saved;
    for (int round = 0; round < 3 && ok; ++round) {
        const ChildFigures l = runChild(self, "--load", file, output);
        const ChildFigures r = runChild(self, "--reference", file, output);
        ok = l.ok && r.ok && l.rows == rows;
        load.cells = l.cells;
        if (round == 0 || l.seconds < load.seconds) load.seconds = l.seconds;
        if (round == 0 || r.seconds < reference.seconds) reference.seconds = r.seconds;
        load.peakMb = std::max(load.peakMb, l.peakMb);
        load.startMb = std::max(load.startMb, l.startMb);
        reference.peakMb = std::max(reference.peakMb, r.peakMb);
    }
    if (!ok) {
        std::printf("load: FAILED (or not the table that was saved)\n");
    } else {
        std::printf("load: ok in %.2f s (%.0f rows/s); cells loaded take %.1f MB; peak memory of its process %.0f MB "
                    "(%.0f MB before the load)\n",
                    load.seconds, rows / load.seconds, static_cast<double>(load.cells) / 1048576.0, load.peakMb,
                    load.startMb);
        std::printf("reference (the stored text read by a plain SELECT): %.2f s; peak memory of its process %.0f MB\n",
                    reference.seconds, reference.peakMb);
        std::printf("ratio memory = load peak / table cells = %.2f (goal: 2 or less)\n", load.peakMb / tableMb);
        std::printf("ratio time = load / reference = %.1f\n", load.seconds / reference.seconds);
    }

    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return ok ? 0 : 1;
}
