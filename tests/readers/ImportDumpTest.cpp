// Every import fixture read as the import worker reads a batch (all files of one folder, in name
// order, into one fresh data database), then the whole data database and every report written
// into text: each row, each column with its storage class and its exact value. The text must equal
// the dump committed in tests/fixtures/import_dump, which was made before the readers were made
// faster; so a faster reader stores the same rows and values and reports the same problems.
//
// KV_WRITE_IMPORT_DUMPS=1 writes the dumps instead of comparing (only when a change of the stored
// rows is meant).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CamtTestSupport.h"
#include "TableDump.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "readers/camt/ReadCAMT053.h"
#include "readers/coda/ReadCODA.h"
#include "readers/json/ReadJSON.h"
#include "readers/mt940/ReadMT940.h"
#include "readers/ofx/ReadOFX10.h"
#include "readers/pain/ReadSepaPain.h"

namespace {

namespace fs = std::filesystem;
using readertest::ReaderTest;

using testsupport::escaped;

void dumpTable(std::ostream& out, const fs::path& db, const std::string& table) {
    Db d(db.string(), "", OpenMode::ReadOnly);
    testsupport::dumpTable(out, d, table);
}

// The reader the worker calls for the file, with the type code it sets; false for a file that is no
// statement (a note beside the fixtures).
bool readAsWorker(const fs::path& file, const fs::path& db) {
    const std::string name = file.filename().string();
    const std::string ext = file.extension().string();
    const std::string folder = file.parent_path().filename().string() == "broken"
                                   ? file.parent_path().parent_path().filename().string()
                                   : file.parent_path().filename().string();
    std::string type;
    if (folder == "mt940" || folder == "driver") {
        if (name.find("mt942") != std::string::npos)
            type = "21";
        else if (ext == ".sta")
            type = "20";
        else if (ext == ".xml")
            type = "10";
        else
            return false;
    } else if (folder == "camt")
        type = "10";
    else if (folder == "ofx")
        type = "11";
    else if (folder == "coda")
        type = "30";
    else if (folder == "json")
        type = "40";
    else if (folder == "pain")
        type = name.find("pain008") != std::string::npos ? "51" : "50";
    else
        return false;

    CAMTMT940::bBANKklaar = false;
    CAMTMT940::sBANKstatus.set("START");
    CAMTMT940::sBANKtype.set(type);
    CAMTMT940::fDATAdb = db;
    if (type == "20" || type == "21")
        ReadMT940(file, db, type == "21");
    else if (type == "10")
        ReadCAMT053(file, db);
    else if (type == "11")
        ReadOFX10(file, db);
    else if (type == "30")
        ReadCODA(file, db);
    else if (type == "40")
        ReadJSON(file, db);
    else
        ReadSepaPain(file, type);
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << file;
    return true;
}

class ImportDumpTest : public ReaderTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ImportDumpTest, StoresWhatItStoredBefore) {
    const std::string folder = GetParam();
    std::vector<fs::path> files;
    for (const auto& sub : {fs::path(KV_FIXTURES) / folder, fs::path(KV_FIXTURES) / folder / "broken"}) {
        if (!fs::is_directory(sub)) continue;
        for (const auto& e : fs::directory_iterator(sub))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    std::ostringstream out;
    const std::string dirText = dir.string();
    for (const auto& file : files) {
        const std::size_t reportBefore = ErrorModule::sErrorData.size();
        const std::string errorBefore = CAMTMT940::sERROR.get();
        if (!readAsWorker(file, db)) continue;
        out << "== " << fs::relative(file, fs::path(KV_FIXTURES)).generic_string() << "\n";
        out << "counters ntry=" << CAMTMT940::iNTRYcount.load() << " detail=" << CAMTMT940::iDETAILcount.load()
            << " accounts=" << CAMTMT940::sIBANread.size() << "\n";
        const auto report = ErrorModule::sErrorData.get();
        for (std::size_t i = reportBefore; i < report.size(); ++i) {
            std::string row = report[i];
            for (std::size_t p; (p = row.find(dirText)) != std::string::npos;) row.replace(p, dirText.size(), "<dir>");
            out << "report: " << escaped(row) << "\n";
        }
        const std::string error = CAMTMT940::sERROR.get();
        if (error != errorBefore)
            out << "error: " << escaped(error.substr(std::min(errorBefore.size(), error.size()))) << "\n";
    }
    dumpTable(out, db, "Transactions");
    dumpTable(out, db, "Balansen");
    dumpTable(out, db, "Generiek");

    const fs::path golden = fs::path(KV_FIXTURES) / "import_dump" / (folder + ".txt");
    if (const char* w = std::getenv("KV_WRITE_IMPORT_DUMPS"); w && std::string(w) == "1") {
        fs::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << out.str();
        GTEST_SKIP() << "written " << golden;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    std::stringstream expected;
    expected << in.rdbuf();
    // Line by line, so that a failure names the first row that differs.
    std::istringstream a(out.str()), b(expected.str());
    std::string la, lb;
    int line = 0;
    while (true) {
        const bool ga = static_cast<bool>(std::getline(a, la));
        const bool gb = static_cast<bool>(std::getline(b, lb));
        ++line;
        if (!ga && !gb) break;
        ASSERT_EQ(ga ? la : "<end>", gb ? lb : "<end>") << golden << " line " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ImportDumpTest,
                         ::testing::Values("mt940", "camt", "coda", "ofx", "json", "pain", "driver"));

}  // namespace
