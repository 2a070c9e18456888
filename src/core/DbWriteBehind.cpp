// The file system of a connection opened with Writes::Behind (core/Db.h): the database file's page
// writes are copied into a small ring of buffers and handed to the system by a thread of their own,
// so that the thread that builds the pages does not wait while the system takes them into its file
// cache (allocating the cache's pages, the file system's bookkeeping: a tenth to a sixth of a bulk
// insert's time). Every other file (the journal) and every other call go to the system's own file
// system unchanged.
//
// The file reads as if every write had been made at once: any call but a write (and the hint of the
// file's new size, which the system's file system ignores unless a chunk size was set) first waits
// until the ring is empty (a read, the size, a truncation, a lock or unlock, a file control, a sync,
// the close), so nothing SQLite or another connection sees ever differs. A write the system refuses on
// that thread is told to SQLite at its next call on the file and at every call after it, with the system's error number in
// errno as a refusal of its own would have it; at the latest at the commit, which asks the file
// (SQLITE_FCNTL_SYNC) before the journal is removed, whatever the connection's synchronous
// setting: a transaction whose pages did not all reach the file is never committed.

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/Db.h"

namespace {

// Buffers in the ring: with 64 KB pages 2 MB. The thread is woken once a few have gathered (a
// wake-up is a system call on the writing side) or when the ring must be emptied.
constexpr std::size_t kSlots = 32;
constexpr std::size_t kWakeAt = 8;

class Ring {
public:
    explicit Ring(sqlite3_file* real) : real_(real), thread_([this] { run(); }) {}
    ~Ring() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_one();
        thread_.join();
    }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    // Copies the write into the ring; waits while the ring is full. Answers a refusal not yet told.
    int put(const void* bytes, int amount, sqlite3_int64 offset) {
        std::size_t at;
        {
            std::unique_lock lock(mutex_);
            if (failure_ != SQLITE_OK) return tellFailure();
            room_.wait(lock, [this] { return count_ < kSlots; });
            at = (first_ + count_) % kSlots;
        }
        // The slot past the last one queued is this thread's until it is counted.
        Slot& slot = slots_[at];
        if (slot.capacity < static_cast<std::size_t>(amount)) {
            slot.bytes.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(amount)]);
            slot.capacity = slot.bytes ? static_cast<std::size_t>(amount) : 0;
            if (!slot.bytes) return SQLITE_NOMEM;
        }
        std::memcpy(slot.bytes.get(), bytes, static_cast<std::size_t>(amount));
        slot.amount = amount;
        slot.offset = offset;
        bool wake;
        {
            std::lock_guard lock(mutex_);
            ++count_;
            wake = count_ >= kWakeAt && !busy_;
        }
        if (wake) work_.notify_one();
        return SQLITE_OK;
    }

    // Waits until every write queued has been made. Answers a refusal not yet told.
    int drain() {
        std::unique_lock lock(mutex_);
        if (count_ > 0) {
            draining_ = true;
            work_.notify_one();
            empty_.wait(lock, [this] { return count_ == 0; });
            draining_ = false;
        }
        return failure_ == SQLITE_OK ? SQLITE_OK : tellFailure();
    }

private:
    struct Slot {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t capacity = 0;
        int amount = 0;
        sqlite3_int64 offset = 0;
    };

    // Under the lock: the first refusal, with its error number where SQLite looks for it. It is told
    // at every call from then on, not once: SQLite takes a failed read as the failure of one statement
    // only and would go on to commit a transaction that lacks the refused page.
    int tellFailure() {
        errno = failureErrno_;
        return failure_;
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            busy_ = false;
            work_.wait(lock, [this] { return stop_ || count_ >= kWakeAt || (draining_ && count_ > 0); });
            if (count_ == 0 && stop_) return;
            busy_ = true;
            while (count_ > 0) {
                Slot& slot = slots_[first_];
                lock.unlock();
                errno = 0;
                const int rc = real_->pMethods->xWrite(real_, slot.bytes.get(), slot.amount, slot.offset);
                const int error = errno;
                lock.lock();
                if (rc != SQLITE_OK && failure_ == SQLITE_OK) {
                    failure_ = rc;
                    failureErrno_ = error;
                }
                first_ = (first_ + 1) % kSlots;
                --count_;
                room_.notify_one();
            }
            empty_.notify_all();
        }
    }

    sqlite3_file* real_;
    std::mutex mutex_;
    std::condition_variable work_, room_, empty_;
    Slot slots_[kSlots];
    std::size_t first_ = 0;  // the oldest write queued
    std::size_t count_ = 0;  // writes queued, not yet made
    bool busy_ = false;      // the thread is making writes and needs no wake-up
    bool draining_ = false;
    bool stop_ = false;
    int failure_ = SQLITE_OK;
    int failureErrno_ = 0;
    std::thread thread_;  // last: it starts when everything above exists
};

// A database file: the ring in front of the system's own file, which lies right behind it.
struct BehindFile {
    sqlite3_file base;  // first, as SQLite expects
    Ring* ring;         // made at the first write
    sqlite3_file* real;
    bool chunked;       // a chunk size was set: the system's file system grows the file itself
};

BehindFile* behind(sqlite3_file* f) { return reinterpret_cast<BehindFile*>(f); }

// Before any call on the system's file: every queued write made.
int drained(sqlite3_file* f) {
    BehindFile* b = behind(f);
    return b->ring ? b->ring->drain() : SQLITE_OK;
}

int closeFile(sqlite3_file* f) {
    BehindFile* b = behind(f);
    if (b->ring) {
        b->ring->drain();  // a refusal now has no transaction left to fail
        delete b->ring;
        b->ring = nullptr;
    }
    return b->real->pMethods ? b->real->pMethods->xClose(b->real) : SQLITE_OK;
}

int readFile(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    if (const int rc = drained(f); rc != SQLITE_OK) return rc;
    return behind(f)->real->pMethods->xRead(behind(f)->real, out, amount, offset);
}

int writeFile(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
    BehindFile* b = behind(f);
    if (!b->ring) {
        // No exception may pass through SQLite: a ring that cannot be made (no memory, no thread)
        // leaves the writes direct.
        try {
            b->ring = new Ring(b->real);
        } catch (...) {
            b->ring = nullptr;
        }
        if (!b->ring) return b->real->pMethods->xWrite(b->real, in, amount, offset);
    }
    return b->ring->put(in, amount, offset);
}

int truncateFile(sqlite3_file* f, sqlite3_int64 size) {
    if (const int rc = drained(f); rc != SQLITE_OK) return rc;
    return behind(f)->real->pMethods->xTruncate(behind(f)->real, size);
}

int syncFile(sqlite3_file* f, int flags) {
    if (const int rc = drained(f); rc != SQLITE_OK) return rc;
    return behind(f)->real->pMethods->xSync(behind(f)->real, flags);
}

int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    if (const int rc = drained(f); rc != SQLITE_OK) return rc;
    return behind(f)->real->pMethods->xFileSize(behind(f)->real, size);
}

int lockFile(sqlite3_file* f, int level) {
    if (const int rc = drained(f); rc != SQLITE_OK) return rc;
    return behind(f)->real->pMethods->xLock(behind(f)->real, level);
}

int unlockFile(sqlite3_file* f, int level) {
    const int rc = drained(f);
    const int unlocked = behind(f)->real->pMethods->xUnlock(behind(f)->real, level);
    return rc != SQLITE_OK ? rc : unlocked;
}

int checkReservedLock(sqlite3_file* f, int* out) {
    if (const int rc = drained(f); rc != SQLITE_OK) return rc;
    return behind(f)->real->pMethods->xCheckReservedLock(behind(f)->real, out);
}

int fileControl(sqlite3_file* f, int op, void* arg) {
    BehindFile* b = behind(f);
    // The hint SQLite gives each time it writes pages beyond the file's end: the system's file
    // system acts on it only when a chunk size was set (it then writes the file's new end itself,
    // which must follow the writes queued), otherwise it is answered here without waiting.
    if (op == SQLITE_FCNTL_CHUNK_SIZE && arg) b->chunked = *static_cast<int*>(arg) > 0;
    if (op == SQLITE_FCNTL_SIZE_HINT && !b->chunked) return SQLITE_OK;
    // The commit asks for SQLITE_FCNTL_SYNC before it removes the journal: a refusal is told there.
    if (const int rc = drained(f); rc != SQLITE_OK) return rc;
    return behind(f)->real->pMethods->xFileControl(behind(f)->real, op, arg);
}

int sectorSize(sqlite3_file* f) { return behind(f)->real->pMethods->xSectorSize(behind(f)->real); }

int deviceCharacteristics(sqlite3_file* f) {
    return behind(f)->real->pMethods->xDeviceCharacteristics(behind(f)->real);
}

int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    if (const int rc = drained(f); rc != SQLITE_OK) return rc;
    return behind(f)->real->pMethods->xShmMap(behind(f)->real, region, size, extend, out);
}

int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    if (const int rc = drained(f); rc != SQLITE_OK) return rc;
    return behind(f)->real->pMethods->xShmLock(behind(f)->real, offset, n, flags);
}

void shmBarrier(sqlite3_file* f) { behind(f)->real->pMethods->xShmBarrier(behind(f)->real); }

int shmUnmap(sqlite3_file* f, int deleteFlag) {
    drained(f);
    return behind(f)->real->pMethods->xShmUnmap(behind(f)->real, deleteFlag);
}

// Version 2: no memory-mapped reads, which would pass the ring by.
const sqlite3_io_methods kBehindMethods = {
    2,         closeFile, readFile, writeFile, truncateFile, syncFile, fileSize,
    lockFile,  unlockFile, checkReservedLock, fileControl, sectorSize, deviceCharacteristics,
    shmMap,    shmLock,  shmBarrier, shmUnmap, nullptr,   nullptr,
};

sqlite3_vfs* systemVfs = nullptr;
sqlite3_vfs behindVfs{};

// The system's file lies right behind BehindFile, aligned as SQLite aligns its own.
constexpr int kRealAt = static_cast<int>((sizeof(BehindFile) + 7) / 8 * 8);

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    if (!(flags & SQLITE_OPEN_MAIN_DB)) return systemVfs->xOpen(systemVfs, name, file, flags, outFlags);
    BehindFile* b = behind(file);
    b->base.pMethods = nullptr;
    b->ring = nullptr;
    b->chunked = false;
    b->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealAt);
    b->real->pMethods = nullptr;
    const int rc = systemVfs->xOpen(systemVfs, name, b->real, flags, outFlags);
    // A file the system could not open is closed by SQLite only through methods it was given.
    if (b->real->pMethods) b->base.pMethods = &kBehindMethods;
    return rc;
}

}  // namespace

const char* dbWriteBehindVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        systemVfs = sqlite3_vfs_find(nullptr);
        behindVfs = *systemVfs;
        behindVfs.szOsFile = kRealAt + systemVfs->szOsFile;
        behindVfs.zName = "korvalis-write-behind";
        behindVfs.pNext = nullptr;
        behindVfs.xOpen = openFile;
        sqlite3_vfs_register(&behindVfs, 0);
    });
    return behindVfs.zName;
}
