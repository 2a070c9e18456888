#pragma once
// The one way a new data database comes into being: it is built in a temporary file beside its
// target (core/TempFiles.h names it after this process) and put in place of the target by one
// rename only when it is complete. Until then the target, the data set that is open, stays exactly
// as it was: a batch that stores nothing, a cancelled or failed run, or a killed process never
// touches it. Whoever reads the target meanwhile (a window, a result) sees the old file whole; no
// connection is kept open on it between operations, so the next one opens the new file.
//
// The import batch (convert/BatchRun.cpp) builds data.sqlite this way, the command line's database
// conversion builds its output file this way.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace CAMTMT940 {

class DataDbBuild {
public:
    // Removes the temporary files that killed runs left in the target's folder (their process is
    // gone), then makes an empty temporary file beside the target. Throws std::system_error when
    // the folder takes no file (a missing folder is not created here).
    explicit DataDbBuild(std::filesystem::path target);
    // A build that was not put in place is removed with its side files.
    ~DataDbBuild();
    DataDbBuild(const DataDbBuild&) = delete;
    DataDbBuild& operator=(const DataDbBuild&) = delete;

    // The file being built: readers and facts write here.
    const std::filesystem::path& file() const { return file_; }
    const std::filesystem::path& target() const { return target_; }

    // Writes the built file to disk and renames it over the target; the side files of the replaced
    // target (a journal of the old file must never be applied to the new one) are removed after.
    // Answers 0 when done, or the system's error number (errno): the target then stays as it was.
    // No connection to file() may be open.
    int commit();
    bool committed() const { return committed_; }

private:
    void forgetOnStop();

    std::filesystem::path target_;
    std::filesystem::path file_;
    bool committed_ = false;
};

// While it lives, what the file of a build holds so far is written to disk as it grows, by a thread
// of its own that is the only one to wait for it: the rows are on their way while a reader is still
// writing them (the writing of every 4 MB started at once, a sync after every 8 MB or sixteenth of
// the file), and the sync of DataDbBuild::commit() finds little left to do. That sync stays what
// makes the file safe; this thread only does the disk's work early. A file that cannot be opened is
// left to the commit.
class BuildWriteback {
public:
    explicit BuildWriteback(const std::filesystem::path& file);
    ~BuildWriteback();
    BuildWriteback(const BuildWriteback&) = delete;
    BuildWriteback& operator=(const BuildWriteback&) = delete;

private:
    void run();
    void startWriting(std::int64_t from, std::int64_t size);

    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::jthread thread_;  // last: it starts when everything above exists, and joins first
};

}  // namespace CAMTMT940
