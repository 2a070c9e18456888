#include "readers/mt940/MT940Lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Language.h"
#include "core/SystemReason.h"
#include "core/TextToolkit.h"
#include "readers/mt940/MT940Row.h"

namespace mt940 {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;

// Non-zero when one of the eight bytes is no printable ASCII character (below 0x20, 0x7F, or beyond
// ASCII). Every byte is tested on its own: no sum carries into the next byte.
inline std::uint64_t unusualBytes(std::uint64_t w) {
    const std::uint64_t low = w & ~kHighBits;  // each byte 00..7F
    // low + 60 reaches 80 from 20 on; low + 01 reaches 80 only for 7F.
    return (~(low + 0x60 * kOnes) | (low + kOnes) | w) & kHighBits;
}

// Converts buf[from, end) as the header describes, writing the result into buf from out on; out never
// passes the byte being read, so the conversion runs in place. Without kWrite nothing is written
// (the lines are only counted). Calls lineEnd(position of the line end in the result, whether the
// line had more than blanks, the line end character) at every CR and LF. Unless atEnd it stops before a byte beyond ASCII
// among the last three: its UTF-8 sequence may go on in the next piece. Answers where it stopped.
template <bool kWrite, class LineEnd>
std::size_t convert(char* buf, std::size_t from, std::size_t end, bool atEnd, std::size_t& out, bool& lineHasText,
                    LineEnd&& lineEnd) {
    const std::string_view all(buf, end);
    std::size_t i = from;
    std::size_t o = out;
    bool hasText = lineHasText;  // here, not behind the reference: the bytes written may be anywhere
    while (i < end) {
        bool stopped = false;  // at a byte that is no printable ASCII character
#if defined(__SSE2__)
        // Runs of printable characters sixteen at a time where the processor can (every x86-64 one).
        while (end - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
            // One more than each byte, as signed bytes: the control characters, 0x7F and every byte
            // beyond ASCII come out below 0x21, the printable characters from 0x21 on.
            const auto unusual = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(0x21))));
            // The blanks matter only until the line has shown a character of text.
            const auto blanks = [&v] {
                return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
            };
            if (unusual) {
                // The printable bytes before the first unusual one (a line end, mostly) at once.
                const int n = std::countr_zero(unusual);
                if (!hasText && (~blanks() & ((1u << n) - 1))) hasText = true;
                if constexpr (kWrite) {
                    if (o != i && n > 0) std::memmove(buf + o, buf + i, static_cast<std::size_t>(n));
                }
                o += static_cast<std::size_t>(n);
                i += static_cast<std::size_t>(n);
                stopped = true;
                break;
            }
            if (!hasText && blanks() != 0xFFFF) hasText = true;
            if constexpr (kWrite) {
                if (o != i) _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + o), v);
            }
            o += 16;
            i += 16;
        }
#endif
        // Runs of printable characters eight at a time; most of a statement file is nothing else.
        while (!stopped && end - i >= 8) {
            std::uint64_t w;
            std::memcpy(&w, buf + i, 8);
            if (const std::uint64_t unusual = unusualBytes(w)) {
                if constexpr (std::endian::native == std::endian::little) {
                    // The printable bytes before the first unusual one (a line end, mostly) at once.
                    const int n = std::countr_zero(unusual) / 8;
                    if (n > 0) {
                        const std::uint64_t first = (std::uint64_t{1} << (8 * n)) - 1;  // n < 8
                        if ((w ^ kBlanks) & first) hasText = true;
                        if constexpr (kWrite) {
                            if (o != i) std::memmove(buf + o, buf + i, static_cast<std::size_t>(n));
                        }
                        o += static_cast<std::size_t>(n);
                        i += static_cast<std::size_t>(n);
                    }
                }
                break;
            }
            if (w != kBlanks) hasText = true;
            if constexpr (kWrite) std::memcpy(buf + o, &w, 8);
            o += 8;
            i += 8;
        }
        if (i >= end) break;
        const auto c = static_cast<unsigned char>(buf[i]);
        if (c < 0x80) {
            if (c >= 0x20 && c != 0x7F) {
                if constexpr (kWrite) buf[o] = static_cast<char>(c);
                ++o;
                if (c != ' ') hasText = true;
            } else if (c == '\n' || c == '\r') {
                if constexpr (kWrite) buf[o] = static_cast<char>(c);
                lineEnd(o, hasText, static_cast<char>(c));
                ++o;
                hasText = false;
                // The LF of a CR LF pair at once.
                if (c == '\r' && end - i > 1 && buf[i + 1] == '\n') {
                    ++i;
                    if constexpr (kWrite) buf[o] = '\n';
                    lineEnd(o, false, '\n');
                    ++o;
                }
            } else if (c == '\t') {
                if constexpr (kWrite) buf[o] = static_cast<char>(c);
                ++o;
            }
            ++i;
            continue;
        }
        if (!atEnd && end - i < 4) break;
        // A well-formed UTF-8 sequence, else a single byte of a Latin-1 (Windows) code page.
        unsigned cp = 0;
        std::size_t len = 0;
        if (!texttool::utf8At(all, i, cp, len)) cp = c, len = 1;
        if (const char letter = texttool::latin1ToAscii(cp, texttool::Latin1Ascii::LettersOnly)) {
            if constexpr (kWrite) buf[o] = letter;
            ++o;
            hasText = true;
        }
        i += len;
    }
    out = o;
    lineHasText = hasText;
    return i;
}

// Reads count bytes at offset into buf; fewer only at the file's end. False on a read error.
bool readAt(int fd, char* buf, std::size_t count, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, buf + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The kept lines of the bytes [from, to) of the file, read a piece at a time. from is the start of a
// line and to the end of the file or just after a LF, so that no line and no UTF-8 sequence goes
// beyond the range. False on a read error.
bool countKeptLines(int fd, std::uint64_t from, std::uint64_t to, std::size_t pieceSize, std::int64_t& kept) {
    std::size_t capacity = pieceSize;
    std::unique_ptr<char[]> buf(new char[capacity]);
    std::size_t start = 0, end = 0, unused = 0;
    bool hasText = false;
    kept = 0;
    const auto countLine = [&kept](std::size_t, bool text, char) {
        if (text) ++kept;
    };
    std::uint64_t at = from;
    while (true) {
        if (end == capacity) {
            if (start > 0) {
                std::memmove(buf.get(), buf.get() + start, end - start);
                end -= start;
                start = 0;
            } else {
                std::unique_ptr<char[]> bigger(new char[capacity * 2]);
                std::memcpy(bigger.get(), buf.get(), end);
                buf = std::move(bigger);
                capacity *= 2;
            }
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity - end, to - at));
        std::size_t got = 0;
        if (!readAt(fd, buf.get() + end, want, at, got)) return false;
        at += got;
        end += got;
        const bool atEnd = at == to || got < want;  // a file cut meanwhile ends here as well
        start = convert<false>(buf.get(), start, end, atEnd, unused, hasText, countLine);
        if (atEnd) break;
    }
    if (hasText) ++kept;
    return true;
}

// A large regular file is counted by several threads, each over a part that begins just after a LF
// (a line end of every kind, and no UTF-8 sequence, continues past a LF). Answers false when it did
// not count: the file has no such places to cut, a thread could not be had or ran out of memory (the
// file is then counted in one pass), or the file cannot be read (readError: the error number).
bool countInParts(int fd, std::uint64_t size, std::size_t pieceSize, std::int64_t& kept, int& readError) {
    readError = 0;
    const unsigned threads = std::min(4u, std::thread::hardware_concurrency());
    if (threads < 2) return false;
    std::vector<std::uint64_t> cuts{0};
    std::vector<char> window(std::min<std::size_t>(std::size_t{64} << 10, pieceSize * 16));
    for (unsigned k = 1; k < threads; ++k) {
        const std::uint64_t nominal = size * k / threads;
        if (nominal <= cuts.back()) continue;
        std::size_t got = 0;
        if (!readAt(fd, window.data(), window.size(), nominal, got)) {
            readError = errno;
            return false;
        }
        const void* lf = std::memchr(window.data(), '\n', got);
        if (!lf) continue;
        const std::uint64_t cut = nominal + static_cast<std::uint64_t>(static_cast<const char*>(lf) - window.data()) + 1;
        if (cut < size) cuts.push_back(cut);
    }
    if (cuts.size() < 2) return false;
    cuts.push_back(size);
    const std::size_t parts = cuts.size() - 1;
    // Per part: 0 counted, the error number of a failed read, or -1 for any other failure.
    std::vector<std::int64_t> counts(parts, 0);
    std::vector<int> outcome(parts, -1);
    const auto countPart = [&](std::size_t k) {
        try {
            outcome[k] = countKeptLines(fd, cuts[k], cuts[k + 1], pieceSize, counts[k]) ? 0 : (errno ? errno : EIO);
        } catch (...) {
            outcome[k] = -1;
        }
    };
    try {
        std::vector<std::jthread> workers;  // joined before the results are read
        for (std::size_t k = 1; k < parts; ++k) workers.emplace_back(countPart, k);
        countPart(0);
    } catch (const std::exception&) {
        return false;
    }
    kept = 0;
    for (std::size_t k = 0; k < parts; ++k) {
        if (outcome[k] < 0) return false;
        if (outcome[k] > 0) readError = outcome[k];
        kept += counts[k];
    }
    return readError == 0;
}

}  // namespace

FileLines::FileLines(std::size_t pieceSize) : pieceSize_(std::max<std::size_t>(pieceSize, 1)) {}

FileLines::~FileLines() {
    // A count still running reads the file: it ends before the file is closed.
    if (counter_.joinable()) counter_.join();
    if (fd_ >= 0) ::close(fd_);
}

bool FileLines::open(const std::filesystem::path& file, std::string& reason, Counting counting) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        reason = "is een map";
        return false;
    }
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        reason = sysreason::fromErrno(errno);
        return false;
    }
    struct stat st {};
    // Only a regular file can be read a second time; anything else is kept whole from the first pass.
    const bool regular = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    const std::size_t size = regular && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    // One byte more than a file that fits, so that its end is seen without a second piece.
    const std::size_t first = regular && size < pieceSize_ ? size + 1 : pieceSize_;
    pieces_.resize(1);
    pieces_[0].bytes.reset(new char[first]);
    pieces_[0].capacity = first;

    // A large file counted alongside: the threads count while the lines are handed out.
    if (regular && size >= 16 * pieceSize_ && counting == Counting::Alongside) {
        countKnown_ = false;
        try {
            counter_ = std::jthread([this, size] {
                std::int64_t kept = 0;
                int readError = 0;
                bool done = false;
                try {
                    done = countInParts(fd_, size, pieceSize_, kept, readError);
                    if (!done && readError == 0) {
                        errno = 0;
                        done = countKeptLines(fd_, 0, size, pieceSize_, kept);
                        if (!done) readError = errno ? errno : EIO;
                    }
                } catch (const std::exception&) {
                    readError = ENOMEM;
                }
                counted_ = kept;
                countError_ = done ? 0 : readError;
                countDone_.store(true, std::memory_order_release);
            });
        } catch (const std::exception&) {
            countKnown_ = true;  // no thread to be had: counted first, below
        }
        if (!countKnown_) return true;
    }

    // A large file: counted in parts at once, then read a second time for its lines.
    if (regular && size >= 16 * pieceSize_) {
        std::int64_t kept = 0;
        int readError = 0;
        if (countInParts(fd_, size, pieceSize_, kept, readError)) {
            count_ = kept;
            keptWhole_ = false;
            return true;
        }
        if (readError != 0) {
            reason = sysreason::fromErrno(readError);
            return false;
        }
    }

    std::size_t start = 0, end = 0, unused = 0;
    bool moved = false, hasText = false;
    std::int64_t kept = 0;
    const auto countLine = [&kept](std::size_t, bool text, char) {
        if (text) ++kept;
    };
    while (true) {
        Piece& p = pieces_[0];
        if (end == p.capacity) {
            if (regular && start > 0) {
                // The few bytes not yet counted go to the front; the piece is filled again.
                std::memmove(p.bytes.get(), p.bytes.get() + start, end - start);
                end -= start;
                start = 0;
                moved = true;
            } else {
                std::unique_ptr<char[]> bigger(new char[p.capacity * 2]);
                std::memcpy(bigger.get(), p.bytes.get(), end);
                p.bytes = std::move(bigger);
                p.capacity *= 2;
            }
        }
        const ssize_t n = ::read(fd_, p.bytes.get() + end, p.capacity - end);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = sysreason::fromErrno(errno);
            return false;
        }
        end += static_cast<std::size_t>(n);
        start = convert<false>(p.bytes.get(), start, end, n == 0, unused, hasText, countLine);
        if (n == 0) break;
    }
    if (hasText) ++kept;
    count_ = kept;

    keptWhole_ = !moved;
    cur_ = 0;
    lineStart_ = out_ = raw_ = 0;
    lineHasText_ = false;
    end_ = 0;
    eof_ = false;
    readPos_ = 0;
    if (keptWhole_) {
        whole_ = end;
        ::close(fd_);
        fd_ = -1;
    }
    return true;
}

std::size_t FileLines::readSome(char* into, std::size_t room) {
    while (true) {
        const ssize_t n = ::pread(fd_, into, room, static_cast<off_t>(readPos_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ReadFailure(sysreason::fromErrno(errno));
        readPos_ += static_cast<std::uint64_t>(n);
        return static_cast<std::size_t>(n);
    }
}

std::size_t FileLines::freePiece(std::size_t needed) {
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        if (k == cur_) continue;
        bool inUse = false;
        for (int h = 0; h < heldCount_; ++h)
            inUse = inUse || heldPiece_[static_cast<std::size_t>(base_ + h) % kHeld] == k;
        if (inUse) continue;
        if (pieces_[k].capacity < needed) {
            pieces_[k].bytes.reset(new char[needed]);
            pieces_[k].capacity = needed;
        }
        return k;
    }
    Piece p;
    p.bytes.reset(new char[needed]);
    p.capacity = needed;
    pieces_.push_back(std::move(p));
    return pieces_.size() - 1;
}

void FileLines::convertPending(bool atEnd) {
    raw_ = convert<true>(pieces_[cur_].bytes.get(), raw_, end_, atEnd, out_, lineHasText_,
                         [this](std::size_t at, bool text, char end) {
                             // The LF of a CR LF pair ends no line of its own.
                             const bool crLf = end == '\n' && afterCr_ && at == lineStart_;
                             if (text) {
                                 const std::size_t kept = std::min(at, lineStart_ + kMaxLine);
                                 ready_.push_back({lineStart_, kept, lineNumber_, lineDropped_ + (at - kept)});
                             }
                             lineDropped_ = 0;
                             if (!crLf) ++lineNumber_;
                             afterCr_ = end == '\r';
                             lineStart_ = at + 1;
                         });
}

// The unfinished line keeps its first kMaxLine bytes; the rest of it is dropped as it is converted,
// only counted (the text is ASCII by then: any place is a character's end).
void FileLines::boundLine() {
    if (out_ - lineStart_ <= kMaxLine) return;
    lineDropped_ += out_ - lineStart_ - kMaxLine;
    out_ = lineStart_ + kMaxLine;
}

void FileLines::fill() {
    ready_.clear();
    readyNext_ = 0;
    while (ready_.empty() && !finished_) {
        if (eof_) {
            convertPending(true);
            boundLine();
            if (lineHasText_)  // a last line without a line end
                ready_.push_back({lineStart_, out_, lineNumber_, lineDropped_});
            lineDropped_ = 0;
            lineStart_ = out_;
            lineHasText_ = false;
            finished_ = true;
            break;
        }
        if (keptWhole_) {
            // The file is in memory: converted a piece's length at a time all the same, so the
            // lines waiting to be asked for stay few.
            if (end_ == whole_) {
                eof_ = true;
            } else {
                end_ = std::min(whole_, end_ + pieceSize_);
                convertPending(false);
                boundLine();
            }
            continue;
        }
        if (end_ == pieces_[cur_].capacity) {
            // The piece is full: the unfinished line and the bytes not yet converted move to a piece
            // that none of the held lines lies in (twice their size when they fill a whole piece).
            const std::size_t partial = out_ - lineStart_;
            const std::size_t tail = end_ - raw_;
            const std::size_t next = freePiece(std::max(pieceSize_, 2 * (partial + tail)));
            char* to = pieces_[next].bytes.get();
            const char* from = pieces_[cur_].bytes.get();
            std::memcpy(to, from + lineStart_, partial);
            std::memcpy(to + partial, from + raw_, tail);
            cur_ = next;
            lineStart_ = 0;
            out_ = raw_ = partial;
            end_ = partial + tail;
        }
        const std::size_t n = readSome(pieces_[cur_].bytes.get() + end_, pieces_[cur_].capacity - end_);
        if (n == 0) {
            eof_ = true;
            continue;
        }
        end_ += n;
        convertPending(false);
        boundLine();
    }
}

void FileLines::takeCount() {
    counter_.join();
    countKnown_ = true;
    if (countError_ != 0) throw ReadFailure(sysreason::fromErrno(countError_));
    count_ = counted_;
    // Lines beyond the count were handed out: the file grew between the two readings.
    if (base_ + heldCount_ > count_) throw ReadFailure(tekst(TextId::TheFileChangedWhile_1199,
                                                    "Het bestand is tijdens het lezen veranderd: het is langer dan toen de "
                                                    "regels werden geteld. Van dit bestand is niets bewaard."));
}

std::int64_t FileLines::countIfKnown() {
    if (!countKnown_ && countDone_.load(std::memory_order_acquire)) takeCount();
    return countKnown_ ? count_ : -1;
}

std::int64_t FileLines::count() {
    if (!countKnown_) takeCount();
    return count_;
}

bool FileLines::hasWhileCounting(std::int64_t i) {
    if (i < 0) return false;
    if (countIfKnown() >= 0) return i < count_;
    if (i < base_ + heldCount_) return true;
    // Further ahead: the lines before it are handed out first.
    while (i > base_ + heldCount_) {
        if (!has(base_ + heldCount_)) return false;
        at(base_ + heldCount_);
        if (countIfKnown() >= 0) return i < count_;
    }
    if (readyNext_ < ready_.size()) return true;
    if (!finished_) {
        fill();
        if (!ready_.empty()) return true;
    }
    // The end of the file as read now: the count says where the file ends (a shorter file was cut
    // while it was read, and at() tells so).
    return i < count();
}

std::string_view FileLines::advanceTo(std::int64_t i) {
    if (i < base_) throw std::logic_error("a line of the file was asked for again");
    while (base_ + heldCount_ <= i) {
        if (heldCount_ == kHeld) {
            --heldCount_;
            ++base_;
        }
        if (readyNext_ == ready_.size()) {
            fill();
            // The file has fewer kept lines than it had when they were counted: it was cut.
            if (ready_.empty()) throw MissingPiece();
        }
        const Span s = ready_[readyNext_++];
        const std::size_t slot = static_cast<std::size_t>(base_ + heldCount_) % kHeld;
        held_[slot] = std::string_view(pieces_[cur_].bytes.get() + s.begin, s.end - s.begin);
        heldPiece_[slot] = cur_;
        heldNumber_[slot] = s.number;
        heldDropped_[slot] = s.dropped;
        ++heldCount_;
    }
    return held_[static_cast<std::size_t>(i) % kHeld];
}

}  // namespace mt940
