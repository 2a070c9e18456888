// The command-line conversion against mt940js, whole process against parse only.
//
//   bench_mt940_commandline [ENTRIES] [RUNS] [--keep] [--per-statement N] [--beside KORVALIS]
//
// Generates an MT940 file of ENTRIES entries (default 200,000; the layout of bench_mt940_import),
// converts it RUNS times (default 3) with the program's command line, `korvalis FILE -e DBASE -o OUT`
// (the whole process: start-up, reading, storing, facts, the output in place), and parses it as
// often with the npm package mt940js under node (parse only: the time its script measures from
// reading the file to the parsed statements, without node's own start), the two taking turns.
// Prints every run, the medians and the ratio mt940js / korvalis of the median times (goal: 15).
// --per-statement N writes statements of N entries (default 1000; 20 are daily statements).
// --beside KORVALIS times another build of the program on the same file in the same runs, the two
// taking turns A B B A (this one first), and prints its median and the ratio of the two medians.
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

#include "ChildProcess.h"
#include "Mt940Statements.h"
#include "core/Db.h"

namespace fs = std::filesystem;

namespace {

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

fs::path findPeer(const fs::path& exeDir) {
    std::vector<fs::path> places;
    if (const char* given = std::getenv("KV_MT940JS")) places.emplace_back(given);
    places.push_back(exeDir / "bench-mt940js");
    places.push_back(exeDir.parent_path() / "bench-mt940js");
    for (const auto& p : places)
        if (fs::exists(p / "node_modules" / "mt940js")) return p;
    return {};
}

std::int64_t storedRows(const fs::path& db) {
    try {
        Db check(db.string(), "", OpenMode::ReadOnly);
        Statement st = check.prepare("SELECT COUNT(*) FROM Transactions");
        return st.step() ? st.getInt64(0) : 0;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::int64_t entries = 200000;
    int runs = 3;
    bool keep = false;
    std::int64_t perStatement = 1000;
    fs::path beside;
    int position = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--keep")
            keep = true;
        else if (a == "--per-statement" && i + 1 < argc)
            perStatement = std::max<std::int64_t>(1, std::atoll(argv[++i]));
        else if (a == "--beside" && i + 1 < argc)
            beside = argv[++i];
        else if (position++ == 0)
            entries = std::atoll(argv[i]);
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    if (entries <= 0) entries = 200000;

    const fs::path exeDir = fs::canonical("/proc/self/exe").parent_path();
    const fs::path korvalis = exeDir / "korvalis";
    if (!fs::exists(korvalis)) {
        std::printf("%s is not built: cmake --build BUILD --target korvalis\n", korvalis.string().c_str());
        return 2;
    }
    const fs::path peerDir = findPeer(exeDir);
    const bool peer = !peerDir.empty() && benchchild::onPath("node");
    if (!peer)
        std::printf("mt940js: not found (run scripts/bench-mt940js, or set KV_MT940JS); korvalis figures only\n");

    const fs::path work = fs::temp_directory_path() / ("kv-bench-cli-" + std::to_string(::getpid()));
    fs::create_directories(work / "home" / "data");
    const fs::path file = work / "bench.sta";
    const std::int64_t generated = benchmt940::generate(file, entries, perStatement);
    std::printf("generated %lld entries, %.1f MB\n", static_cast<long long>(generated),
                static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0));
    if (peer) std::ofstream(work / "parse.js") << benchmt940::kMt940jsScript;

    const std::vector<std::string> env = {"HOME=" + (work / "home").string(),
                                          "XDG_DATA_HOME=" + (work / "home" / "data").string(),
                                          "QT_QPA_PLATFORM=offscreen"};
    std::vector<double> ours, ourCpu, theirs, theirWhole, other, otherCpu;
    // One conversion by the program; false when it failed.
    auto convert = [&](const fs::path& program, const char* label, int r, std::vector<double>& times,
                       std::vector<double>& cpu) {
        const fs::path out = work / "out.sqlite";
        const benchchild::Run k =
            benchchild::run({program.string(), file.string(), "-e", "DBASE", "-o", out.string()}, work / "cli.log", env);
        if (k.status != 0) {
            std::printf("%s: exit status %d: %s\n", label, k.status,
                        benchchild::readText(work / "cli.log").substr(0, 300).c_str());
            return false;
        }
        const std::int64_t rows = storedRows(out);
        std::printf("run %d  %s FILE -e DBASE -o OUT: %.3f s whole process (%.3f s CPU, peak %.0f MB), %lld rows\n",
                    r + 1, label, k.seconds, k.cpuSeconds, k.peakMb, static_cast<long long>(rows));
        if (rows != generated) std::printf("  warning: %lld rows stored, %lld generated\n", static_cast<long long>(rows),
                                           static_cast<long long>(generated));
        times.push_back(k.seconds);
        cpu.push_back(k.cpuSeconds);
        fs::remove(out);
        return true;
    };
    for (int r = 0; r < runs; ++r) {
        // Taking turns A B B A: this build first in even runs, the other first in odd ones.
        const bool otherFirst = !beside.empty() && r % 2 == 1;
        if (otherFirst && !convert(beside, "beside", r, other, otherCpu)) return 1;
        if (!convert(korvalis, "korvalis", r, ours, ourCpu)) return 1;
        if (!beside.empty() && !otherFirst && !convert(beside, "beside", r, other, otherCpu)) return 1;

        if (!peer) continue;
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
            return 1;
        }
        std::printf("run %d  mt940js parse only: %.3f s (%lld entries; node whole process %.3f s, peak %.0f MB)\n",
                    r + 1, peerMs / 1000.0, peerEntries, n.seconds, n.peakMb);
        theirs.push_back(peerMs / 1000.0);
        theirWhole.push_back(n.seconds);
    }

    std::printf("korvalis command line, median of %d: %.3f s whole process (%.0f entries/s), %.3f s CPU\n", runs,
                median(ours), static_cast<double>(generated) / median(ours), median(ourCpu));
    if (!beside.empty()) {
        std::printf("beside (%s), median of %d: %.3f s whole process, %.3f s CPU\n", beside.string().c_str(), runs,
                    median(other), median(otherCpu));
        std::printf("ratio korvalis / beside: %.3f whole process, %.3f CPU\n", median(ours) / median(other),
                    median(ourCpu) / median(otherCpu));
    }
    if (peer) {
        std::printf("mt940js, median of %d: %.3f s parse only, %.3f s node whole process\n", runs, median(theirs),
                    median(theirWhole));
        std::printf("ratio mt940js parse / korvalis whole process: %.1f (goal at least 15)\n",
                    median(theirs) / median(ours));
    }
    if (keep)
        std::printf("kept %s\n", work.string().c_str());
    else
        fs::remove_all(work);
    return 0;
}
