/*
 * Turns reported places into a rising count in shared atomics; without the reset in startFile, the
 * previous file's place would block lower ones.
 */
#include "core/ReadProgress.h"

#include <algorithm>
#include <atomic>

#include "core/Globals.h"

namespace readprogress {

void startFile(std::int64_t fileBytes) {
    CAMTMT940::iBANKbytesRead = 0;
    CAMTMT940::iBANKbytesTotal = std::max<std::int64_t>(fileBytes, 0);
}

namespace {
std::atomic<PlaceWatch> placeWatch{nullptr};
}  // namespace

void publish(std::int64_t position) {
    const std::int64_t total = CAMTMT940::iBANKbytesTotal.load(std::memory_order_relaxed);
    if (total > 0) position = std::min(position, total);
    std::int64_t seen = CAMTMT940::iBANKbytesRead.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so a farther place stored meanwhile ends the loop.
    while (position > seen &&
           !CAMTMT940::iBANKbytesRead.compare_exchange_weak(seen, position, std::memory_order_relaxed)) {
    }
    // A successful exchange leaves seen at the old place, hence the max.
    if (const PlaceWatch watch = placeWatch.load(std::memory_order_acquire)) watch(std::max(position, seen));
}

void watchPlaces(PlaceWatch watch) { placeWatch.store(watch, std::memory_order_release); }

}  // namespace readprogress
