#pragma once
// Small tables, file reading and the package check shared by the ODS tests.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "store/Dataset.h"

namespace odstest {

namespace fs = std::filesystem;

// A table of the given columns (title, type code) and rows of cell texts.
inline std::shared_ptr<Dataset> table(std::initializer_list<std::pair<std::string, std::int64_t>> columns,
                                      std::initializer_list<std::vector<std::string>> rows) {
    auto d = std::make_shared<Dataset>();
    for (const auto& [title, type] : columns) d->AddHead(title, type);
    std::int64_t r = 0;
    for (const auto& row : rows) {
        ++r;
        for (std::size_t c = 0; c < row.size(); ++c) d->AddCell(row[c], r, static_cast<std::int64_t>(c) + 1);
    }
    return d;
}

inline std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// Runs tests/spreadsheet/ods_check.py on a package: "OK" or its list of problems. The entries are
// written under `entries`.
inline std::string checkPackage(const fs::path& package, const fs::path& entries) {
    fs::create_directories(entries);
    const std::string command = "/usr/bin/python3 '" +
                                (fs::path(KV_SOURCE_DIR) / "tests/spreadsheet/ods_check.py").string() + "' '" +
                                package.string() + "' '" + entries.string() + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The lines of a document (split at CR LF).
inline std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        lines.push_back(text.substr(start, p - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace odstest
