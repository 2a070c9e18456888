#include "core/CurlLibrary.h"

#include <atomic>
#include <mutex>

#include "core/Language.h"
#include "core/LazyLibrary.h"

namespace curllib {

namespace {

lazylib::LibraryName libraryName(kDefaultName);
std::atomic<bool> loaded{false};

Library load() {
    Library lib;
    lib.name = libraryName.begin();
    static Functions f{};
    const bool complete =
        lazylib::open(lib.name,
                      {lazylib::symbol("curl_global_init", f.globalInit),
                       lazylib::symbol("curl_global_cleanup", f.globalCleanup),
                       lazylib::symbol("curl_easy_init", f.easyInit), lazylib::symbol("curl_easy_setopt", f.easySetopt),
                       lazylib::symbol("curl_easy_perform", f.easyPerform),
                       lazylib::symbol("curl_easy_getinfo", f.easyGetinfo),
                       lazylib::symbol("curl_easy_cleanup", f.easyCleanup),
                       lazylib::symbol("curl_easy_strerror", f.easyStrerror),
                       lazylib::symbol("curl_slist_append", f.slistAppend),
                       lazylib::symbol("curl_slist_free_all", f.slistFreeAll)},
                      lib.failure) != nullptr;
    if (!complete) return lib;
    const CURLcode rc = f.globalInit(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) {
        const char* why = f.easyStrerror(rc);
        lib.failure = why ? why : "curl_global_init";
        return lib;  // the library stays loaded: a failed initialisation may have left threads or state
    }
    lib.functions = &f;
    loaded = true;
    return lib;
}

}  // namespace

const Library& library() {
    static std::once_flag once;
    static Library lib;
    std::call_once(once, [] { lib = load(); });
    return lib;
}

std::string unavailableReason(const Library& lib) {
    const std::string own = tekst(TextId::TheNetworkLibrary1,
                                  "de netwerkbibliotheek %1 kon niet worden geladen; verbinden is pas mogelijk als "
                                  "die is geïnstalleerd",
                                  {lib.name});
    return lib.failure.empty() ? own : own + " (" + lib.failure + ")";
}

void cleanupAtExit() {
    if (loaded) library().functions->globalCleanup();
}

bool setLibraryName(const std::string& name) { return libraryName.set(name); }

}  // namespace curllib
