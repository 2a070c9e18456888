#include "convert/RepeatedStatements.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/Language.h"
#include "core/NumberText.h"

namespace fs = std::filesystem;

namespace importexport {
namespace {

constexpr std::size_t kChunk = 1 << 16;
// The 64-bit FNV-1a start value and multiplier, for the file digests.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

// A 64-bit FNV-1a digest of the file's bytes; none when it cannot be read to its end.
std::optional<std::uint64_t> digest(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::uint64_t h = kFnvOffset;
    std::string buffer(kChunk, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            h ^= static_cast<unsigned char>(buffer[i]);
            h *= kFnvPrime;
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

// The files in which copies of one statement were found, each with its number of copies, in the
// order they came.
using FileCopies = std::vector<std::pair<std::string, int>>;

void addCopies(FileCopies& files, std::string_view file, int n) {
    for (auto& [name, count] : files)
        if (name == file) {
            count += n;
            return;
        }
    files.emplace_back(std::string(file), n);
}

// The names of the files that hold copies, when these copies are to be told: a statement repeated
// only because its whole file was repeated is told as the repeated file.
std::optional<std::string> toldIn(const FileCopies& files, int count, const std::map<std::string, std::string>& copyOf) {
    if (count < 2) return std::nullopt;
    // Copies within files that are not themselves copies of another file of the batch.
    int original = 0;
    for (const auto& [file, n] : files)
        if (!copyOf.count(file)) original += n;
    if (original < 2 && files.size() > 1) return std::nullopt;
    std::string names;
    for (const auto& [file, n] : files) names += (names.empty() ? "" : ", ") + file;
    return names;
}

// The prints of one statement read more than once: the same names and the same content.
struct Group {
    const stmtprint::Print* first = nullptr;
    FileCopies files;
    int count = 0;
};

// Statements with a closing balance first, by account, number and closing date; then the others by
// account, number, sequence number and creation time; in the order read where these are the same.
bool toldBefore(const Group& a, const Group& b) {
    const stmtprint::Print& x = *a.first;
    const stmtprint::Print& y = *b.first;
    if (x.closing != y.closing) return x.closing;
    const auto key = [](const stmtprint::Print& p) {
        using F = stmtprint::Print;
        return std::tuple(p.field(F::Account), p.field(F::Statement), p.field(F::ClosingDate), p.field(F::Sequence),
                          p.field(F::Created));
    };
    return key(x) < key(y);
}

void report(const Group& g, const std::map<std::string, std::string>& copyOf, std::vector<std::string>& out) {
    const auto names = toldIn(g.files, g.count, copyOf);
    if (!names) return;
    const stmtprint::Print& p = *g.first;
    using F = stmtprint::Print;
    const auto named = [&](F::Field f) { return p.field(f).empty() ? std::string("-") : std::string(p.field(f)); };
    const std::string statement = named(F::Statement), account = named(F::Account);
    if (p.closing)
        out.push_back(tekst(TextId::StatementReadMoreThan,
                            "Afschrift meer dan eens ingelezen: afschrift %1 van rekening %2 met eindsaldo op %3 staat "
                            "%4 keer in deze bestanden (%5); elk exemplaar is opgeslagen, de transacties ervan staan "
                            "dus meer dan eens in de dataset.",
                            {statement, account, named(F::ClosingDate),
                             numbertext::shownCount(g.count), *names}));
    else if (!p.field(F::Created).empty())
        out.push_back(tekst(TextId::StatementNoClosingBalance,
                            "Afschrift (zonder eindsaldo) meer dan eens ingelezen: afschrift %1 van rekening %2, "
                            "aangemaakt op %3, staat %4 keer in deze bestanden (%5); elk exemplaar is opgeslagen, "
                            "de transacties ervan staan dus meer dan eens in de dataset.",
                            {statement, account, named(F::Created), numbertext::shownCount(g.count), *names}));
    else
        out.push_back(tekst(TextId::StatementNoClosingBalance_1362,
                            "Afschrift (zonder eindsaldo) meer dan eens ingelezen: afschrift %1 van rekening %2 "
                            "met boekingen van %3 tot en met %4 staat %5 keer in deze bestanden (%6); elk "
                            "exemplaar is opgeslagen, de transacties ervan staan dus meer dan eens in de dataset.",
                            {statement, account, named(F::FirstBooking), named(F::LastBooking),
                             numbertext::shownCount(g.count), *names}));
}

bool sameStatement(const stmtprint::Print& a, const stmtprint::Print& b) {
    using F = stmtprint::Print;
    if (a.digest != b.digest || a.entries != b.entries || a.format != b.format) return false;
    for (const F::Field f : {F::Account, F::Statement, F::Sequence, F::Created})
        if (a.field(f) != b.field(f)) return false;
    return true;
}

// Groups taken together: one statement read in several forms (the same statement in two formats,
// a page of a statement given again on its own).
Group merged(const std::vector<Group>& groups, const std::vector<std::size_t>& members) {
    Group m{groups[members.front()].first, {}, 0};
    for (const std::size_t i : members) {
        m.count += groups[i].count;
        for (const auto& [file, n] : groups[i].files) addCopies(m.files, file, n);
    }
    return m;
}

void repeatedStatements(const std::vector<stmtprint::Print>& prints, const std::map<std::string, std::string>& copyOf,
                        std::vector<std::string>& out) {
    // By digest, which holds names and content; the names and the number of entries are compared
    // as well, so that two statements are taken for one only when all of these are the same.
    std::unordered_multimap<std::uint64_t, std::size_t> groupOf;
    groupOf.reserve(prints.size());
    std::vector<Group> groups;
    for (const stmtprint::Print& p : prints) {
        // A statement that holds nothing (no entry, no closing balance) doubles nothing.
        if (p.entries == 0 && !p.closing) continue;
        Group* g = nullptr;
        const auto [from, to] = groupOf.equal_range(p.digest);
        for (auto it = from; it != to && !g; ++it)
            if (sameStatement(*groups[it->second].first, p)) g = &groups[it->second];
        if (!g) {
            groupOf.emplace(p.digest, groups.size());
            g = &groups.emplace_back(Group{&p, {}, 0});
        }
        ++g->count;
        addCopies(g->files, p.field(stmtprint::Print::File), 1);
    }
    std::vector<Group> told;
    std::vector<bool> taken(groups.size(), false);
    // A statement of one page that is a page of a statement of several pages: that page given again.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> pageOf;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].first->pages.size() > 1)
            for (const std::uint64_t page : groups[i].first->pages) {
                auto& holders = pageOf[page];
                if (holders.empty() || holders.back() != i) holders.push_back(i);
            }
    if (!pageOf.empty())
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (groups[i].first->pages.size() > 1) continue;
            const auto holders = pageOf.find(groups[i].first->digest);
            if (holders == pageOf.end()) continue;
            std::vector<std::size_t> members{i};
            members.insert(members.end(), holders->second.begin(), holders->second.end());
            told.push_back(merged(groups, members));
            taken[i] = true;
        }
    // A final statement read in two formats: the same in what both carry. By sorted pairs, not a map of
    // lists: nearly every statement of a batch is alone in what it carries.
    std::vector<std::pair<std::uint64_t, std::size_t>> byCommon;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (!taken[i] && groups[i].first->common != 0) byCommon.emplace_back(groups[i].first->common, i);
    std::sort(byCommon.begin(), byCommon.end());
    std::vector<std::size_t> members;
    for (std::size_t from = 0, to = 0; from < byCommon.size(); from = to) {
        for (to = from + 1; to < byCommon.size() && byCommon[to].first == byCommon[from].first;) ++to;
        if (to - from < 2) continue;
        members.clear();
        for (std::size_t k = from; k < to; ++k) members.push_back(byCommon[k].second);
        bool formats = false;
        for (const std::size_t i : members)
            formats = formats || (groups[i].first->format != groups[members.front()].first->format &&
                                  groups[i].first->entries == groups[members.front()].first->entries);
        if (!formats) continue;
        told.push_back(merged(groups, members));
        for (const std::size_t i : members) taken[i] = true;
    }
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (!taken[i] && groups[i].count > 1) told.push_back(groups[i]);
    std::stable_sort(told.begin(), told.end(), [](const Group& a, const Group& b) { return toldBefore(a, b); });
    for (const Group& g : told) report(g, copyOf, out);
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

std::vector<std::string> pagesMissingInBatch(const std::vector<stmtprint::PageEdge>& leftOpen,
                                             const std::vector<stmtprint::PageEdge>& pagesRead) {
    std::vector<std::string> out;
    if (leftOpen.empty()) return out;
    std::unordered_multimap<std::string_view, std::uint64_t> firstPages;
    for (const stmtprint::PageEdge& e : pagesRead)
        if (const auto n = stmtprint::pageNumber(e.page)) firstPages.emplace(e.key, *n);
    for (const stmtprint::PageEdge& open : leftOpen) {
        const auto n = stmtprint::pageNumber(open.page);
        bool next = false;
        const auto [from, to] = firstPages.equal_range(open.key);
        for (auto it = from; it != to && n && !next; ++it) next = it->second == *n + 1;
        if (next) continue;
        out.push_back(tekst(TextId::Statement2OfAccount_2153,
                            "Afschrift %2 van rekening %3 in bestand %1: pagina %4 is niet de laatste (LastPgInd "
                            "false), maar de volgende pagina ontbreekt; de transacties zijn ingelezen.",
                            {open.file, open.statement.empty() ? "-" : open.statement,
                             open.account.empty() ? "-" : open.account, open.page}));
    }
    return out;
}

std::vector<std::string> repeatedInBatch(const std::vector<stmtprint::Print>& prints,
                                         const std::vector<fs::path>& filesRead) {
    std::vector<std::string> out;
    const std::map<std::string, std::string> copyOf = identicalFiles(filesRead, out);
    repeatedStatements(prints, copyOf, out);
    return out;
}

}  // namespace importexport
