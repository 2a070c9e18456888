#include "app/ReferenceLists.h"

#include <atomic>

#include "core/ISOloader.h"
#include "core/Platform.h"
#include "store/BICloader.h"

namespace app {

namespace {

std::atomic<bool> loadedAhead{false};

void load() {
    ISOloader::OpenISOcountryList();
    ISOloader::OpenISOcurrencyList();
    BICloader::clear();
    BICloader::OpenBICcodesLIST(Platform::resourcesFolder() / "biccodes.db");
}

}  // namespace

void loadReferenceListsAhead() {
    load();
    loadedAhead.store(true, std::memory_order_release);
}

void loadReferenceLists() {
    if (loadedAhead.exchange(false, std::memory_order_acq_rel)) return;
    load();
}

}  // namespace app
