#pragma once
// Libraries of the system that the program loads on their first use rather than links: a linked
// library is loaded, with every library it needs, and its constructors run before main on every
// start, while the network, the spreadsheet and package writers and the XML parser serve only a few
// actions. Each such library has a table of the functions the program calls (core/CurlLibrary.h,
// core/XmlLibrary.h, core/ZipLibrary.h, core/XlsxLibrary.h); its headers are included for their
// types and constants only.
//
// The first use loads the library once for the whole process (safe from any thread) and looks up
// every function of its table. When the library is missing or lacks one of them, the table is
// absent and `failure` says why; nothing is retried, and the action that needed it fails with the
// reason (unavailableReason) before it has changed anything.

#include <initializer_list>
#include <mutex>
#include <string>
#include <type_traits>

namespace lazylib {

// What the first use of a library found.
template <typename Functions>
struct Library {
    const Functions* functions = nullptr;  // absent when the library could not be loaded
    std::string name;                      // the file name that was loaded or tried
    std::string failure;                   // the loader's reason, when absent
};

// One function (or variable) of a library and the slot of the table its address goes into.
struct Symbol {
    const char* name;
    void* slot;
};
template <typename Pointer>
Symbol symbol(const char* name, Pointer& slot) {
    static_assert(std::is_pointer_v<Pointer> && sizeof(Pointer) == sizeof(void*));
    return {name, &slot};
}

// The file name a library is loaded under: its package's run-time library, or another one a test
// names before the first use.
class LibraryName {
public:
    explicit LibraryName(const char* name) : name_(name) {}
    // Takes effect only before the loading has begun; answers whether it did.
    bool set(const std::string& name);
    // The name to load; from now on set() has no effect.
    std::string begin();

private:
    std::mutex mutex_;
    std::string name_;
    bool started_ = false;
};

// Opens the library `name` and fills the slot of every symbol. Answers the library's handle, or null
// with the loader's reason in `failure` (a library that lacks a symbol is closed again).
void* open(const std::string& name, std::initializer_list<Symbol> symbols, std::string& failure);

// The text of an action that failed because a library could not be loaded, in the interface
// language, with the loader's reason in parentheses.
std::string unavailableReason(const std::string& name, const std::string& failure);

// A library whose table is complete once it is open. `open` is the library's own: it calls
// lazylib::open with the symbols of its table and answers whether the handle came back.
template <typename Functions>
class Loader {
public:
    using Open = bool (*)(const std::string& name, Functions& table, std::string& failure);
    Loader(const char* defaultName, Open open) : name_(defaultName), open_(open) {}

    // Loads the library on the first call; later calls answer the same.
    const Library<Functions>& library() {
        std::call_once(once_, [this] {
            library_.name = name_.begin();
            if (open_(library_.name, table_, library_.failure)) library_.functions = &table_;
        });
        return library_;
    }
    // For tests: the file name to load instead of the default one; see LibraryName::set.
    bool setName(const std::string& name) { return name_.set(name); }

private:
    LibraryName name_;
    Open open_;
    std::once_flag once_;
    Functions table_{};
    Library<Functions> library_;
};

}  // namespace lazylib
