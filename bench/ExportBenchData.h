#pragma once
// Generator of a large data database for the statement-writer benchmarks (CAMT.053, MT940, CODA,
// OFX, XHTML, XLSX): a data.sqlite as an import leaves it, with `transactions` rows over several
// accounts, statements whose sizes cycle through the given list (for example 50 to 200,000 rows),
// every tenth entry a batch of three detail rows, counterparties, references and remittance texts,
// and one stored opening balance per statement.
//
//   benchdata::Options o;
//   o.transactions = 1'000'000;
//   benchdata::generate(folder / "data.sqlite", o);
//
// Also: the reference pass (the writers' main query stepped through), a plain pass over any
// statements, and peak-memory helpers.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/Db.h"
#include "store/DataDb.h"

namespace benchdata {

struct Options {
    long transactions = 1'000'000;
    std::vector<long> statementSizes = {50, 180, 1200, 200'000, 75, 5000, 400, 20'000};
    int accounts = 6;
};

inline std::string dateOf(long dayIndex) {
    // Months of 28 days keep every date valid.
    const long year = 2020 + dayIndex / (12 * 28);
    const long month = 1 + (dayIndex / 28) % 12;
    const long day = 1 + dayIndex % 28;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04ld-%02ld-%02ld", year, month, day);
    return buffer;
}

// Writes the data database; an existing file is replaced.
inline void generate(const std::filesystem::path& file, const Options& o) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (!CAMTMT940::CreateDatabase(file).empty()) throw std::runtime_error("cannot create " + file.string());
    static const char* const kAccounts[] = {"NL91ABNA0417164300", "NL02RABO0123456789",     "NL69INGB0123456789",
                                            "BE68539007547034",   "DE89370400440532013000", "NL20INGB0001234567",
                                            "NL13TEST0123456789", "BE71096123456769"};
    static const char* const kNames[] = {"Bakkerij De Korenschoof BV", "Jan de Vries",       "Marie Dubois & Fils",
                                         "Müller Söhne GmbH",          "Webwinkel 'De Pen'", "Gemeente Utrecht"};
    std::mt19937 rng(42);
    Db db(file.string());
    db.exec("PRAGMA journal_mode = OFF");
    db.exec("PRAGMA synchronous = OFF");
    Transaction t(db);
    Statement tx = db.prepare(
        "INSERT INTO Transactions (MsgId, StmtId, StmtElctrncSeqNb, StmtIBAN, StmtCcy, NtryRef, Amt, CdtDbtInd, "
        "BookgDt, ValDt, DomnCd, FmlyCd, SubFmlyCd, AddtlNtryInf, RefsEndToEndId, AmtDtlsAmt, PartyType, PartyNm, "
        "PartyIBAN, PartyBIC, Ustrd, Details) VALUES (?, ?, ?, ?, 'EUR', ?, ?, ?, ?, ?, 'PMNT', ?, 'ESCT', ?, ?, ?, ?, "
        "?, ?, ?, ?, ?)");
    Statement bal = db.prepare(
        "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtId, "
        "StmtElctrncSeqNb) VALUES (?, 'PRCD', ?, 'EUR', 'CRDT', ?, ?, ?)");
    long written = 0;
    long statement = 0;
    std::vector<long> nextNumber(static_cast<std::size_t>(o.accounts), 1);
    std::vector<long> day(static_cast<std::size_t>(o.accounts), 0);
    while (written < o.transactions) {
        const long size = std::min(o.statementSizes[static_cast<std::size_t>(statement) % o.statementSizes.size()],
                                   o.transactions - written);
        const int account = static_cast<int>(statement % o.accounts);
        const std::string iban = kAccounts[account % 8];
        const std::string number = std::to_string(nextNumber[static_cast<std::size_t>(account)]++);
        const std::string stmtId = iban + "-" + number;
        bal.reset();
        bal.bind(1, iban)
            .bind(2, 1000.0 + static_cast<double>(statement))
            .bind(3, dateOf(day[static_cast<std::size_t>(account)]));
        bal.bind(4, stmtId).bind(5, number);
        bal.run();
        long r = 0;
        while (r < size) {
            const bool batch = r % 10 == 9 && size - r >= 3;
            const int rows = batch ? 3 : 1;
            const double amount = static_cast<double>(rng() % 2'000'000) / 100.0;
            const bool debit = rng() % 2 == 0;
            const std::string date = dateOf(day[static_cast<std::size_t>(account)] + r / 400);
            for (int d = 0; d < rows; ++d) {
                const char* name = kNames[rng() % 6];
                tx.reset();
                tx.bind(1, "MSG-BENCH").bind(2, stmtId).bind(3, number).bind(4, iban);
                tx.bind(5, "NTRY" + std::to_string(written)).bind(6, batch ? amount * 3 : amount);
                tx.bind(7, debit ? "DBIT" : "CRDT").bind(8, date).bind(9, date);
                tx.bind(10, debit ? "ICDT" : "RCDT").bind(11, "Boeking " + std::to_string(written));
                tx.bind(12, "E2E-" + std::to_string(written)).bind(13, amount);
                tx.bind(14, debit ? "Cdtr" : "Dbtr").bind(15, name).bind(16, kAccounts[(account + 1 + d) % 8]);
                tx.bind(17, d == 0 ? "RABONL2U" : "")
                    .bind(18, "Factuur " + std::to_string(written) + " betreft levering & montage, zie bijlage");
                tx.bind(19, batch ? "true" : "false");
                tx.run();
                ++r;
                ++written;
            }
        }
        day[static_cast<std::size_t>(account)] += size / 400 + 1;
        ++statement;
    }
    t.commit();
}

// The writers' main query stepped through, every column read as text; answers the rows.
inline long referencePass(const std::filesystem::path& file, bool readColumns, bool sortOnDisk = false) {
    Db db(file.string(), "", OpenMode::ReadOnly);
    if (sortOnDisk) db.exec("PRAGMA temp_store = FILE");
    Statement st = db.prepare(
        "SELECT rowid, * FROM Transactions ORDER BY StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), BookgDt ASC, rowid");
    long rows = 0;
    std::size_t bytes = 0;
    const int columns = st.columnCount();
    while (st.step()) {
        ++rows;
        if (readColumns)
            for (int c = 0; c < columns; ++c) bytes += st.getText(c).size();
    }
    if (bytes == 1) std::puts("");  // keeps the reads
    return rows;
}

// Runs fn in a child process; answers what it returned and the child's peak memory in MB, so one
// pass's memory is measured apart from everything the benchmark did before.
template <typename F>
std::pair<double, long> inChild(F&& fn) {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const double value = fn();
        if (::write(fds[1], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    double value = -1;
    if (::read(fds[0], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) value = -1;
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {value, usage.ru_maxrss / 1024};
}

inline long statusMb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == field) {
            long kb = 0;
            in >> kb;
            return kb / 1024;
        }
        std::getline(in, key);
    }
    return -1;
}
// Peak resident memory of the process in MB since the last reset, and the current one.
inline long peakMb() { return statusMb("VmHWM:"); }
inline long currentMb() { return statusMb("VmRSS:"); }
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Bytes of the files directly in a folder (the size of the files an export wrote).
inline std::uintmax_t folderBytes(const std::filesystem::path& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) bytes += e.file_size();
    return bytes;
}

inline double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Each statement stepped to its end with every column read as text: the plain SQLite pass set
// beside an operation that reads the same rows. Answers the seconds.
inline double plainPass(const std::filesystem::path& file, const std::vector<std::string>& statements) {
    const auto start = std::chrono::steady_clock::now();
    Db db(file.string(), "", OpenMode::ReadOnly);
    std::size_t bytes = 0;
    for (const auto& sql : statements) {
        Statement st = db.prepare(sql);
        const int columns = st.columnCount();
        while (st.step())
            for (int c = 0; c < columns; ++c) bytes += st.textView(c).size();
    }
    if (bytes == 1) std::puts("");  // keeps the reads
    return seconds(start);
}

}  // namespace benchdata
