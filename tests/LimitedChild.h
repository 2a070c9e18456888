#pragma once
// Runs a piece of a test in a child process under the limits a user's machine may set: a file-size
// limit (setrlimit, as `ulimit -f` sets it, its signal as a shell leaves it) and folders that are
// full or small (a tmpfs of a given size mounted over them, in a mount namespace of the child's
// own, so nothing outside the child sees it). The child's standard error is caught, so a test can
// tell that no library printed there; what the piece reports comes back as text.
//
// Mounting needs the right to make a mount namespace (root, or a user namespace); where the system
// refuses, the outcome says why and the test skips.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

struct SmallFolder {
    std::filesystem::path folder;  // made when missing; what was in it is hidden for the child
    std::uint64_t bytes = 0;       // the size of the file system mounted over it
    bool fill = false;             // filled up to the last byte before the piece runs
    std::uint64_t inodes = 0;      // the number of files it holds (its root counts); 0: tmpfs's default
};

struct ChildLimits {
    std::uint64_t fileSize = 0;  // bytes; 0: no limit
    // The limit's signal ignored (as the command line does), so a write past it fails with EFBIG;
    // else as a shell leaves it (the process ends unless the code under test ignores it).
    bool ignoreFileSizeSignal = false;
    std::vector<SmallFolder> small;
};

struct ChildOutcome {
    std::string skip;    // why the limits could not be set; the piece did not run
    int status = -1;     // the piece's answer (its exit status)
    std::string text;    // what the piece reported
    std::string stderrText;  // what reached the child's standard error
};

namespace limitedchild {

inline std::string readAll(int fd) {
    std::string text;
    char block[4096];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(n));
    return text;
}

inline void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Mounts the small folders; answers why not, or empty.
inline std::string mountSmallFolders(const std::vector<SmallFolder>& small) {
    if (small.empty()) return {};
    if (::unshare(CLONE_NEWNS) != 0) return "no mount namespace can be made here (unshare: " + std::string(std::strerror(errno)) + ")";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "the mounts cannot be made private (" + std::string(std::strerror(errno)) + ")";
    for (const SmallFolder& s : small) {
        std::error_code ec;
        std::filesystem::create_directories(s.folder, ec);
        std::string options = "size=" + std::to_string(s.bytes) + ",mode=1777";
        if (s.inodes > 0) options += ",nr_inodes=" + std::to_string(s.inodes);
        if (::mount("tmpfs", s.folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return "no tmpfs can be mounted here (" + std::string(std::strerror(errno)) + ")";
        if (s.fill) {
            const std::filesystem::path filler = s.folder / "filler";
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0) return "the small folder cannot be filled";
            const std::string block(4096, 'x');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            ::write(fd, block.data(), 1);  // the last bytes of a block
            ::close(fd);
        }
    }
    return {};
}

}  // namespace limitedchild

// Runs `piece` in a child under `limits`; the piece answers its status and puts what it reports
// in its text.
inline ChildOutcome runLimited(const ChildLimits& limits, const std::function<int(std::string& text)>& piece) {
    ChildOutcome outcome;
    int textPipe[2], errPipe[2], skipPipe[2];
    if (::pipe(textPipe) != 0 || ::pipe(errPipe) != 0 || ::pipe(skipPipe) != 0) {
        outcome.skip = "no pipe";
        return outcome;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        outcome.skip = "no child process";
        return outcome;
    }
    if (child == 0) {
        ::close(textPipe[0]);
        ::close(errPipe[0]);
        ::close(skipPipe[0]);
        ::dup2(errPipe[1], 2);
        std::string skip = limitedchild::mountSmallFolders(limits.small);
        if (skip.empty() && limits.fileSize > 0) {
            std::signal(SIGXFSZ, limits.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
            rlimit small{};
            ::getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = limits.fileSize;
            if (::setrlimit(RLIMIT_FSIZE, &small) != 0) skip = "no file-size limit can be set here";
        }
        if (!skip.empty()) {
            limitedchild::writeAll(skipPipe[1], skip);
            ::_exit(0);
        }
        std::string text;
        int status = 120;
        // The child never goes back into the test runner.
        try {
            status = piece(text);
        } catch (const std::exception& e) {
            text += std::string("exception: ") + e.what() + "\n";
        } catch (...) {
            text += "exception\n";
        }
        limitedchild::writeAll(textPipe[1], text);
        ::_exit(status);
    }
    ::close(textPipe[1]);
    ::close(errPipe[1]);
    ::close(skipPipe[1]);
    int status = -1;
    ::waitpid(child, &status, 0);
    outcome.skip = limitedchild::readAll(skipPipe[0]);
    outcome.text = limitedchild::readAll(textPipe[0]);
    outcome.stderrText = limitedchild::readAll(errPipe[0]);
    ::close(textPipe[0]);
    ::close(errPipe[0]);
    ::close(skipPipe[0]);
    if (WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.status = 128 + WTERMSIG(status);
    return outcome;
}

}  // namespace kvtest
