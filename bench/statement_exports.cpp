// MT940 (ING profile, per account and per imported statement), CODA and OFX export of a large data
// set against a plain SQLite pass over the same rows, measured in the same run.
//
// Generates a data.sqlite of TRANSACTIONS rows (default 1,000,000: six accounts, statements of 50
// to 200,000 rows), then times the reference pass (the writers' main query stepped through, every
// column read as text) and each export, each in a child process of its own, and prints rows per
// second, the ratio to the reference and the peak memory. Grouped per account, one statement holds
// a whole account, so the MT940 figure per account also shows that memory stays flat.
//
// bench_statement_exports [TRANSACTIONS] [FOLDER]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "ExportBenchData.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "writers/Writers.h"

namespace fs = std::filesystem;

namespace {

void useSettings(const fs::path& folder, const char* grouping) {
    DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
    DECLenFUNCT::DBfolderALG = folder / "main.sqlite";
    if (!fs::exists(DECLenFUNCT::DBfolderALG)) {
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)");
    }
    DECLenFUNCT::SetALGEMEEN("DAGAFSLUITINGAAN", grouping);
}

std::pair<double, long> timedExport(const fs::path& folder, const fs::path& target, const char* type,
                                    const std::function<void()>& write, const char* grouping) {
    return benchdata::inChild([&] {
        DECLenFUNCT::fappDATA = folder;
        DECLenFUNCT::bUSEvalDT = false;
        useSettings(folder, grouping);
        CAMTMT940::fBankFiles = {target};
        CAMTMT940::sBANKtype.set(type);
        CAMTMT940::bBANKklaar = false;
        ErrorModule::ResetERROR();
        ErrorModule::bIsError = false;
        const auto start = std::chrono::steady_clock::now();
        write();
        const double s = benchdata::seconds(start);
        // A failure writes its report block; CODA's notes on cut values are no failure.
        bool failed = false;
        for (const auto& row : ErrorModule::sErrorData.get()) {
            if (row.rfind("WRITE, BANKTYPE", 0) == 0) failed = true;
            if (ErrorModule::bIsError) std::fprintf(stderr, "  %s\n", row.c_str());
        }
        if (failed) return -1.0;
        return s;
    });
}

}  // namespace

int main(int argc, char** argv) {
    const long transactions = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const fs::path folder = argc > 2
                                ? fs::path(argv[2])
                                : fs::temp_directory_path() / ("kv-bench-statements-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path data = folder / "data.sqlite";
    benchdata::Options o;
    o.transactions = transactions;
    auto t0 = std::chrono::steady_clock::now();
    benchdata::generate(data, o);
    std::printf("generated %ld transactions in %.1f s\n", transactions, benchdata::seconds(t0));

    const auto [scan, scanPeak] = benchdata::inChild([&] {
        const auto start = std::chrono::steady_clock::now();
        benchdata::referencePass(data, true);
        return benchdata::seconds(start);
    });
    const double rows = static_cast<double>(transactions);
    std::printf("reference scan reading every column: %.2f s (%.0f rows/s, peak %ld MB)\n", scan, rows / scan,
                scanPeak);

    const fs::path out = folder / "out";
    fs::create_directories(out);
    struct Run {
        const char* label;
        const char* type;
        const char* grouping;
        std::function<void()> write;
        const char* file;
    };
    const Run runs[] = {
        {"MT940 ING, one statement per account", "20", "false", [] { WriteMT940(1); }, "export.sta"},
        {"MT940 ING, one statement per imported statement", "20", "true", [] { WriteMT940(1); }, "export.sta"},
        {"CODA, one file per account", "30", "false", [] { WriteCODA(); }, "export.cod"},
        {"OFX", "11", "false", [] { WriteOFX(); }, "export.ofx"},
    };
    int failures = 0;
    for (const Run& r : runs) {
        const auto [seconds, peak] = timedExport(folder, out / r.file, r.type, r.write, r.grouping);
        if (seconds < 0) {
            std::printf("%s: the export failed\n", r.label);
            ++failures;
            continue;
        }
        std::uintmax_t bytes = 0;
        for (const auto& e : fs::directory_iterator(out)) bytes += e.file_size();
        std::printf("%s: %.2f s (%.0f rows/s, %.0f MB written, peak %ld MB); ratio to the scan %.2f\n", r.label,
                    seconds, rows / seconds, static_cast<double>(bytes) / 1e6, peak, seconds / scan);
        fs::remove_all(out);
        fs::create_directories(out);
    }
    std::error_code ec;
    if (argc <= 2) fs::remove_all(folder, ec);
    return failures == 0 ? 0 : 1;
}
