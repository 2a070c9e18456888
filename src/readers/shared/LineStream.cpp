#include "readers/shared/LineStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/Language.h"
#include "core/SystemReason.h"

namespace linestream {

namespace {

std::runtime_error unreadable() {
    return std::runtime_error(
        tekst(TextId::TheFileCannotBe, "Het bestand kan niet worden gelezen / the file cannot be read"));
}

}  // namespace

LineStream::LineStream(std::size_t pieceSize)
    : pieceSize_(std::max<std::size_t>(pieceSize, 1)),
      // Room for a piece after the few bytes of a UTF-8 character that wait for the next one.
      capacity_(pieceSize_ + 3) {
    buf_.reset(new char[capacity_]);
}

LineStream::~LineStream() {
    if (fd_ >= 0) ::close(fd_);
}

void LineStream::open(const std::filesystem::path& file) {
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw unreadable();
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) throw unreadable();
    regular_ = S_ISREG(st.st_mode);
    if (!regular_) {
        // A pipe or a device: read once, whole.
        char chunk[1 << 16];
        while (true) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw unreadable();
            if (n == 0) break;
            whole_.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(fd_);
        fd_ = -1;
    }
}

std::size_t LineStream::readAt(char* into, std::size_t count, std::uint64_t offset) {
    if (!regular_) {
        if (offset >= whole_.size()) return 0;
        const std::size_t n = std::min<std::size_t>(count, whole_.size() - offset);
        std::memcpy(into, whole_.data() + offset, n);
        return n;
    }
    while (true) {
        const ssize_t n = ::pread(fd_, into, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw ReadFailure(tekst(TextId::ReadingStoppedHalfWay,
                                    "Het bestand kon halverwege niet verder worden gelezen (na regel %1): %2. Van "
                                    "dit bestand is niets bewaard.",
                                    {std::to_string(number_ - 1), sysreason::fromErrno(errno)}));
        return static_cast<std::size_t>(n);
    }
}

void LineStream::fill() {
    if (eof_) return;
    // The bytes not yet handed out (at most the start of a UTF-8 character) go to the front.
    if (pos_ > 0) {
        std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    do {
        std::size_t want = std::min(pieceSize_, capacity_ - end_);
        if (secondPass_) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, limit_ - readPos_));
        const std::size_t n = want == 0 ? 0 : readAt(buf_.get() + end_, want, readPos_);
        if (n == 0) {
            eof_ = true;
            if (secondPass_ && readPos_ < limit_)
                throw FileChanged(tekst(TextId::TheFileChangedWhile,
                                        "Het bestand is tijdens het lezen veranderd: het is korter dan toen de "
                                        "regels werden geteld. Van dit bestand is niets bewaard."));
        }
        end_ += n;
        readPos_ += n;
        if (!bomChecked_ && (end_ >= 3 || eof_)) {
            bomChecked_ = true;
            if (end_ >= 3 && std::memcmp(buf_.get(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
        }
    } while (!bomChecked_);
}

// Where a part that ends a piece may end: before a lead byte among the last three whose UTF-8
// sequence would run past the piece. Cutting there converts the same: any sequence that spans the
// cut would need that lead byte as a continuation byte, so it is broken either way.
std::size_t LineStream::safeEnd(std::size_t from, std::size_t end) const {
    for (std::size_t k = end; k > from && end - k < 3;) {
        --k;
        const auto b = static_cast<unsigned char>(buf_[k]);
        if (b < 0x80) return end;
        if (b >= 0xC0) {
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return k + length > end ? k : end;
        }
    }
    return end;
}

bool LineStream::next(Part& part) {
    if (skipLf_) {
        // The LF of a CR LF whose CR ended the bytes read before.
        if (pos_ == end_) fill();
        if (pos_ < end_ && buf_[pos_] == '\n') ++pos_;
        skipLf_ = false;
    }
    while (true) {
        if (pos_ < end_) {
            const char* from = buf_.get() + pos_;
            const std::size_t n = end_ - pos_;
            const void* lf = std::memchr(from, '\n', n);
            const std::size_t upTo = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : n;
            const void* cr = std::memchr(from, '\r', upTo);
            const std::size_t at = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - from) : upTo;
            if (at < n) {
                part = {std::string_view(from, at), number_, true};
                pos_ += at + 1;
                if (from[at] == '\r') {
                    if (pos_ < end_) {
                        if (buf_[pos_] == '\n') ++pos_;
                    } else {
                        skipLf_ = true;
                    }
                }
                ++number_;
                inLine_ = false;
                return true;
            }
            if (!eof_) {
                const std::size_t cut = safeEnd(pos_, end_);
                if (cut > pos_) {
                    part = {std::string_view(from, cut - pos_), number_, false};
                    pos_ = cut;
                    inLine_ = true;
                    return true;
                }
            }
        }
        if (eof_) {
            // A last line without a line end, or the end of one handed out in parts.
            if (pos_ == end_ && !inLine_) return false;
            part = {std::string_view(buf_.get() + pos_, end_ - pos_), number_, true};
            pos_ = end_;
            ++number_;
            inLine_ = false;
            return true;
        }
        fill();
    }
}

bool LineStream::nextLine(std::string& line, std::int64_t& number, std::size_t keep) {
    line.clear();
    Part part;
    while (next(part)) {
        if (line.size() < keep) line.append(part.bytes.substr(0, keep - line.size()));
        if (part.lineEnds) {
            number = part.line;
            return true;
        }
    }
    return false;
}

void LineStream::rewind() {
    limit_ = readPos_;
    secondPass_ = true;
    readPos_ = 0;
    pos_ = end_ = 0;
    eof_ = bomChecked_ = skipLf_ = inLine_ = false;
    number_ = 1;
}

}  // namespace linestream
