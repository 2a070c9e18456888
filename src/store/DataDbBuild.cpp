#include "store/DataDbBuild.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "core/StopCleanup.h"
#include "core/TempFiles.h"

namespace fs = std::filesystem;

namespace CAMTMT940 {

namespace {

// fsync of a file or folder by path; answers errno, 0 when done.
int syncPath(const fs::path& path, bool folder) {
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return errno;
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

// The journal SQLite keeps beside a database file.
fs::path journalOf(const fs::path& file) { return fs::path(file.string() + "-journal"); }

}  // namespace

DataDbBuild::DataDbBuild(fs::path target) : target_(std::move(target)) {
    tempfiles::removeLeftovers(target_.parent_path());
    // SQLite keeps its journal beside the file under the file's name plus "-journal".
    file_ = tempfiles::createBeside(target_, nullptr, std::string_view("-journal").size());
    // A run stopped by a signal removes the unfinished build too (core/StopCleanup.h).
    stopcleanup::remove(file_);
    stopcleanup::remove(journalOf(file_));
}

DataDbBuild::~DataDbBuild() {
    if (!committed_ && !file_.empty()) tempfiles::removeDatabaseFiles(file_);
    forgetOnStop();
}

void DataDbBuild::forgetOnStop() {
    if (file_.empty()) return;
    stopcleanup::forget(file_);
    stopcleanup::forget(journalOf(file_));
}

int DataDbBuild::commit() {
    if (committed_) return 0;
    // The readers write with syncing switched off: the whole file goes to disk before it becomes
    // the data set.
    if (const int err = syncPath(file_, false); err != 0) return err;
    if (::rename(file_.c_str(), target_.c_str()) != 0) return errno;
    // The name removed on a signal is gone now: the file is the target.
    forgetOnStop();
    committed_ = true;
    tempfiles::removeSideFiles(target_);
    const fs::path folder = target_.parent_path();
    syncPath(folder.empty() ? fs::path(".") : folder, true);
    return 0;
}

namespace {

// How often the thread looks at the file, and when it syncs what was written since its last sync.
// The sync before the rename (DataDbBuild::commit) has the disk take every byte not synced yet out of
// its cache: writing the pages out without a sync (sync_file_range) leaves that to it. On a virtual
// disk that was 40 to 90 ms for the 80 MB of a 300,000-entry CAMT file, all of it after the last row
// and before the data set was in place, against 6 to 12 ms when the thread had synced every 8 MB
// meanwhile. So the thread syncs (fdatasync) whenever the file has grown by 8 MB since its last
// sync, or by a sixteenth of what it had synced when that is more: the commit's sync is left at most
// that much, and a file of gigabytes is synced some seventy times, not hundreds. These
// syncs only bring that work forward, on this thread, which is the only one to wait for them; the
// commit's sync stays what makes the file safe, so the build stays complete or absent either way.
constexpr std::int64_t kSyncBytes = std::int64_t{8} << 20;
constexpr std::int64_t kSyncShare = 16;
// Between those syncs, where the system has a way to start the writing of a range without waiting
// for it (Linux): every 4 MB written is sent on its way at once, so that the disk works beside the
// writer and a sync, which waits for what is still unwritten, finds little of that left. Starting the
// writing commits no journal and flushes no cache; it costs the writer nothing of its own. The
// thread then looks every 10 ms.
#if defined(__linux__)
constexpr bool kStartsWriting = true;
constexpr std::chrono::milliseconds kWritebackLook{10};
#else
constexpr bool kStartsWriting = false;
constexpr std::chrono::milliseconds kWritebackLook{40};
#endif
constexpr std::int64_t kStartBytes = std::int64_t{4} << 20;

}  // namespace

BuildWriteback::BuildWriteback(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ >= 0) thread_ = std::jthread([this] { run(); });
}

BuildWriteback::~BuildWriteback() {
    if (fd_ < 0) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
}

void BuildWriteback::run() {
    std::int64_t synced = 0;   // the file's size at the thread's last sync
    std::int64_t started = 0;  // and at the last start of writing
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kWritebackLook, [this] { return stop_; })) {
        lock.unlock();
        struct stat st {};
        if (::fstat(fd_, &st) == 0) {
            if (st.st_size - synced >= std::max(kSyncBytes, synced / kSyncShare)) {
                // A failure is the commit's to report: its own sync meets the same disk.
                ::fdatasync(fd_);
                synced = started = st.st_size;
            } else if (kStartsWriting && st.st_size - started >= kStartBytes) {
                startWriting(started, st.st_size - started);
                started = st.st_size;
            }
        }
        lock.lock();
    }
}

// Starts the writing of the range to disk without waiting for it; failures are the commit's.
void BuildWriteback::startWriting([[maybe_unused]] std::int64_t from, [[maybe_unused]] std::int64_t size) {
#if defined(__linux__)
    ::sync_file_range(fd_, from, size, SYNC_FILE_RANGE_WRITE);
#endif
}

}  // namespace CAMTMT940
