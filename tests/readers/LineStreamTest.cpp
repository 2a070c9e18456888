// The lines of a file read in pieces (readers/shared/LineStream.h), and the OFX and CODA readers over it:
// with pieces of a few bytes every boundary falls everywhere (a CR LF cut in two, a byte-order mark
// cut, a UTF-8 character cut, a tag cut), and what comes out must be what the whole file read at once
// gives.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "CamtTestSupport.h"
#include "core/TextToolkit.h"
#include "readers/coda/ReadCODA.h"
#include "readers/ofx/ReadOFX10.h"
#include "readers/shared/LineStream.h"
#include "readers/shared/PendingRow.h"

using namespace readertest;

namespace {

const std::vector<std::size_t> kTinyPieces = {1, 2, 3, 4, 5, 7, 11};

struct TextCase {
    const char* name;
    std::string bytes;
};

// Texts whose line ends, byte-order marks and multi-byte characters land on every boundary.
const std::vector<TextCase>& textCases() {
    static const std::vector<TextCase> cases = {
        {"empty", ""},
        {"one line without end", "abc"},
        {"LF", "ab\ncd\n"},
        {"CR LF", "ab\r\ncd\r\n\r\nef"},
        {"lone CR", "ab\rcd\r\rx\r"},
        {"CR CR LF", "a\r\r\nb"},
        {"mixed", "x\r\ny\rz\nw\n\r\n"},
        {"only line ends", "\r\n\n\r\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF" "abc\r\ndef"},
        {"byte-order mark only", "\xEF\xBB\xBF"},
        {"byte-order mark then line end", "\xEF\xBB\xBF\r\n"},
        {"no byte-order mark", "\xEF\xBBx\n\xEF\xBB\xBF"},
        {"long line", std::string(300, 'q') + "\r\n" + std::string(41, 'r')},
        {"UTF-8 characters", "caf\xC3\xA9 \xE2\x82\xAC 12\r\n\xF0\x9D\x84\x9E\xC3\xBC\xC3\xBC\xE2\x82\xAC\xF0\x9D\x84\x9E\n"},
        {"Latin-1 bytes", "caf\xE9 M\xFCller\r\n\xE9\xE9\xE9\xC3"},
        {"broken sequences", "\xC3\r\n\xE2\x82\n\xE2\x82x\xF0\x9D\x84\xC3\xA9\x80\x80\x80\x80\xF8\x80"},
    };
    return cases;
}

struct Line {
    std::string bytes;
    std::int64_t number;
    bool operator==(const Line&) const = default;
};

std::vector<Line> wholeFileLines(const std::string& bytes) {
    std::vector<Line> lines;
    for (std::string_view l : texttool::splitLines(texttool::withoutByteOrderMark(bytes)))
        lines.push_back({std::string(l), static_cast<std::int64_t>(lines.size()) + 1});
    return lines;
}

class LineStreamTest : public ReaderTest {};

}  // namespace

// Every line with its number, in parts that convert as the whole line does, at every piece size; a
// second pass gives the same.
TEST_F(LineStreamTest, LinesAndPartsAreThoseOfTheWholeFile) {
    for (const TextCase& c : textCases()) {
        const fs::path file = write("text.txt", c.bytes);
        const std::vector<Line> expected = wholeFileLines(c.bytes);
        for (std::size_t piece : kTinyPieces) {
            SCOPED_TRACE(std::string(c.name) + ", piece " + std::to_string(piece));
            linestream::LineStream in(piece);
            in.open(file);
            for (int pass = 0; pass < 2; ++pass) {
                std::vector<Line> got;
                std::string line, converted;
                linestream::Part part;
                while (in.next(part)) {
                    ASSERT_LE(part.bytes.size(), piece + 3);
                    line.append(part.bytes);
                    converted += pendingrow::asciiLine(part.bytes);
                    if (!part.lineEnds) continue;
                    got.push_back({line, part.line});
                    EXPECT_EQ(converted, pendingrow::asciiLine(line)) << "line " << part.line;
                    line.clear();
                    converted.clear();
                }
                EXPECT_EQ(got, expected) << "pass " << pass + 1;
                EXPECT_EQ(in.lines(), static_cast<std::int64_t>(expected.size()));
                in.rewind();
            }
            std::vector<Line> whole;
            std::string line;
            std::int64_t number = 0;
            while (in.nextLine(line, number)) whole.push_back({line, number});
            EXPECT_EQ(whole, expected);
        }
    }
}

// A file cut between the two passes is reported as changed, not read as a shorter file; one that
// grew is read as far as the first pass counted. A missing file or a folder: "cannot be read".
TEST_F(LineStreamTest, FileChangedBetweenPassesAndUnreadableFiles) {
    for (std::size_t piece : {std::size_t{3}, linestream::LineStream::kDefaultPiece}) {
        const fs::path file = write("cut.txt", "first\r\nsecond\r\nthird\r\n");
        linestream::LineStream in(piece);
        in.open(file);
        linestream::Part part;
        while (in.next(part)) {
        }
        EXPECT_EQ(in.lines(), 3);
        fs::resize_file(file, 10);
        in.rewind();
        try {
            while (in.next(part)) {
            }
            ADD_FAILURE() << "a cut file was read to its end";
        } catch (const linestream::FileChanged& e) {
            EXPECT_NE(std::string(e.what()).find("tijdens het lezen veranderd"), std::string::npos) << e.what();
        }

        const fs::path grown = write("grown.txt", "one\ntwo\n");
        linestream::LineStream again(piece);
        again.open(grown);
        while (again.next(part)) {
        }
        std::ofstream(grown, std::ios::app) << "three\n";
        again.rewind();
        std::string line;
        std::int64_t number = 0;
        std::vector<std::string> lines;
        while (again.nextLine(line, number)) lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
    }
    for (const fs::path& bad : {dir / "missing.txt", dir}) {
        linestream::LineStream in;
        try {
            in.open(bad);
            ADD_FAILURE() << bad << " was opened";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("cannot be read"), std::string::npos) << e.what();
        }
    }
}

// The OFX elements, each with its line number, as the lines arrive in parts (a tag, a CR LF and an
// accented letter cut anywhere), against each whole line cut by splitElements.
TEST_F(LineStreamTest, OfxElementsOfPartsAreThoseOfWholeLines) {
    const std::vector<TextCase> cases = {
        {"one line", "OFXHEADER:100\r\n\r\n<OFX><STMTTRN><TRNAMT>-1.00</TRNAMT><NAME>Caf\xC3\xA9 Bakker </NAME>"
                     "<MEMO>a < b <5% <april> <NAME></MEMO><FITID>X1</fitid></STMTTRN></OFX>"},
        {"element per line", "<OFX>\n<NAME>M\xFCller\r\n<MEMO>Huur <B</MEMO>\r\n\r\n</OFX>"},
        {"tags cut at the end", "<STMTTRN><ABC\n<</\n<A_1.B>x</A_1.B></\n<"},
        {"odd tags", "<NAME>x</name><NAME>y</NAME></NAME><a><B>c</B> </B>"},
    };
    for (const TextCase& c : cases) {
        std::vector<std::pair<std::string, std::int64_t>> expected;
        for (const Line& l : wholeFileLines(c.bytes)) {
            const std::string ascii = pendingrow::asciiLine(l.bytes);
            for (std::string_view e : ofxreader::splitElements(ascii)) expected.emplace_back(std::string(e), l.number);
        }
        const fs::path file = write("elements.ofx", c.bytes);
        for (std::size_t piece : kTinyPieces) {
            SCOPED_TRACE(std::string(c.name) + ", piece " + std::to_string(piece));
            linestream::LineStream in(piece);
            in.open(file);
            ofxreader::ElementSplitter splitter;
            std::vector<std::pair<std::string, std::int64_t>> got;
            linestream::Part part;
            while (in.next(part))
                splitter.feed(pendingrow::asciiLine(part.bytes), part.lineEnds,
                              [&](std::string_view e) { got.emplace_back(std::string(e), part.line); });
            EXPECT_EQ(got, expected);
        }
    }
}

// The CODA first pass: the encoding decided on the whole file (a multi-byte character cut anywhere),
// the lines, the short records, against the whole file read at once.
TEST_F(LineStreamTest, CodaSurveyIsThatOfTheWholeFile) {
    const std::string record = std::string(120, 'x');
    const std::vector<TextCase> cases = {
        {"UTF-8", "\xEF\xBB\xBF" + record + "Caf\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E!\r\n" + record + "12345678\r\n"},
        {"UTF-8 short by bytes", record + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" "\n   \t\n"},
        {"Windows-1252", record + "M\xFCller\r\n" + record + "1234567\r\n"},
        {"lead byte before a line end", record + "1234567\xC3\r\n\xA9" + record},
        {"control characters only", std::string("\x01\x02 \t\r\n") + record},
        {"empty", ""},
    };
    for (const TextCase& c : cases) {
        const std::string_view rest = texttool::withoutByteOrderMark(c.bytes);
        codareader::Survey expected;
        expected.utf8 = texttool::isValidUtf8(rest);
        std::int64_t number = 0;
        for (std::string_view bytes : texttool::splitLines(rest)) {
            ++number;
            std::string line = expected.utf8 ? std::string(bytes) : texttool::windows1252ToUtf8(bytes);
            for (char& ch : line)
                if (static_cast<unsigned char>(ch) < 32 && ch != '\t') ch = ' ';
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            expected.anyRecord = true;
            std::size_t chars = 0;
            for (char ch : line) chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
            if (chars < 128 && expected.shortLines++ == 0) expected.firstShort = static_cast<std::size_t>(number);
        }
        expected.lines = number;
        const fs::path file = write("survey.cod", c.bytes);
        for (std::size_t piece : kTinyPieces) {
            SCOPED_TRACE(std::string(c.name) + ", piece " + std::to_string(piece));
            linestream::LineStream in(piece);
            in.open(file);
            const codareader::Survey got = codareader::survey(in);
            EXPECT_EQ(std::tie(got.utf8, got.lines, got.anyRecord, got.shortLines, got.firstShort),
                      std::tie(expected.utf8, expected.lines, expected.anyRecord, expected.shortLines,
                               expected.firstShort));
        }
    }
}

namespace {

// What one import of a file left: its rows, its balances, its report and its progress total.
struct Imported {
    std::vector<Row> rows, balances;
    std::vector<std::string> report;
    std::int64_t total = 0;
    bool operator==(const Imported&) const = default;
};

using ReadFn = RunReport (*)(const fs::path&, const fs::path&, std::size_t);

Imported importOnce(const fs::path& file, const fs::path& db, const char* type, ReadFn read, std::size_t piece) {
    CAMTMT940::resetToInitial();
    ErrorModule::ResetERROR();
    reportHeaderRows() = ErrorModule::sErrorData.size();
    fs::remove(db);
    EXPECT_EQ(CAMTMT940::CreateDatabase(db), "");
    CAMTMT940::bBANKklaar = false;
    CAMTMT940::sBANKtype.set(type);
    read(file, db, piece);
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    return {query(db, "SELECT * FROM Transactions ORDER BY rowid"), query(db, "SELECT * FROM Balansen ORDER BY rowid"),
            errorRows(), CAMTMT940::iBANKtotal.load()};
}

}  // namespace

// Every OFX and CODA fixture (good, broken and hostile ones) read a few bytes at a time stores the
// same rows and reports the same as read in the usual pieces.
TEST_F(LineStreamTest, ReadersGiveTheSameRowsWithTinyPieces) {
    const std::vector<std::tuple<const char*, const char*, ReadFn>> readers = {
        {"ofx", "11", &ofxreader::read}, {"coda", "30", &codareader::read}};
    for (const auto& [folder, type, read] : readers) {
        std::size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(fixture(folder))) {
            if (!entry.is_regular_file()) continue;
            ++files;
            const Imported usual =
                importOnce(entry.path(), db, type, read, linestream::LineStream::kDefaultPiece);
            EXPECT_FALSE(usual.rows.empty() && usual.report.empty()) << entry.path();
            for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
                SCOPED_TRACE(entry.path().string() + ", piece " + std::to_string(piece));
                EXPECT_TRUE(importOnce(entry.path(), db, type, read, piece) == usual);
            }
        }
        EXPECT_GT(files, 5u) << folder;
    }
}

// A file that cannot be read (here /proc/self/mem, a regular file whose first byte cannot be read)
// is reported in the reader's report with the reason, and nothing of it is stored; the reader ends.
TEST_F(LineStreamTest, ReadErrorIsReportedAndStoresNothing) {
    const fs::path unreadable = "/proc/self/mem";
    linestream::LineStream in(5);
    in.open(unreadable);
    linestream::Part part;
    EXPECT_THROW(in.next(part), linestream::ReadFailure);

    const std::vector<std::tuple<const char*, ReadFn>> readers = {{"11", &ofxreader::read}, {"30", &codareader::read}};
    for (const auto& [type, read] : readers) {
        const Imported got = importOnce(unreadable, db, type, read, linestream::LineStream::kDefaultPiece);
        EXPECT_TRUE(got.rows.empty() && got.balances.empty());
        std::string report;
        for (const std::string& r : got.report) report += r + "\n";
        EXPECT_NE(report.find("mem"), std::string::npos) << report;
        EXPECT_NE(report.find("niet verder worden gelezen (na regel 0)"), std::string::npos) << report;
    }
}
