// ODS package of a result table of ROWS rows (default 1,000,000) by 20 columns of every type,
// against libzip alone deflating the same content.xml into a package, measured in the same run.
//
// Prints the time of the export, the ratio against the bare libzip call, and the memory above the
// table: the resident size after the table was built and the peak during the export (the table is
// read in place, never copied, and content.xml of a large table is streamed to a file, so the peak
// stays flat whatever the number of rows).
//
// bench_ods_export [ROWS] [FOLDER]

#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "core/Globals.h"
#include "spreadsheet/ODSwrite.h"
#include "store/Dataset.h"

namespace fs = std::filesystem;

namespace {

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return 0;
}

// Starts a new peak: the kernel sets VmHWM back to the present resident size.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

std::shared_ptr<Dataset> makeTable(long rows) {
    auto d = std::make_shared<Dataset>();
    const std::int64_t types[] = {kTypeText, kTypeAmount, kTypeDate, kTypeCode, kTypeCount, kTypeMixed, kTypeBool};
    for (int c = 0; c < 20; ++c) d->AddHead("Kolom " + std::to_string(c + 1), types[c % 7]);
    const char* words[] = {"Factuur", "Huur & servicekosten", "Salaris", "Termijn <3>", "Abonnement", "Caf\xC3\xA9"};
    std::mt19937_64 rng(20240601);
    d->sData.reserve(static_cast<std::size_t>(rows) * 20);
    char buf[64];
    for (long r = 0; r < rows; ++r) {
        for (int c = 0; c < 20; ++c) {
            switch (types[c % 7]) {
                case kTypeText: d->appendCell(std::string(words[rng() % 6]) + " " + std::to_string(r)); break;
                case kTypeAmount:
                    std::snprintf(buf, sizeof buf, "%ld.%02ld", static_cast<long>(rng() % 100000) - 50000,
                                  static_cast<long>(rng() % 100));
                    d->appendCell(buf);
                    break;
                case kTypeDate:
                    std::snprintf(buf, sizeof buf, "20%02d-%02d-%02d", static_cast<int>(10 + rng() % 15),
                                  static_cast<int>(1 + rng() % 12), static_cast<int>(1 + rng() % 28));
                    d->appendCell(buf);
                    break;
                case kTypeCode: d->appendCell(rng() % 2 ? "NL" : "BE"); break;
                case kTypeCount: d->appendCell(std::to_string(rng() % 1000)); break;
                case kTypeMixed: d->appendCell("S tekst"); break;
                default: d->appendCell(rng() % 2 ? "true" : "false"); break;
            }
        }
    }
    d->updateRowcount();
    return d;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// libzip alone: one package with the content file deflated, as the export adds it.
double referencePackage(const fs::path& content, const fs::path& target) {
    const auto start = std::chrono::steady_clock::now();
    int error = 0;
    zip_t* z = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return -1;
    zip_source_t* source = zip_source_file(z, content.c_str(), 0, -1);
    const zip_int64_t index = zip_file_add(z, "content.xml", source, 0);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);  // as the export
    if (zip_close(z) != 0) {
        zip_discard(z);
        return -1;
    }
    return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "kv-bench-ods";
    fs::create_directories(folder);
    DECLenFUNCT::fappDATA = folder;

    const long baseKb = statusKb("VmRSS");
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<const Dataset> table = makeTable(rows);
    const double buildSeconds = seconds(start);
    const long tableKb = statusKb("VmRSS");

    // The content document alone, streamed to a file (also the reference's input).
    ODSwrite content;
    content.datasetIN = table;
    content.fContentFile = folder / "content-reference.xml";
    resetPeak();
    start = std::chrono::steady_clock::now();
    content.ODSmaakContentfile();
    const double contentSeconds = seconds(start);
    const long contentPeakKb = statusKb("VmHWM");

    const double referenceSeconds = referencePackage(content.fContentFile, folder / "reference.zip");
    const double contentMb = static_cast<double>(fs::file_size(content.fContentFile)) / 1e6;
    std::error_code ec;
    fs::remove(content.fContentFile, ec);
    fs::remove(folder / "reference.zip", ec);

    // The whole package.
    ODSwrite w;
    w.datasetIN = table;
    w.fODSfileOUT = folder / "Export.ods";
    resetPeak();
    start = std::chrono::steady_clock::now();
    w.maakODSbestand();
    const double exportSeconds = seconds(start);
    const long exportPeakKb = statusKb("VmHWM");

    const double packageMb = static_cast<double>(fs::file_size(w.fODSfileOUT)) / 1e6;

    std::printf("ODS export of %ld rows x 20 columns (%ld data rows written)\n", rows,
                static_cast<long>(w.iRowCount.load()));
    std::printf("table built in %.2f s; resident %.0f MB above the start, %.0f MB in all\n", buildSeconds,
                static_cast<double>(tableKb - baseKb) / 1024.0, static_cast<double>(tableKb) / 1024.0);
    std::printf("content.xml streamed: %.2f s, %.0f MB (%.0f rows/s), peak %.0f MB (%.0f MB above the table)\n",
                contentSeconds, contentMb, static_cast<double>(rows) / contentSeconds,
                static_cast<double>(contentPeakKb) / 1024.0, static_cast<double>(contentPeakKb - tableKb) / 1024.0);
    std::printf("package: %.2f s, %.0f MB (%.0f rows/s), peak %.0f MB (%.0f MB above the table)\n", exportSeconds,
                packageMb, static_cast<double>(rows) / exportSeconds, static_cast<double>(exportPeakKb) / 1024.0,
                static_cast<double>(exportPeakKb - tableKb) / 1024.0);
    std::printf("reference, libzip alone deflating the same content.xml: %.2f s\n", referenceSeconds);
    std::printf("ratio export / reference: %.2f\n", exportSeconds / referenceSeconds);

    fs::remove(w.fODSfileOUT, ec);
    return 0;
}
