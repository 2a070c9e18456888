// Joining files byte for byte.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/FileMerge.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(FileMerge, JoinsWholeFilesInOrderWithNothingBetween) {
    kvtest::TempDir dir;
    // Sizes around the block size, an empty file, a byte-order mark, a file without a line end.
    std::string block(FileMerge::kBlockSize, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
    const std::vector<std::string> contents = {"x", "y\r\n", "", block, block + "Z", "\xEF\xBB\xBFtekst"};
    std::vector<fs::path> inputs;
    std::string expected;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        inputs.push_back(dir / ("in" + std::to_string(i)));
        write(inputs.back(), contents[i]);
        expected += contents[i];
    }
    const fs::path target = dir / "samengevoegd.txt";
    write(target, std::string(5 * FileMerge::kBlockSize, 'o'));  // an older, longer file is replaced
    const FileMerge::Result r = FileMerge::mergeFiles(inputs, target);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(read(target), expected);

    // x without a line end runs on into y.
    ASSERT_TRUE(FileMerge::mergeFiles({inputs[0], inputs[1]}, target).ok());
    EXPECT_EQ(read(target), "xy\r\n");
    // An empty list gives an empty file.
    ASSERT_TRUE(FileMerge::mergeFiles({}, target).ok());
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(FileMerge, AFailedMergeLeavesTheEarlierTargetAsItWas) {
    kvtest::TempDir dir;
    write(dir / "a", "aaa");
    write(dir / "c", "ccc");
    const fs::path target = dir / "out";
    write(target, "an earlier merge\r\n");
    // The folder holds the inputs and the target, and nothing else after every failure below.
    auto onlyTheFiles = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    // An input deleted after it was listed, in the middle or first: the earlier target stays whole.
    FileMerge::Result r = FileMerge::mergeFiles({dir / "a", dir / "gone", dir / "c"}, target);
    EXPECT_EQ(r.outcome, FileMerge::Outcome::Failed);
    EXPECT_NE(r.message.find("gone"), std::string::npos);
    EXPECT_EQ(read(target), "an earlier merge\r\n");
    r = FileMerge::mergeFiles({dir / "gone", dir / "a"}, target);
    EXPECT_EQ(r.outcome, FileMerge::Outcome::Failed);
    EXPECT_EQ(read(target), "an earlier merge\r\n");
    EXPECT_EQ(onlyTheFiles(), (std::vector<std::string>{"a", "c", "out"}));
    // Without an earlier target a failed merge creates none.
    r = FileMerge::mergeFiles({dir / "a", dir / "gone"}, dir / "new.txt");
    EXPECT_EQ(r.outcome, FileMerge::Outcome::Failed);
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
    EXPECT_EQ(onlyTheFiles(), (std::vector<std::string>{"a", "c", "out"}));

    // A folder as the target is refused; the folder stays.
    fs::create_directory(dir / "dir");
    r = FileMerge::mergeFiles({dir / "a"}, dir / "dir");
    EXPECT_EQ(r.outcome, FileMerge::Outcome::Failed);
    EXPECT_TRUE(fs::is_directory(dir / "dir"));
    fs::remove(dir / "dir");
}

TEST(FileMerge, FailuresStopAtOnce) {
    kvtest::TempDir dir;
    write(dir / "a", "aaa");
    write(dir / "c", "ccc");
    const fs::path target = dir / "out";

    // A folder cannot be read as a file.
    fs::create_directory(dir / "folder");
    FileMerge::Result r = FileMerge::mergeFiles({dir / "a", dir / "folder"}, target);
    EXPECT_EQ(r.outcome, FileMerge::Outcome::Failed);

    // A target that is one of the inputs (also by another spelling) is refused before anything is
    // written.
    r = FileMerge::mergeFiles({dir / "a", dir / "c"}, dir / "c");
    EXPECT_EQ(r.outcome, FileMerge::Outcome::TargetIsInput);
    r = FileMerge::mergeFiles({dir / "a", dir / "c"}, dir / "folder" / ".." / "a");
    EXPECT_EQ(r.outcome, FileMerge::Outcome::TargetIsInput);
    EXPECT_EQ(read(dir / "a"), "aaa");
    EXPECT_EQ(read(dir / "c"), "ccc");

    // A target in a missing folder, and a full device: the write or the close fails.
    r = FileMerge::mergeFiles({dir / "a"}, dir / "missing" / "out");
    EXPECT_EQ(r.outcome, FileMerge::Outcome::Failed);
    if (fs::exists("/dev/full")) {
        r = FileMerge::mergeFiles({dir / "a"}, "/dev/full");
        EXPECT_EQ(r.outcome, FileMerge::Outcome::Failed);
        EXPECT_FALSE(r.message.empty());
    }
    // A pipe without a reader is refused at once, never waited for; it stays a pipe.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    r = FileMerge::mergeFiles({dir / "a"}, dir / "pipe");
    EXPECT_EQ(r.outcome, FileMerge::Outcome::Failed);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}
