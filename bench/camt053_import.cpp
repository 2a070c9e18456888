// Generates a camt.053 file of a chosen number of entries and times its import into a fresh data
// database. Prints entries per second and the peak memory of the process before and after the import,
// which stays flat as the file grows because the file is read in pieces.
//
//   bench_camt053_import [ENTRIES] [--keep] [--no-import | --no-bare]      (default 1000000 entries)
//
// --no-import and --no-bare leave one side out, for profiling the other (perf stat, perf record).

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <expat.h>

#include "Camt053File.h"
#include "GeneratedDataSet.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "readers/camt/ReadCAMT053.h"
#include "store/DataDb.h"

namespace fs = std::filesystem;

namespace {

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Time of a bare Expat parse of the file (no handlers, same pieces): the floor for the import.
// cpu receives the CPU seconds of the parse.
double bareParseSeconds(const fs::path& file, double& cpu) {
    const double c0 = benchdata::cpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    XML_Parser p = XML_ParserCreate(nullptr);
    std::ifstream in(file, std::ios::binary);
    std::string piece(5'000'000, '\0');
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        std::streamsize n = in.gcount();
        if (XML_Parse(p, piece.data(), static_cast<int>(n), n < static_cast<std::streamsize>(piece.size())) ==
            XML_STATUS_ERROR)
            break;
        if (n < static_cast<std::streamsize>(piece.size())) break;
    }
    XML_ParserFree(p);
    cpu = benchdata::cpuSeconds() - c0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    long entries = 1000000;
    bool keep = false;
    bool doImport = true;
    bool doBare = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--keep")
            keep = true;
        else if (a == "--no-import")
            doImport = false;
        else if (a == "--no-bare")
            doBare = false;
        else
            entries = std::atol(argv[i]);
    }
    if (entries <= 0) entries = 1000000;

    fs::path dir = fs::temp_directory_path() / ("kv-bench-camt-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "bench.camt053.xml";
    fs::path db = dir / "data.sqlite";

    auto t0 = std::chrono::steady_clock::now();
    benchcamt::generate(file, entries, benchcamt::Balances::Opening);
    auto t1 = std::chrono::steady_clock::now();
    const auto bytes = fs::file_size(file);
    const long peakBefore = peakKb();

    CAMTMT940::resetToInitial();
    ErrorModule::ResetERROR();
    CAMTMT940::CreateDatabase(db);
    CAMTMT940::sBANKtype.set("10");
    CAMTMT940::bBANKklaar = false;
    const double cpu0 = benchdata::cpuSeconds();
    auto t2 = std::chrono::steady_clock::now();
    if (doImport) ReadCAMT053(file, db);
    auto t3 = std::chrono::steady_clock::now();
    const double importCpu = benchdata::cpuSeconds() - cpu0;
    const long peakAfter = peakKb();
    double bareCpu = 0;
    const double bare = doBare ? bareParseSeconds(file, bareCpu) : 0.0;

    long long rows = 0;
    {
        Db d(db.string(), "", OpenMode::ReadOnly);
        Statement st = d.prepare("SELECT COUNT(*) FROM Transactions");
        st.step();
        rows = st.getInt64(0);
    }
    const double gen = std::chrono::duration<double>(t1 - t0).count();
    const double imp = std::chrono::duration<double>(t3 - t2).count();
    std::printf("camt.053 import benchmark\n");
    std::printf("  entries              : %ld\n", entries);
    std::printf("  file size            : %.1f MB\n", static_cast<double>(bytes) / 1e6);
    std::printf("  generation           : %.2f s\n", gen);
    std::printf("  import               : %.2f s\n", imp);
    std::printf("  entries per second   : %.0f\n", static_cast<double>(entries) / imp);
    std::printf("  MB per second        : %.1f\n", static_cast<double>(bytes) / 1e6 / imp);
    std::printf("  bare Expat parse     : %.2f s (import takes %.2f times as long; goal at most 2)\n", bare,
                imp / bare);
    std::printf("  CPU time             : import %.2f s, bare parse %.2f s (ratio %.2f, steadier on a busy machine)\n",
                importCpu, bareCpu, bareCpu > 0 ? importCpu / bareCpu : 0.0);
    std::printf("  Transactions rows    : %lld\n", rows);
    std::printf("  peak memory before   : %.1f MB\n", peakBefore / 1024.0);
    std::printf("  peak memory after    : %.1f MB (growth %.1f MB)\n", peakAfter / 1024.0,
                (peakAfter - peakBefore) / 1024.0);
    std::printf("  errors reported      : %s\n", ErrorModule::bIsError.load() ? "yes" : "no");
    if (!keep)
        fs::remove_all(dir);
    else
        std::printf("  kept in              : %s\n", dir.c_str());
    return ErrorModule::bIsError.load() ? 1 : 0;
}
