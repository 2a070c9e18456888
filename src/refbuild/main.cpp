// korvalis-refbuild RESOURCES_DIR OUT_DIR [NAME...]
// Builds the reference databases next to the program. Each database is written to a temporary file
// first and renamed into place, so a failed build never leaves a half-written database behind.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "refbuild/Registry.h"

namespace refbuild {
std::vector<Builder>& registry() {
    static std::vector<Builder> builders;
    return builders;
}
}  // namespace refbuild

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 3) {
        std::fprintf(stderr, "usage: korvalis-refbuild RESOURCES_DIR OUT_DIR [NAME...]\n");
        return 2;
    }
    fs::path resources = argv[1];
    fs::path out = argv[2];
    fs::create_directories(out);
    int failures = 0;
    for (const auto& builder : refbuild::registry()) {
        if (argc > 3) {
            bool wanted = false;
            for (int i = 3; i < argc; ++i)
                if (builder.fileName == argv[i]) wanted = true;
            if (!wanted) continue;
        }
        fs::path target = out / builder.fileName;
        fs::path temp = out / (builder.fileName + ".tmp");
        std::error_code ec;
        fs::remove(temp, ec);
        try {
            builder.build(resources, temp);
            fs::rename(temp, target);
            std::printf("built %s\n", target.string().c_str());
        } catch (const std::exception& e) {
            fs::remove(temp, ec);
            std::fprintf(stderr, "korvalis-refbuild: %s: %s\n", builder.fileName.c_str(), e.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
