// A result table's export without the library it needs (the package library for ODS, the workbook
// library for XLSX; loaded on their first use): the task fails with the reason, the file that was
// there stays as it was and nothing is left beside it. Each case runs in a child process of its own,
// as a library's first use is once per process.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "LimitedChild.h"
#include "TempDir.h"
#include "core/Globals.h"
#include "core/TaskRun.h"
#include "core/XlsxLibrary.h"
#include "core/ZipLibrary.h"
#include "spreadsheet/OdsTestSupport.h"
#include "spreadsheet/SpreadsheetTask.h"

namespace {

namespace fs = std::filesystem;

std::string listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& n : names) text += n + " ";
    return text;
}

TEST(MissingPackageLibrary, AResultExportWithoutItsLibraryFailsWithTheReasonAndKeepsTheOldFile) {
    struct Case {
        bool ods;
        bool zip;  // the package library, else the workbook library, gets the name
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {true, true, "libkorvalis-absent-zip.so.4", "cannot open shared object file"},
        {true, true, "libz.so.1", "undefined symbol: zip_open"},
        {false, false, "libkorvalis-absent-xlsxwriter.so.4", "cannot open shared object file"},
        {false, true, "libkorvalis-absent-zip.so.4", "cannot open shared object file"},
    };
    kvtest::TempDir dir{"kv-ods-nolib"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / (c.ods ? "ods" : "xlsx");
        fs::create_directories(folder);
        const fs::path target = folder / (c.ods ? "Taak.ods" : "Taak.xlsx");
        const kvtest::ChildOutcome out = kvtest::runLimited({}, [&](std::string& text) {
            DECLenFUNCT::resetToInitial();
            DECLenFUNCT::fappDATA = dir / "appdata";
            fs::create_directories(DECLenFUNCT::fappDATA);
            if (!(c.zip ? ziplib::loader().setName(c.name) : xlsxlib::loader().setName(c.name))) return 2;
            std::ofstream(target) << "an older file";
            TaskInputs inputs;
            inputs.table = odstest::table({{"Naam", kTypeText}, {"Bedrag", kTypeAmount}}, {{"Jansen", "12.5"}});
            inputs.file = target;
            inputs.ods = c.ods;
            TaskWorker worker;
            worker.start(&spreadsheet::exportTask, std::move(inputs));
            worker.join();
            std::stringstream old;
            old << std::ifstream(target).rdbuf();
            text = worker.result().message + "\n" + listing(folder) + "\n" + old.str();
            return worker.result().outcome == TaskOutcome::Failed ? 0 : 1;
        });
        ASSERT_EQ(out.skip, "");
        EXPECT_EQ(out.status, 0) << out.text;
        // The export's own failure sentence with the file, then why.
        EXPECT_EQ(out.text.rfind("De export is mislukt; het bestand " + target.string() +
                                     " kon niet worden geschreven: de programmabibliotheek " + c.name +
                                     " kon niet worden geladen; dit werkt pas als die is geïnstalleerd (",
                                 0),
                  0u)
            << out.text;
        EXPECT_NE(out.text.find(c.reason), std::string::npos) << out.text;
        EXPECT_NE(out.text.find("\n" + target.filename().string() + " \nan older file"), std::string::npos) << out.text;
        EXPECT_EQ(out.stderrText, "");
    }
}

}  // namespace
