/*
 * Settles which file name is loaded, under a lock shared by set and begin, then binds a table of
 * pointers through the dynamic loader and words a failure for the user.
 */
#include "core/LazyLibrary.h"

#include <dlfcn.h>

#include <cstring>

#include "core/Language.h"

namespace lazylib {

bool LibraryName::set(const std::string& name) {
    const std::lock_guard lock(mutex_);
    if (started_) return false;
    name_ = name;
    return true;
}

std::string LibraryName::begin() {
    const std::lock_guard lock(mutex_);
    started_ = true;
    return name_;
}

void* open(const std::string& name, std::initializer_list<Symbol> symbols, std::string& failure) {
    // RTLD_NOW makes an unresolved function fail here, with a reason, instead of at its first
    // call.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        failure = why ? why : name;
        return nullptr;
    }
    for (const Symbol& s : symbols) {
        (void)dlerror();
        void* address = dlsym(handle, s.name);
        if (!address) {
            const char* why = dlerror();
            failure = why ? std::string(why) : std::string(s.name) + ": not found";
            // The reason is copied before this, since dlclose may overwrite dlerror's text; slots
            // filled earlier must not be used after it.
            dlclose(handle);
            return nullptr;
        }
        // The slot's real pointer type is unknown here, so the address is copied as bytes.
        std::memcpy(s.slot, &address, sizeof address);
    }
    return handle;
}

std::string unavailableReason(const std::string& name, const std::string& failure) {
    const std::string own = tekst(TextId::TheProgramLibrary1,
                                  "de programmabibliotheek %1 kon niet worden geladen; dit werkt pas als die is "
                                  "geïnstalleerd",
                                  {name});
    return failure.empty() ? own : own + " (" + failure + ")";
}

}  // namespace lazylib
