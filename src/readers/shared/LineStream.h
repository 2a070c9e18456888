#pragma once
// The lines of a text file read in pieces of a fixed size that are filled again and again, for the
// line-based readers (OFX, CODA) that would otherwise hold the whole file: their memory stays the
// same whatever the size of the file.
//
// A line is what texttool::splitLines makes of the file's bytes after a UTF-8 byte-order mark at its
// start: CR LF, LF and a lone CR each end a line (a CR LF cut between two pieces too); a line end at
// the very end starts no further line. The bytes are handed out as they stand, without line ends.
// Line numbers are as an editor counts them: every line counts, blank ones too, the first is 1.
//
// A line longer than a piece comes in several parts, in order; a part never ends inside a UTF-8
// character (a lead byte whose sequence would run past the piece waits for the next part), so a
// reader that converts text part by part converts it exactly as it would the whole line.
//
// A reader that must know something of the whole file before its lines are handed out (the number
// of lines, the encoding) reads it twice: rewind() starts the second pass, which reads no further
// than the first one did and raises FileChanged when the file ends sooner (it was changed while
// being read). A file that is no regular file (a pipe) cannot be read twice: it is read whole when
// opened and both passes are served from memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace linestream {

// The file could no longer be read (a read error half-way); what() is the report's text.
struct ReadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The second pass found the file shorter than the first; what() is the report's text.
struct FileChanged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A part of a line: the whole line when it fits in a piece.
struct Part {
    std::string_view bytes;   // valid until the next call of next() or nextLine()
    std::int64_t line = 0;    // the line's number
    bool lineEnds = false;    // the line's last part
};

class LineStream {
public:
    static constexpr std::size_t kDefaultPiece = std::size_t{256} << 10;

    // pieceSize: the bytes read at a time (tests use a few bytes to put every boundary everywhere).
    explicit LineStream(std::size_t pieceSize = kDefaultPiece);
    ~LineStream();
    LineStream(const LineStream&) = delete;
    LineStream& operator=(const LineStream&) = delete;

    // Opens the file for the first pass. Raises std::runtime_error with the readers' "the file
    // cannot be read" text when it cannot be opened (or is a folder).
    void open(const std::filesystem::path& file);

    // The next part of the current line; false after the last line of the file. Raises ReadFailure
    // and, on the second pass, FileChanged.
    bool next(Part& part);

    // The next whole line (its parts joined) into line, with its number; false after the last line.
    // Of a line longer than keep bytes only the first keep are kept (the rest is read and passed
    // over), so a line of any length costs no more memory than keep.
    bool nextLine(std::string& line, std::int64_t& number, std::size_t keep = static_cast<std::size_t>(-1));

    // The lines handed out on this pass so far (after a whole pass: the file's number of lines).
    std::int64_t lines() const { return number_ - 1; }

    // The bytes of the file handed out on this pass so far (its place, for the progress).
    std::int64_t position() const { return static_cast<std::int64_t>(readPos_ - (end_ - pos_)); }

    // Starts the second pass at the beginning of the file. The first pass must have reached the end.
    void rewind();

private:
    void fill();  // reads more bytes; sets eof_ when there are none
    std::size_t readAt(char* into, std::size_t count, std::uint64_t offset);
    std::size_t safeEnd(std::size_t from, std::size_t end) const;

    const std::size_t pieceSize_;
    int fd_ = -1;
    bool regular_ = true;
    std::string whole_;  // a file that is no regular file, read when opened

    std::unique_ptr<char[]> buf_;
    std::size_t capacity_ = 0;
    std::size_t pos_ = 0, end_ = 0;  // bytes [pos_, end_) of buf_ not yet handed out
    std::uint64_t readPos_ = 0;      // the file's bytes read on this pass
    std::uint64_t limit_ = 0;        // on the second pass: the bytes the first pass read
    bool secondPass_ = false;
    bool eof_ = false;
    bool bomChecked_ = false;
    bool skipLf_ = false;   // the last line ended in a CR at the end of the bytes read
    bool inLine_ = false;   // parts of the current line have been handed out
    std::int64_t number_ = 1;  // of the current line
};

}  // namespace linestream
