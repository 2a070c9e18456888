#include "convert/RepeatedStatements.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "core/Db.h"
#include "core/Language.h"
#include "core/Platform.h"

namespace fs = std::filesystem;

namespace importexport {
namespace {

constexpr std::size_t kChunk = 1 << 16;

// A 64-bit FNV-1a digest of the file's bytes; none when it cannot be read to its end.
std::optional<std::uint64_t> digest(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::uint64_t h = 14695981039346656037ULL;
    std::string buffer(kChunk, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            h ^= static_cast<unsigned char>(buffer[i]);
            h *= 1099511628211ULL;
        }
    }
    if (in.bad()) return std::nullopt;
    return h;
}

std::optional<std::uintmax_t> regularSize(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    return size;
}

// File names that are a copy of an earlier file, each with the name of that earlier file; and the
// texts that say so.
std::map<std::string, std::string> identicalFiles(const std::vector<fs::path>& files, std::vector<std::string>& out) {
    std::map<std::string, std::string> copyOf;
    // Only files that share their size with another are read; of those only the ones that share
    // size and digest are compared byte for byte.
    std::map<std::uintmax_t, std::vector<std::size_t>> bySize;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (const auto size = regularSize(files[i])) bySize[*size].push_back(i);
    std::vector<std::optional<std::uint64_t>> digests(files.size());
    for (const auto& [size, group] : bySize)
        if (group.size() > 1)
            for (std::size_t i : group) digests[i] = digest(files[i]);

    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!digests[i]) continue;
        const std::string name = files[i].filename().string();
        for (std::size_t j = 0; j < i; ++j) {
            const std::string earlier = files[j].filename().string();
            if (digests[j] != digests[i] || copyOf.count(earlier) || !sameBytes(files[j], files[i])) continue;
            copyOf[name] = earlier;
            out.push_back(tekst(TextId::FileReadTwiceFile,
                                "Bestand dubbel ingelezen: bestand %1 is byte voor byte gelijk aan bestand %2 van deze "
                                "reeks; beide zijn opgeslagen, de transacties ervan staan dus twee keer in de dataset.",
                                {name, earlier}));
            break;
        }
    }
    return copyOf;
}

// One group of closing balances with the same account, statement number and date.
struct Group {
    std::string account, statement, date;
    std::vector<std::pair<std::string, int>> files;  // file name and its number of copies, in order
    int count = 0;
};

void reportGroup(const Group& g, const std::map<std::string, std::string>& copyOf, std::vector<std::string>& out) {
    if (g.count < 2) return;
    // Copies within files that are not themselves copies of another file of the batch.
    int original = 0;
    for (const auto& [file, n] : g.files)
        if (!copyOf.count(file)) original += n;
    if (original < 2 && g.files.size() > 1) return;  // told as a repeated file
    std::string names;
    for (const auto& [file, n] : g.files) names += (names.empty() ? "" : ", ") + file;
    out.push_back(tekst(TextId::StatementReadMoreThan,
                        "Afschrift meer dan eens ingelezen: afschrift %1 van rekening %2 met eindsaldo op %3 staat %4 "
                        "keer in deze bestanden (%5); elk exemplaar is opgeslagen, de transacties ervan staan dus meer "
                        "dan eens in de dataset.",
                        {g.statement, g.account.empty() ? "-" : g.account, g.date, std::to_string(g.count), names}));
}

void repeatedStatements(const fs::path& dataDb, const std::map<std::string, std::string>& copyOf,
                        std::vector<std::string>& out) {
    Db db(dataDb.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare(
        "SELECT COALESCE(StmtIBAN, ''), StmtId, Dt, COALESCE(FileName, '') FROM Balansen "
        "WHERE Tp = 'CLBD' AND COALESCE(StmtId, '') <> '' AND COALESCE(Dt, '') <> '' "
        "ORDER BY 1, 2, 3, rowid");
    Group g;
    while (st.step()) {
        std::string account = st.getText(0), statement = st.getText(1), date = st.getText(2), file = st.getText(3);
        if (g.count == 0 || account != g.account || statement != g.statement || date != g.date) {
            reportGroup(g, copyOf, out);
            g = Group{std::move(account), std::move(statement), std::move(date), {}, 0};
        }
        ++g.count;
        if (!g.files.empty() && g.files.back().first == file)
            ++g.files.back().second;
        else
            g.files.emplace_back(std::move(file), 1);
    }
    reportGroup(g, copyOf, out);
}

}  // namespace

bool sameBytes(const fs::path& a, const fs::path& b) {
    const auto sa = regularSize(a), sb = regularSize(b);
    if (!sa || !sb || *sa != *sb) return false;
    std::ifstream ia(a, std::ios::binary), ib(b, std::ios::binary);
    if (!ia || !ib) return false;
    std::string ba(kChunk, '\0'), bb(kChunk, '\0');
    while (ia && ib) {
        ia.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        ib.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (ia.gcount() != ib.gcount() || ia.bad() || ib.bad()) return false;
        if (ba.compare(0, static_cast<std::size_t>(ia.gcount()), bb, 0, static_cast<std::size_t>(ib.gcount())) != 0)
            return false;
    }
    return ia.eof() && ib.eof();
}

std::vector<std::string> repeatedInBatch(const fs::path& dataDb, const std::vector<fs::path>& filesRead) {
    std::vector<std::string> out;
    const std::map<std::string, std::string> copyOf = identicalFiles(filesRead, out);
    try {
        repeatedStatements(dataDb, copyOf, out);
    } catch (const std::exception& e) {
        // The data database was just written by this batch; one that cannot be read here has
        // been reported by the step that failed.
        Platform::logUnexpectedError("repeatedInBatch", e.what());
    }
    return out;
}

}  // namespace importexport
