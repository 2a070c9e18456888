#include "core/CurlLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/Language.h"

namespace curllib {

namespace {

std::mutex nameMutex;
std::string libraryName = kDefaultName;  // guarded by nameMutex
bool started = false;                    // guarded by nameMutex: the loading has begun
std::atomic<bool> loaded{false};

// One function of the library into `out`; false with the loader's reason when it is absent.
template <typename F>
bool lookUp(void* handle, const char* symbol, F& out, std::string& failure) {
    static_assert(sizeof(F) == sizeof(void*));
    (void)dlerror();
    void* address = dlsym(handle, symbol);
    if (!address) {
        const char* why = dlerror();
        failure = why ? std::string(why) : std::string(symbol) + ": not found";
        return false;
    }
    std::memcpy(&out, &address, sizeof out);
    return true;
}

Library load() {
    Library lib;
    {
        const std::lock_guard lock(nameMutex);
        started = true;
        lib.name = libraryName;
    }
    void* handle = dlopen(lib.name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        lib.failure = why ? why : lib.name;
        return lib;
    }
    static Functions f{};
    const bool complete = lookUp(handle, "curl_global_init", f.globalInit, lib.failure) &&
                          lookUp(handle, "curl_global_cleanup", f.globalCleanup, lib.failure) &&
                          lookUp(handle, "curl_easy_init", f.easyInit, lib.failure) &&
                          lookUp(handle, "curl_easy_setopt", f.easySetopt, lib.failure) &&
                          lookUp(handle, "curl_easy_perform", f.easyPerform, lib.failure) &&
                          lookUp(handle, "curl_easy_getinfo", f.easyGetinfo, lib.failure) &&
                          lookUp(handle, "curl_easy_cleanup", f.easyCleanup, lib.failure) &&
                          lookUp(handle, "curl_easy_strerror", f.easyStrerror, lib.failure) &&
                          lookUp(handle, "curl_slist_append", f.slistAppend, lib.failure) &&
                          lookUp(handle, "curl_slist_free_all", f.slistFreeAll, lib.failure);
    if (!complete) {
        dlclose(handle);
        return lib;
    }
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

bool setLibraryName(const std::string& name) {
    const std::lock_guard lock(nameMutex);
    if (started) return false;
    libraryName = name;
    return true;
}

}  // namespace curllib
