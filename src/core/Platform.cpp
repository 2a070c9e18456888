#include "core/Platform.h"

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
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

namespace {

// The entry at `path` opened without following a link, and only when it is a plain file or folder
// of this user (a device or pipe is never opened): -1 otherwise. `st` is its state.
int openOwnEntry(const std::filesystem::path& path, bool folder, struct stat& st) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return -1;
    if (folder ? !S_ISDIR(link.st_mode) : !S_ISREG(link.st_mode)) return -1;  // a link among them
    if (link.st_uid != ::getuid()) return -1;  // another user's file keeps its mode
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (folder ? O_DIRECTORY : 0);
    int fd = ::open(path.c_str(), O_RDONLY | flags);
    // A file its owner may only write (or not even read) is still its owner's to narrow.
    if (fd < 0 && errno == EACCES && !folder) fd = ::open(path.c_str(), O_WRONLY | flags);
    if (fd < 0) return -1;
    // Whatever was opened must still be the entry looked at.
    if (::fstat(fd, &st) != 0 || st.st_dev != link.st_dev || st.st_ino != link.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gives the entry `mode(old mode)`; failures are logged under `routine`.
void changeMode(const std::filesystem::path& path, bool folder, const char* routine,
                const std::function<mode_t(mode_t)>& mode) {
    struct stat st {};
    const int fd = openOwnEntry(path, folder, st);
    if (fd < 0) return;
    const mode_t old = st.st_mode & 07777;
    const mode_t wanted = mode(old);
    if (wanted != old && ::fchmod(fd, wanted) != 0)
        logUnexpectedError(routine, path.string() + ": " + std::strerror(errno));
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
    narrowToOwner(folder);
}

void narrowToOwner(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    changeMode(path, S_ISDIR(st.st_mode), "narrowToOwner", ownerOnly);
}

void makePrivateFile(const std::filesystem::path& file) {
    changeMode(file, false, "makePrivateFile", [](mode_t) { return static_cast<mode_t>(S_IRUSR | S_IWUSR); });
}

void makePrivateDatabases(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const auto isDatabase = [](std::string name) {
        for (const char* journal : {"-journal", "-wal", "-shm"})
            if (name.size() > std::strlen(journal) && name.ends_with(journal))
                name.resize(name.size() - std::strlen(journal));
        return name.ends_with(".sqlite") || name.ends_with(".swap");
    };
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isDatabase(it->path().filename().string())) changeMode(it->path(), false, "makePrivateDatabases", ownerOnly);
    if (ec) logUnexpectedError("makePrivateDatabases", folder.string() + ": " + ec.message());
}

void logDatabaseError(const std::string& routine, const std::string& message) {
    debugLog("Databasefout in " + routine + ": " + message);
}

void logUnexpectedError(const std::string& routine, const std::string& message) {
    debugLog("Onverwachte fout in " + routine + ": " + message);
}

}  // namespace Platform
