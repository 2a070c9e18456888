// The command-line conversion against mt940js, whole process against parse only.
//
//   bench_mt940_commandline [ENTRIES] [RUNS] [--per-statement N] [--vs PROGRAM] [--no-peer] [--no-limit]
//                           [--pause SECONDS] [--keep]
//
// Generates an MT940 file of ENTRIES entries (default 200,000; the layout of bench_mt940_import, N
// entries per statement, default 1,000), converts it RUNS times (default 3) with the program's
// command line, `korvalis FILE -e DBASE -o OUT` (the whole process: start-up, reading, storing,
// facts, the output in place), and parses it as often with the npm package mt940js under node
// (parse only: the time its script measures from reading the file to the parsed statements, without
// node's own start). Beside them the store's own limit: bench_store_limit copying the records of the
// conversion's output (its file read once before its clock) into a new file of the same tables and
// page size, by SQLite's transfer of stored records (INSERT ... SELECT *), the fastest way SQLite
// takes these rows. The sides take turns (in order, then in reverse, ...); --vs (or --beside) adds a
// second program run as korvalis is (another build's, for a before and after in the same minutes).
// Prints every run, the medians, the ratio mt940js / korvalis of the median times (goal: 15) and
// korvalis / store limit (no goal: how many times the bare storing of the same records the whole
// conversion takes; also by CPU time, the conversion's threads together, the steadier figure on a
// busy machine), and the load. --no-peer and --no-limit leave those sides out (for files too large
// for node). Every run starts from the same disk: the generated file, the unmeasured conversions and
// each run's removed output are written out (sync) before the next clock starts, so that no run pays
// for the write-back of the one before it; the spread of each side's runs (slowest / fastest) is
// printed beside its median. --pause waits that many seconds before each conversion, after the sync:
// the memory the run before gave up has then gone back to the machine's host on a virtual machine
// that hands free memory back, so every run starts from memory in the same state.
//
// mt940js is installed by scripts/bench-mt940js into build/bench-mt940js; the folder may also be
// given in KV_MT940JS. The program korvalis must be built beside this benchmark.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ChildProcess.h"
#include "Mt940Statements.h"
#include "core/Db.h"

namespace fs = std::filesystem;

namespace {

fs::path findPeer(const fs::path& exeDir) {
    std::vector<fs::path> places;
    if (const char* given = std::getenv("KV_MT940JS")) places.emplace_back(given);
    places.push_back(exeDir / "bench-mt940js");
    places.push_back(exeDir.parent_path() / "bench-mt940js");
    for (const auto& p : places)
        if (fs::exists(p / "node_modules" / "mt940js")) return p;
    return {};
}


}  // namespace

int main(int argc, char** argv) {
    std::int64_t entries = 200000;
    std::int64_t perStatement = 1000;
    int runs = 3;
    bool keep = false;
    bool noPeer = false;
    bool noLimit = false;
    unsigned pause = 0;
    int position = 0;
    const fs::path exeDir = fs::canonical("/proc/self/exe").parent_path();
    std::vector<fs::path> programs{exeDir / "korvalis"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--keep")
            keep = true;
        else if (a == "--no-peer")
            noPeer = true;
        else if (a == "--no-limit")
            noLimit = true;
        else if (a == "--pause" && i + 1 < argc)
            pause = static_cast<unsigned>(std::max(0, std::atoi(argv[++i])));
        else if (a == "--per-statement" && i + 1 < argc)
            perStatement = std::max<std::int64_t>(1, std::atoll(argv[++i]));
        else if ((a == "--vs" || a == "--beside") && i + 1 < argc)
            programs.push_back(fs::absolute(argv[++i]));
        else if (position++ == 0)
            entries = std::atoll(argv[i]);
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    if (entries <= 0) entries = 200000;

    if (!fs::exists(programs[0])) {
        std::printf("%s is not built: cmake --build BUILD --target korvalis\n", programs[0].string().c_str());
        return 2;
    }
    const fs::path limit = exeDir / "bench_store_limit";
    const bool withLimit = !noLimit && fs::exists(limit);
    if (!withLimit && !noLimit) std::printf("bench_store_limit is not built: no store limit\n");
    const fs::path peerDir = noPeer ? fs::path() : findPeer(exeDir);
    const bool peer = !peerDir.empty() && benchchild::onPath("node");
    if (!peer && !noPeer)
        std::printf("mt940js: not found (run scripts/bench-mt940js, or set KV_MT940JS); korvalis figures only\n");

    const fs::path work = fs::temp_directory_path() / ("kv-bench-cli-" + std::to_string(::getpid()));
    fs::create_directories(work / "home" / "data");
    const fs::path file = work / "bench.sta";
    const std::int64_t generated = benchmt940::generate(file, entries, perStatement);
    std::printf("generated %lld entries, %lld per statement, %.1f MB; load %.2f\n", static_cast<long long>(generated),
                static_cast<long long>(perStatement), static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0),
                benchchild::loadAverage());
    if (peer) std::ofstream(work / "parse.js") << benchmt940::kMt940jsScript;

    const std::vector<std::string> env = {"HOME=" + (work / "home").string(),
                                          "XDG_DATA_HOME=" + (work / "home" / "data").string(),
                                          "QT_QPA_PLATFORM=offscreen"};
    // One unmeasured conversion by each program first; the first one's output is the rows the store
    // limit stores.
    const fs::path rowsDb = work / "rows.sqlite";
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const fs::path out = i == 0 ? rowsDb : work / "warm.sqlite";
        const benchchild::Run k =
            benchchild::run({programs[i].string(), file.string(), "-e", "DBASE", "-o", out.string()}, work / "cli.log", env);
        if (k.status != 0) {
            std::printf("%s: exit status %d: %s\n", programs[i].c_str(), k.status,
                        benchchild::readText(work / "cli.log").substr(0, 300).c_str());
            return 1;
        }
        fs::remove(work / "warm.sqlite");
    }
    if (!withLimit) fs::remove(rowsDb);
    ::sync();

    // Sides: the programs, then mt940js, then the store limit.
    const std::size_t peerSide = programs.size();
    const std::size_t limitSide = programs.size() + 1;
    std::vector<std::vector<double>> seconds(programs.size() + 2), cpu(programs.size() + 2), peak(programs.size() + 2);
    std::vector<double> theirWhole;
    bool failed = false;
    benchchild::inTurns(programs.size() + 2, runs, [&](std::size_t side, int r) {
        if (failed) return;
        if (side == peerSide) {
            if (!peer) return;
            const benchchild::Run n =
                benchchild::run({"node", "--max-old-space-size=8000", (work / "parse.js").string(), file.string()},
                                work / "peer.log", {"NODE_PATH=" + (peerDir / "node_modules").string()});
            std::istringstream in(benchchild::readText(work / "peer.log"));
            std::string key;
            long long peerEntries = 0;
            double peerMs = 0;
            while (in >> key) {
                if (key == "ENTRIES") in >> peerEntries;
                if (key == "MS") in >> peerMs;
            }
            if (n.status != 0 || peerMs <= 0) {
                std::printf("mt940js: run failed (status %d): %s\n", n.status,
                            benchchild::readText(work / "peer.log").substr(0, 300).c_str());
                failed = true;
                return;
            }
            std::printf("run %d  mt940js parse only: %.3f s (%lld entries; node whole process %.3f s, peak %.0f MB)\n",
                        r + 1, peerMs / 1000.0, peerEntries, n.seconds, n.peakMb);
            seconds[side].push_back(peerMs / 1000.0);
            theirWhole.push_back(n.seconds);
            return;
        }
        if (side == limitSide) {
            if (!withLimit) return;
            const benchchild::Run l =
                benchchild::run({limit.string(), rowsDb.string(), (work / "limit.sqlite").string()}, work / "limit.log");
            std::istringstream in(benchchild::readText(work / "limit.log"));
            std::string key;
            double s = 0, c = 0;
            long long rows = 0;
            while (in >> key) {
                if (key == "SECONDS") in >> s;
                if (key == "CPUSECONDS") in >> c;
                if (key == "ROWS") in >> rows;
            }
            if (l.status != 0 || s <= 0) {
                std::printf("store limit: run failed (status %d): %s\n", l.status,
                            benchchild::readText(work / "limit.log").substr(0, 300).c_str());
                failed = true;
                return;
            }
            std::printf("run %d  store limit: %.3f s (%.3f s CPU) copying %lld rows (whole process %.3f s)\n", r + 1, s,
                        c, rows, l.seconds);
            seconds[side].push_back(s);
            cpu[side].push_back(c);
            fs::remove(work / "limit.sqlite");
            return;
        }
        const fs::path out = work / "out.sqlite";
        if (pause > 0) ::sleep(pause);
        const benchchild::Run k = benchchild::run(
            {programs[side].string(), file.string(), "-e", "DBASE", "-o", out.string()}, work / "cli.log", env);
        if (k.status != 0) {
            std::printf("%s: exit status %d: %s\n", programs[side].c_str(), k.status,
                        benchchild::readText(work / "cli.log").substr(0, 300).c_str());
            failed = true;
            return;
        }
        const std::int64_t rows = benchchild::storedRows(out);
        std::printf(
            "run %d  %s FILE -e DBASE -o OUT: %.3f s whole process (%.3f s CPU, %.3f s of it system, peak %.0f MB), %lld "
            "rows\n",
            r + 1, programs[side].c_str(), k.seconds, k.cpuSeconds, k.systemSeconds, k.peakMb,
            static_cast<long long>(rows));
        if (rows != generated)
            std::printf("  warning: %lld rows stored, %lld generated\n", static_cast<long long>(rows),
                        static_cast<long long>(generated));
        seconds[side].push_back(k.seconds);
        cpu[side].push_back(k.cpuSeconds);
        peak[side].push_back(k.peakMb);
        fs::remove(out);
        ::sync();  // the removal's write-back is not the next run's
    });
    if (failed) return 1;

    const double theirs = benchchild::median(seconds[peerSide]);
    const double store = benchchild::median(seconds[limitSide]);
    if (peer)
        std::printf("mt940js, median of %d: %.3f s parse only, %.3f s node whole process\n", runs, theirs,
                    benchchild::median(theirWhole));
    if (withLimit)
        std::printf("store limit, median of %d: %.3f s (%.3f s CPU)\n", runs, store,
                    benchchild::median(cpu[limitSide]));
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const double ours = benchchild::median(seconds[i]);
        std::printf("%s command line, median of %d: %.3f s whole process (%.0f entries/s), %.3f s CPU, peak %.0f MB\n",
                    programs[i].c_str(), runs, ours, static_cast<double>(generated) / ours,
                    benchchild::median(cpu[i]), *std::max_element(peak[i].begin(), peak[i].end()));
        std::printf("  spread of the runs (slowest / fastest): %.2f by the clock, %.2f by CPU time\n",
                    *std::max_element(seconds[i].begin(), seconds[i].end()) /
                        *std::min_element(seconds[i].begin(), seconds[i].end()),
                    *std::max_element(cpu[i].begin(), cpu[i].end()) / *std::min_element(cpu[i].begin(), cpu[i].end()));
        if (peer) std::printf("  ratio mt940js parse / korvalis whole process: %.1f (goal at least 15)\n", theirs / ours);
        if (withLimit)
            std::printf("  ratio korvalis whole process / store limit: %.2f (the bare storing of the same records), by "
                        "CPU time %.2f\n",
                        ours / store, benchchild::median(cpu[i]) / benchchild::median(cpu[limitSide]));
    }
    std::printf("load at the end %.2f\n", benchchild::loadAverage());
    if (keep)
        std::printf("kept %s\n", work.string().c_str());
    else
        fs::remove_all(work);
    return 0;
}
