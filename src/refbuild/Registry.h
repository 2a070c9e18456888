#pragma once
// Builders of the reference databases. Each builder turns text sources under resources/ into one
// database file; main() runs them all.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace refbuild {

using BuildFn = std::function<void(const std::filesystem::path& resourcesDir, const std::filesystem::path& outFile)>;

struct Builder {
    std::string fileName;
    BuildFn build;
};

std::vector<Builder>& registry();

struct Registrar {
    Registrar(std::string fileName, BuildFn fn) { registry().push_back({std::move(fileName), std::move(fn)}); }
};

}  // namespace refbuild

#define KV_REFBUILD_CAT2(a, b) a##b
#define KV_REFBUILD_CAT(a, b) KV_REFBUILD_CAT2(a, b)
#define KV_REFBUILDER(file, fn) static ::refbuild::Registrar KV_REFBUILD_CAT(kvRefbuilder_, __LINE__)(file, fn)
