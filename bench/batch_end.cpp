// The end of an import batch on a large data set: what it read more than once
// (importexport::repeatedInBatch) and the whole batch end with the facts (importexport::finishBatch),
// beside the batch end without the check (the facts alone).
//
// Generates two data databases of TRANSACTIONS rows each, as the readers store them: statements of
// 20 entries with a closing balance (MT940, camt.053), and reports of 20 entries without one
// (camt.054, MT942), one in a hundred given twice; and the statements' prints as the readers make
// them while they store (readers/shared/StatementFingerprint.h), timed on their own: what the check adds to the
// readers. Prints the seconds of each step by clock and by the process's CPU time (the prints and the
// check: the best of three runs; the batch end with and without the check: the median of six, taking
// turns which goes first, and the median of their ratios), the texts' count, and the reference beside
// them: a plain SQLite pass over every row's account and statement number, with the check's ratio to it.
//
// bench_batch_end [TRANSACTIONS]

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GeneratedDataSet.h"
#include "convert/BatchFacts.h"
#include "convert/BatchRun.h"
#include "convert/RepeatedStatements.h"
#include "core/Db.h"
#include "readers/shared/StatementFingerprint.h"
#include "store/DataDb.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds by clock and by CPU time.
struct Span {
    double clock = 1e9, cpu = 1e9;
};

// A start on both.
struct Start {
    Clock::time_point clock = Clock::now();
    double cpu = benchdata::cpuSeconds();
    Span span() const { return {std::chrono::duration<double>(Clock::now() - clock).count(), benchdata::cpuSeconds() - cpu}; }
};

Span least(Span a, Span b) { return {std::min(a.clock, b.clock), std::min(a.cpu, b.cpu)}; }

constexpr int kEntries = 20;

// One copy of a generated statement: its number s, identification, account, day, and the number of
// its first entry in the data set (from 0) and of its entries.
struct Generated {
    long s;
    std::string id, account, date;
    long first;
    int entries;
};

// The generated statements of `rows` entries, kEntries each: with a closing balance (closed), or
// reports without one of which one in a hundred is given twice.
template <class Each>
void forEachStatement(long rows, bool closed, Each each) {
    long entry = 0;
    for (long s = 0; entry < rows; ++s) {
        const int copies = !closed && s % 100 == 0 ? 2 : 1;
        const std::string id = "NTF-" + std::to_string(s), account = "NL" + std::to_string(10 + s % 89) + "BANK0123456789";
        const std::string date = "2024-" + std::to_string(10 + s % 3) + "-" + std::to_string(10 + s % 19);
        for (int c = 0; c < copies && entry < rows; ++c) {
            const int n = static_cast<int>(std::min<long>(kEntries, rows - entry));
            each(Generated{s, id, account, date, entry, n});
            entry += n;
        }
    }
}

void generate(const fs::path& file, long rows, bool closed, const char* kind) {
    fs::remove(file);
    CAMTMT940::CreateDatabase(file);
    Db db(file.string());
    db.exec("BEGIN");
    Statement tx = db.prepare(
        "INSERT INTO Transactions (MsgId, CreDtTm, StmtId, StmtElctrncSeqNb, StmtCreDtTm, StmtIBAN, StmtCcy, "
        "NTRYcount, NtryRef, Amt, CdtDbtInd, BookgDt, ValDt, AddtlNtryInf, Ustrd, PartyNm, PartyIBAN, Details, "
        "FileName) VALUES ('MSG-1', '2024-06-03T07:45:00', ?, ?, ?, ?, 'EUR', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'true', "
        "'bench.xml')");
    Statement bal = db.prepare(
        "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtId, StmtElctrncSeqNb, FileName) "
        "VALUES (?, 'CLBD', 1000.0, 'EUR', 'CRDT', ?, ?, ?, 'bench.xml')");
    forEachStatement(rows, closed, [&](const Generated& g) {
        for (int e = 0; e < g.entries; ++e) {
            tx.reset();
            tx.bind(1, g.id).bind(2, std::to_string(g.s % 1000)).bind(3, g.date + "T07:45:00").bind(4, g.account);
            tx.bind(5, static_cast<std::int64_t>(g.first + e + 1)).bind(6, g.id + "-" + std::to_string(e));
            tx.bind(7, 10.0 + e * 1.25).bind(8, e % 3 ? "DBIT" : "CRDT").bind(9, g.date).bind(10, g.date);
            tx.bind(11, "Betaling " + std::to_string(e)).bind(12, "Factuur " + std::to_string(g.s));
            tx.bind(13, "Tegenpartij " + std::to_string(e)).bind(14, "NL20RABO0300065264");
            tx.step();
        }
        if (closed) {
            bal.reset();
            bal.bind(1, g.account).bind(2, g.date).bind(3, g.id).bind(4, std::to_string(g.s % 1000));
            bal.step();
        }
    });
    // The per-file fact the import writes for the file, with the reader's kind.
    Statement fact = db.prepare("INSERT INTO Generiek (veld, info) VALUES ('FILE000', ?)");
    fact.bind(1, std::string("bench|") + kind + "|" + std::to_string(rows));
    fact.step();
    db.exec("COMMIT");
}

// The statements' prints, as the readers make them while they store the rows generate() writes: each
// entry's side, amount and booking date, its own reference and counterparty (`details`; without them
// the prints as they were made before they held these), the closing balance, the statement's end.
// Answers the seconds.
Span makePrints(long rows, bool closed, bool details) {
    stmtprint::beginBatch();
    const Start t;
    stmtprint::Builder print;
    char reference[48];
    forEachStatement(rows, closed, [&](const Generated& g) {
        const std::size_t n = std::min(g.id.size(), sizeof reference - 16);
        std::memcpy(reference, g.id.data(), n);
        reference[n] = '-';
        for (int e = 0; e < g.entries; ++e) {
            print.entry(e % 3 == 0, texttool::ExactAmount::fromScaled(1000 + e * 125, 2));
            print.bookedOn(g.date);
            if (details) {
                const char* end = std::to_chars(reference + n + 1, reference + sizeof reference, e).ptr;
                print.detail(std::string_view(reference, static_cast<std::size_t>(end - reference)),
                             "NL20RABO0300065264", "");
            }
        }
        if (closed) print.balance(true, texttool::ExactAmount::fromScaled(100000, 2), g.date);
        print.end({"bench.xml", g.account, g.id, std::to_string(g.s % 1000), closed ? "" : g.date + "T07:45:00",
                   "CAMT", !closed},
                  "EUR");
    });
    return t.span();
}

// The reference: a plain SQLite pass over every row's account and statement number.
Span plainPass(const fs::path& file) {
    Span best;
    for (int run = 0; run < 3; ++run) {
        Db db(file.string(), "", OpenMode::ReadOnly);
        const Start t;
        Statement st = db.prepare("SELECT StmtIBAN, StmtId FROM Transactions");
        std::size_t n = 0;
        while (st.step()) n += st.textView(0).size() + st.textView(1).size();
        best = least(best, t.span());
        if (n == 0) std::printf("(no rows)\n");
    }
    return best;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void measure(const char* what, const fs::path& file, long rows, bool closed) {
    constexpr int kRuns = 6;
    Span printing, plainPrints, repeated;
    std::vector<double> whole[2], without[2], ratio[2];  // [0] clock, [1] CPU
    std::size_t texts = 0;
    for (int run = 0; run < 3; ++run) {
        plainPrints = least(plainPrints, makePrints(rows, closed, false));
        printing = least(printing, makePrints(rows, closed, true));
    }
    for (int run = 0; run < kRuns; ++run) {
        const Start t;
        stmtprint::inspect([&](const std::vector<stmtprint::Print>& prints) {
            texts = importexport::repeatedInBatch(prints, {file}).size();
        });
        repeated = least(repeated, t.span());
        // With and without the check, taking turns which goes first.
        Span with, bare;
        for (int turn = 0; turn < 2; ++turn) {
            const Start u;
            if ((turn == 0) == (run % 2 == 0)) {
                importexport::finishBatch(file, {file}, CAMTMT940::Durability::EachCommit);
                with = u.span();
            } else {
                CAMTMT940::GeneriekeData(file, CAMTMT940::Durability::EachCommit);
                bare = u.span();
            }
        }
        for (int k = 0; k < 2; ++k) {
            const double w = k ? with.cpu : with.clock, b = k ? bare.cpu : bare.clock;
            whole[k].push_back(w);
            without[k].push_back(b);
            ratio[k].push_back(w / b);
        }
    }
    const Span reference = plainPass(file);
    for (int k = 0; k < 2; ++k) {
        const auto of = [k](const Span& s) { return k ? s.cpu : s.clock; };
        std::printf(
            "%-44s %-5s prints %.3f s (without references %.3f s)   repeated %.4f s   whole batch end %.3f s   "
            "without the check %.3f s   texts %zu   plain pass %.3f s   repeated/plain %.3f   "
            "whole/without %.2f\n",
            what, k ? "cpu" : "clock", of(printing), of(plainPrints), of(repeated), median(whole[k]),
            median(without[k]), texts, of(reference), of(repeated) / of(reference), median(ratio[k]));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const fs::path dir = fs::temp_directory_path() / ("kv-bench-batch-end-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::printf("batch end on %ld transactions\n", rows);
    generate(dir / "closed.sqlite", rows, true, "MT940");
    measure("MT940 statements with a closing balance", dir / "closed.sqlite", rows, true);
    generate(dir / "closed.sqlite", rows, true, "CAMT");
    measure("camt.053 statements with a closing balance", dir / "closed.sqlite", rows, true);
    generate(dir / "open.sqlite", rows, false, "CAMT");
    measure("camt.054 reports without a closing balance", dir / "open.sqlite", rows, false);
    fs::remove_all(dir);
    return 0;
}
