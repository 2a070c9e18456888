// The workbook, package and XML libraries are loaded on their first use. Without one (a file name
// that does not exist, or a library that lacks the functions), the export that needs it fails with
// the reason in its usual channel, writes nothing and keeps the old output; nothing crashes and no
// library prints on the terminal. Each case runs in a child process of its own, as a library's
// first use is once per process.
#include <algorithm>
#include <sstream>
#include <thread>

#include "LimitedChild.h"
#include "WriterTestSupport.h"
#include "convert/Commandline.h"
#include "core/XlsxLibrary.h"
#include "core/XmlLibrary.h"
#include "core/ZipLibrary.h"
#include "writers/CAMTWRITER.h"
#include "writers/XlsxBook.h"
#include "writers/ZipPackage.h"

using namespace writertest;

namespace {

constexpr const char* kOldOutput = "an older file";

// Which library a case names another file for.
enum class Lib { Xlsx, Zip, Xml };

bool nameLibrary(Lib lib, const std::string& name) {
    switch (lib) {
        case Lib::Xlsx: return xlsxlib::loader().setName(name);
        case Lib::Zip: return ziplib::loader().setName(name);
        case Lib::Xml: return xmllib::loader().setName(name);
    }
    return false;
}

struct Case {
    Lib lib;
    std::string name;
    std::string reason;  // the loader's, in parentheses after ours
};

// The cases for a workbook: it needs its own library and the package library that reads it back.
std::vector<Case> workbookCases() {
    return {
        {Lib::Xlsx, "libkorvalis-absent-xlsxwriter.so.4", "cannot open shared object file"},
        {Lib::Zip, "libkorvalis-absent-zip.so.4", "cannot open shared object file"},
        // A library that loads but is not the one asked for: its functions are absent.
        {Lib::Xlsx, "libz.so.1", "undefined symbol: workbook_new_opt"},
        {Lib::Zip, "libz.so.1", "undefined symbol: zip_open"},
    };
}

std::string ownText(const Case& c) {
    return "de programmabibliotheek " + c.name + " kon niet worden geladen; dit werkt pas als die is geïnstalleerd (";
}

class MissingLibraryTest : public ExportWithSettingsTest {
protected:
    void expectToldAndNothingWritten(const kvtest::ChildOutcome& out, const Case& c, const std::string& output) {
        ASSERT_EQ(out.skip, "");
        EXPECT_EQ(out.status, 0) << out.text;
        EXPECT_NE(out.text.find(ownText(c)), std::string::npos) << out.text;
        EXPECT_NE(out.text.find(c.reason), std::string::npos) << out.text;
        EXPECT_NE(out.text.find("files: " + output + "\ncontent: " + kOldOutput + "\n"), std::string::npos)
            << out.text;
        EXPECT_EQ(out.stderrText, "");
    }
};

// The workbook export of the statements: the error report gives the reason as its explanation.
TEST_F(MissingLibraryTest, AStatementWorkbookWithoutItsLibrariesIsToldAndKeepsTheOldOutput) {
    importMt940(fixture("cmdline/mt940_three_entries.sta"));
    for (const Case& c : workbookCases()) {
        SCOPED_TRACE(c.name);
        const fs::path folder = tmp.path() / "exports" / "95";
        const kvtest::ChildOutcome out = kvtest::runLimited({}, [&](std::string& text) {
            if (!nameLibrary(c.lib, c.name)) return 2;
            writeFile(folder / "out.xlsx", kOldOutput);
            exportTo("95", 1, "95/out.xlsx");
            for (const auto& row : errorRows()) text += row + "\n";
            text += folderReport(folder, "out.xlsx");
            return ErrorModule::bIsError ? 0 : 1;
        });
        expectToldAndNothingWritten(out, c, "out.xlsx");
    }
}

// The command-line conversion to a workbook: one line with the reason and a failed exit status.
TEST_F(MissingLibraryTest, AConversionToAWorkbookWithoutItsLibrariesSaysWhyAndKeepsTheOldOutput) {
    const fs::path input = fixture("cmdline/mt940_three_entries.sta");
    for (const Case& c : workbookCases()) {
        SCOPED_TRACE(c.name);
        const fs::path out = tmp.path() / "conversion" / "out.xlsx";
        fs::create_directories(out.parent_path());
        const kvtest::ChildOutcome result = kvtest::runLimited({}, [&](std::string& text) {
            if (!nameLibrary(c.lib, c.name)) return 2;
            writeFile(out, kOldOutput);
            std::ostringstream err;
            CAMTMT940class converter;
            const int status = CommandlineExecute({input.string(), "-e", "EXCEL", "-o", out.string()}, err, converter);
            text = err.str() + folderReport(out.parent_path(), "out.xlsx");
            return status > 1 ? 0 : 1;  // a failed conversion
        });
        expectToldAndNothingWritten(result, c, "out.xlsx");
        EXPECT_EQ(result.text.rfind("korvalis: ", 0), 0u) << result.text;
    }
}

// The camt.053 document builder: without the XML library it builds nothing and says why.
TEST_F(MissingLibraryTest, TheCamtDocumentBuilderWithoutTheXmlLibraryBuildsNothing) {
    importMt940(fixture("cmdline/mt940_three_entries.sta"));
    for (const Case& c : std::vector<Case>{{Lib::Xml, "libkorvalis-absent-xml2.so.2", "cannot open shared object file"},
                                           {Lib::Xml, "libz.so.1", "undefined symbol: xmlNewDoc"}}) {
        SCOPED_TRACE(c.name);
        const kvtest::ChildOutcome out = kvtest::runLimited({}, [&](std::string& text) {
            if (!nameLibrary(c.lib, c.name)) return 2;
            CAMTWRITER writer;
            try {
                writer.maakbestand();
            } catch (const exportkernel::WriteFailure& e) {
                text = std::string(e.what()) + "\n" + (e.explained() ? "explained" : "not explained");
                return writer.CAMTXML ? 1 : 0;
            }
            return 1;
        });
        ASSERT_EQ(out.skip, "");
        EXPECT_EQ(out.status, 0) << out.text;
        EXPECT_EQ(out.text.rfind(ownText(c), 0), 0u) << out.text;
        EXPECT_NE(out.text.find(c.reason), std::string::npos) << out.text;
        EXPECT_NE(out.text.find("\nexplained"), std::string::npos) << out.text;
        EXPECT_EQ(out.stderrText, "");
    }
}

// The first workbooks of a process, made from several threads at once, load the libraries once
// and are each written whole.
TEST_F(MissingLibraryTest, TheFirstWorkbooksFromSeveralThreadsLoadTheLibrariesOnce) {
    const fs::path folder = tmp.path() / "threads";
    fs::create_directories(folder);
    const kvtest::ChildOutcome out = kvtest::runLimited({}, [&](std::string& text) {
        std::vector<int> done(4, 0);
        {
            std::vector<std::jthread> threads;
            for (std::size_t i = 0; i < done.size(); ++i)
                threads.emplace_back([&, i] {
                    try {
                        const fs::path target = folder / ("book" + std::to_string(i) + ".xlsx");
                        xlsx::Workbook book(target);
                        xlsx::Sheet& sheet = book.addSheet("Blad1");
                        sheet.writeString(0, 0, "thread " + std::to_string(i), -1);
                        book.save();
                        done[i] = archiveComplete(target) ? 1 : 0;
                    } catch (const std::exception&) {
                        done[i] = 0;
                    }
                });
        }
        for (int d : done) text += std::to_string(d);
        const bool loaded = xlsxlib::loader().library().functions && ziplib::loader().library().functions &&
                            !xlsxlib::loader().setName("another.so");
        return std::count(done.begin(), done.end(), 1) == 4 && loaded ? 0 : 1;
    });
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(out.text, "1111");
    EXPECT_EQ(out.stderrText, "");
}

}  // namespace
