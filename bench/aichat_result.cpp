// Times the data chat's SQL answer (the query's rows into a result table) on a generated data set,
// against a plain step loop over the same query reading every column as text.
//
//   bench_aichat_result [ROWS] [FOLDER]
//
// ROWS transactions (default 1000000) are written once into FOLDER/data.sqlite (default: a new
// temporary folder, removed at the end); an existing FOLDER/data.sqlite with rows is reused.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "aichat/SqlAnswer.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "store/DataDb.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// A file that is missing, cannot be opened or has no Transactions table counts as 0 rows, the same
// as an empty table, so main fills the set in each of these cases.
std::int64_t countRows(const std::filesystem::path& file) {
    try {
        Db db(file.string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT COUNT(*) FROM Transactions");
        return st.step() ? st.getInt64(0) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

void generate(const std::filesystem::path& file, std::int64_t rows) {
    // An empty message means success; other text is thrown and ends up in main's catch.
    const std::string message = CAMTMT940::CreateDatabase(file);
    if (!message.empty()) throw std::runtime_error(message);
    Db db(file.string());
    // Both settings trade crash protection for speed, which suits data that can be generated
    // again. They come before the transaction because SQLite does not change synchronous inside
    // one.
    db.exec("PRAGMA journal_mode=OFF");
    db.exec("PRAGMA synchronous=OFF");
    // One transaction spans all the inserts, so SQLite does not commit once per row.
    Transaction tx(db);
    // The fixed seed makes the same build write the same rows for the same ROWS.
    std::mt19937_64 rng(7);
    Statement st = db.prepare(
        "INSERT INTO Transactions (StmtIBAN, StmtCcy, NTRYcount, Amt, CdtDbtInd, BookgDt, ValDt, PartyNm, PartyIBAN, "
        "Ustrd, Details, FileName) VALUES (?, 'EUR', ?, ?, ?, ?, ?, ?, ?, ?, 'false', 'bench.xml')");
    for (std::int64_t i = 0; i < rows; ++i) {
        char day[16], name[32], iban[32], text[64];
        // Days stop at 28, so every month gives a valid date.
        std::snprintf(day, sizeof day, "2024-%02d-%02d", 1 + static_cast<int>(rng() % 12),
                      1 + static_cast<int>(rng() % 28));
        std::snprintf(name, sizeof name, "Partij %d", static_cast<int>(rng() % 20000));
        // Name and IBAN are drawn independently, so one IBAN can appear with several names. The
        // two digits after NL run from 10 to 98 and are random, not computed from the account
        // number.
        std::snprintf(iban, sizeof iban, "NL%02dBANK%010d", 10 + static_cast<int>(rng() % 89),
                      static_cast<int>(rng() % 20000));
        std::snprintf(text, sizeof text, "Factuur %lld", static_cast<long long>(i));
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        st.reset();
        // Amounts run from 0.00 to 9999.99: a draw of 123456 becomes 1234.56.
        st.bind(1, "NL01BANK0000000001").bind(2, i).bind(3, static_cast<double>(rng() % 1000000) / 100.0);
        st.bind(4, rng() % 2 ? "CRDT" : "DBIT").bind(5, day).bind(6, day).bind(7, name).bind(8, iban).bind(9, text);
        st.run();
    }
    tx.commit();
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    // Without FOLDER the set is thrown away at the end; a given folder is kept, and once its table
    // has rows ROWS no longer matters.
    const bool temporary = argc <= 2;
    std::filesystem::path folder;
    if (temporary) {
        // mkdtemp replaces the six X characters in place, so afterwards pattern holds the real
        // folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-bench-chat-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        folder = pattern;
    } else {
        folder = argv[2];
        std::filesystem::create_directories(folder);
    }
    const std::filesystem::path file = folder / "data.sqlite";
    // runSqlAnswer is passed no path, so the folder is set here before it is called.
    DECLenFUNCT::fappDATA = folder;
    try {
        if (countRows(file) == 0) generate(file, rows);
        const std::string sql = "SELECT rowid, * FROM Transactions";

        auto start = Clock::now();
        std::int64_t cells = 0;
        {
            // Opening, preparing and closing the database all fall within the reference time,
            // since this block ends before the clock is read.
            Db db(file.string(), "", OpenMode::ReadOnly);
            Statement st = db.prepare(sql);
            const int columns = st.columnCount();
            // Taking each text's size makes the loop fetch every column of every row.
            while (st.step())
                for (int c = 0; c < columns; ++c) cells += static_cast<std::int64_t>(st.getText(c).size() > 0);
        }
        const double reference = seconds(start);

        start = Clock::now();
        const aichat::SqlAnswer answer = aichat::runSqlAnswer(sql, "Z", false);
        const double chat = seconds(start);

        std::printf("rows %lld, columns %lld (row tags %s)\n", static_cast<long long>(answer.table->rowcount),
                    static_cast<long long>(answer.table->colcount), answer.table->bRowtag ? "yes" : "no");
        std::printf("plain step loop, every column as text  %8.3f s  (%lld non-empty cells)\n", reference,
                    static_cast<long long>(cells));
        std::printf("SQL answer into a result table         %8.3f s  %.0f rows/s\n", chat,
                    static_cast<double>(answer.table->rowcount) / chat);
        // For example, 3.0 s against a reference of 2.0 s prints 1.50, within the goal.
        std::printf("ratio                                  %8.2f  (goal: at most 2)\n", chat / reference);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    if (temporary) std::filesystem::remove_all(folder);
    return 0;
}
