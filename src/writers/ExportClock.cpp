// The clock of an export run (writers/ExportKernel.h): the local time a file states as its
// creation, taken once per run, which tests fix with setClock.
#include "writers/ExportKernel.h"

#include <ctime>
#include <functional>
#include <mutex>

namespace exportkernel {

namespace {
std::mutex clockMutex;
std::function<CreationInstant()> clockOverride;
}  // namespace

CreationInstant creationInstant() {
    {
        std::lock_guard lock(clockMutex);
        if (clockOverride) return clockOverride();
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            static_cast<int>(local.tm_gmtoff / 60)};
}

std::string utcOffsetText(const CreationInstant& t) {
    const int magnitude = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
    return std::string(t.utcOffsetMinutes < 0 ? "-" : "+") + zeroPad(magnitude / 60, 2) + ":" + zeroPad(magnitude % 60, 2);
}

void setClock(std::function<CreationInstant()> clock) {
    std::lock_guard lock(clockMutex);
    clockOverride = std::move(clock);
}

}  // namespace exportkernel
