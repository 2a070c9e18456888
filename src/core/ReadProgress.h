#pragma once
// The progress of the file an import reads, in the one unit every reader knows cheaply and that
// rises evenly whatever the format: the bytes of the file read so far, against the file's size.
// The worker names the size before it hands the file to its reader (startFile); the reader
// publishes its place as it reads, through a Meter that stores only every kStep bytes, so that it
// may be handed the place at every line, entry or piece. The progress window reads both values
// (CAMTMT940::iBANKbytesRead and iBANKbytesTotal, core/Globals.h) on its own thread.
//
// The place published never goes back and never passes the size: a reader that reads its file
// twice (a first pass for its line count or its encoding) publishes its second pass only.

#include <cstdint>

namespace readprogress {

// Bytes between two stores of a Meter.
inline constexpr std::int64_t kStep = 64 * 1024;

// Before a file is read: its size (0 when it is not known, for a pipe), nothing read yet.
void startFile(std::int64_t fileBytes);
// The reader's place in the file: stored when it lies beyond the place stored before (at most the
// size).
void publish(std::int64_t position);

// For tests: a function called on the reader's thread with the place stored after every publish, so
// that a test can hold the reader at a place of its choosing (a Cancel pressed half-way, whatever the
// machine's load). None by default; set it while no file is read.
using PlaceWatch = void (*)(std::int64_t placeStored);
void watchPlaces(PlaceWatch watch);

// A reader's publisher of its place: cheap enough to be handed the place at every line or entry.
class Meter {
public:
    void at(std::int64_t position) {
        if (position - last_ < kStep) return;
        last_ = position;
        publish(position);
    }

private:
    std::int64_t last_ = 0;
};

}  // namespace readprogress
