#include "core/Platform.h"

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

void makePrivateFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) fs::create_directories(folder, ec);
    if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) logUnexpectedError("makePrivateFolder", folder.string() + ": " + ec.message());
}

void makePrivateFile(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec) logUnexpectedError("makePrivateFile", file.string() + ": " + ec.message());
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
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statEc;
        const fs::file_status status = it->symlink_status(statEc);
        if (statEc || !fs::is_regular_file(status) || !isDatabase(it->path().filename().string())) continue;
        const fs::perms mode = status.permissions();
        if ((mode & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none) continue;
        std::error_code chmodEc;
        fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, chmodEc);
        if (chmodEc) logUnexpectedError("makePrivateDatabases", it->path().string() + ": " + chmodEc.message());
    }
    if (ec) logUnexpectedError("makePrivateDatabases", folder.string() + ": " + ec.message());
}

void logDatabaseError(const std::string& routine, const std::string& message) {
    debugLog("Databasefout in " + routine + ": " + message);
}

void logUnexpectedError(const std::string& routine, const std::string& message) {
    debugLog("Onverwachte fout in " + routine + ": " + message);
}

}  // namespace Platform
