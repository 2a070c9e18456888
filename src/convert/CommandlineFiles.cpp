#include "convert/CommandlineFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>

#include "core/Language.h"
#include "core/NumberText.h"
#include "core/SystemReason.h"
#include "core/TempFiles.h"
#include "writers/XlsxBook.h"

namespace fs = std::filesystem;

namespace cmdfiles {

namespace {

// The messages, one list text of the language table in the order of this enum.
enum Message {
    kInputNotFound,
    kInputUnreadable,
    kInputIsFolder,
    kInputNoData,
    kInputTooLarge,
    kOutputIsFolder,
    kOutputNotWritable,
    kOutputNoReader,
    kOutputCannotWrite,
    kSplitIntoParts,
    kPartsToStream,
};

std::string text(Message which, std::initializer_list<std::string_view> args) {
    return tekstRegel(TextId::InputFileNotFound, which,
                      "invoerbestand niet gevonden: %1\nhet invoerbestand kan niet worden gelezen: %1 (%2)\nde "
                      "invoer is een map, geen bestand: %1\ner kwam binnen %1 seconden niets uit de pijp: %2\nde "
                      "invoer uit de pijp is groter dan %1 MB: %2\nde uitvoer is een map: %1\nde uitvoer is geen "
                      "bestand, apparaat of pijp waarin geschreven kan worden: %1\ngeen programma leest uit de pijp: "
                      "%1\ner kan niet naar de uitvoer worden geschreven: %1 (%2)\nhoogstens %1 rijen per bestand: "
                      "geschreven als %2 deelbestanden: %3\neen apparaat of pijp neemt \u00e9\u00e9n bestand, maar "
                      "er gaan hoogstens %1 rijen in \u00e9\u00e9n bestand: %2",
                      args);
}

std::string systemText(int error) { return sysreason::fromErrno(error); }

// A count as the interface language writes it ("500.000" in Dutch, "500,000" in English).
std::string count(std::uint64_t n) { return numbertext::shown(static_cast<double>(n), 0); }

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

constexpr std::size_t kBlock = 1 << 20;

// Copies a pipe or device into `copy`: waits at most limits.firstDataWaitMs for the first byte or
// the end, then reads to the end. Answers the problem or "".
std::string copyStream(const fs::path& input, const fs::path& copy, const PipeLimits& limits) {
    Fd in(::open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (in.fd < 0) return text(kInputUnreadable, {input.string(), systemText(errno)});
    // A FIFO that no program has opened for writing yet gives nothing: wait a while, not forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.firstDataWaitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{in.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0) break;
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return text(kInputUnreadable, {input.string(), systemText(errno)});
        return text(kInputNoData, {count((limits.firstDataWaitMs + 999) / 1000), input.string()});
    }
    ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);

    std::error_code ec;
    fs::create_directories(copy.parent_path(), ec);
    Fd out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0) return text(kInputUnreadable, {input.string(), systemText(errno)});
    std::unique_ptr<char[]> block(new char[kBlock]);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(in.fd, block.get(), kBlock);
        if (n < 0) {
            if (errno == EINTR) continue;
            return text(kInputUnreadable, {input.string(), systemText(errno)});
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        if (total > limits.maxBytes)
            return text(kInputTooLarge, {count(limits.maxBytes >> 20), input.string()});
        if (const int error = tempfiles::writeAll(out.fd, block.get(), static_cast<std::size_t>(n)))
            return text(kInputUnreadable, {input.string(), systemText(error)});
    }
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) return text(kInputUnreadable, {input.string(), systemText(errno)});
    return {};
}

}  // namespace

Input prepareInput(const fs::path& input, const fs::path& privateFolder, const PipeLimits& limits) {
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return {{}, text(kInputNotFound, {input.string()})};
        return {{}, text(kInputUnreadable, {input.string(), systemText(error)})};
    }
    if (S_ISDIR(st.st_mode)) return {{}, text(kInputIsFolder, {input.string()})};
    if (S_ISREG(st.st_mode)) {
        Fd in(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.fd < 0) return {{}, text(kInputUnreadable, {input.string(), systemText(errno)})};
        return {input, {}};
    }
    // Read once, into a copy under the input's own name (the name the facts and rows record).
    std::string name = input.filename().string();
    if (name.empty() || name == "." || name == "..") name = "input";
    const fs::path copy = privateFolder / "input" / name;
    std::string problem = copyStream(input, copy, limits);
    if (!problem.empty()) {
        std::error_code ec;
        fs::remove(copy, ec);
        return {{}, std::move(problem)};
    }
    return {copy, {}};
}

Output::Output(const fs::path& output) : output_(output), file_(output) {
    struct stat st {};
    struct stat link {};
    if (::lstat(output.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link is written through: the file it points to is replaced (its temporary file beside
        // that file), the link stays. A link that points nowhere is refused.
        std::error_code ec;
        const fs::path points = fs::read_symlink(output, ec);
        if (::stat(output.c_str(), &st) != 0) {
            problem_ = tekst(TextId::TheOutputFile1,
                             "het uitvoerbestand %1 is een koppeling naar %2, dat niet bestaat; er is niets geschreven",
                             {output.string(), ec ? std::string() : points.string()});
            return;
        }
        if (S_ISREG(st.st_mode)) {
            const fs::path real = fs::canonical(output, ec);
            if (!ec) file_ = real;
            return;
        }
    }
    if (::stat(output.c_str(), &st) != 0) {
        // Nothing there yet (or a folder that is missing, which the writer reports).
        return;
    }
    if (S_ISREG(st.st_mode)) return;
    if (S_ISDIR(st.st_mode)) {
        problem_ = text(kOutputIsFolder, {output.string()});
        return;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        fd_ = tempfiles::openStreamForWriting(output);
        if (fd_ < 0) {
            const int error = errno;
            problem_ = S_ISFIFO(st.st_mode) && error == ENXIO
                           ? text(kOutputNoReader, {output.string()})
                           : text(kOutputCannotWrite, {output.string(), systemText(error)});
        }
        return;
    }
    // A block device (a disk) or a socket is never written.
    problem_ = text(kOutputNotWritable, {output.string()});
}

Output::~Output() {
    if (fd_ >= 0) ::close(fd_);
}

std::string Output::copyIn(const fs::path& file) {
    if (fd_ < 0) return text(kOutputCannotWrite, {output_.string(), systemText(EBADF)});
    Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return text(kOutputCannotWrite, {output_.string(), systemText(errno)});
    // A reader that goes away gives EPIPE here instead of ending the process.
    sigset_t pipeSignal, saved;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &saved);
    std::unique_ptr<char[]> block(new char[kBlock]);
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in.fd, block.get(), kBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        if ((error = tempfiles::writeAll(fd_, block.get(), static_cast<std::size_t>(n))) != 0) break;
    }
    if (error == EPIPE) {
        const timespec none{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error == 0 ? std::string() : text(kOutputCannotWrite, {output_.string(), systemText(error)});
}

std::optional<WrittenFiles::Identity> WrittenFiles::identityOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                    static_cast<std::int64_t>(st.st_size)};
}

bool WrittenFiles::isNew(const fs::path& file, const std::optional<Identity>& before) {
    const std::optional<Identity> now = identityOf(file);
    if (!now) return false;
    // A writer puts a new file in place (written beside it, then renamed), or writes the file again.
    return !before || before->device != now->device || before->inode != now->inode ||
           before->modified != now->modified || before->size != now->size;
}

WrittenFiles::WrittenFiles(const fs::path& target, std::int64_t maxParts)
    : target_(target), target0_(identityOf(target)) {
    for (std::int64_t n = 1; n <= maxParts; ++n) parts0_.push_back(identityOf(xlsx::partFileName(target, n)));
}

bool WrittenFiles::targetWritten() const { return isNew(target_, target0_); }

std::vector<fs::path> WrittenFiles::partsWritten() const {
    std::vector<fs::path> parts;
    for (std::size_t i = 0; i < parts0_.size(); ++i) {
        const fs::path part = xlsx::partFileName(target_, static_cast<std::int64_t>(i) + 1);
        if (!isNew(part, parts0_[i])) break;
        parts.push_back(part);
    }
    return parts;
}

namespace {

// The path with its folder resolved canonically (as far as it exists) and its last element kept.
fs::path resolvedFolder(const fs::path& path) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
    return ec ? path.lexically_normal() : folder / path.filename();
}

// Whether `inner` is `outer` or lies below it (both resolved).
bool isWithin(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end()) break;  // a trailing "/"
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// The device and inode of an existing file or folder (links followed).
std::optional<std::pair<dev_t, ino_t>> identityAt(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// Whether `path` or a folder above it is the folder `own` itself, by device and inode: the same
// folder reached through a bind mount, another mount of its file system or any other path to it.
// Or whether `path` is one of the files that folder holds (a hard link to the data set elsewhere).
bool reachesFolder(const fs::path& path, const std::pair<dev_t, ino_t>& own, const fs::path& ownFolder) {
    if (const auto file = identityAt(path)) {
        if (*file == own) return true;
        std::error_code ec;
        for (fs::directory_iterator it(ownFolder, ec), end; !ec && it != end; it.increment(ec)) {
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == file->first &&
                st.st_ino == file->second)
                return true;
        }
    }
    for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (const auto id = identityAt(folder); id && *id == own) return true;
        if (folder == folder.root_path()) break;
    }
    return false;
}

}  // namespace

std::optional<fs::path> ownFolderHolding(const fs::path& output, const std::vector<fs::path>& ownFolders) {
    // Where a write would land: a link at the output path is followed, link by link.
    fs::path target = fs::absolute(output).lexically_normal();
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
        std::error_code ec;
        const fs::path points = fs::read_symlink(target, ec);
        if (ec) break;
        target = (points.is_absolute() ? points : target.parent_path() / points).lexically_normal();
    }
    // Both the path as given and the place it resolves to: neither may lie in an own folder.
    const fs::path candidates[] = {resolvedFolder(fs::absolute(output).lexically_normal()), resolvedFolder(target)};
    for (const fs::path& folder : ownFolders) {
        if (folder.empty()) continue;
        std::error_code ec;
        fs::path own = fs::weakly_canonical(fs::absolute(folder), ec);
        if (ec) own = fs::absolute(folder).lexically_normal();
        for (const fs::path& candidate : candidates)
            if (isWithin(candidate, own)) return folder;
        // The folder itself, whatever the path to it: a bind mount of it compares by its identity.
        if (const auto ownIdentity = identityAt(own))
            for (const fs::path& candidate : candidates)
                if (reachesFolder(candidate, *ownIdentity, own)) return folder;
    }
    return std::nullopt;
}

std::string splitWarning(std::int64_t splitRows, const std::vector<fs::path>& parts) {
    std::string names;
    for (const fs::path& p : parts) {
        if (!names.empty()) names += ", ";
        names += p.string();
    }
    return text(kSplitIntoParts, {count(static_cast<std::uint64_t>(splitRows)), count(parts.size()), names});
}

std::string partsToStreamProblem(std::int64_t splitRows, const fs::path& output) {
    return text(kPartsToStream, {count(static_cast<std::uint64_t>(splitRows)), output.string()});
}

}  // namespace cmdfiles
