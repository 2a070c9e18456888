#pragma once
// Helpers for the core tests: a private temporary folder and small databases written on the spot.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/Db.h"

namespace coretest {

struct TempDir : kvtest::TempDir {
    TempDir() : kvtest::TempDir("kv-core") {}
};

// Creates a database file and runs the statements in it.
inline void makeDb(const std::filesystem::path& file, const std::vector<std::string>& statements,
                   const std::string& key = {}) {
    Db db(file.string(), key, OpenMode::CreateReadWrite);
    for (const auto& sql : statements) db.exec(sql);
}

}  // namespace coretest
