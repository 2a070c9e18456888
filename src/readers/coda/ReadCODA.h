#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/RunReport.h"

// Reads fFile into the data database fDatabase (which holds the tables of a fresh data set).
// Reports problems through the error report or CAMTMT940::sERROR, raises the batch counters and sets
// CAMTMT940::bBANKklaar when it has finished with the file. Never throws. Answers what this run
// reported (core/RunReport.h).
RunReport ReadCODA(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase);

namespace linestream {
class LineStream;
}

namespace codareader {

// What the first pass over a CODA file learns before any record is read.
struct Survey {
    bool utf8 = true;            // the whole file (after a byte-order mark) is valid UTF-8: read as UTF-8,
                                 // else as Windows-1252
    std::int64_t lines = 0;      // every line, blank ones too
    bool anyRecord = false;      // some line holds more than blanks
    std::size_t shortLines = 0;  // lines with a record shorter than 128 characters (in that encoding)
    std::size_t firstShort = 0;  // the number of the first of them
};

// Reads the rest of the file (its first pass) for its survey.
Survey survey(linestream::LineStream& file);

// Reads the file as ReadCODA does, reading pieceSize bytes at a time (tests use a few).
RunReport read(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase, std::size_t pieceSize);

}  // namespace codareader
