// korvalis-import-cpi CSV_FILE RESOURCES_DIR
// Writes RESOURCES_DIR/cpiindex.db from Transparency International's CPI results saved as CSV; the
// country codes are mapped through RESOURCES_DIR/countryiso.db. An existing cpiindex.db stays when
// the import fails.
#include <cstdio>
#include <filesystem>

#include "store/CpiImport.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvalis-import-cpi CSV_FILE RESOURCES_DIR\n");
        return 2;
    }
    const fs::path resources = argv[2];
    try {
        const auto summary = cpiimport::importCpi(argv[1], resources / "countryiso.db", resources / "cpiindex.db");
        std::string years;
        for (int y : summary.years) years += (years.empty() ? "" : ", ") + std::to_string(y);
        std::printf("imported %zu scores (years %s) into %s\n", summary.scores, years.c_str(),
                    (resources / "cpiindex.db").string().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvalis-import-cpi: %s: %s\n", argv[1], e.what());
        return 1;
    }
}
