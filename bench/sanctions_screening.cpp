// Times the sanctions screening and the search-term counts and details against their literal SQL.
//
//   bench_sanctions_screening [NAMES] [SAMPLE] [ROWS]
//
// Screening: NAMES distinct counterparty names (default 30000, some of them listed names, a quarter
// of those written with a look-alike, or listed names with a word added) against the full
// sanctions.db beside the program; in the same run the literal two-pass SQL on SAMPLE of those names
// (default 300), the fast form on the same sample, and whether their hits agree; and the fold of every
// name against the plain normal form, by CPU time and by clock. Search terms: ROWS transactions
// (default 1000000) with the 56 built-in terms: the counts and details in one pass against the
// per-term statements and the joined details statement, by CPU time and by clock; then the same on
// rows with one text in ten beyond ASCII (a zero-width space, a Cyrillic а, an accented word), which
// both forms compare in their search form.

#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "GeneratedDataSet.h"
#include "analyses/Screening.h"
#include "analyses/ScreeningLiteral.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "store/DataDb.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

long peakMemoryKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

std::vector<std::string> listedNames(const std::string& listPath) {
    Db list(listPath, std::string(), OpenMode::ReadOnly);
    Statement st = list.prepare("SELECT NameOriginal FROM SanctionSearchName");
    std::vector<std::string> names;
    while (st.step()) names.push_back(st.getText(0));
    return names;
}

// Counterparty names: mostly made-up company and person names, 2% listed names as written, 1%
// listed names with a legal form or a word added.
std::vector<std::string> counterparties(std::size_t count, const std::vector<std::string>& listed, std::mt19937& rng) {
    static const char* first[] = {"Jan", "Piet", "Anna", "Mohammed", "Sofia", "Li", "Olga", "Carlos", "Fatima", "Noah"};
    static const char* last[] = {"de Vries", "Jansen", "Bakker",  "Visser", "Smit",
                                 "Meijer",   "Mulder", "de Boer", "Bos",    "Peters"};
    static const char* words[] = {"Bouw",     "Trading",   "Logistics", "Holding", "Consult",
                                  "Techniek", "Food",      "Energie",   "Media",   "Retail",
                                  "Zorg",     "Transport", "Vastgoed",  "Data",    "Groen"};
    static const char* forms[] = {"B.V.", "BV", "N.V.", "Ltd", "GmbH", "V.O.F.", ""};
    std::vector<std::string> names;
    std::set<std::string> seen;
    while (names.size() < count) {
        std::string name;
        const unsigned kind = rng() % 100;
        if (kind < 2 && !listed.empty()) {
            name = listed[rng() % listed.size()];
            // One in four written with a look-alike: a zero-width space after its first letter, or a
            // Cyrillic А for its first Latin A.
            if (const unsigned lookAlike = rng() % 8; lookAlike == 0 && name.size() > 1) {
                name.insert(1, "\u200B");
            } else if (lookAlike == 1) {
                if (const std::size_t a = name.find('A'); a != std::string::npos) name.replace(a, 1, "\u0410");
            }
        } else if (kind < 3 && !listed.empty()) {
            name = listed[rng() % listed.size()] + " " + forms[rng() % 6];
        } else if (kind < 50) {
            name = std::string(first[rng() % 10]) + " " + last[rng() % 10] + " " + std::to_string(rng() % 1000);
        } else {
            name = std::string(words[rng() % 15]) + " " + words[rng() % 15] + " " + std::to_string(rng() % 100000) +
                   " " + forms[rng() % 7];
        }
        if (seen.insert(name).second) names.push_back(std::move(name));
    }
    std::shuffle(names.begin(), names.end(), rng);
    return names;
}

void writeParties(const fs::path& data, const std::vector<std::string>& names) {
    fs::remove(data);
    std::string message = CAMTMT940::CreateDatabase(data);
    if (!message.empty()) throw std::runtime_error(message);
    Db db(data.string(), "", OpenMode::ReadWrite);
    db.exec("PRAGMA journal_mode=OFF");
    db.exec("PRAGMA synchronous=OFF");
    Transaction tx(db);
    Statement st = db.prepare("INSERT INTO Transactions (PartyNm, Amt, CdtDbtInd) VALUES (?, 1.0, 'DBIT')");
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t k = 0; k <= i % 3; ++k) {
            st.reset();
            st.bind(1, names[i]);
            st.run();
        }
    }
    tx.commit();
}

std::vector<std::string> hitRows(const fs::path& data) {
    Db db(data.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT * FROM SanctionPartyHits");
    std::vector<std::string> rows;
    while (st.step()) {
        std::string line;
        for (int c = 0; c < st.columnCount(); ++c) line += st.getText(c) + "|";
        rows.push_back(line);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// One text of about one in ten written beyond ASCII: a zero-width space inside its first word, a
// Cyrillic а for its first Latin a, or an accented letter added.
std::string withLookAlike(std::string text, std::mt19937& rng) {
    if (rng() % 10 != 0) return text;
    switch (rng() % 3) {
        case 0:
            if (text.size() > 2) text.insert(2, "\u200B");
            break;
        case 1:
            if (const std::size_t a = text.find('a'); a != std::string::npos) text.replace(a, 1, "\u0430");
            break;
        default:
            text += " caf\u00E9";
    }
    return text;
}

void writeTransactions(const fs::path& data, std::int64_t rows, std::mt19937& rng, bool lookAlikes = false) {
    fs::remove(data);
    std::string message = CAMTMT940::CreateDatabase(data);
    if (!message.empty()) throw std::runtime_error(message);
    Db db(data.string(), "", OpenMode::ReadWrite);
    db.exec("PRAGMA journal_mode=OFF");
    db.exec("PRAGMA synchronous=OFF");
    Transaction tx(db);
    // About one row in twelve carries a search term (the last eight words).
    static const char* words[] = {"Factuur", "huur",        "Salaris", "termijn", "abonnement", "bestelling",
                                  "premie",  "retour",      "Bonus",   "hotel",   "reis",       "commissie",
                                  "gift",    "fine dining", "travel",  "Cash"};
    auto word = [&rng]() { return words[rng() % 48 == 0 ? 8 + rng() % 8 : rng() % 8]; };
    Statement st = db.prepare(
        "INSERT INTO Transactions (StmtIBAN, BookgDt, ValDt, Amt, CdtDbtInd, Details, StmtCcy, Ustrd, AddtlNtryInf, "
        "PartyNm) VALUES ('NL01BANK0000000001', ?, ?, ?, ?, 'false', 'EUR', ?, ?, ?)");
    for (std::int64_t i = 0; i < rows; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "2024-%02d-%02d", static_cast<int>(1 + i % 12), static_cast<int>(1 + i % 28));
        std::string ustrd = std::string(word()) + " " + std::to_string(rng() % 100000) + " " + word();
        std::string addtl = "Overboeking " + std::string(word());
        st.reset();
        st.bind(1, date)
            .bind(2, date)
            .bind(3, static_cast<double>(rng() % 100000) / 100)
            .bind(4, rng() % 2 ? "CRDT" : "DBIT");
        if (lookAlikes) {
            ustrd = withLookAlike(std::move(ustrd), rng);
            addtl = withLookAlike(std::move(addtl), rng);
        }
        st.bind(5, ustrd).bind(6, addtl).bind(7, "Partij " + std::to_string(rng() % 5000));
        st.run();
    }
    tx.commit();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t nameCount = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 30000;
    const std::size_t sampleCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 300;
    const std::int64_t rows = argc > 3 ? std::strtoll(argv[3], nullptr, 10) : 1000000;
    const fs::path folder = fs::temp_directory_path() / ("kv-bench-sanctions-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    DECLenFUNCT::fappDATA = folder;
    const std::string listPath = Dunmere::sanctionsDbPath();
    if (!fs::exists(listPath)) {
        std::fprintf(stderr, "sanctions.db not found at %s (build the refdata target)\n", listPath.c_str());
        return 1;
    }
    std::mt19937 rng(20240601);
    try {
        // ---- screening
        const auto listed = listedNames(listPath);
        const auto names = counterparties(nameCount, listed, rng);
        const fs::path data = folder / "data.sqlite";
        writeParties(data, names);
        auto t0 = Clock::now();
        auto fast = Dunmere::DSSanctionPartyHits();
        const double fastSeconds = seconds(t0);
        if (fast.end != Dunmere::RunEnd::Finished) throw std::runtime_error(fast.message);
        std::printf("screening: %zu listed names, %zu counterparty names\n", listed.size(), names.size());
        std::printf("  fast:    %.3f s, %.0f names/s, %lld hits\n", fastSeconds, names.size() / fastSeconds,
                    static_cast<long long>(fast.table->rowcount));

        const std::vector<std::string> sample(names.begin(), names.begin() + std::min(sampleCount, names.size()));
        writeParties(data, sample);
        auto fastSample = Dunmere::DSSanctionPartyHits();
        const auto fastRows = hitRows(data);
        Db db(data.string(), "", OpenMode::ReadWrite);
        t0 = Clock::now();
        auto literal = Dunmere::literal::sanctionHits(db, listPath);
        const double literalSeconds = seconds(t0);
        db.close();
        const auto literalRows = hitRows(data);
        const double fastRate = names.size() / fastSeconds, literalRate = sample.size() / literalSeconds;
        std::printf("  literal: %.3f s for a sample of %zu names, %.1f names/s, %lld hits\n", literalSeconds,
                    sample.size(), literalRate, static_cast<long long>(literal->rowcount));
        std::printf("  sample hits agree: %s (%zu fast, %zu literal)\n", fastRows == literalRows ? "yes" : "NO",
                    fastRows.size(), literalRows.size());
        std::printf("  ratio fast/literal rate: %.0f (goal 100)\n", fastRate / literalRate);
        (void)fastSample;

        // ---- the fold of each distinct name: the plain normal form (the screening's form before
        // look-alikes were seen through) against the folded form, on the same names.
        {
            const auto fold = [&names](auto form) {
                const double cpu = benchdata::cpuSeconds();
                const auto wall = Clock::now();
                std::size_t bytes = 0;
                for (const std::string& n : names) bytes += form(n).size();
                return std::array<double, 3>{benchdata::cpuSeconds() - cpu, seconds(wall),
                                             static_cast<double>(bytes)};
            };
            const auto plain = fold([](const std::string& n) { return Dunmere::NormalizeSanctionName(n); });
            const auto folded = fold([](const std::string& n) { return Dunmere::SanctionMatchForm(n); });
            std::printf(
                "  fold of %zu names: plain normal form %.3f s cpu / %.3f s clock, folded form %.3f s cpu / "
                "%.3f s clock; ratio folded/plain %.2f cpu, %.2f clock\n",
                names.size(), plain[0], plain[1], folded[0], folded[1], folded[0] / plain[0], folded[1] / plain[1]);
        }

        // ---- search terms: on plain text, then on the same kind of rows with one text in ten beyond
        // ASCII (a look-alike or an accent), where each such text is put in its search form.
        std::vector<std::string> terms;
        for (const auto& g : DECLenFUNCT::builtInSearchGroups())
            for (const char* t : g.terms) terms.push_back(t);
        std::sort(terms.begin(), terms.end());
        terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
        struct Timed {
            double cpu, clock;
        };
        const auto timed = [](auto&& run) {
            const double cpu = benchdata::cpuSeconds();
            const auto wall = Clock::now();
            run();
            return Timed{benchdata::cpuSeconds() - cpu, seconds(wall)};
        };
        for (const bool lookAlikes : {false, true}) {
            writeTransactions(data, rows, rng, lookAlikes);
            Db tdb(data.string(), "", OpenMode::ReadOnly);
            std::shared_ptr<Dataset> counts, countsLiteral, details, detailsLiteral;
            const Timed countsFast = timed([&] { counts = Dunmere::searchTermCounts(tdb, terms, {}); });
            const Timed countsSlow = timed([&] { countsLiteral = Dunmere::literal::searchTermCounts(tdb, terms); });
            bool same = counts->rowcount == countsLiteral->rowcount;
            for (std::int64_t r = 1; same && r <= counts->rowcount; ++r)
                for (int c = 1; c <= 3; ++c) same = same && counts->GetCell(r, c) == countsLiteral->GetCell(r, c);
            std::printf("search terms%s: %lld transactions, %zu terms\n",
                        lookAlikes ? " (one text in ten beyond ASCII)" : "", static_cast<long long>(rows),
                        terms.size());
            std::printf(
                "  counts:  fast %.2f s cpu / %.2f s clock, literal %.2f s cpu / %.2f s clock, ratio %.1f cpu / "
                "%.1f clock (goal 10), equal: %s\n",
                countsFast.cpu, countsFast.clock, countsSlow.cpu, countsSlow.clock, countsSlow.cpu / countsFast.cpu,
                countsSlow.clock / countsFast.clock, same ? "yes" : "NO");
            const Timed detailsFast = timed([&] { details = Dunmere::searchTermDetails(tdb, terms, {}); });
            const Timed detailsSlow = timed([&] { detailsLiteral = Dunmere::literal::searchTermDetails(tdb, terms); });
            std::printf(
                "  details: fast %.2f s cpu / %.2f s clock, literal %.2f s cpu / %.2f s clock, ratio %.1f cpu / "
                "%.1f clock (goal 10), rows %lld / %lld\n",
                detailsFast.cpu, detailsFast.clock, detailsSlow.cpu, detailsSlow.clock,
                detailsSlow.cpu / detailsFast.cpu, detailsSlow.clock / detailsFast.clock,
                static_cast<long long>(details->rowcount), static_cast<long long>(detailsLiteral->rowcount));
        }
        std::printf("peak memory: %ld MB\n", peakMemoryKb() / 1024);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sanctions_screening: %s\n", e.what());
        fs::remove_all(folder);
        return 1;
    }
    fs::remove_all(folder);
    return 0;
}
