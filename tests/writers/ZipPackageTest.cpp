// Reading back an archive that another library wrote: a package whose parts are whole passes; one
// with a part cut short inside (a full disk while the part was written), or cut short itself, does
// not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "writers/ZipPackage.h"

namespace fs = std::filesystem;

namespace {

fs::path package(const fs::path& file, const std::string& sheet) {
    ZipPackage zip(file);
    zip.addText("[Content_Types].xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types xmlns=\"x\"><Default/></Types>",
                ZipPackage::Compression::Deflated);
    zip.addFolder("xl");
    zip.addText("xl/worksheets/sheet1.xml", sheet, ZipPackage::Compression::Deflated);
    zip.addText("mimetype", "no markup here", ZipPackage::Compression::Stored);
    zip.close();
    return file;
}

TEST(ZipPackageTest, ArchiveCompleteTellsAWholePackageFromOneCutShort) {
    kvtest::TempDir tmp;
    std::string rows;
    for (int i = 1; i <= 2000; ++i) rows += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i) + "</v></c></row>";
    const std::string head = "<?xml version=\"1.0\"?>\n<!-- a comment --><worksheet xmlns=\"x\"><sheetData>";
    const struct {
        const char* name;
        std::string sheet;
        bool complete;
    } cases[] = {
        {"whole", head + rows + "</sheetData></worksheet>\r\n", true},
        {"cut in a row", head + rows.substr(0, rows.size() / 2), false},
        {"no closing tag", head + rows + "</sheetData>", false},
        {"another root closed", head + rows + "</sheetData></workbook>", false},
        {"empty part", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(archiveComplete(package(tmp.path() / (std::string(c.name) + ".zip"), c.sheet)), c.complete);
    }

    // The whole package cut short on disk, at its end (the directory) or in the middle.
    const fs::path whole = tmp.path() / "whole.zip";
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (const std::size_t keep : {bytes.size() - 10, bytes.size() / 2}) {
        SCOPED_TRACE(keep);
        const fs::path cut = tmp.path() / "cut.zip";
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, keep);
        EXPECT_FALSE(archiveComplete(cut));
    }
    EXPECT_FALSE(archiveComplete(tmp.path() / "missing.zip"));
}

}  // namespace
