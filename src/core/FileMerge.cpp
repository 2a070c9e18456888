#include "core/FileMerge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "core/SystemReason.h"
#include "core/TempFiles.h"

namespace fs = std::filesystem;

namespace FileMerge {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string systemMessage(int error, const fs::path& file) {
    return sysreason::fromErrno(error) + " (" + file.string() + ")";
}

// The same file system object, or (for a target that does not exist yet) the same absolute path.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// Where the merge writes until it is complete: a new file beside a regular (or missing) target,
// or the target itself when it is a device or pipe, which cannot be replaced.
class Output {
public:
    explicit Output(const fs::path& target) : target_(target) {}
    ~Output() { discard(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Answers 0 or the system's error number.
    int open() {
        std::error_code ec;
        const fs::file_status st = fs::status(target_, ec);
        if (fs::is_directory(st)) return EISDIR;
        if (fs::exists(st) && !fs::is_regular_file(st)) {
            direct_ = true;
            fd_ = tempfiles::openStreamForWriting(target_);
            if (fd_ < 0) return errno;
            return 0;
        }
        // A name only this run uses, of the form whose leftovers a later run removes, shortened to
        // the folder's name limit.
        tempfiles::removeLeftovers(target_.parent_path());
        try {
            temp_ = tempfiles::createBeside(target_, &fd_);
        } catch (const std::system_error& e) {
            temp_.clear();
            return e.code().value() ? e.code().value() : EIO;
        }
        return 0;
    }

    // Answers 0 or the system's error number.
    int write(const char* data, std::size_t size) { return tempfiles::writeAll(fd_, data, size); }

    // The bytes on the disk, the file closed and put in place of the target. Answers 0 or the
    // system's error number.
    int commit() {
        if (!direct_ && ::fsync(fd_) != 0) return errno;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return errno;
        if (!direct_) {
            if (::rename(temp_.c_str(), target_.c_str()) != 0) return errno;
            temp_.clear();
        }
        return 0;
    }

    // Leaves the target as it was: the unfinished file is removed.
    void discard() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!temp_.empty()) {
            std::error_code ec;
            fs::remove(temp_, ec);
            temp_.clear();
        }
    }

private:
    fs::path target_;
    fs::path temp_;
    int fd_ = -1;
    bool direct_ = false;
};

}  // namespace

Result mergeFiles(const std::vector<fs::path>& inputs, const fs::path& target) {
    for (const fs::path& input : inputs)
        if (sameFile(input, target)) return {Outcome::TargetIsInput, target.string()};

    Output out(target);
    if (const int error = out.open()) return {Outcome::Failed, systemMessage(error, target)};

    std::unique_ptr<char[]> block(new char[kBlockSize]);
    for (const fs::path& input : inputs) {
        errno = 0;
        File in(std::fopen(input.c_str(), "rb"));
        if (!in) return {Outcome::Failed, systemMessage(errno, input)};
        for (;;) {
            const std::size_t got = std::fread(block.get(), 1, kBlockSize, in.get());
            if (got > 0)
                if (const int error = out.write(block.get(), got)) return {Outcome::Failed, systemMessage(error, target)};
            if (got < kBlockSize) {
                if (std::ferror(in.get())) return {Outcome::Failed, systemMessage(errno ? errno : EIO, input)};
                break;
            }
        }
    }
    if (const int error = out.commit()) return {Outcome::Failed, systemMessage(error, target)};
    return {};
}

}  // namespace FileMerge
