// MT940 import benchmark.
//
//   bench_mt940_import [ENTRIES] [--no-peer] [--keep]
//
// Generates an MT940 file of ENTRIES entries (default 1,000,000) in the ING layout with realistic
// ":86:" texts (references, counterparty, remittance text, split over 65-character lines), imports
// it with the MT940 reader into a fresh data database and prints entries per second and peak
// memory. When the korvalis program stands next to this benchmark, the same file is also converted
// through its command line ("FILE -e DBASE -o OUT"). When node and npm are available, the same
// file is parsed with the npm package mt940js (installed into its own folder next to this
// benchmark) and the ratio of the two speeds is printed.

#include <fcntl.h>
#include <spawn.h>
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

#include "core/Db.h"
#include "core/Globals.h"
#include "readers/ReadMT940.h"
#include "store/DataDb.h"

extern char** environ;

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

std::string amountText(long cents) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld,%02ld", cents / 100, cents % 100);
    return buf;
}

std::string dateText(int y, int m, int d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", y % 100, m, d);
    return buf;
}

// Writes the ":86:" text over lines of at most 65 characters, as banks do.
void writeInfo(std::ostream& out, const std::string& text) {
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        const std::size_t room = first ? 61 : 65;
        if (first) out << ":86:";
        out << text.substr(pos, room) << "\r\n";
        pos += room;
        first = false;
    }
}

std::int64_t generate(const fs::path& file, std::int64_t entries) {
    static const char* kNames[] = {"Energie Noord BV", "Albert Heijn 1234", "Gemeente Utrecht", "J. de Vries",
                                   "Stichting Voedselbank", "Bol.com BV", "Belastingdienst", "Verzekeraar NV",
                                   "Fietsenmaker Jansen", "Huisarts Praktijk West"};
    static const char* kCities[] = {"AMSTERDAM", "UTRECHT", "ROTTERDAM", "DEN HAAG", "ZWOLLE", "GRONINGEN"};
    static const char* kTexts[] = {"Factuur 2023-%05d klantnummer 88123", "Termijn %d huur woning Dorpsstraat 12",
                                   "Bestelling %d via webwinkel", "Terugbetaling etentje %d",
                                   "Premie polis NL-%d maandelijks", "Salaris periode %d"};
    std::mt19937 rng(940);
    std::ofstream out(file, std::ios::binary);
    out << "{1:F01INGBNL2ABXXX0000000000}{2:I940INGBNL2AXXXN}{4:\r\n";

    const std::int64_t perStatement = 1000;
    long balance = 100000000;  // cents
    std::int64_t written = 0;
    int statement = 0;
    int y = 2020, m = 1, d = 1;
    while (written < entries) {
        ++statement;
        const std::string date = dateText(y, m, d);
        out << ":20:P" << date << "000000001\r\n:25:NL69INGB0123456789EUR\r\n:28C:" << statement << "/1\r\n";
        out << ":60F:C" << date << "EUR" << amountText(balance) << "\r\n";
        const std::int64_t n = std::min<std::int64_t>(perStatement, entries - written);
        for (std::int64_t i = 0; i < n; ++i) {
            const bool credit = rng() % 3 == 0;
            const long cents = 100 + static_cast<long>(rng() % 250000);
            balance += credit ? cents : -cents;
            out << ":61:" << date << date.substr(2) << (credit ? "C" : "D") << amountText(cents) << "NTRFNONREF//"
                << (written + i + 1) << "\r\n";
            out << "/TRCD/" << (credit ? "00100" : "01028") << "/\r\n";
            char remi[96];
            std::snprintf(remi, sizeof remi, kTexts[rng() % 6], static_cast<int>(rng() % 90000));
            char iban[24];
            std::snprintf(iban, sizeof iban, "NL%02uABNA%010u", static_cast<unsigned>(rng() % 90 + 10),
                          static_cast<unsigned>(rng() % 1000000000));
            std::string info = "/EREF/E2E-" + std::to_string(written + i + 1) + "//CNTP/" + iban + "/ABNANL2A/" +
                               kNames[rng() % 10] + "/" + kCities[rng() % 6] + "//REMI/USTD//" + remi + "/";
            writeInfo(out, info);
        }
        written += n;
        out << ":62F:" << (balance >= 0 ? "C" : "D") << date << "EUR" << amountText(balance >= 0 ? balance : -balance)
            << "\r\n-}\r\n";
        if (balance < 0) balance = 100000000;  // the next statement opens where a bank would restart
        if (++d > 28) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
        if (written < entries) out << "{1:F01INGBNL2ABXXX0000000000}{2:I940INGBNL2AXXXN}{4:\r\n";
    }
    return written;
}

// Runs a program (no shell) with its output in a file; answers its exit status, -1 when it could
// not be started.
int runProgram(const std::vector<std::string>& args, const fs::path& output, const std::vector<std::string>& extraEnv) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    for (const auto& e : extraEnv) envStore.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

const char* kPeerScript = R"JS(
const fs = require('fs');
const mt940js = require('mt940js');
const t0 = process.hrtime.bigint();
const text = fs.readFileSync(process.argv[2], 'utf8');
const parser = new mt940js.Parser();
const statements = parser.parse(text);
let n = 0;
for (const s of statements) n += s.transactions.length;
const ms = Number(process.hrtime.bigint() - t0) / 1e6;
console.log('ENTRIES ' + n);
console.log('MS ' + ms.toFixed(1));
console.log('RSSKB ' + Math.round(process.memoryUsage().rss / 1024));
)JS";

}  // namespace

int main(int argc, char** argv) {
    std::int64_t entries = 1000000;
    bool peer = true;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-peer") peer = false;
        else if (a == "--keep") keep = true;
        else entries = std::atoll(argv[i]);
    }
    if (entries <= 0) entries = 1000000;

    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path work = fs::temp_directory_path() / ("kv-bench-mt940-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path file = work / "bench.sta";

    auto t0 = Clock::now();
    const std::int64_t generated = generate(file, entries);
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
    t0 = Clock::now();
    ReadMT940(file, db, false);
    const double ourSec = std::chrono::duration<double>(Clock::now() - t0).count();
    std::int64_t rows = 0;
    {
        Db check(db.string(), "", OpenMode::ReadOnly);
        Statement st = check.prepare("SELECT COUNT(*) FROM Transactions");
        if (st.step()) rows = st.getInt64(0);
    }
    const double ourRate = static_cast<double>(rows) / ourSec;
    std::printf("korvalis MT940 reader: %lld rows stored in %.2f s = %.0f entries/s (%.1f MB/s), peak memory %.1f MB\n",
                static_cast<long long>(rows), ourSec, ourRate, mb / ourSec, peakRssKb() / 1024.0);
    if (!CAMTMT940::sERROR.empty()) std::printf("  reader reported: %s\n", CAMTMT940::sERROR.get().substr(0, 300).c_str());

    // ---- the command line of the program, when it is built next to this benchmark
    const fs::path korvalis = self.parent_path() / "korvalis";
    if (fs::exists(korvalis)) {
        const fs::path home = work / "home";
        fs::create_directories(home);
        const fs::path out = work / "cli.sqlite";
        t0 = Clock::now();
        const int rc = runProgram({korvalis.string(), file.string(), "-e", "DBASE", "-o", out.string()},
                                  work / "cli.log",
                                  {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                   "QT_QPA_PLATFORM=offscreen"});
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
            std::printf("mt940js: node/npm not available here, no ratio\n");
        } else {
            const fs::path peerDir = self.parent_path() / "bench-mt940js";
            fs::create_directories(peerDir);
            if (!fs::exists(peerDir / "node_modules" / "mt940js")) {
                const int rc = runProgram({"npm", "install", "--prefix", peerDir.string(), "--no-audit", "--no-fund",
                                           "mt940js@1.3.5"},
                                          work / "npm.log", {});
                if (rc != 0) std::printf("mt940js: npm install failed: %s\n", readText(work / "npm.log").c_str());
            }
            std::ofstream(peerDir / "parse.js") << kPeerScript;
            const int rc = runProgram({"node", "--max-old-space-size=12000", (peerDir / "parse.js").string(),
                                       file.string()},
                                      work / "peer.log", {"NODE_PATH=" + (peerDir / "node_modules").string()});
            const std::string log = readText(work / "peer.log");
            long long peerEntries = 0;
            double peerMs = 0;
            long peerRss = 0;
            std::istringstream in(log);
            std::string key;
            while (in >> key) {
                if (key == "ENTRIES") in >> peerEntries;
                else if (key == "MS") in >> peerMs;
                else if (key == "RSSKB") in >> peerRss;
            }
            if (rc == 0 && peerEntries > 0 && peerMs > 0) {
                const double peerRate = peerEntries / (peerMs / 1000.0);
                std::printf("mt940js (parse only, no storage): %lld entries in %.2f s = %.0f entries/s, memory %.1f MB\n",
                            peerEntries, peerMs / 1000.0, peerRate, peerRss / 1024.0);
                std::printf("ratio korvalis/mt940js: %.2f\n", ourRate / peerRate);
            } else {
                std::printf("mt940js: run failed (status %d): %s\n", rc, log.substr(0, 500).c_str());
            }
        }
    }

    if (!keep) fs::remove_all(work);
    else std::printf("kept %s\n", work.string().c_str());
    return 0;
}
