#include "core/ReadProgress.h"

#include <algorithm>

#include "core/Globals.h"

namespace readprogress {

void startFile(std::int64_t fileBytes) {
    CAMTMT940::iBANKbytesRead = 0;
    CAMTMT940::iBANKbytesTotal = std::max<std::int64_t>(fileBytes, 0);
}

void publish(std::int64_t position) {
    const std::int64_t total = CAMTMT940::iBANKbytesTotal.load(std::memory_order_relaxed);
    if (total > 0) position = std::min(position, total);
    std::int64_t seen = CAMTMT940::iBANKbytesRead.load(std::memory_order_relaxed);
    while (position > seen &&
           !CAMTMT940::iBANKbytesRead.compare_exchange_weak(seen, position, std::memory_order_relaxed)) {
    }
}

}  // namespace readprogress
