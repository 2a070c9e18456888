#pragma once
// The generated data set of the analysis benchmarks: ROWS transactions over five accounts and
// ten years, with round and repeated amounts, detail rows, a long tail of counterparties, monthly
// balances, the facts of the information table and a stand-in risk table (random scores and flags)
// so the risk summaries have work to do before any classification ran.

#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "analyses/Dunmere.h"
#include "core/Db.h"
#include "store/DataDb.h"

namespace benchdata {

// The benchmark's folder: FOLDER when given (made if missing, its data set kept between runs),
// otherwise a new private folder under the system's temporary folder. Empty when that fails.
inline std::filesystem::path benchFolder(int argc, char** argv) {
    if (argc > 2) {
        std::filesystem::create_directories(argv[2]);
        return argv[2];
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

// An IBAN-like text with a valid check for most counterparties and a broken one for a few.
inline std::string counterpartyIban(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "NL%02dBANK%010d", 10 + n % 89, n);
    return buf;
}

// The counterparty of row i when the set has `parties` counterparties of about equal share: each
// of 0 .. parties-1 in turn, spread by a fixed bijection (an odd multiplier modulo the count) so that
// neighbouring rows have unrelated numbers, as the entries of a payment processor's account have.
inline int spreadParty(std::int64_t i, std::int64_t parties) {
    const auto n = static_cast<std::uint64_t>(parties);
    std::uint64_t step = 2654435761ULL % n;
    while (std::gcd(step, n) != 1) ++step;
    return static_cast<int>((static_cast<std::uint64_t>(i) % n) * step % n);
}

// parties 0: the benchmark's own set (about 20,000 counterparties, a few of them in most rows);
// otherwise that many counterparties (each with its own IBAN and name), each in rows / parties rows.
// names (only with parties): the counterparties share that many names between them, each name
// going to every names-th counterparty (the payees of a bank file known by a few trade names);
// 0: each counterparty its own name.
inline void generate(const std::filesystem::path& file, std::int64_t rows, std::int64_t parties = 0,
                     std::int64_t names = 0) {
    std::string message = CAMTMT940::CreateDatabase(file);
    if (!message.empty()) throw std::runtime_error(message);
    Db db(file.string(), "", OpenMode::ReadWrite);
    db.exec("PRAGMA journal_mode=OFF");
    db.exec("PRAGMA synchronous=OFF");
    Transaction tx(db);
    std::mt19937_64 rng(20240601);
    const char* accounts[] = {"NL01BANK0000000001", "NL02BANK0000000002", "NL03BANK0000000003", "NL04BANK0000000004",
                              "NL05BANK0000000005"};
    const char* words[] = {"Factuur", "Huur", "Salaris", "Termijn", "Abonnement", "Bestelling", "Premie", "Retour"};
    Statement st = db.prepare(
        "INSERT INTO Transactions (StmtIBAN, StmtId, StmtCcy, NTRYcount, Amt, CdtDbtInd, BookgDt, ValDt, AmtDtlsAmt, "
        "RmtInfRef, PartyNm, PartyIBAN, Ustrd, Details, AddtlNtryInf, FileName) VALUES (?, ?, 'EUR', ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, 'bench.xml')");
    for (std::int64_t i = 0; i < rows; ++i) {
        st.reset();
        const char* account = accounts[rng() % 5];
        int year = 2015 + static_cast<int>(rng() % 10);
        int month = 1 + static_cast<int>(rng() % 12);
        int day = 1 + static_cast<int>(rng() % 28);
        char booked[16], valued[16], stmt[16];
        std::snprintf(booked, sizeof booked, "%04d-%02d-%02d", year, month, day);
        std::snprintf(valued, sizeof valued, "%04d-%02d-%02d", year, month,
                      day == 28 ? 28 : day + static_cast<int>(rng() % 2));
        std::snprintf(stmt, sizeof stmt, "%04d%02d", year, month);
        // Amounts spread over several magnitudes, with a share of round and repeated amounts.
        double amount;
        switch (rng() % 10) {
            case 0: amount = 1000.0 * static_cast<double>(1 + rng() % 50); break;
            case 1: amount = 25.0 * static_cast<double>(1 + rng() % 8); break;
            default:
                amount = std::exp(std::uniform_real_distribution<double>(0, 11)(rng));
                amount = std::round(amount * 100) / 100;
        }
        const int skewed = static_cast<int>(std::min<std::uint64_t>(rng() % 20000, rng() % 20000));
        const int party = parties > 0 ? spreadParty(i, parties) : skewed;
        bool detail = rng() % 8 == 0;
        std::string name;
        if (parties > 0 && names > 0) {
            const auto shared = static_cast<int>(party % names);
            name = std::string(words[shared % 8]) + " Partij " + std::to_string(shared);
        } else {
            name = std::string(words[party % 8]) + " Partij " + std::to_string(party);
            if (party % 97 == 0 && rng() % 2) name = "partij-" + std::to_string(party) + " B.V.";
        }
        std::string iban = party % 211 == 0 ? "NL00BANK" + std::to_string(party) : counterpartyIban(party);
        std::string ustrd = std::string(words[rng() % 8]) + " " + std::to_string(rng() % 5000);
        st.bind(1, account);
        st.bind(2, stmt);
        st.bind(3, static_cast<std::int64_t>(i + 1));
        st.bind(4, detail ? amount * 3 : amount);
        st.bind(5, rng() % 3 == 0 ? "CRDT" : "DBIT");
        st.bind(6, booked);
        st.bind(7, valued);
        if (detail)
            st.bind(8, amount);
        else
            st.bind(8, nullptr);
        st.bind(9, "RF" + std::to_string(rng() % 100000000));
        st.bind(10, name);
        st.bind(11, iban);
        st.bind(12, ustrd);
        st.bind(13, detail ? "true" : "false");
        st.bind(14, "SEPA OVERBOEKING");
        st.run();
    }
    // Balances: an opening and a closing balance per account and month.
    Statement bal = db.prepare(
        "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtId) VALUES (?, ?, ?, 'EUR', ?, ?, ?)");
    for (const char* account : accounts)
        for (int year = 2015; year < 2025; ++year)
            for (int month = 1; month <= 12; ++month) {
                char stmt[16], first[16], last[16];
                std::snprintf(stmt, sizeof stmt, "%04d%02d", year, month);
                std::snprintf(first, sizeof first, "%04d-%02d-01", year, month);
                std::snprintf(last, sizeof last, "%04d-%02d-28", year, month);
                for (int k = 0; k < 2; ++k) {
                    bal.reset();
                    bal.bind(1, account);
                    bal.bind(2, k == 0 ? "OPBD" : "CLBD");
                    bal.bind(3, static_cast<double>(rng() % 10000000) / 100.0);
                    bal.bind(4, rng() % 4 ? "CRDT" : "DBIT");
                    bal.bind(5, k == 0 ? first : last);
                    bal.bind(6, stmt);
                    bal.run();
                }
            }
    // Facts of the information table.
    db.exec(
        "INSERT INTO Generiek (veld, info) VALUES ('IBAN', 'NL01BANK0000000001 | NL02BANK0000000002'), "
        "('transactions', '" +
        std::to_string(rows) + "'), ('FileCount', '1'), ('FILE000', 'bench.xml|CAMT|1')");
    // A risk table as the risk classification leaves it, so the risk summaries have work to do.
    std::string flagColumns;
    for (const auto& f : Dunmere::riskFlagColumns()) flagColumns += ", " + f + " INTEGER";
    db.exec("CREATE TABLE RisicoclassificatieKV (trRowID INTEGER, Amt REAL, RiskScore INTEGER" + flagColumns + ")");
    std::string insertRisk =
        "INSERT INTO RisicoclassificatieKV SELECT rowid, "
        "(CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * Amt, abs(random() % 40)";
    for (std::size_t f = 0; f < Dunmere::riskFlagColumns().size(); ++f) insertRisk += ", abs(random() % 7) = 0";
    db.exec(insertRisk + " FROM Transactions");
    tx.commit();
}

// Processor seconds (user and system) of this process so far: on a loaded machine the steadier
// figure beside the clock's.
inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory of this process in kB (0 when unknown).
inline long peakMemoryKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

// Rows of Transactions in a data database (0 when it cannot be read).
inline std::int64_t countRows(const std::filesystem::path& file) {
    try {
        Db db(file.string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT COUNT(*) FROM Transactions");
        return st.step() ? st.getInt64(0) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace benchdata
