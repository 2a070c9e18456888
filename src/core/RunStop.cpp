/*
 * Keeps one process-wide atomic stop flag, which stays raised until clearStop lowers it.
 */
#include "core/RunStop.h"

#include <atomic>

namespace CAMTMT940 {
namespace {
std::atomic<bool> stopFlag{false};
}  // namespace

void requestStop() { stopFlag = true; }
void clearStop() { stopFlag = false; }
bool bStopRequested() { return stopFlag.load(); }

}  // namespace CAMTMT940
