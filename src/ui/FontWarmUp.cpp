#include "ui/FontWarmUp.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "core/SideHeap.h"

#if defined(KV_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace ui {

namespace {

std::mutex& warmUpMutex() {
    static std::mutex m;
    return m;
}

// Joined when the program's static objects go, should no one have waited for it.
std::jthread& warmUpThread() {
    static std::jthread thread;
    return thread;
}

}  // namespace

void startFontWarmUp() {
#if defined(KV_HAVE_FONTCONFIG)
    std::lock_guard lock(warmUpMutex());
    static bool started = false;
    if (started) return;
    started = true;
    try {
        // FcInit sets the configuration once for the process: Qt's own call later finds it in place.
        // Its allocations come from the side region, not from the heap the start is busy with
        // (core/SideHeap.h); they are the configuration, which stays for the program's life.
        warmUpThread() = std::jthread([] {
            sideheap::Use fromRegion;
            FcInit();
        });
    } catch (const std::system_error&) {
        // No thread: Qt reads the configuration itself, as without the warm-up.
    }
#endif
}

void waitForFontWarmUp() {
    std::lock_guard lock(warmUpMutex());
    if (warmUpThread().joinable()) warmUpThread().join();
}

}  // namespace ui
