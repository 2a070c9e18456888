// The CAMT command-line conversion against a bare Expat pass over the same file, both whole processes.
//
//   bench_camt053_commandline [ENTRIES] [RUNS] [--no-balances] [--vs PROGRAM] [--keep]
//
// Generates a camt.053 file of ENTRIES entries (default 300,000; the entries of bench_camt053_import,
// each statement with its opening and closing balance, or with --no-balances none), converts it with
// the program's command line, `korvalis FILE -e DBASE -o OUT` (start-up, reading, storing, the batch
// end, the output in place), and runs bench_expat_pass over it (a bare Expat parse in the reader's
// pieces, without handlers), RUNS times each (default 5) in turns (A B, B A, ...). --vs adds a second
// program run the same way (another build's korvalis, for a before and after in the same minutes).
// Prints every run, the medians, each program's ratio to the bare pass (goal 1.5; also by CPU time,
// the steadier figure on a busy machine: the conversion's two threads together), the same for the
// fastest run of each side, and the load.
// The programs korvalis and bench_expat_pass must be built beside this benchmark.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Camt053File.h"
#include "ChildProcess.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    long entries = 300000;
    int runs = 5;
    bool keep = false;
    bool balances = true;
    std::vector<fs::path> programs;
    int position = 0;
    const fs::path exeDir = fs::canonical("/proc/self/exe").parent_path();
    programs.push_back(exeDir / "korvalis");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--keep")
            keep = true;
        else if (a == "--no-balances")
            balances = false;
        else if (a == "--vs" && i + 1 < argc)
            programs.push_back(fs::absolute(argv[++i]));
        else if (position++ == 0)
            entries = std::atol(argv[i]);
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    if (entries <= 0) entries = 300000;
    const fs::path bare = exeDir / "bench_expat_pass";
    for (const fs::path& p : std::vector<fs::path>{programs[0], bare})
        if (!fs::exists(p)) {
            std::printf("%s is not built: cmake --build BUILD --target %s\n", p.c_str(), p.filename().c_str());
            return 2;
        }

    const fs::path work = fs::temp_directory_path() / ("kv-bench-camtcli-" + std::to_string(::getpid()));
    fs::create_directories(work / "home" / "data");
    const fs::path file = work / "bench.camt053.xml";
    benchcamt::generate(file, entries,
                        balances ? benchcamt::Balances::OpeningClosing : benchcamt::Balances::None);
    std::printf("generated %ld entries (%s), %.1f MB; load %.2f\n", entries,
                balances ? "opening and closing balance per statement" : "no balances",
                static_cast<double>(fs::file_size(file)) / 1e6, benchchild::loadAverage());

    const std::vector<std::string> env = {"HOME=" + (work / "home").string(),
                                          "XDG_DATA_HOME=" + (work / "home" / "data").string(),
                                          "QT_QPA_PLATFORM=offscreen"};
    const std::size_t sides = programs.size() + 1;  // the last side is the bare pass
    std::vector<std::vector<double>> seconds(sides), peaks(sides), cpu(sides);
    bool failed = false;
    // One unmeasured run of each first: the file in the page cache, the programs loaded once.
    benchchild::run({bare.string(), file.string()}, work / "bare.log");
    for (const fs::path& p : programs) {
        benchchild::run({p.string(), file.string(), "-e", "DBASE", "-o", (work / "warm.sqlite").string()},
                        work / "cli.log", env);
        fs::remove(work / "warm.sqlite");
    }
    benchchild::inTurns(sides, runs, [&](std::size_t side, int round) {
        if (failed) return;
        if (side + 1 == sides) {
            const benchchild::Run b = benchchild::run({bare.string(), file.string()}, work / "bare.log");
            if (b.status != 0) {
                std::printf("bare Expat pass: exit status %d\n", b.status);
                failed = true;
                return;
            }
            std::printf("run %d  bare Expat pass: %.3f s (%.3f s CPU, peak %.0f MB)\n", round + 1, b.seconds,
                        b.cpuSeconds, b.peakMb);
            seconds[side].push_back(b.seconds);
            cpu[side].push_back(b.cpuSeconds);
            peaks[side].push_back(b.peakMb);
            return;
        }
        const fs::path out = work / "out.sqlite";
        const benchchild::Run k = benchchild::run(
            {programs[side].string(), file.string(), "-e", "DBASE", "-o", out.string()}, work / "cli.log", env);
        const std::int64_t rows = benchchild::storedRows(out);
        // Statements without a closing balance are told (exit 1) and stored whole: a run counts when
        // every entry was stored.
        if (k.status > 1 || rows < entries) {
            std::printf("%s: exit status %d, %lld rows: %s\n", programs[side].c_str(), k.status,
                        static_cast<long long>(rows), benchchild::readText(work / "cli.log").substr(0, 300).c_str());
            failed = true;
            return;
        }
        std::printf("run %d  %s FILE -e DBASE -o OUT: %.3f s (%.3f s CPU, peak %.0f MB), %lld rows\n", round + 1,
                    programs[side].c_str(), k.seconds, k.cpuSeconds, k.peakMb, static_cast<long long>(rows));
        seconds[side].push_back(k.seconds);
        cpu[side].push_back(k.cpuSeconds);
        peaks[side].push_back(k.peakMb);
        fs::remove(out);
    });
    if (failed) return 1;

    const double reference = benchchild::median(seconds.back());
    std::printf("bare Expat pass, median of %d: %.3f s (%.3f s CPU)\n", runs, reference,
                benchchild::median(cpu.back()));
    for (std::size_t i = 0; i + 1 < sides; ++i)
        std::printf("%s, median of %d: %.3f s (%.3f s CPU, peak %.0f MB); ratio to the bare pass %.2f (goal at most "
                    "1.5), by CPU time %.2f\n",
                    programs[i].c_str(), runs, benchchild::median(seconds[i]), benchchild::median(cpu[i]),
                    *std::max_element(peaks[i].begin(), peaks[i].end()), benchchild::median(seconds[i]) / reference,
                    benchchild::median(cpu[i]) / benchchild::median(cpu.back()));
    // The fastest runs as well: on a shared virtual machine the same program on the same file runs in
    // two speeds (a third to a half longer, the same instructions, at random from run to run), so a
    // median of five falls in one or the other; the fastest run of each side is the steadier figure.
    const auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    for (std::size_t i = 0; i + 1 < sides; ++i)
        std::printf("%s, fastest of %d: %.3f s (%.3f s CPU); ratio to the fastest bare pass %.2f, by CPU time %.2f\n",
                    programs[i].c_str(), runs, fastest(seconds[i]), fastest(cpu[i]),
                    fastest(seconds[i]) / fastest(seconds.back()), fastest(cpu[i]) / fastest(cpu.back()));
    std::printf("load at the end %.2f\n", benchchild::loadAverage());
    if (keep)
        std::printf("kept %s\n", work.c_str());
    else
        fs::remove_all(work);
    return 0;
}
