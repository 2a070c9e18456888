// Writes the header of named language-text ids from resources/language.tsv (ID, NL, EN, DE, FR):
//   korvalis-textids language.tsv TextIds.h
// A text's name is its English text in CamelCase (letters and digits of its first four words, a "\n"
// between the items of a list text counting as a word break); a name that an earlier row already has
// gets "_" and the ID. kNoText (0) stands for "no text" in tables that may name one, so IDs start at 1.
// The header is rewritten only when its content changes, so an unchanged table
// rebuilds nothing.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
    int id = 0;
    std::string english;
};

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

std::string nameOf(const std::string& english) {
    std::string name;
    int words = 0;
    bool startWord = true;
    for (std::size_t i = 0; i < english.size(); ++i) {
        const char c = english[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' && i + 1 < english.size() && english[i + 1] == 'n') {
            ++i;  // "\n" between the items of a list text ends a word
            startWord = true;
        } else if (std::isalnum(u) && u < 128) {
            if (startWord) {
                if (++words > 4) break;
                name += static_cast<char>(std::toupper(u));
                startWord = false;
            } else {
                name += c;
            }
        } else if (c == ' ' || c == '/' || c == '-' || c == '(' || c == ')' || c == ',' || c == ':') {
            startWord = true;
        }
    }
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) name = "Text" + name;
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korvalis-textids language.tsv TextIds.h\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "korvalis-textids: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<Row> rows;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const auto fields = splitTabs(line);
        if (fields.size() < 3) continue;
        try {
            rows.push_back({std::stoi(fields[0]), fields[2]});
        } catch (const std::exception&) {
            std::cerr << "korvalis-textids: line without a number skipped: " << line << "\n";
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    if (!rows.empty() && rows.front().id <= 0) {
        std::cerr << "korvalis-textids: ID " << rows.front().id << " is not a text's (0 stands for no text)\n";
        return 1;
    }

    std::ostringstream out;
    out << "#pragma once\n"
           "// Generated from resources/language.tsv by korvalis-textids (src/refbuild/textids); do not edit.\n"
           "// The named ids of the language texts, for tekst(TextId, fallback, args) in core/Language.h.\n\n"
           "enum class TextId : int {\n";
    std::set<std::string> used;
    for (const Row& row : rows) {
        std::string name = nameOf(row.english);
        if (!used.insert(name).second) {
            name += "_" + std::to_string(row.id);
            used.insert(name);
        }
        std::string comment = row.english.substr(0, 90);
        // A backslash at the end of a line comment would continue it onto the next line.
        while (!comment.empty() && comment.back() == '\\') comment.pop_back();
        out << "    " << name << " = " << row.id << ",  // " << comment << "\n";
    }
    out << "};\n\n"
           "// No text: what a table that may name a text holds for \"none\" (ID 0 is never a text's).\n"
           "inline constexpr TextId kNoText{};\n";

    const std::string text = out.str();
    std::ifstream old(argv[2], std::ios::binary);
    std::ostringstream oldText;
    oldText << old.rdbuf();
    if (old && oldText.str() == text) return 0;
    old.close();
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << text;
    return file ? 0 : 1;
}
