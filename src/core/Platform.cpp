#include "core/Platform.h"
#include "core/UnicodeText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Platform {
namespace {

std::mutex& mutex() {
    static std::mutex m;
    return m;
}
std::filesystem::path& resourcesOverride() {
    static std::filesystem::path folder;
    return folder;
}
std::function<bool()>& appearanceProbe() {
    static std::function<bool()> probe;
    return probe;
}

std::function<std::filesystem::path()>& applicationDataSource() {
    static std::function<std::filesystem::path()> source;
    return source;
}

}  // namespace

std::filesystem::path applicationDataFolder() {
    std::function<std::filesystem::path()> source;
    {
        std::lock_guard lock(mutex());
        source = applicationDataSource();
    }
    if (source) return source();
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') return std::filesystem::path(data) / "Korvalis";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".local" / "share" / "Korvalis";
}

void setApplicationDataFolderSource(std::function<std::filesystem::path()> source) {
    std::lock_guard lock(mutex());
    applicationDataSource() = std::move(source);
}

std::filesystem::path executableFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::filesystem::path resourcesFolder() {
    {
        std::lock_guard lock(mutex());
        if (!resourcesOverride().empty()) return resourcesOverride();
    }
    // The build puts the resources next to the program; an installed program (bin/korvalis) finds
    // them under share/korvalis/resources of the same prefix.
    const std::filesystem::path exe = executableFolder();
    std::error_code ec;
    if (std::filesystem::is_directory(exe / "resources", ec)) return exe / "resources";
    const std::filesystem::path installed = exe.parent_path() / "share" / "korvalis" / "resources";
    if (std::filesystem::is_directory(installed, ec)) return installed;
    return exe / "resources";
}

void setResourcesFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex());
    resourcesOverride() = folder;
}

bool isDarkAppearance() {
    std::function<bool()> probe;
    {
        std::lock_guard lock(mutex());
        probe = appearanceProbe();
    }
    if (!probe) return false;
    try {
        return probe();
    } catch (const std::exception& e) {
        logUnexpectedError("isDarkAppearance", e.what());
        return false;
    } catch (...) {
        logUnexpectedError("isDarkAppearance", "unknown error");
        return false;
    }
}

void setDarkAppearanceProbe(std::function<bool()> probe) {
    std::lock_guard lock(mutex());
    appearanceProbe() = std::move(probe);
}

void debugLog(const std::string& line) {
    static std::mutex logMutex;
    std::lock_guard lock(logMutex);
    // One line, its control characters escaped: a logged file name changes nothing in the terminal.
    std::fprintf(stderr, "%s\n", unicodetext::terminalLine(line).c_str());
    std::fflush(stderr);
}

namespace {

// The entry `name` of the folder `dirfd` (AT_FDCWD: `name` is a path) opened without following a
// link, and only when it is a plain file or folder of this user (a device or pipe is never opened):
// -1 otherwise. `st` is its state.
int openOwnEntry(int dirfd, const char* name, bool folder, struct stat& st) {
    struct stat link {};
    if (::fstatat(dirfd, name, &link, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (folder ? !S_ISDIR(link.st_mode) : !S_ISREG(link.st_mode)) return -1;  // a link among them
    if (link.st_uid != ::getuid()) return -1;  // another user's file keeps its mode
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (folder ? O_DIRECTORY : 0);
    int fd = ::openat(dirfd, name, O_RDONLY | flags);
    // A file its owner may only write is still its owner's to narrow.
    if (fd < 0 && errno == EACCES && !folder) fd = ::openat(dirfd, name, O_WRONLY | flags);
    if (fd < 0) return -1;
    // Whatever was opened must still be the entry looked at.
    if (::fstat(fd, &st) != 0 || st.st_dev != link.st_dev || st.st_ino != link.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gives the entry `mode(its mode)`; a failure is logged under `routine` with `shown` as its name.
void changeMode(int dirfd, const char* name, bool folder, const std::string& shown, const char* routine,
                const std::function<mode_t(mode_t)>& mode) {
    struct stat st {};
    const int fd = openOwnEntry(dirfd, name, folder, st);
    if (fd < 0) return;
    const mode_t old = st.st_mode & 07777;
    const mode_t wanted = mode(old);
    if (wanted != old && ::fchmod(fd, wanted) != 0) logUnexpectedError(routine, shown + ": " + std::strerror(errno));
    ::close(fd);
}

// The mode without the bits of group and others: what the owner may do stays, a read-only mark too.
mode_t ownerOnly(mode_t mode) { return mode & ~static_cast<mode_t>(077); }

}  // namespace

void makePrivateFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (!folder.parent_path().empty()) fs::create_directories(folder.parent_path(), ec);
        if (!ec && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ec.assign(errno, std::generic_category());
        if (ec) logUnexpectedError("makePrivateFolder", folder.string() + ": " + ec.message());
    }
    changeMode(AT_FDCWD, folder.c_str(), true, folder.string(), "makePrivateFolder", ownerOnly);
}

void makePrivateFile(const std::filesystem::path& file) {
    changeMode(AT_FDCWD, file.c_str(), false, file.string(), "makePrivateFile",
               [](mode_t) { return static_cast<mode_t>(S_IRUSR | S_IWUSR); });
}

void makePrivateDatabases(const std::filesystem::path& folder) {
    const auto isDatabase = [](std::string name) {
        for (const char* journal : {"-journal", "-wal", "-shm"})
            if (name.size() > std::strlen(journal) && name.ends_with(journal))
                name.resize(name.size() - std::strlen(journal));
        return name.ends_with(".sqlite") || name.ends_with(".swap");
    };
    // The folder itself is not entered through a link either.
    const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirfd < 0) {
        if (errno != ENOENT) logUnexpectedError("makePrivateDatabases", folder.string() + ": " + std::strerror(errno));
        return;
    }
    const int listing = ::dup(dirfd);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0) ::close(listing);
        ::close(dirfd);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (isDatabase(name))
            changeMode(dirfd, name.c_str(), false, (folder / name).string(), "makePrivateDatabases", ownerOnly);
    }
    ::closedir(entries);
    ::close(dirfd);
}

void logDatabaseError(const std::string& routine, const std::string& message) {
    debugLog("Databasefout in " + routine + ": " + message);
}

void logUnexpectedError(const std::string& routine, const std::string& message) {
    debugLog("Onverwachte fout in " + routine + ": " + message);
}

}  // namespace Platform
