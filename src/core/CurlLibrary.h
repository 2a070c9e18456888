#pragma once
// The network library (the system's libcurl), loaded on the first request rather than linked: linking
// it loads some twenty libraries (TLS, Kerberos, LDAP, SSH, HTTP/2) and runs their constructors before
// main, on every start of either program, while only a few actions ever use the network. curl.h is
// included for its types and constants only; every call goes through the table below.
//
// The first call of `curllib::library()` loads the library once for the whole process (safe from any
// thread), looks up the functions the program uses and runs curl_global_init. When the library is
// missing or lacks one of them, the table is absent and `failure` says why; nothing is retried, and
// callers report the failure as a failed request.

#include <curl/curl.h>

#include <string>

#include "core/LazyLibrary.h"

namespace curllib {

// The library's file name as the dynamic loader finds it (the package's run-time library).
inline constexpr const char* kDefaultName = "libcurl.so.4";

struct Functions {
    decltype(&::curl_global_init) globalInit;
    decltype(&::curl_global_cleanup) globalCleanup;
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_setopt) easySetopt;  // variadic: called with the same arguments as curl_easy_setopt
    decltype(&::curl_easy_perform) easyPerform;
    decltype(&::curl_easy_getinfo) easyGetinfo;
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_easy_strerror) easyStrerror;
    decltype(&::curl_slist_append) slistAppend;
    decltype(&::curl_slist_free_all) slistFreeAll;
};

using Library = lazylib::Library<Functions>;

// Loads the library on the first call; later calls return the same answer.
const Library& library();

// The failure text of a request when the library could not be loaded, in the interface language with
// the loader's reason in parentheses.
std::string unavailableReason(const Library& lib);

// At the end of the program: curl_global_cleanup, only when the library was loaded (the library
// itself stays mapped; nothing runs after this).
void cleanupAtExit();

// For tests: the file name to load instead of kDefaultName. Has effect only before the first call of
// library(); returns whether it took effect.
bool setLibraryName(const std::string& name);

}  // namespace curllib
