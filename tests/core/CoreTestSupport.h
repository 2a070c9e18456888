#pragma once
// Helpers for the core tests: a private temporary folder and small databases written on the spot.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Db.h"

namespace coretest {

// A fresh folder that is removed with everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-core-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Creates a database file and runs the statements in it.
inline void makeDb(const std::filesystem::path& file, const std::vector<std::string>& statements,
                   const std::string& key = {}) {
    Db db(file.string(), key, OpenMode::CreateReadWrite);
    for (const auto& sql : statements) db.exec(sql);
}

}  // namespace coretest
