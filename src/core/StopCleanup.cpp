#include "core/StopCleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace stopcleanup {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

std::mutex& pathsMutex() {
    static std::mutex m;
    return m;
}

std::vector<fs::path>& paths() {
    static std::vector<fs::path> p;
    return p;
}

// The guards' shared state: changed only under guardMutex(), by the first and the last guard.
std::mutex& guardMutex() {
    static std::mutex m;
    return m;
}
int gGuards = 0;
int gReadFd = -1;
std::atomic<int> gWriteFd{-1};  // what the handler writes to; a lock-free int, safe in a handler
std::thread gWatcher;
struct sigaction gPrevious[kSignalCount];
bool gInstalled[kSignalCount] = {};

extern "C" void onStopSignal(int signal) {
    const int savedErrno = errno;
    const int fd = gWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        (void)!::write(fd, &number, 1);
    }
    errno = savedErrno;
}

void removeRegistered() {
    std::vector<fs::path> now;
    {
        std::lock_guard lock(pathsMutex());
        now = paths();
    }
    // The run goes on while this removes; what it made in the meantime goes in a second pass.
    for (int pass = 0; pass < 3; ++pass) {
        bool left = false;
        for (const fs::path& p : now) {
            std::error_code ec;
            fs::remove_all(p, ec);
            if (fs::exists(fs::symlink_status(p, ec))) left = true;
        }
        if (!left) break;
    }
}

void watch(int readFd) {
    for (;;) {
        unsigned char number = 0;
        const ssize_t n = ::read(readFd, &number, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || number == 0) return;  // the last guard ended
        removeRegistered();
        // Ended by the signal itself, as without a handler: its default action, raised again.
        const int signal = number;
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        ::sigaction(signal, &byDefault, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        ::kill(::getpid(), signal);
        ::_exit(128 + signal);  // only reached where the signal could not end the process
    }
}

}  // namespace

Guard::Guard() {
    std::lock_guard lock(guardMutex());
    if (gGuards++ > 0) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;  // no cleanup on a signal, as before
    gReadFd = fds[0];
    gWriteFd.store(fds[1]);
    gWatcher = std::thread(watch, gReadFd);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction previous {};
        if (::sigaction(kSignals[i], nullptr, &previous) != 0) continue;
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = onStopSignal;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESTART;
        if (::sigaction(kSignals[i], &handler, &gPrevious[i]) == 0) gInstalled[i] = true;
    }
}

Guard::~Guard() {
    std::lock_guard lock(guardMutex());
    if (--gGuards > 0 || gReadFd < 0) return;
    for (std::size_t i = 0; i < kSignalCount; ++i)
        if (gInstalled[i]) {
            ::sigaction(kSignals[i], &gPrevious[i], nullptr);
            gInstalled[i] = false;
        }
    const int writeFd = gWriteFd.exchange(-1);
    const unsigned char end = 0;
    (void)!::write(writeFd, &end, 1);
    if (gWatcher.joinable()) gWatcher.join();
    ::close(writeFd);
    ::close(gReadFd);
    gReadFd = -1;
}

void remove(const fs::path& path) {
    if (path.empty()) return;
    std::lock_guard lock(pathsMutex());
    paths().push_back(path);
}

void forget(const fs::path& path) {
    std::lock_guard lock(pathsMutex());
    auto& p = paths();
    if (const auto it = std::find(p.rbegin(), p.rend(), path); it != p.rend()) p.erase(std::next(it).base());
}

}  // namespace stopcleanup
