// The file system a connection opened with TempData::InMemoryFiles uses: the database file itself and
// every named file go to the system's own file system unchanged, while the files SQLite makes for
// itself (a sort's sorted pieces, temporary tables, their journals) stay in memory taken through
// sqlite3_malloc, so that a MemoryBudget counts them. With such files SQLite sorts a large result
// in pieces of a few megabytes and merges them row by row: every piece and every row is a step at
// which the connection's stop rule is asked, where SQLite's own in-memory temporary store sorts all
// rows in one call that nothing interrupts. Nothing of it ever reaches a disk.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/Db.h"

namespace {

constexpr sqlite3_int64 kChunk = 64 * 1024;

struct MemoryFile {
    sqlite3_file base;  // first, as SQLite expects
    std::vector<unsigned char*>* chunks;
    sqlite3_int64 size;
};

MemoryFile* memoryFile(sqlite3_file* f) { return reinterpret_cast<MemoryFile*>(f); }

int closeFile(sqlite3_file* f) {
    MemoryFile* m = memoryFile(f);
    if (m->chunks) {
        for (unsigned char* c : *m->chunks) sqlite3_free(c);
        delete m->chunks;
        m->chunks = nullptr;
    }
    return SQLITE_OK;
}

int readFile(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    MemoryFile* m = memoryFile(f);
    auto* to = static_cast<unsigned char*>(out);
    sqlite3_int64 left = amount, at = offset;
    while (left > 0 && at < m->size) {
        const sqlite3_int64 within = at % kChunk;
        const sqlite3_int64 n = std::min({left, kChunk - within, m->size - at});
        std::memcpy(to, (*m->chunks)[static_cast<std::size_t>(at / kChunk)] + within, static_cast<std::size_t>(n));
        to += n;
        at += n;
        left -= n;
    }
    if (left > 0) {
        std::memset(to, 0, static_cast<std::size_t>(left));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int writeFile(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
    MemoryFile* m = memoryFile(f);
    const sqlite3_int64 end = offset + amount;
    try {
        while (static_cast<sqlite3_int64>(m->chunks->size()) * kChunk < end) {
            auto* c = static_cast<unsigned char*>(sqlite3_malloc64(kChunk));
            if (!c) return SQLITE_NOMEM;  // over the thread's memory budget, or none left at all
            m->chunks->push_back(c);
        }
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
    // A gap written past the end reads as zeros, as on a disk.
    if (offset > m->size) {
        for (sqlite3_int64 at = m->size; at < offset;) {
            const sqlite3_int64 within = at % kChunk;
            const sqlite3_int64 n = std::min(kChunk - within, offset - at);
            std::memset((*m->chunks)[static_cast<std::size_t>(at / kChunk)] + within, 0, static_cast<std::size_t>(n));
            at += n;
        }
    }
    const auto* from = static_cast<const unsigned char*>(in);
    for (sqlite3_int64 at = offset; at < end;) {
        const sqlite3_int64 within = at % kChunk;
        const sqlite3_int64 n = std::min(kChunk - within, end - at);
        std::memcpy((*m->chunks)[static_cast<std::size_t>(at / kChunk)] + within, from, static_cast<std::size_t>(n));
        from += n;
        at += n;
    }
    m->size = std::max(m->size, end);
    return SQLITE_OK;
}

int truncateFile(sqlite3_file* f, sqlite3_int64 size) {
    MemoryFile* m = memoryFile(f);
    if (size < m->size) {
        const auto keep = static_cast<std::size_t>((size + kChunk - 1) / kChunk);
        for (std::size_t i = keep; i < m->chunks->size(); ++i) sqlite3_free((*m->chunks)[i]);
        m->chunks->resize(std::min(keep, m->chunks->size()));
        m->size = size;
    }
    return SQLITE_OK;
}

int syncFile(sqlite3_file*, int) { return SQLITE_OK; }
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    *size = memoryFile(f)->size;
    return SQLITE_OK;
}
int lockFile(sqlite3_file*, int) { return SQLITE_OK; }
int checkReservedLock(sqlite3_file*, int* out) {
    *out = 0;
    return SQLITE_OK;
}
int fileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int sectorSize(sqlite3_file*) { return 4096; }
int deviceCharacteristics(sqlite3_file*) { return 0; }

const sqlite3_io_methods kMemoryMethods = {
    1,           closeFile, readFile, writeFile, truncateFile, syncFile, fileSize,
    lockFile,    lockFile,  checkReservedLock,  fileControl, sectorSize, deviceCharacteristics,
    nullptr,     nullptr,   nullptr,            nullptr,     nullptr,    nullptr,
};

sqlite3_vfs* systemVfs = nullptr;
sqlite3_vfs memoryFilesVfs{};

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    // A file without a name, or one SQLite keeps for itself only, stays in memory; every other goes
    // to the system's file system as it would without this layer.
    constexpr int kOwn = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB |
                         SQLITE_OPEN_SUBJOURNAL;
    if (name && !(flags & kOwn)) return systemVfs->xOpen(systemVfs, name, file, flags, outFlags);
    MemoryFile* m = memoryFile(file);
    m->base.pMethods = nullptr;
    m->size = 0;
    m->chunks = new (std::nothrow) std::vector<unsigned char*>();
    if (!m->chunks) return SQLITE_NOMEM;
    m->base.pMethods = &kMemoryMethods;
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
}

}  // namespace

const char* dbMemoryFilesVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        systemVfs = sqlite3_vfs_find(nullptr);
        memoryFilesVfs = *systemVfs;
        memoryFilesVfs.szOsFile = std::max(systemVfs->szOsFile, static_cast<int>(sizeof(MemoryFile)));
        memoryFilesVfs.zName = "korvalis-memory-files";
        memoryFilesVfs.pNext = nullptr;
        memoryFilesVfs.xOpen = openFile;
        sqlite3_vfs_register(&memoryFilesVfs, 0);
    });
    return memoryFilesVfs.zName;
}
