/*
 * Makes uniquely named files beside a target, carries the target's group and mode over to its
 * replacement, and sweeps away what dead processes left. createBeside asks replaceRefusal first,
 * then builds a name from the process id and a shared counter, creates the file, and settles group
 * before mode. The sweeps go the other way: they read the id back out of a name, ask
 * processIsGone, check owner and type, and then delete. Building and parsing names share the
 * constants at the top and must change together.
 */
#include "core/TempFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace tempfiles {

namespace {

constexpr std::string_view kMarker = ".korvalis-";
constexpr std::string_view kEnd = ".tmp";
constexpr std::string_view kFolderPrefix = "korvalis-convert-";
constexpr std::string_view kSideSuffixes[] = {"-journal", "-wal", "-shm"};

std::atomic<unsigned long> gCounter{0};

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<pid_t> parsePid(std::string_view digits) {
    // Nine digits at most, so the value fits long and a 32-bit pid_t and from_chars cannot
    // overflow. Zero is refused below, since kill takes it as the caller's whole process group.
    if (!allDigits(digits) || digits.size() > 9) return std::nullopt;
    long value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value <= 0) return std::nullopt;
    return static_cast<pid_t>(value);
}

// The name without one SQLite side-file suffix.
std::string_view withoutSideSuffix(std::string_view name) {
    for (std::string_view suffix : kSideSuffixes)
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            return name.substr(0, name.size() - suffix.size());
    return name;
}

// Whether the entry is a plain file or folder (as asked) of this user, looked at without following
// a link.
bool isOwnPlainEntry(const fs::path& entry, bool folder) {
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return false;
    if (st.st_uid != ::getuid()) return false;
    return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

}  // namespace

std::size_t nameLimit(const fs::path& folder) {
    // pathconf answers -1 on failure and also where there is no limit. An empty folder is what
    // parent_path gives for a bare file name.
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

std::string temporaryName(const std::string& targetName, pid_t pid, unsigned long counter, std::size_t limit) {
    const std::string suffix =
        std::string(kMarker) + std::to_string(pid) + "-" + std::to_string(counter) + std::string(kEnd);
    // With limit 255, process 1234 and counter 7 the suffix takes 20 bytes, so after the leading
    // dot 234 are left for the stem. A limit too small for dot and suffix gives an empty stem and
    // a name longer than the limit.
    const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
    std::size_t cut = std::min(room, targetName.size());
    // Never end the shortened stem inside a UTF-8 sequence.
    if (cut < targetName.size())
        while (cut > 0 && (static_cast<unsigned char>(targetName[cut]) & 0xC0) == 0x80) --cut;
    return "." + targetName.substr(0, cut) + suffix;
}

std::optional<pid_t> ownerOfTemporaryName(const std::string& fullName) {
    const std::string_view name = fullName;
    if (name.size() < 1 + kMarker.size() + 3 + kEnd.size() || name.front() != '.') return std::nullopt;
    if (name.substr(name.size() - kEnd.size()) != kEnd) return std::nullopt;
    // The last marker counts, as the target's own name may contain one. ".a.db.korvalis-12-3.tmp"
    // leaves "12-3", so the owner is 12; "12-3-4" is refused because "3-4" is not all digits.
    const std::size_t at = name.rfind(kMarker);
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    const std::string_view numbers = name.substr(at + kMarker.size(), name.size() - kEnd.size() - at - kMarker.size());
    const std::size_t dash = numbers.find('-');
    if (dash == std::string_view::npos || !allDigits(numbers.substr(dash + 1))) return std::nullopt;
    return parsePid(numbers.substr(0, dash));
}

fs::path createBeside(const fs::path& target, int* fdOut, std::size_t reserve) {
    if (const int refusal = replaceRefusal(target)) throw std::system_error(refusal, std::generic_category(), target.string());
    const fs::path folder = target.parent_path();
    const std::size_t full = nameLimit(folder);
    // The reserve is honoured while more than 64 bytes remain: 255 with a reserve of 8 gives 247,
    // but a limit of 70 stays 70.
    const std::size_t limit = full > reserve + 64 ? full - reserve : full;
    const std::string name = target.filename().string();
    for (int attempt = 0;; ++attempt) {
        const fs::path temporary = folder / temporaryName(name, ::getpid(), gCounter++, limit);
        // O_EXCL refuses a name already taken, even by a link. The counter has moved on by then,
        // so the next attempt tries another name.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // The replaced file's group and mode from the start: a private file's data is never
            // readable by others, not even while it is being written.
            takeReplacedGroup(fd, target);
            if (const std::optional<mode_t> mode = replacedMode(target); mode && ::fchmod(fd, *mode) != 0) {
                // Kept before close and unlink, which may change errno.
                const int error = errno;
                ::close(fd);
                ::unlink(temporary.c_str());
                throw std::system_error(error, std::generic_category(), target.string());
            }
            if (fdOut)
                *fdOut = fd;
            else
                ::close(fd);
            return temporary;
        }
        // EEXIST is tried again after attempts 0 to 100, so there are 102 tries at most; any other
        // error ends the loop at once.
        if (errno != EEXIST || attempt > 100)
            throw std::system_error(errno, std::generic_category(), target.string());
    }
}

std::optional<mode_t> replacedMode(const fs::path& target) {
    struct stat st {};
    if (target.empty() || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Set-id and sticky bits are dropped: 04755 becomes 0755, and 0460 becomes 0660.
    return static_cast<mode_t>((st.st_mode & 0777) | S_IRUSR | S_IWUSR);
}

int replaceRefusal(const fs::path& target) {
    struct stat st {};
    if (target.empty() || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // Marked read-only (no one may write it), or not this user's to write (for root the mark alone
    // counts, as the system lets root write anything).
    if ((st.st_mode & 0222) == 0) return EACCES;
    if (::access(target.c_str(), W_OK) != 0 && errno == EACCES) return EACCES;
    return 0;
}

void takeReplacedGroup(int fd, const fs::path& target) {
    struct stat st {};
    if (target.empty() || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    struct stat own {};
    if (::fstat(fd, &own) != 0 || own.st_gid == st.st_gid) return;
    // Only a group the user belongs to can be given (EPERM otherwise): then the file keeps the
    // user's own group, as any new file of the user.
    [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
}

int takeReplacedMode(const fs::path& file, const fs::path& target) {
    if (const int refusal = replaceRefusal(target)) return refusal;
    // Read access is enough, since changing mode and group depends on owning the file, not on how
    // it was opened. One descriptor keeps both changes on the same file, and O_NOFOLLOW makes a
    // link fail.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    takeReplacedGroup(fd, target);
    const std::optional<mode_t> mode = replacedMode(target);
    const int error = mode && ::fchmod(fd, *mode) != 0 ? errno : 0;
    ::close(fd);
    return error;
}

void removeDatabaseFiles(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    removeSideFiles(file);
}

void removeSideFiles(const fs::path& file) {
    std::error_code ec;
    for (std::string_view suffix : kSideSuffixes) {
        fs::path side = file;
        // += lengthens the file name itself ("a.db" to "a.db-wal"), where / would look inside a
        // folder of that name.
        side += std::string(suffix);
        fs::remove(side, ec);
    }
}

bool processIsGone(pid_t pid) {
    if (pid <= 0) return false;
    // Signal 0 sends nothing and just tests the id. EPERM means the process exists under another
    // user, so it counts as alive, as does an unrelated process that has since taken the number.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

int removeLeftovers(const fs::path& folder) {
    int removed = 0;
    try {
        std::error_code ec;
        fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
        if (ec) return 0;
        const pid_t self = ::getpid();
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            const fs::path entry = it->path();
            // The suffix comes off first, so ".a.korvalis-12-3.tmp-journal" is traced to process
            // 12 like its database.
            const std::optional<pid_t> owner =
                ownerOfTemporaryName(std::string(withoutSideSuffix(entry.filename().string())));
            if (!owner || *owner == self || !processIsGone(*owner)) continue;
            if (!isOwnPlainEntry(entry, false)) continue;
            // unlink never follows a link: should the entry have become one meanwhile, only the
            // link would go.
            if (::unlink(entry.c_str()) == 0) ++removed;
        }
    } catch (const std::exception&) {
        // A folder that cannot be listed keeps what it holds.
    }
    return removed;
}

std::string privateFolderPrefix() { return std::string(kFolderPrefix) + std::to_string(::getpid()) + "-"; }

int removeLeftoverFolders(const fs::path& folder) {
    int removed = 0;
    try {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) return 0;
        const pid_t self = ::getpid();
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            const fs::path entry = it->path();
            const std::string name = entry.filename().string();
            if (name.rfind(kFolderPrefix, 0) != 0) continue;
            const std::string_view rest = std::string_view(name).substr(kFolderPrefix.size());
            const std::size_t dash = rest.find('-');
            // "1234-Ab3xYz" has 11 characters with the dash at 4, and 11 - 4 - 1 = 6, so it
            // passes.
            if (dash == std::string_view::npos || rest.size() - dash - 1 != 6) continue;
            const std::optional<pid_t> owner = parsePid(rest.substr(0, dash));
            if (!owner || *owner == self || !processIsGone(*owner)) continue;
            if (!isOwnPlainEntry(entry, true)) continue;
            // remove_all removes links inside the folder as links; it never enters their targets.
            std::error_code removeEc;
            // On failure remove_all answers the largest count value, so the count alone would
            // pass. A folder removed in part is not counted.
            if (fs::remove_all(entry, removeEc) > 0 && !removeEc) ++removed;
        }
    } catch (const std::exception&) {
        // A folder that cannot be listed keeps what it holds.
    }
    return removed;
}

int openStreamForWriting(const std::filesystem::path& target) {
    struct stat st {};
    const bool pipe = ::stat(target.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (pipe ? O_NONBLOCK : 0));
    // Blocking writes come back here, or writeAll would end with EAGAIN as soon as the pipe is
    // full.
    if (fd >= 0 && pipe) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // write may take just part of the data: with 4 of 10 bytes written, the next round sends
        // the other 6 from data + 4.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace tempfiles
