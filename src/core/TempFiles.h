#pragma once
// Temporary files and folders that a run makes beside what it writes (a target written whole and
// then renamed into place, a data database being built, the command line's private folder), named
// so that the process owning one can be told from its name, and the removal of those that a killed
// run left behind.
//
// A temporary file beside a target is named
//     "." + stem + ".korvalis-" + PID + "-" + N + ".tmp"
// where stem is the target's name, shortened (at a character boundary) so that the whole name
// stays within the folder's name limit, PID is the owning process and N a counter of that process.
// A private folder is named "korvalis-convert-" + PID + "-" + six random characters.
//
// A leftover is removed only when all of these hold: its name has exactly one of these forms, its
// process is gone (never a file of this process or of any other live process), it belongs to this
// user, and it is not a link (a link is never followed nor removed).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tempfiles {

// The longest file name the folder takes, in bytes (NAME_MAX of its file system; 255 when it
// cannot be asked).
std::size_t nameLimit(const std::filesystem::path& folder);

// The name of temporary number `counter` of process `pid` for `targetName`, within `limit` bytes.
std::string temporaryName(const std::string& targetName, pid_t pid, unsigned long counter, std::size_t limit = 255);

// The owning process of a temporary file name of the form above; nothing for any other name.
std::optional<pid_t> ownerOfTemporaryName(const std::string& name);

// Creates a new, empty temporary file beside `target` (O_EXCL) under a name of the form above with
// this process's id, and answers its path; the file descriptor is handed back through `fd` when
// asked for, closed otherwise. The file has the mode it will keep when it replaces the target
// (replacedMode): that of the file at the target, or for a new target what the umask gives.
// `reserve` bytes of the name limit are left free (a database's journal adds "-journal" to its
// name). The file there keeps its group where the user may give it (takeReplacedGroup). Throws
// std::system_error when the folder takes no file, and (EACCES) when the file at the target may not
// be replaced (replaceRefusal).
std::filesystem::path createBeside(const std::filesystem::path& target, int* fd = nullptr, std::size_t reserve = 0);

// The mode of a file that is to replace `target`: the permission bits of the regular file there
// (through a link, of the file it points to), so that a private file stays private and a shared one
// shared, with reading and writing for the owner, who writes it. Nothing when no regular file is
// there: a new file gets the mode the umask gives it.
std::optional<mode_t> replacedMode(const std::filesystem::path& target);
// Whether the regular file at `target` (through a link, the file it points to) may be replaced:
// EACCES when it is marked read-only (no write bit at all: a 0444 file is never replaced, not even by
// root) or when this user may not write it; 0 otherwise, and when no regular file is there.
int replaceRefusal(const std::filesystem::path& target);
// Gives the open file `fd` the group of the regular file at `target`, where there is one and the
// user may give that group (a group the user is not in is refused by the system: then the file keeps
// the user's own group).
void takeReplacedGroup(int fd, const std::filesystem::path& target);
// Gives `file` the group (takeReplacedGroup) and the mode replacedMode(target) answers, where it
// answers one. Answers 0 or the system's error number (EACCES when replaceRefusal refuses).
int takeReplacedMode(const std::filesystem::path& file, const std::filesystem::path& target);

// A device or pipe at `target`, opened for writing as it is (it cannot be replaced by a file): a pipe
// that no program reads is refused at once (errno ENXIO) instead of waiting for a reader. Answers
// the descriptor, or -1 with errno set.
int openStreamForWriting(const std::filesystem::path& target);

// Writes all `size` bytes, again after an interruption. Answers 0 or the system's error number.
int writeAll(int fd, const char* data, std::size_t size);

// The side files SQLite may keep beside a database file ("-journal", "-wal", "-shm"), and the
// file itself: every one removed, errors ignored.
void removeDatabaseFiles(const std::filesystem::path& file);
// Removes only the SQLite side files of the database file (-journal, -wal, -shm): after a new file
// took its place, a journal of the one it replaced must never be applied to it.
void removeSideFiles(const std::filesystem::path& file);

// True when no process of that id exists any more.
bool processIsGone(pid_t pid);

// Removes, in `folder`, the temporary files of the form above (and their SQLite side files) whose
// process is gone. Never throws; answers how many files were removed.
int removeLeftovers(const std::filesystem::path& folder);

// The name of a private conversion folder of this process ("korvalis-convert-PID-"), to which
// mkdtemp adds its six characters.
std::string privateFolderPrefix();
// Removes, in `folder` (the system's temporary folder), the private conversion folders whose process
// is gone, with everything in them. Never throws; answers how many folders were removed.
int removeLeftoverFolders(const std::filesystem::path& folder);

}  // namespace tempfiles
