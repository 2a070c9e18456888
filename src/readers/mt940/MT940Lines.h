#pragma once
// The text of a statement file as the MT940 reader sees it: converted to ASCII and cut into its kept
// lines, read from the file in pieces of a fixed size that are used over and over.
//
// The conversion: control characters other than tab and the line ends are dropped; a UTF-8 or a
// Latin-1 (Windows) accented letter becomes its plain letter; anything else beyond ASCII is dropped.
// CR LF, LF and a lone CR each end a line; a kept line is one with more than blanks (spaces, tabs).
// The conversion never makes or removes a line end, so a kept line of the converted text is the
// converted text of a kept line of the file.
//
// The file is read twice: once to count its kept lines (the reader reports its place as "line N of
// the file's total", and a file that is shorter on the second reading was cut while it was read; a
// large file is counted in parts by several threads at once), once to hand the lines out. The count
// is made first, or alongside the lines being handed out (Counting::Alongside): then the reader
// starts at once and the count decides where the file ends as soon as it is known, exactly as if it
// had been made first. A file that fits in one piece, or one that cannot be read twice (a pipe), is
// read once and kept in memory. A statement file can be hundreds of megabytes: a block of its size would cost a
// page fault for every 4 KB of fresh memory, the few pieces here are filled again and again.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "readers/shared/LongValue.h"

namespace mt940 {

// Raised by FileLines::at when the file can no longer be read (a read error half-way).
struct ReadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FileLines {
public:
    // How many of the lines asked for last stay readable: a view of line i stays valid until line
    // i + kHeld is asked for.
    static constexpr int kHeld = 4;
    static constexpr std::size_t kDefaultPiece = std::size_t{256} << 10;

    // pieceSize: the bytes read at a time (tests use a few bytes to put every boundary everywhere).
    explicit FileLines(std::size_t pieceSize = kDefaultPiece);
    ~FileLines();
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;

    // When a large file's kept lines are counted: before open() returns, or by threads of their own
    // while the lines are being handed out.
    enum class Counting { First, Alongside };

    // Opens the file and counts its kept lines (or starts counting them). False, with the reason,
    // when the file cannot be opened or read (a folder: "is een map"); a read error of a count made
    // alongside is raised as ReadFailure by the first call that needs the count.
    bool open(const std::filesystem::path& file, std::string& reason, Counting counting = Counting::First);

    // The bytes of the file taken in so far for the lines handed out (read ahead by a piece at most):
    // the reader's place for its progress.
    std::int64_t bytesTaken() const { return static_cast<std::int64_t>(keptWhole_ ? end_ : readPos_); }

    // The number of kept lines; waits for a count made alongside.
    std::int64_t count();
    // The number of kept lines when already known, -1 while a count made alongside is still running.
    std::int64_t countIfKnown();

    // Whether the file has kept line i: i below count(). While a count made alongside is running,
    // the lines are read ahead to line i instead (the lines before it are then handed out as by
    // at()); at the file's end the count is waited for. Raises ReadFailure when the count, once known, is
    // below the lines already handed out (the file grew while it was read) or could not read the file.
    bool has(std::int64_t i) {
        if (countKnown_) return i >= 0 && i < count_;
        return hasWhileCounting(i);
    }

    // Kept line i (0-based, below count()), untrimmed. Lines are asked for in order: i may go back
    // at most kHeld - 1 lines behind the furthest line asked for (std::logic_error otherwise).
    // Raises MissingPiece when the file turns out to have fewer kept lines than counted (it was cut
    // while being read) and ReadFailure when it cannot be read further.
    std::string_view at(std::int64_t i) {
        // Mostly a line held already: the line just handed out, or the one after it looked at.
        if (i >= base_ && i < base_ + heldCount_) return held_[static_cast<std::size_t>(i) % kHeld];
        // Mostly the next line, converted already: it takes the place of the oldest line held.
        if (i == base_ + kHeld && heldCount_ == kHeld && readyNext_ < ready_.size()) {
            ++base_;
            const Span& s = ready_[readyNext_++];
            const auto slot = static_cast<std::size_t>(i) % kHeld;
            held_[slot] = std::string_view(pieces_[cur_].bytes.get() + s.begin, s.end - s.begin);
            heldPiece_[slot] = cur_;
            heldNumber_[slot] = s.number;
            heldDropped_[slot] = s.dropped;
            return held_[slot];
        }
        return advanceTo(i);
    }

    // The number of kept line i as an editor shows it: every line of the file counts, blank ones
    // too, the first is 1; CR LF, LF and a lone CR each end a line. Line i must be one of the lines
    // held (asked for last).
    std::int64_t lineNumber(std::int64_t i) const {
        if (i < base_ || i >= base_ + heldCount_) throw std::logic_error("the line asked for is not held");
        return heldNumber_[static_cast<std::size_t>(i) % kHeld];
    }

    // The bytes that line i had beyond kMaxLine, which were dropped as they were read: a line of any
    // length costs no more memory than kMaxLine (the longest value a reader keeps, readers/shared/LongValue.h,
    // and room for its tag). Line i must be one of the lines held.
    static constexpr std::size_t kMaxLine = longvalue::kMaxBytes + 1024;
    std::uint64_t droppedOf(std::int64_t i) const {
        if (i < base_ || i >= base_ + heldCount_) throw std::logic_error("the line asked for is not held");
        return heldDropped_[static_cast<std::size_t>(i) % kHeld];
    }

    // Whether a line end came before or within the lines handed out so far. False once line 0 was
    // asked for means the file's first kept line has no line end: with no line 1 the whole file is a
    // single line without a line end.
    bool lineEndSeen() const { return lineNumber_ > 1; }

private:
    struct Piece {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
    };
    struct Span {
        std::size_t begin, end;
        std::int64_t number;  // as lineNumber() tells it
        std::uint64_t dropped;  // as droppedOf() tells it
    };

    std::string_view advanceTo(std::int64_t i);
    bool hasWhileCounting(std::int64_t i);
    void fill();
    void takeCount();
    void convertPending(bool atEnd);
    void boundLine();
    std::size_t readSome(char* into, std::size_t room);
    std::size_t freePiece(std::size_t needed);
    void usePiece(std::size_t index, std::size_t needed);

    const std::size_t pieceSize_;
    int fd_ = -1;
    bool keptWhole_ = false;  // the whole file is in pieces_[0] after open(): whole_ bytes
    std::size_t whole_ = 0;
    std::int64_t count_ = 0;
    bool countKnown_ = true;  // false while a count made alongside runs
    // Written by the counting thread before countDone_ is set.
    std::int64_t counted_ = 0;
    int countError_ = 0;  // the error number of a count that could not read the file
    std::atomic<bool> countDone_{false};
    std::jthread counter_;

    std::vector<Piece> pieces_;
    // The piece being converted: [0, out_) converted text, the unfinished line starting at
    // lineStart_; [raw_, end_) bytes read but not yet converted.
    std::size_t cur_ = 0;
    std::size_t lineStart_ = 0, out_ = 0, raw_ = 0, end_ = 0;
    bool lineHasText_ = false;
    std::int64_t lineNumber_ = 1;  // of the line being converted
    std::uint64_t lineDropped_ = 0;  // its bytes dropped beyond kMaxLine so far
    bool afterCr_ = false;         // the last line end was a CR
    bool eof_ = false;       // nothing more to read
    bool finished_ = false;  // every line of the file has been handed to ready_
    std::uint64_t readPos_ = 0;
    std::vector<Span> ready_;  // kept lines of the current piece not yet asked for
    std::size_t readyNext_ = 0;

    // The lines asked for last, with the piece each lies in: line i in slot i % kHeld.
    std::int64_t base_ = 0;  // the first line held
    int heldCount_ = 0;
    std::array<std::string_view, kHeld> held_{};
    std::array<std::size_t, kHeld> heldPiece_{};
    std::array<std::int64_t, kHeld> heldNumber_{};
    std::array<std::uint64_t, kHeld> heldDropped_{};
};

}  // namespace mt940
