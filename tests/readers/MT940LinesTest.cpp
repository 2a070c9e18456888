// The MT940 reader's view of a file: converted to ASCII and cut into kept lines while it is read in
// pieces. Whatever the piece size, the lines must be those of the whole file converted at once, so
// every boundary (inside a UTF-8 sequence, between CR and LF, inside a run of printable characters,
// inside a line longer than a piece) is put everywhere by reading with pieces of a few bytes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "core/TextToolkit.h"
#include "readers/mt940/MT940Lines.h"
#include "readers/mt940/MT940Row.h"

namespace fs = std::filesystem;

namespace {

// The rules, applied to the whole text byte by byte: the kept lines as the reader must see them.
// With numbers, also the number of each kept line as an editor shows it (CR LF, LF or CR end a line).
std::vector<std::string> expectedLines(std::string_view raw, std::vector<std::int64_t>* numbers = nullptr) {
    std::string text;
    for (std::size_t i = 0; i < raw.size();) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c < 0x80) {
            if ((c >= 0x20 && c != 0x7F) || c == '\t' || c == '\r' || c == '\n') text += static_cast<char>(c);
            ++i;
            continue;
        }
        unsigned cp = 0;
        std::size_t len = 0;
        if (!texttool::utf8At(raw, i, cp, len)) cp = c, len = 1;
        if (const char letter = texttool::latin1ToAscii(cp, texttool::Latin1Ascii::LettersOnly)) text += letter;
        i += len;
    }
    std::vector<std::string> lines;
    std::string line;
    std::int64_t number = 1;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (line.find_first_not_of(" \t") != std::string::npos) {
                lines.push_back(line);
                if (numbers) numbers->push_back(number);
            }
            if (i < text.size() && !(text[i] == '\n' && i > 0 && text[i - 1] == '\r')) ++number;
            line.clear();
        } else {
            line += text[i];
        }
    }
    return lines;
}

// Reads every line through FileLines and checks, after each, that the lines still held read as
// they did when they were handed out.
// The lines are walked as the reader walks them: while has() says there is one more.
std::vector<std::string> readAll(const fs::path& file, std::size_t piece, std::int64_t* counted = nullptr,
                                 std::vector<std::int64_t>* numbers = nullptr,
                                 mt940::FileLines::Counting counting = mt940::FileLines::Counting::First) {
    mt940::FileLines lines(piece);
    std::string reason;
    EXPECT_TRUE(lines.open(file, reason, counting)) << reason;
    std::vector<std::string> out;
    std::vector<std::string_view> views;
    for (std::int64_t i = 0; lines.has(i); ++i) {
        views.push_back(lines.at(i));
        out.emplace_back(views.back());
        if (numbers) numbers->push_back(lines.lineNumber(i));
        // The last kHeld lines stay readable, both through at() and through the views handed out.
        for (std::int64_t back = 0; back < mt940::FileLines::kHeld && back <= i; ++back) {
            EXPECT_EQ(lines.at(i - back), out[static_cast<std::size_t>(i - back)]);
            EXPECT_EQ(views[static_cast<std::size_t>(i - back)], out[static_cast<std::size_t>(i - back)])
                << "line " << i - back << " after line " << i << ", piece " << piece;
        }
    }
    if (counted) *counted = lines.count();
    EXPECT_FALSE(lines.has(static_cast<std::int64_t>(out.size())));
    return out;
}

void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Random statement-like text from fragments that matter: line ends of every kind, blanks and tabs,
// UTF-8 and Latin-1 letters, UTF-8 sequences that are cut or not letters, control bytes, DEL, 0xFF.
std::string randomText(std::mt19937& rng, int fragments) {
    static const std::vector<std::string> kPieces = {
        ":61:2301010101C1,00NTRF",
        "abcdefghijklmnop",
        "x",
        " ",
        "        ",
        "\t",
        "\r",
        "\n",
        "\r\n",
        "\n\r",
        "caf\xC3\xA9",
        "\xC3\xA9",
        "\xE9",
        "\xC3",
        "\xC3x",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\x01",
        "\x7F",
        "\x0C",
        ":86:/EREF/E2E-1//CNTP/NL01BANK0000000001/",
        "\x80",
        "\xA0\xA0",
        "~\xFF\x1F~",  // the last printable character, the highest byte, the last control byte
    };
    std::string s;
    for (int k = 0; k < fragments; ++k) s += kPieces[rng() % kPieces.size()];
    return s;
}

TEST(MT940Lines, EveryPieceSizeGivesTheLinesOfTheWholeFile) {
    kvtest::TempDir dir("kv-mt940lines");
    std::mt19937 rng(940);
    std::vector<std::string> texts = {
        "",
        "\r\n \t \r\n",
        "one line without an end",
        ":20:X\r\n:25:NL01\r\n\r\n   \r\n:28C:1\n:60F:C230101EUR0,00\r",
        "\xC3\xA9",              // a UTF-8 letter that is the whole file
        "ab\xC3",                // a file cut inside a UTF-8 sequence
        std::string(3000, 'y'),  // one line far longer than the pieces
        std::string(20, ' ') + "\xC3\xA9" + std::string(20, ' '),
    };
    for (int k = 0; k < 60; ++k) texts.push_back(randomText(rng, 5 + static_cast<int>(rng() % 200)));

    const fs::path file = dir / "lines.sta";
    for (std::size_t t = 0; t < texts.size(); ++t) {
        write(file, texts[t]);
        std::vector<std::int64_t> expectedNumbers;
        const auto expected = expectedLines(texts[t], &expectedNumbers);
        for (std::size_t piece : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 16u, 31u, 64u, 4096u}) {
            // Counted first, or by threads while the lines are handed out (a file of 16 pieces or more).
            for (const auto counting : {mt940::FileLines::Counting::First, mt940::FileLines::Counting::Alongside}) {
                const bool first = counting == mt940::FileLines::Counting::First;
                std::int64_t counted = -1;
                std::vector<std::int64_t> numbers;
                EXPECT_EQ(readAll(file, piece, &counted, &numbers, counting), expected)
                    << "text " << t << ", piece " << piece << (first ? "" : ", counted alongside");
                EXPECT_EQ(numbers, expectedNumbers) << "text " << t << ", piece " << piece;
                EXPECT_EQ(counted, static_cast<std::int64_t>(expected.size())) << "text " << t << ", piece " << piece;
            }
        }
    }
}

// The numbers an editor shows: blank lines count, CR LF is one line end, CR CR two.
TEST(MT940Lines, LineNumbersAreThoseOfAnEditor) {
    kvtest::TempDir dir("kv-mt940lines");
    const fs::path file = dir / "numbers.sta";
    write(file, "\r\n:20:A\r\n\r\n  \r\n:25:B\r\r\n:28C:1\n\n:60F:C\r:61:X");
    mt940::FileLines lines(4);
    std::string reason;
    ASSERT_TRUE(lines.open(file, reason));
    ASSERT_EQ(lines.count(), 5);
    std::vector<std::int64_t> numbers;
    for (std::int64_t i = 0; i < lines.count(); ++i) {
        lines.at(i);
        numbers.push_back(lines.lineNumber(i));
    }
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{2, 5, 7, 9, 10}));
}

TEST(MT940Lines, PipeIsReadOnceAndKeptWhole) {
    kvtest::TempDir dir("kv-mt940lines");
    const fs::path fifo = dir / "pipe.sta";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string text;
    for (int i = 0; i < 2000; ++i) text += ":61:2301010101C" + std::to_string(i) + ",00NTRF\r\n:86:caf\xC3\xA9\r\n";
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    const auto lines = readAll(fifo, 64);
    writer.join();
    EXPECT_EQ(lines, expectedLines(text));
}

TEST(MT940Lines, FileCutAfterCountingEndsWithAMissingLine) {
    kvtest::TempDir dir("kv-mt940lines");
    const fs::path file = dir / "cut.sta";
    std::string text;
    for (int i = 0; i < 1000; ++i) text += ":86:line " + std::to_string(i) + "\r\n";
    write(file, text);
    mt940::FileLines lines(256);
    std::string reason;
    ASSERT_TRUE(lines.open(file, reason));
    ASSERT_EQ(lines.count(), 1000);
    fs::resize_file(file, text.size() / 2);
    std::int64_t i = 0;
    EXPECT_THROW(
        {
            for (; i < lines.count(); ++i) lines.at(i);
        },
        mt940::MissingPiece);
    EXPECT_GT(i, 400);
    EXPECT_LT(i, 600);
}

// Counted alongside, the count still decides where the file ends: a file cut after it was counted
// ends with a missing line, lines added after it was counted are not read.
TEST(MT940Lines, CountMadeAlongsideDecidesWhereTheFileEnds) {
    kvtest::TempDir dir("kv-mt940lines");
    const fs::path file = dir / "changed.sta";
    std::string text;
    for (int i = 0; i < 1000; ++i) text += ":86:line " + std::to_string(i) + "\r\n";
    using Counting = mt940::FileLines::Counting;
    {
        write(file, text);
        mt940::FileLines lines(256);
        std::string reason;
        ASSERT_TRUE(lines.open(file, reason, Counting::Alongside));
        ASSERT_EQ(lines.count(), 1000);  // waits for the count
        fs::resize_file(file, text.size() / 2);
        std::int64_t i = 0;
        EXPECT_THROW(
            {
                for (; lines.has(i); ++i) lines.at(i);
            },
            mt940::MissingPiece);
        EXPECT_GT(i, 400);
        EXPECT_LT(i, 600);
    }
    {
        write(file, text);
        mt940::FileLines lines(256);
        std::string reason;
        ASSERT_TRUE(lines.open(file, reason, Counting::Alongside));
        ASSERT_EQ(lines.count(), 1000);
        std::ofstream(file, std::ios::binary | std::ios::app) << ":86:added afterwards\r\n";
        std::int64_t i = 0;
        for (; lines.has(i); ++i) EXPECT_EQ(lines.at(i), ":86:line " + std::to_string(i));
        EXPECT_EQ(i, 1000);
    }
    {
        // Without waiting: the lines of an unchanged file, while the count may still run.
        write(file, text);
        mt940::FileLines lines(256);
        std::string reason;
        ASSERT_TRUE(lines.open(file, reason, Counting::Alongside));
        std::int64_t i = 0;
        for (; lines.has(i); ++i) EXPECT_EQ(lines.at(i), ":86:line " + std::to_string(i));
        EXPECT_EQ(i, 1000);
        EXPECT_EQ(lines.countIfKnown(), 1000);
    }
}

TEST(MT940Lines, FolderAndMissingFileAreRefused) {
    kvtest::TempDir dir("kv-mt940lines");
    std::string reason;
    mt940::FileLines folder;
    EXPECT_FALSE(folder.open(dir.path(), reason));
    EXPECT_EQ(reason, "is een map");
    mt940::FileLines missing;
    EXPECT_FALSE(missing.open(dir / "none.sta", reason));
    EXPECT_FALSE(reason.empty());
}

}  // namespace
