#include "app/ReferenceLists.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/ISOloader.h"
#include "core/Platform.h"
#include "core/SideHeap.h"
#include "store/BICloader.h"

namespace app {

namespace {

void load() {
    ISOloader::OpenISOcountryList();
    ISOloader::OpenISOcurrencyList();
    BICloader::clear();
    BICloader::OpenBICcodesLIST(Platform::resourcesFolder() / "biccodes.db");
}

struct Ahead {
    std::mutex mutex;
    std::jthread thread;  // the loading started ahead, until the start takes its lists
    bool loaded = false;  // written by that thread, read after joining it
};

Ahead& ahead() {
    static Ahead a;
    return a;
}

}  // namespace

void startLoadingReferenceLists() {
    Ahead& a = ahead();
    std::lock_guard lock(a.mutex);
    if (a.thread.joinable()) return;
    a.loaded = false;
    try {
        a.thread = std::jthread([&a] {
            try {
                sideheap::Use fromRegion;
                load();
                a.loaded = true;
            } catch (const std::exception& e) {
                // Loaded again by the start, which reports as it always did.
                Platform::logUnexpectedError("app::startLoadingReferenceLists", e.what());
            }
        });
    } catch (const std::system_error&) {
        // No thread: the start loads the lists itself.
    }
}

void loadReferenceLists() {
    Ahead& a = ahead();
    {
        std::lock_guard lock(a.mutex);
        if (a.thread.joinable()) {
            a.thread.join();
            if (a.loaded) {
                a.loaded = false;
                return;
            }
            // What a failed loading left is dropped, so that no list holds its rows twice.
            ISOloader::clearLists();
            BICloader::clear();
        }
    }
    load();
}

}  // namespace app
