// XLSX export of a result table of ROWS rows (default 1,000,000) by 20 columns of every column type,
// against libxlsxwriter alone writing the same cells with the same formats from memory (constant
// memory, the same part files), measured in the same run. Each pass runs in a child process of its
// own; the peak memory above the table's own shows that no part is held in memory.
//
// bench_result_xlsx_export [ROWS] [FOLDER]   (FOLDER is kept; KV_SPLIT_ROWS sets the rows per part)

#include <xlsxwriter.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ExportBenchData.h"
#include "core/Globals.h"
#include "spreadsheet/ODSwrite.h"
#include "store/Dataset.h"

namespace fs = std::filesystem;

namespace {

// The column types: 7 text, 4 amount, 3 date, 2 code, 2 count, 1 mixed, 1 check box.
constexpr std::int64_t kTypes[20] = {1, 2, 3, 1, 4, 5, 1, 2, 3, 1, 2, 6, 1, 5, 3, 7, 1, 2, 4, 1};

// The text follows from row and column alone, so the table and the reference sample get equal
// cells for the same row.
std::string cellText(long row, int column) {
    switch (kTypes[column]) {
        case 1:
            return column == 0 ? "Tegenpartij " + std::to_string(row % 9973)
                               : "omschrijving " + std::to_string(row * 7 + column);
        // Adding 10 keeps the decimals at two digits without padding: row 123 gives "123.43", from
        // 10 + 123 % 90.
        case 2: return std::to_string(row % 100000) + "." + std::to_string(10 + row % 90);
        case 3: return benchdata::dateOf(row % 3650);
        case 4: return (row % 3) ? "NL" : "BE";
        case 5: return std::to_string(row % 1000);
        case 6: return "R" + std::to_string(row % 50);
        default: return (row % 2) ? "true" : "false";
    }
}

// Cells go in row by row, in the order of the heads, so each cell lands under its own column type.
// The row count is updated once, after the last cell.
std::shared_ptr<Dataset> makeTable(long rows) {
    auto d = std::make_shared<Dataset>();
    for (int c = 0; c < 20; ++c) d->AddHead("Kolom " + std::to_string(c + 1), kTypes[c]);
    d->sData.reserve(static_cast<std::size_t>(rows) * 20);
    for (long r = 0; r < rows; ++r)
        for (int c = 0; c < 20; ++c) d->appendCell(cellText(r, c));
    d->updateRowcount();
    return d;
}

// A sample of rows already in the library's terms, written over and over.
struct RefCell {
    // text is filled for each type, number only for types 2 and 5, and date only for type 3.
    std::int64_t type;
    std::string text;
    double number = 0;
    lxw_datetime date{};
};

// Parsing numbers and dates happens here, ahead of the clock in referenceWrite, so the reference
// time holds the library's work and not the conversion.
std::vector<std::vector<RefCell>> sampleRows(int count) {
    std::vector<std::vector<RefCell>> rows;
    for (long r = 0; r < count; ++r) {
        std::vector<RefCell> row;
        for (int c = 0; c < 20; ++c) {
            RefCell cell{kTypes[c], cellText(r, c)};
            if (cell.type == 2 || cell.type == 5)
                std::from_chars(cell.text.data(), cell.text.data() + cell.text.size(), cell.number);
            // The parts are cut at fixed positions, which needs the form yyyy-mm-dd: year at 0,
            // month at 5, day at 8. The time of day stays zero.
            if (cell.type == 3)
                cell.date = {std::stoi(cell.text.substr(0, 4)),
                             std::stoi(cell.text.substr(5, 2)),
                             std::stoi(cell.text.substr(8, 2)),
                             0,
                             0,
                             0};
            row.push_back(std::move(cell));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

double referenceWrite(const fs::path& folder, long rows, long split, const std::vector<std::vector<RefCell>>& sample) {
    const auto start = std::chrono::steady_clock::now();
    long written = 0;
    // With 1,000,000 rows and a split of 300,000 this gives 4 files, the last with 100,000 rows.
    // When the rows divide exactly, one more file follows with an empty sheet. split must not be
    // zero.
    const long files = rows / split + 1;
    for (long f = 0; f < files; ++f) {
        const std::string name = (folder / ("reference_" + std::to_string(f + 1) + ".xlsx")).string();
        lxw_workbook_options options{};
        // In this mode the library writes a row out once the next one begins, so cells must be
        // written in row order, as the loops below do.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(name.c_str(), &options);
        // Formats belong to one workbook and are freed with it, so they are made anew for each
        // part file.
        lxw_format* base = workbook_add_format(book);
        format_set_align(base, LXW_ALIGN_LEFT);
        lxw_format* bold = workbook_add_format(book);
        format_set_align(bold, LXW_ALIGN_LEFT);
        format_set_bold(bold);
        lxw_format* date = workbook_add_format(book);
        format_set_align(date, LXW_ALIGN_LEFT);
        format_set_num_format(date, "yyyy-mm-dd");
        lxw_format* amount = workbook_add_format(book);
        format_set_align(amount, LXW_ALIGN_RIGHT);
        // Indexes 4 and 3 are Excel's built-in formats with thousands separators, with two
        // decimals and with none.
        format_set_num_format_index(amount, 4);
        lxw_format* integer = workbook_add_format(book);
        format_set_align(integer, LXW_ALIGN_RIGHT);
        format_set_num_format_index(integer, 3);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Mutaties");
        worksheet_set_column(sheet, 0, 19, 14, nullptr);
        // The last part takes what is left; at zero the header row is left out too.
        const long partRows = std::min(split, rows - written);
        if (partRows > 0)
            for (lxw_col_t c = 0; c < 20; ++c) worksheet_write_string(sheet, 0, c, "Kolom", bold);
        for (long r = 1; r <= partRows; ++r, ++written) {
            // r is the row in this sheet, starting below the header, while written counts on
            // through all parts. With a sample of 1000, row 2500 of the table takes sample row
            // 500.
            const auto& row = sample[static_cast<std::size_t>(written) % sample.size()];
            for (lxw_col_t c = 0; c < 20; ++c) {
                const RefCell& v = row[c];
                switch (v.type) {
                    case 1:
                    case 4: worksheet_write_string(sheet, static_cast<lxw_row_t>(r), c, v.text.c_str(), base); break;
                    case 2: worksheet_write_number(sheet, static_cast<lxw_row_t>(r), c, v.number, amount); break;
                    case 5: worksheet_write_number(sheet, static_cast<lxw_row_t>(r), c, v.number, integer); break;
                    case 3: {
                        // The library takes a non-const pointer, so a copy of the shared sample's
                        // date is passed.
                        lxw_datetime d = v.date;
                        worksheet_write_datetime(sheet, static_cast<lxw_row_t>(r), c, &d, date);
                        break;
                    }
                    default: break;
                }
            }
        }
        // Closing assembles the file and frees the workbook, so it belongs inside the measured
        // time. A failure ends the pass with -1, and later parts are not written.
        if (workbook_close(book) != LXW_NO_ERROR) return -1;
    }
    return benchdata::seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const fs::path folder = argc > 2
                                ? fs::path(argv[2])
                                : fs::temp_directory_path() / ("kv-bench-result-xlsx-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The reference splits at the program's own setting, so that its part files match those of the
    // export.
    const long split = DECLenFUNCT::ISplitSET;

    auto t0 = std::chrono::steady_clock::now();
    const std::shared_ptr<Dataset> table = makeTable(rows);
    std::printf("table of %ld rows x 20 columns built in %.1f s (%.0f MB of cells, process %ld MB)\n", rows,
                benchdata::seconds(t0), static_cast<double>(table->sData.memoryBytes()) / 1e6, benchdata::currentMb());
    // The table and the sample are ready before either pass starts, so both passes find them in
    // memory and neither time includes building them.
    const auto sample = sampleRows(1000);

    const fs::path ref = folder / "reference";
    fs::create_directories(ref);
    // The pass captures its inputs by reference, which works because they all live in main until
    // the end.
    const auto [refSeconds, refPeak] = benchdata::inChild([&] { return referenceWrite(ref, rows, split, sample); });
    std::printf("libxlsxwriter alone from memory: %.2f s (%.0f rows/s, %.0f MB, peak %ld MB)\n", refSeconds,
                static_cast<double>(rows) / refSeconds, static_cast<double>(benchdata::folderBytes(ref)) / 1e6,
                refPeak);

    const fs::path out = folder / "xlsx";
    fs::create_directories(out);
    const auto [xlsx, xlsxPeak] = benchdata::inChild([&] {
        ODSwrite w;
        w.datasetIN = table;
        w.fODSfileOUT = out / "ExportDetails.xlsx";
        // Rows per part file for a small cross-check run (scripts/check-spreadsheets-libreoffice).
        if (const char* rowsPerPart = std::getenv("KV_SPLIT_ROWS")) w.splitRows = std::atol(rowsPerPart);
        const auto start = std::chrono::steady_clock::now();
        // The exception is caught inside the pass and turned into -1, the value main tests below
        // to count a failure instead of printing rates.
        try {
            w.XLSXcreate();
        } catch (const std::exception& e) {
            std::printf("XLSX export failed: %s\n", e.what());
            return -1.0;
        }
        return benchdata::seconds(start);
    });
    int failures = 0;
    if (xlsx < 0) {
        ++failures;
    } else {
        int parts = 0;
        // Each part is a file of its own in this folder, so counting the regular files gives the
        // number of parts.
        for (const auto& e : fs::directory_iterator(out)) parts += e.is_regular_file() ? 1 : 0;
        std::printf("XLSX: %.2f s (%.0f rows/s, %d files, %.0f MB, peak %ld MB); ratio to libxlsxwriter alone %.2f\n",
                    xlsx, static_cast<double>(rows) / xlsx, parts,
                    static_cast<double>(benchdata::folderBytes(out)) / 1e6, xlsxPeak, xlsx / refSeconds);
    }
    std::error_code ec;
    // Only the temporary folder is removed; one named on the command line stays. With the error
    // code, a failed clean-up does not throw and leaves the exit status as it was.
    if (argc <= 2) fs::remove_all(folder, ec);
    return failures == 0 ? 0 : 1;
}
