// Balance at a date on a large data set: the per-run index against the literal queries.
//
// Generates a data database of one million transactions over many accounts and statements, then
// answers 10,000 balance look-ups through the index (including the time to build it) and a sample of
// the same look-ups through the literal queries, checks that both agree on the sample and prints
// both rates. The reference, measured in the same run: the index's two queries (the opening
// balances, every transaction's account, statement, date and signed amount) as one plain SQLite
// pass, every column read as text.
//
// bench_store_balances [TRANSACTIONS] [LOOKUPS] [LITERAL_SAMPLE]

#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ExportBenchData.h"
#include "core/Db.h"
#include "store/DataDb.h"
#include "store/Statements.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The largest index used in this benchmark is 671: year 2023 + 671/336 = 2024, month 1 + 23 % 12 =
// 12, day 1 + 27 = 28, so "2024-12-28". The fixed width makes text order equal date order.
std::string dateOf(int dayIndex) {
    // Day 0 is 2023-01-01; months of 28 days keep the generator simple and every date valid.
    int year = 2023 + dayIndex / (12 * 28);
    int month = 1 + (dayIndex / 28) % 12;
    int day = 1 + dayIndex % 28;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

// Linux reports ru_maxrss in kilobytes. It is the high-water mark of the whole process, so filling
// the database counts too, not only the index.
long peakMemoryMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The arguments of one look-up, built before any timing starts so that formatting them stays out
// of the measured loops.
struct Query {
    std::string account, statement, date;
    bool all;
};

}  // namespace

int main(int argc, char** argv) {
    const long transactions = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const long lookups = argc > 2 ? std::atol(argv[2]) : 10'000;
    const long literalSample = argc > 3 ? std::atol(argv[3]) : 20;
    const int accounts = 20;
    const int perStatement = 100;  // transactions per statement
    // Two years of 336 days: day indexes run from 0 to 671.
    const int days = 2 * 12 * 28;

    auto folder = std::filesystem::temp_directory_path() / ("kv-bench-balances-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto file = folder / "data.sqlite";
    CAMTMT940::CreateDatabase(file);

    // The fixed seed, with plain % instead of a library distribution, repeats the same data and
    // look-ups for the same arguments. Adding, dropping or reordering a draw changes everything
    // generated after it.
    std::mt19937 rng(42);
    auto start = Clock::now();
    long statements = 0;
    {
        Db db(file.string());
        // Skips waiting for the disk, acceptable for a throwaway file. It must precede the
        // transaction, as SQLite does not change this setting inside one.
        db.exec("PRAGMA synchronous = OFF");
        Transaction tx(db);
        Statement tr = db.prepare(
            "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, Amt, CdtDbtInd, Details, "
            "AmtDtlsAmt, "
            "StmtCcy) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'EUR')");
        Statement bal = db.prepare(
            "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES (?, ?, ?, 'EUR', ?, "
            "?, ?)");
        // By default 50,000 transactions per account, which makes 500 statements each and 10,000
        // in total.
        const long perAccount = transactions / accounts;
        for (int a = 0; a < accounts; ++a) {
            char iban[32];
            std::snprintf(iban, sizeof iban, "NL%02dBANK%010d", a, 1000 + a);
            const bool camt = a % 4 == 3;  // some accounts open with OPBD, as CAMT files give
            double balance = 1000.0 * (a + 1);
            for (long t = 0; t < perAccount; ++t) {
                const long stmt = t / perStatement + 1;
                // Spreads each account over the full period in rising date order: of 50,000
                // transactions, number 25,000 falls on day 336 (2024-01-01) and the last on day
                // 671. Multiplying before dividing keeps the fraction.
                const int day = static_cast<int>(t * days / perAccount);
                // Runs before this transaction changes the balance, so the stored row is the
                // opening balance, carrying over all earlier statements of the account.
                if (t % perStatement == 0) {
                    bal.reset();
                    // The sign is stored apart from the amount: -250.00 becomes 250.00 with DBIT.
                    bal.bind(1, iban).bind(2, camt ? "OPBD" : "PRCD").bind(3, std::fabs(balance));
                    bal.bind(4, balance >= 0 ? "CRDT" : "DBIT").bind(5, dateOf(day)).bind(6, std::to_string(stmt));
                    bal.run();
                    ++statements;
                }
                const double amount = static_cast<double>(rng() % 100000) / 100.0;
                const bool credit = rng() % 2;
                // About one row in ten keeps its amount in AmtDtlsAmt and leaves Amt at 0, so a
                // look-up that reads the wrong column gives a different balance.
                const bool detail = rng() % 10 == 0;
                balance += credit ? amount : -amount;
                // SQLite refuses new bindings on a statement that has been stepped but not reset.
                tr.reset();
                tr.bind(1, iban).bind(2, std::to_string(stmt)).bind(3, dateOf(day)).bind(4, dateOf(day));
                tr.bind(5, detail ? 0.0 : amount).bind(6, credit ? "CRDT" : "DBIT").bind(7, detail ? "true" : "false");
                tr.bind(8, detail ? amount : 0.0);
                tr.run();
            }
        }
        tx.commit();
    }
    std::printf("generated %ld transactions, %ld statements, %d accounts in %.2f s\n", transactions, statements,
                accounts, seconds(start));

    std::vector<Query> queries;
    queries.reserve(static_cast<std::size_t>(lookups));
    for (long i = 0; i < lookups; ++i) {
        char iban[32];
        int a = static_cast<int>(rng() % accounts);
        // Must match the format used while filling, or the look-ups would name accounts that do
        // not exist.
        std::snprintf(iban, sizeof iban, "NL%02dBANK%010d", a, 1000 + a);
        // Statement and date are drawn independently, so a look-up may ask for a date far outside
        // the days its statement covers.
        long stmt = 1 + static_cast<long>(rng() % static_cast<unsigned>(transactions / accounts / perStatement));
        queries.push_back({iban, std::to_string(stmt), dateOf(static_cast<int>(rng() % days)), rng() % 4 == 0});
    }

    const double reference = benchdata::plainPass(
        file, {"SELECT rowid, StmtIBAN, Tp, Amt, CdtDbtInd, Dt, StmtElctrncSeqNb FROM Balansen "
               "WHERE StmtIBAN IS NOT NULL AND Tp IN ('PRCD', 'OPBD')",
               "SELECT StmtIBAN, StmtElctrncSeqNb, BookgDt, (CASE WHEN Details = 'true' THEN (CASE WHEN CdtDbtInd = "
               "'CRDT' THEN AmtDtlsAmt ELSE AmtDtlsAmt * -1 END) ELSE (CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE "
               "Amt * -1 END) END) FROM Transactions WHERE StmtIBAN IS NOT NULL AND BookgDt IS NOT NULL"});

    start = Clock::now();
    CAMTMT940::SaldoIndex index(file, false);
    const double build = seconds(start);
    start = Clock::now();
    // Summing and later printing the answers keeps the look-ups from being optimised away, and
    // gives a figure to compare between runs.
    double checksum = 0;
    for (const auto& q : queries) checksum += index.dGetSaldo(q.account, q.statement, q.date, q.all);
    const double answer = seconds(start);
    std::printf("index: built in %.2f s, %ld look-ups in %.3f s: %.0f look-ups/s (%.0f/s including the build)\n", build,
                lookups, answer, lookups / answer, lookups / (build + answer));
    std::printf(
        "reference, the index's queries as one plain pass: %.2f s; ratio index (build and look-ups) / "
        "reference %.2f (goal: at most 3)\n",
        reference, (build + answer) / reference);

    start = Clock::now();
    long mismatches = 0;
    // Keeps the sample within the generated queries when fewer look-ups than the sample size are
    // requested.
    const long sample = std::min(literalSample, lookups);
    for (long i = 0; i < sample; ++i) {
        const auto& q = queries[static_cast<std::size_t>(i)];
        double literal = CAMTMT940::dGetSaldo(q.account, q.statement, q.date, q.all, false, file);
        double fast = index.dGetSaldo(q.account, q.statement, q.date, q.all);
        // Adding the same amounts in another order can change the last bits, so equality is not
        // demanded. The margin is relative above 1 and absolute below: 0.05 for a balance of
        // 50,000, 0.000001 for 0.20.
        if (std::fabs(literal - fast) > 1e-6 * std::max(1.0, std::fabs(literal))) ++mismatches;
    }
    const double literalTime = seconds(start);
    std::printf("literal queries: %ld look-ups in %.2f s: %.1f look-ups/s\n", sample, literalTime,
                sample / literalTime);
    // The literal time for the full run is extrapolated: 20 look-ups in 4 s would give about 2,000
    // s for 10,000. The guards cover an empty sample.
    std::printf("speed-up per look-up: %.0fx; %ld-look-up run: literal about %.0f s, index %.2f s\n",
                (sample / literalTime) > 0 ? (lookups / answer) / (sample / literalTime) : 0.0, lookups,
                lookups * literalTime / std::max(1L, sample), build + answer);
    std::printf("sample answers that differ: %ld of %ld (checksum %.2f)\n", mismatches, sample, checksum);
    std::printf("peak memory: %ld MB\n", peakMemoryMb());

    std::error_code ec;
    // With the error code, a failed clean-up does not throw and the exit status still reflects the
    // comparison alone.
    std::filesystem::remove_all(folder, ec);
    return mismatches == 0 ? 0 : 1;
}
