// XLSX statement workbook export of a large data set against libxlsxwriter alone writing the same
// number of rows with the same cell kinds and formats from memory, measured in the same run, and
// the XHTML report against a plain SQLite pass over the same rows.
//
// Generates a data.sqlite of TRANSACTIONS rows (default 1,000,000); with the split size of 500,000
// rows the workbook comes out as three part files. Each export runs in a child process of its own;
// the peak memory shows that no part is held in memory.
//
// bench_xlsx_export [TRANSACTIONS] [FOLDER]

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ExportBenchData.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "writers/Writers.h"

namespace fs = std::filesystem;

namespace {

// The first rows of the data set as texts, kept in memory and written over and over.
std::vector<std::vector<std::string>> sampleRows(const fs::path& data, int count) {
    Db db(data.string(), std::string(), OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT * FROM Transactions LIMIT " + std::to_string(count));
    std::vector<std::vector<std::string>> rows;
    while (st.step()) {
        std::vector<std::string> row;
        for (int c = 1; c <= 48; ++c) row.push_back(st.getText(c));
        rows.push_back(std::move(row));
    }
    return rows;
}

// libxlsxwriter alone: the same parts, sheets, header, formats and cell kinds (7 number, 4 date
// and 37 text cells per row), values from memory.
double referenceWrite(const fs::path& folder, long transactions, long split,
                      const std::vector<std::vector<std::string>>& sample) {
    const auto start = std::chrono::steady_clock::now();
    long written = 0;
    int part = 0;
    static const bool kNumber[48] = {
        false, false, false, false, false, false, false, false, false, false, true,  true,  false, true,  false, false,
        false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
        false, false, false, false, false, false, true,  false, false, false, true,  false, false, true,  true,  false};
    static const bool kDate[48] = {false, true,  false, false, false, true,  false, false,
                                   false, false, false, false, false, false, true,  true};
    const long files = transactions / split + 1;  // as the export: a split after every full part
    for (long f = 0; f < files; ++f) {
        const std::string name = (folder / ("reference_" + std::to_string(++part) + ".xlsx")).string();
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(name.c_str(), &options);
        lxw_format* base = workbook_add_format(book);
        format_set_align(base, LXW_ALIGN_LEFT);
        lxw_format* bold = workbook_add_format(book);
        format_set_align(bold, LXW_ALIGN_LEFT);
        format_set_bold(bold);
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "yyyy-mm-dd");
        lxw_format* amount = workbook_add_format(book);
        format_set_align(amount, LXW_ALIGN_RIGHT);
        format_set_num_format_index(amount, 4);
        lxw_worksheet* info = workbook_add_worksheet(book, "Bankmutatie info");
        worksheet_write_string(info, 0, 0, "Bank info", bold);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Mutaties");
        worksheet_set_column(sheet, 1, 52, 14, nullptr);
        for (lxw_col_t c = 0; c < 48; ++c) worksheet_write_string(sheet, 0, c, "Title", bold);
        const long rows = std::min(split, transactions - written);
        for (long r = 1; r <= rows; ++r, ++written) {
            const auto& values = sample[static_cast<std::size_t>(written) % sample.size()];
            for (lxw_col_t c = 0; c < 48; ++c) {
                const std::string& v = values[c];
                if (kNumber[c]) {
                    worksheet_write_number(sheet, static_cast<lxw_row_t>(r), c, std::atof(v.c_str()), amount);
                } else if (kDate[c]) {
                    lxw_datetime d{2024, 3, 1 + static_cast<int>(written % 28), 0, 0, 0};
                    worksheet_write_datetime(sheet, static_cast<lxw_row_t>(r), c, &d, date);
                } else if (!v.empty()) {
                    worksheet_write_string(sheet, static_cast<lxw_row_t>(r), c, v.c_str(), base);
                }
            }
        }
        if (workbook_close(book) != LXW_NO_ERROR) return -1;
    }
    return benchdata::seconds(start);
}

double timedWrite(const fs::path& folder, const fs::path& target, const char* type, void (*write)()) {
    DECLenFUNCT::fappDATA = folder;
    DECLenFUNCT::bUSEvalDT = false;
    CAMTMT940::fBankFiles = {target};
    CAMTMT940::sBANKtype.set(type);
    CAMTMT940::bBANKklaar = false;
    ErrorModule::ResetERROR();
    const auto start = std::chrono::steady_clock::now();
    write();
    const double s = benchdata::seconds(start);
    for (const auto& row : ErrorModule::sErrorData.get())
        if (row.rfind("WRITE, BANKTYPE", 0) == 0) return -1.0;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const long transactions = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const fs::path folder =
        argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / ("kv-bench-xlsx-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path data = folder / "data.sqlite";
    benchdata::Options o;
    o.transactions = transactions;
    auto t0 = std::chrono::steady_clock::now();
    benchdata::generate(data, o);
    std::printf("generated %ld transactions in %.1f s\n", transactions, benchdata::seconds(t0));
    const long split = DECLenFUNCT::ISplitSET;
    const double rows = static_cast<double>(transactions);
    int failures = 0;

    const fs::path ref = folder / "reference";
    fs::create_directories(ref);
    const auto sample = sampleRows(data, 1000);
    const auto [refSeconds, refPeak] =
        benchdata::inChild([&] { return referenceWrite(ref, transactions, split, sample); });
    std::printf("libxlsxwriter alone from memory: %.2f s (%.0f rows/s, %.0f MB, peak %ld MB)\n", refSeconds,
                rows / refSeconds, static_cast<double>(benchdata::folderBytes(ref)) / 1e6, refPeak);

    const fs::path out = folder / "xlsx";
    fs::create_directories(out);
    const auto [xlsx, xlsxPeak] =
        benchdata::inChild([&] { return timedWrite(folder, out / "export.xlsx", "95", WriteExcel); });
    if (xlsx < 0) {
        std::printf("XLSX: the export failed\n");
        ++failures;
    } else {
        int parts = 0;
        for (const auto& e : fs::directory_iterator(out)) parts += e.is_regular_file() ? 1 : 0;
        std::printf("XLSX: %.2f s (%.0f rows/s, %d files, %.0f MB, peak %ld MB); ratio to libxlsxwriter alone %.2f\n",
                    xlsx, rows / xlsx, parts, static_cast<double>(benchdata::folderBytes(out)) / 1e6, xlsxPeak,
                    xlsx / refSeconds);
    }

    const auto [scan, scanPeak] = benchdata::inChild([&] {
        const auto start = std::chrono::steady_clock::now();
        benchdata::referencePass(data, true);
        return benchdata::seconds(start);
    });
    std::printf("reference scan reading every column: %.2f s (peak %ld MB)\n", scan, scanPeak);
    const fs::path html = folder / "html";
    fs::create_directories(html);
    const auto [report, reportPeak] =
        benchdata::inChild([&] { return timedWrite(folder, html / "report.htm", "96", WriteHTML); });
    if (report < 0) {
        std::printf("XHTML: the export failed\n");
        ++failures;
    } else {
        std::printf("XHTML: %.2f s (%.0f rows/s, peak %ld MB); ratio to the scan %.2f\n", report, rows / report,
                    reportPeak, report / scan);
    }
    std::error_code ec;
    if (argc <= 2) fs::remove_all(folder, ec);
    return failures == 0 ? 0 : 1;
}
