// The output file of an export (writers/ExportKernel.h): lines buffered and written to a temporary
// file beside the target, which replaces the target only when the run commits it; a target that
// is no regular file (a device, a pipe) is written directly.
#include "writers/ExportKernel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/TempFiles.h"

namespace fs = std::filesystem;

namespace exportkernel {

namespace {

constexpr std::size_t kFlushAt = 1 << 18;

// The system refused the file `target` with the error number `code`.
[[noreturn]] void fail(int code, const fs::path& target) {
    throw WriteFailure(code, target.string() + ": " + std::generic_category().message(code), target);
}

}  // namespace

OutputFile::OutputFile(const fs::path& target) : target_(target) {
    if (target.empty()) throw WriteFailure(ENOENT, "no target file: " + std::generic_category().message(ENOENT));
    std::error_code ec;
    const fs::file_status st = fs::status(target, ec);
    if (fs::is_directory(st)) fail(EISDIR, target);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        // A device or pipe cannot be replaced: write to it directly (never waiting for a reader).
        direct_ = true;
        fd_ = tempfiles::openStreamForWriting(target);
        if (fd_ < 0) fail(errno, target);
    } else {
        // Beside the target under a name that tells this process (core/TempFiles.h), shortened to
        // the folder's name limit; what killed runs left there goes first.
        tempfiles::removeLeftovers(target.parent_path());
        try {
            temp_ = tempfiles::createBeside(target, &fd_);
        } catch (const std::system_error& e) {
            temp_.clear();
            fd_ = -1;
            fail(e.code().value(), target);
        }
    }
    buffer_.reserve(kFlushAt + 4096);
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::line(int depth, std::string_view text) {
    if (depth > 0) buffer_.append(static_cast<std::size_t>(depth), '\t');
    buffer_.append(text);
    buffer_.append("\r\n");
    if (buffer_.size() >= kFlushAt) flush();
}

void OutputFile::element(int depth, std::string_view tag, std::string_view value) {
    if (depth > 0) buffer_.append(static_cast<std::size_t>(depth), '\t');
    buffer_ += '<';
    buffer_.append(tag);
    buffer_ += '>';
    buffer_.append(value);
    buffer_.append("</");
    buffer_.append(tag);
    buffer_.append(">\r\n");
    if (buffer_.size() >= kFlushAt) flush();
}

void OutputFile::write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushAt) flush();
}

void OutputFile::flush() {
    if (fd_ < 0) fail(EBADF, target_);
    if (const int error = tempfiles::writeAll(fd_, buffer_.data(), buffer_.size())) fail(error, target_);
    buffer_.clear();
}

void OutputFile::commit() {
    flush();
    if (!direct_ && ::fsync(fd_) != 0) fail(errno, target_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno, target_);
    if (!direct_) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno, target_);
        temp_.clear();
    }
}

void OutputFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
        temp_.clear();
    }
}

}  // namespace exportkernel
