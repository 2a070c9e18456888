// Language.db: the numbered interface texts, one row per text number, from resources/language.tsv.
//
// language.tsv is tab-separated with a header row naming the columns (ID NL EN DE FR). Several
// people append rows to it, so the builder is lenient: an ID that comes again with the same texts
// is skipped silently; with different texts the first row wins and a warning is printed; a row
// that cannot be read is skipped with a warning. In the texts, "\n" stands for a line break, "\t"
// for a tab and "\\" for a backslash.

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Text.h"
#include "refbuild/Registry.h"

namespace {

const char* const kLanguages[] = {"NL", "EN", "DE", "FR"};

std::string unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n') {
                out += '\n';
                ++i;
                continue;
            }
            if (next == 't') {
                out += '\t';
                ++i;
                continue;
            }
            if (next == '\\') {
                out += '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool parseId(const std::string& text, long& id) {
    const std::string t = trim(text);
    if (t.empty() || t.size() > 6) return false;
    id = 0;
    for (char ch : t) {
        if (ch < '0' || ch > '9') return false;
        id = id * 10 + (ch - '0');
    }
    return true;
}

void buildLanguageDb(const std::filesystem::path& resourcesDir, const std::filesystem::path& outFile) {
    const std::filesystem::path source = resourcesDir / "language.tsv";
    std::ifstream in(source, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + source.string());

    std::string line;
    if (!std::getline(in, line)) throw std::runtime_error(source.string() + " is empty");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> header = split(line, "\t");
    int idColumn = -1;
    int columns[4] = {-1, -1, -1, -1};
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (textEquals(trim(header[c]), "ID")) idColumn = static_cast<int>(c);
        for (int l = 0; l < 4; ++l)
            if (textEquals(trim(header[c]), kLanguages[l])) columns[l] = static_cast<int>(c);
    }
    if (idColumn < 0) throw std::runtime_error(source.string() + ": the header row has no column ID");
    for (int l = 0; l < 4; ++l)
        if (columns[l] < 0)
            throw std::runtime_error(source.string() + ": the header row has no column " + kLanguages[l]);

    std::map<long, std::vector<std::string>> texts;
    int lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trim(line).empty()) continue;
        const std::vector<std::string> fields = split(line, "\t");
        long id = 0;
        if (fields.size() != header.size() || !parseId(fields[static_cast<std::size_t>(idColumn)], id) ||
            id >= DECLenFUNCT::kTextCount) {
            std::fprintf(stderr,
                         "warning: %s:%d: row skipped (expected %zu tab-separated fields and a text number 0..%d)\n",
                         source.string().c_str(), lineNumber, header.size(), DECLenFUNCT::kTextCount - 1);
            continue;
        }
        std::vector<std::string> row;
        for (int l = 0; l < 4; ++l) row.push_back(unescape(fields[static_cast<std::size_t>(columns[l])]));
        auto [it, inserted] = texts.emplace(id, row);
        if (!inserted && it->second != row)
            std::fprintf(stderr,
                         "warning: %s:%d: text %ld is already defined with other texts; the first row is kept\n",
                         source.string().c_str(), lineNumber, id);
    }

    Db db(outFile.string(), {}, OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE language (ID INTEGER, NL TEXT, EN TEXT, DE TEXT, FR TEXT)");
    Transaction tx(db);
    Statement st = db.prepare("INSERT INTO language (ID, NL, EN, DE, FR) VALUES (?, ?, ?, ?, ?)");
    for (const auto& [id, row] : texts) {
        st.reset();
        st.bind(1, static_cast<std::int64_t>(id));
        for (int l = 0; l < 4; ++l) st.bind(l + 2, row[static_cast<std::size_t>(l)]);
        st.run();
    }
    tx.commit();
}

}  // namespace

KV_REFBUILDER("Language.db", buildLanguageDb);
