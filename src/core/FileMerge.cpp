#include "core/FileMerge.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace FileMerge {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string systemMessage(int error, const fs::path& file) {
    return std::string(std::strerror(error)) + " (" + file.string() + ")";
}

// The same file system object, or (for a target that does not exist yet) the same absolute path.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

}  // namespace

Result mergeFiles(const std::vector<fs::path>& inputs, const fs::path& target) {
    for (const fs::path& input : inputs)
        if (sameFile(input, target)) return {Outcome::TargetIsInput, target.string()};

    errno = 0;
    File out(std::fopen(target.c_str(), "wb"));
    if (!out) return {Outcome::Failed, systemMessage(errno, target)};

    std::unique_ptr<char[]> block(new char[kBlockSize]);
    for (const fs::path& input : inputs) {
        errno = 0;
        File in(std::fopen(input.c_str(), "rb"));
        if (!in) return {Outcome::Failed, systemMessage(errno, input)};
        for (;;) {
            const std::size_t got = std::fread(block.get(), 1, kBlockSize, in.get());
            if (got > 0 && std::fwrite(block.get(), 1, got, out.get()) != got)
                return {Outcome::Failed, systemMessage(errno ? errno : EIO, target)};
            if (got < kBlockSize) {
                if (std::ferror(in.get())) return {Outcome::Failed, systemMessage(errno ? errno : EIO, input)};
                break;
            }
        }
    }
    // Buffered bytes reach the disk at the flush and the close: both are checked.
    errno = 0;
    if (std::fflush(out.get()) != 0) return {Outcome::Failed, systemMessage(errno ? errno : EIO, target)};
    errno = 0;
    if (std::fclose(out.release()) != 0) return {Outcome::Failed, systemMessage(errno ? errno : EIO, target)};
    return {};
}

}  // namespace FileMerge
