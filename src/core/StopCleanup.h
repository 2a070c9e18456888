#pragma once
// What a run leaves behind when the user stops it with a signal (Ctrl+C: SIGINT; kill: SIGTERM; a
// closed terminal: SIGHUP). While a Guard lives, such a signal removes the files and folders
// registered (a conversion's private folder, a data database being built beside its output) and then
// ends the process by that same signal, so its exit status says which one ended it.
//
// The signal handler only writes the signal's number to a pipe (async-signal-safe); a thread of the
// guard reads it, removes what is registered (a folder with all it holds), and raises the signal again
// with its default action. The main flow goes on meanwhile: what it writes after the removal lands in
// files that no longer have a name, or is removed by a second pass.
//
// One guard at a time is active (nested guards share the first); the signals' previous handlers come
// back when the last ends. Registering costs a lock: it may happen whether a guard lives or not.

#include <filesystem>

namespace stopcleanup {

class Guard {
public:
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// A file or folder to remove when a signal stops the run; forget() when it is gone or kept.
void remove(const std::filesystem::path& path);
void forget(const std::filesystem::path& path);

}  // namespace stopcleanup
