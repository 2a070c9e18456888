// MT940 import benchmark.
//
//   bench_mt940_import [ENTRIES] [--no-peer] [--keep] [--per-statement N]
//
// Generates an MT940 file of ENTRIES entries (default 1,000,000) in the ING layout with realistic
// ":86:" texts (references, counterparty, remittance text, split over 65-character lines), imports
// it with the MT940 reader into a fresh data database and prints entries per second and peak
// memory. When the korvalis program stands next to this benchmark, the same file is also converted
// through its command line ("FILE -e DBASE -o OUT"). When node and npm are available, the same
// file is parsed with the npm package mt940js (installed into its own folder next to this
// benchmark) and the ratio of the two speeds is printed.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "GeneratedDataSet.h"
#include "Mt940Statements.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "readers/mt940/ReadMT940.h"
#include "store/DataDb.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long peakRssKb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

long childrenPeakRssKb() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return ru.ru_maxrss;
}

// Runs a program (no shell) with its output in a file; answers its exit status, -1 when it could
// not be started.
int runProgram(const std::vector<std::string>& args, const fs::path& output, const std::vector<std::string>& extraEnv) {
    return benchchild::run(args, output, extraEnv).status;
}

using benchchild::onPath;
using benchchild::readText;

}  // namespace

int main(int argc, char** argv) {
    std::int64_t entries = 1000000;
    bool peer = true;
    bool keep = false;
    std::int64_t perStatement = 1000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-peer")
            peer = false;
        else if (a == "--keep")
            keep = true;
        else if (a == "--per-statement" && i + 1 < argc)
            perStatement = std::max<std::int64_t>(1, std::atoll(argv[++i]));
        else
            entries = std::atoll(argv[i]);
    }
    if (entries <= 0) entries = 1000000;

    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path work = fs::temp_directory_path() / ("kv-bench-mt940-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path file = work / "bench.sta";

    auto t0 = Clock::now();
    const std::int64_t generated = benchmt940::generate(file, entries, perStatement);
    const double genSec = std::chrono::duration<double>(Clock::now() - t0).count();
    const double mb = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    std::printf("generated %lld entries, %.1f MB in %.2f s\n", static_cast<long long>(generated), mb, genSec);

    // ---- our reader
    const fs::path db = work / "data.sqlite";
    const std::string created = CAMTMT940::CreateDatabase(db);
    if (!created.empty()) {
        std::fprintf(stderr, "%s\n", created.c_str());
        return 1;
    }
    CAMTMT940::resetToInitial();
    const double cpu0 = benchdata::cpuSeconds();
    t0 = Clock::now();
    ReadMT940(file, db, false);
    const double ourSec = std::chrono::duration<double>(Clock::now() - t0).count();
    const double ourCpu = benchdata::cpuSeconds() - cpu0;
    std::int64_t rows = 0;
    {
        Db check(db.string(), "", OpenMode::ReadOnly);
        Statement st = check.prepare("SELECT COUNT(*) FROM Transactions");
        if (st.step()) rows = st.getInt64(0);
    }
    const double ourRate = static_cast<double>(rows) / ourSec;
    std::printf(
        "korvalis MT940 reader: %lld rows stored in %.2f s = %.0f entries/s (%.1f MB/s), %.2f s CPU, peak "
        "memory %.1f MB\n",
        static_cast<long long>(rows), ourSec, ourRate, mb / ourSec, ourCpu, peakRssKb() / 1024.0);
    if (!CAMTMT940::sERROR.empty())
        std::printf("  reader reported: %s\n", CAMTMT940::sERROR.get().substr(0, 300).c_str());

    // ---- the command line of the program, when it is built next to this benchmark
    const fs::path korvalis = self.parent_path() / "korvalis";
    if (fs::exists(korvalis)) {
        const fs::path home = work / "home";
        fs::create_directories(home);
        const fs::path out = work / "cli.sqlite";
        t0 = Clock::now();
        const int rc = runProgram(
            {korvalis.string(), file.string(), "-e", "DBASE", "-o", out.string()}, work / "cli.log",
            {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(), "QT_QPA_PLATFORM=offscreen"});
        const double cliSec = std::chrono::duration<double>(Clock::now() - t0).count();
        if (rc == 0)
            std::printf("command line (korvalis FILE -e DBASE -o OUT): %.2f s = %.0f entries/s, peak memory %.1f MB\n",
                        cliSec, static_cast<double>(generated) / cliSec, childrenPeakRssKb() / 1024.0);
        else
            std::printf("command line: exit status %d: %s\n", rc, readText(work / "cli.log").substr(0, 300).c_str());
    } else {
        std::printf("command line: %s not built, skipped\n", korvalis.string().c_str());
    }

    // ---- the peer: npm package mt940js
    if (peer) {
        if (!onPath("node") || !onPath("npm")) {
            std::printf(
                "mt940js: not measured: node and npm are not both on PATH (install nodejs and npm to get the "
                "ratio); the figures above stand alone\n");
        } else {
            const fs::path peerDir = self.parent_path() / "bench-mt940js";
            fs::create_directories(peerDir);
            if (!fs::exists(peerDir / "node_modules" / "mt940js")) {
                const int rc = runProgram(
                    {"npm", "install", "--prefix", peerDir.string(), "--no-audit", "--no-fund", "mt940js@1.3.5"},
                    work / "npm.log", {});
                if (rc != 0)
                    std::printf("mt940js: not measured: npm could not install mt940js@1.3.5 (no registry?): %s\n",
                                readText(work / "npm.log").substr(0, 300).c_str());
            }
        }
        if (onPath("node") && onPath("npm") &&
            fs::exists(self.parent_path() / "bench-mt940js" / "node_modules" / "mt940js")) {
            const fs::path peerDir = self.parent_path() / "bench-mt940js";
            std::ofstream(peerDir / "parse.js") << benchmt940::kMt940jsScript;
            const int rc =
                runProgram({"node", "--max-old-space-size=12000", (peerDir / "parse.js").string(), file.string()},
                           work / "peer.log", {"NODE_PATH=" + (peerDir / "node_modules").string()});
            const std::string log = readText(work / "peer.log");
            long long peerEntries = 0;
            double peerMs = 0;
            double peerCpuMs = 0;
            long peerRss = 0;
            std::istringstream in(log);
            std::string key;
            while (in >> key) {
                if (key == "ENTRIES")
                    in >> peerEntries;
                else if (key == "MS")
                    in >> peerMs;
                else if (key == "CPUMS")
                    in >> peerCpuMs;
                else if (key == "RSSKB")
                    in >> peerRss;
            }
            if (rc == 0 && peerEntries > 0 && peerMs > 0) {
                const double peerRate = peerEntries / (peerMs / 1000.0);
                std::printf(
                    "mt940js (parse only, no storage): %lld entries in %.2f s = %.0f entries/s, memory %.1f MB\n",
                    peerEntries, peerMs / 1000.0, peerRate, peerRss / 1024.0);
                std::printf("ratio korvalis/mt940js: %.2f (entries per second, goal at least 10)\n",
                            ourRate / peerRate);
                if (peerCpuMs > 0 && ourCpu > 0)
                    std::printf("ratio by CPU time (steadier on a busy machine): %.2f\n",
                                (static_cast<double>(rows) / ourCpu) / (peerEntries / (peerCpuMs / 1000.0)));
            } else {
                std::printf("mt940js: run failed (status %d): %s\n", rc, log.substr(0, 500).c_str());
            }
        }
    }

    if (!keep)
        fs::remove_all(work);
    else
        std::printf("kept %s\n", work.string().c_str());
    return 0;
}
