#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RunReport.h"

// Reads fFile into the data database fDatabase (which holds the tables of a fresh data set).
// Reports problems through the error report or CAMTMT940::sERROR, raises the batch counters and sets
// CAMTMT940::bBANKklaar when it has finished with the file. Never throws. Answers what this run
// reported (core/RunReport.h).
RunReport ReadOFX10(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase);

namespace ofxreader {

// One line of an OFX 1.x file cut into one piece per element: a piece begins at every tag ("<NAME>"
// or "</NAME>": capitals, digits, "." and "_", beginning with a capital), except the closing tag right after a leaf's
// value, which stays with it ("<NAME>Bakker </NAME>"). Nothing is left out or changed: the pieces, joined, are the
// line. A line of one element is one piece.
std::vector<std::string_view> splitElements(std::string_view line);

// splitElements for a line that arrives in parts (a whole file on one line is hundreds of megabytes):
// each part is added as it comes, and every element it completes is handed out at once, so only the
// unfinished element is held. The elements handed out for a line are the pieces splitElements gives
// for the whole line, whatever the parts; a tag may be cut between two parts.
class ElementSplitter {
public:
    using Emit = std::function<void(std::string_view element)>;
    // Adds the next part of the line being read; lineEnds: it is the line's last part (the splitter
    // is then ready for the next line). emit receives each element finished; its text stays valid
    // during the call only.
    void feed(std::string_view part, bool lineEnds, const Emit& emit);

    // An element longer than kKept bytes is handed out with its start only: the bytes after it are
    // dropped as they arrive, so a value of any length costs no more memory than that (the reader
    // keeps at most longvalue::kMaxBytes of a value, readers/shared/LongValue.h; kKept leaves room for
    // character references, which the reader decodes into fewer bytes). dropped(): the bytes the
    // element being handed out lost, valid during emit.
    static constexpr std::size_t kKept = std::size_t{512} << 10;
    std::uint64_t dropped() const { return dropped_; }

private:
    void dropExcess();

    std::string text_;          // from the start of the unfinished element
    std::size_t start_ = 0;     // of the unfinished element in text_ (the text before it was handed out)
    std::size_t scan_ = 0;      // where the next tag is looked for
    std::string opening_;       // the name of the tag the unfinished element begins with, when it does
    std::size_t valueFrom_ = 0; // where that tag ends
    bool emitted_ = false;      // an element of this line has been handed out
    std::uint64_t dropped_ = 0; // bytes of the unfinished element dropped beyond kKept
};

// Reads the file as ReadOFX10 does, reading pieceSize bytes at a time (tests use a few).
RunReport read(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase, std::size_t pieceSize);

}  // namespace ofxreader
