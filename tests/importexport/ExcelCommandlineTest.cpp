// The command-line kind EXCEL with the program's own reader and workbook writer.

#include <sstream>

#include "convert/Commandline.h"
#include "convert/DriverTestSupport.h"

using namespace drivertest;

namespace {

class ExcelCommandlineTest : public DriverTest {};

TEST_F(ExcelCommandlineTest, ExcelWritesTheWorkbookAndEndsWithZero) {
    fs::create_directories(root / "work");
    fs::copy_file(fixture("mt940_two_entries.sta"), root / "work" / "in.sta");
    CAMTMT940class plain;
    std::ostringstream err;
    const fs::path out = root / "work" / "statement.xlsx";
    EXPECT_EQ(CommandlineExecute((root / "work" / "in.sta").string() + " -e EXCEL -o " + out.string(), err, plain), 0)
        << err.str();
    ASSERT_TRUE(fs::exists(out));
    const std::string head = readText(out).substr(0, 2);
    EXPECT_EQ(head, "PK");  // a zip package
    // The script stands in double quotes for the shell, so it uses single quotes only; the
    // workbook path follows as sys.argv[1] in single quotes of its own, which keeps spaces in it
    // from splitting the argument.
    const std::string command =
        "/usr/bin/python3 -c \"import openpyxl,sys; b=openpyxl.load_workbook(sys.argv[1]); "
        "m=b['Mutaties']; print(b.sheetnames, m.max_row)\" '" +
        out.string() + "'";
    std::string text;
    // Only standard output is captured: when Python or openpyxl is missing, text stays empty and
    // the comparison below fails, so the test needs both installed.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        pclose(p);
    }
    EXPECT_EQ(text, "['Mutaties', 'Bankmutatie info'] 3\n");
}

}  // namespace
