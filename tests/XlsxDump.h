#pragma once
// A workbook as openpyxl (Debian's python3-openpyxl) reads it, through tests/writers/xlsx_dump.py:
// an array of sheets, each with its name, column widths, grid-line flag and cells (value, type,
// number format, bold, alignment). An empty array (and a test failure) when it does not open.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace kvtest {

inline nlohmann::json loadWorkbook(const std::filesystem::path& file) {
    const std::string command = "/usr/bin/python3 '" +
                                (std::filesystem::path(KV_SOURCE_DIR) / "tests/writers/xlsx_dump.py").string() + "' '" +
                                file.string() + "' 2>&1";
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        pclose(p);
    }
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text.substr(0, 2000);
    return j.is_discarded() ? nlohmann::json::array() : j;
}

}  // namespace kvtest
