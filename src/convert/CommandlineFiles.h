#pragma once
// The files at the two ends of a command-line conversion.
//
// Input: a regular file is read where it is. A pipe, FIFO or device (`<(...)`, /dev/stdin, a named
// FIFO) can be read only once, so everything it gives is first copied, up to a limit, into a
// regular file in the run's private folder under the input's own name; the type detection and the
// reader then both read that copy. A missing, unreadable or folder input is answered as such.
//
// Output: a regular file (or a name not yet taken) is written by the writer, which replaces it only
// with a complete file. A link to a regular file writes that file and leaves the link in place; a
// link that points nowhere is refused. A device or a pipe cannot be replaced: it is opened before the run (a pipe
// without a reader is refused at once, never waited for) and the complete result, made in the
// private folder, is copied into it at the end. A folder, block device or socket is refused.
//
// WrittenFiles tells afterwards what a writer put at the output path: the target itself or the
// numbered part files of a split workbook, each a file this run created or wrote (an older file left
// untouched at the same name does not count).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cmdfiles {

struct PipeLimits {
    std::uint64_t maxBytes = std::uint64_t{2} << 30;  // 2 GiB
    int firstDataWaitMs = 30000;                       // for the first byte (or the end) from a pipe
};

struct Input {
    std::filesystem::path file;  // the file to detect and read
    std::string problem;         // the user's message when the input cannot be used
    bool ok() const { return problem.empty(); }
};

// The input as the conversion reads it; a pipe or device is copied into `privateFolder`.
Input prepareInput(const std::filesystem::path& input, const std::filesystem::path& privateFolder,
                   const PipeLimits& limits = {});

class Output {
public:
    // Looks at what is at `output`; opens a device or a pipe.
    explicit Output(const std::filesystem::path& output);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Not empty: the output is refused and nothing is to be written (also for a link that points
    // nowhere).
    const std::string& problem() const { return problem_; }
    // The file the writer writes: the output, or for a link to a regular file the file it points
    // to, so that the link stays and its file gets the result.
    const std::filesystem::path& file() const { return file_; }
    // A device or pipe: the writer writes a private file, which copyIn puts into the output.
    bool stream() const { return fd_ >= 0; }
    // Copies the whole file into the device or pipe and closes it; answers the problem or "".
    std::string copyIn(const std::filesystem::path& file);

private:
    std::filesystem::path output_;
    std::filesystem::path file_;
    std::string problem_;
    int fd_ = -1;
};

// The identity of the files a writer may put at `target`, taken before it runs: the target and, when
// `maxParts` > 0, the part files 1 ... maxParts of a split workbook.
class WrittenFiles {
public:
    WrittenFiles(const std::filesystem::path& target, std::int64_t maxParts);
    // Whether the target is a file this run created or replaced.
    bool targetWritten() const;
    // The part files this run created, in order (part 1, 2, ... as long as each is new).
    std::vector<std::filesystem::path> partsWritten() const;

private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t modified = 0;  // nanoseconds
        std::int64_t size = 0;
    };
    static std::optional<Identity> identityOf(const std::filesystem::path& file);
    static bool isNew(const std::filesystem::path& file, const std::optional<Identity>& before);
    std::filesystem::path target_;
    std::optional<Identity> target0_;
    std::vector<std::optional<Identity>> parts0_;
};

// Which of `ownFolders` (the program's own folders: application data, settings, parked data sets)
// holds the output, or is it, once every link and ".." is resolved: the output's folder canonically,
// and a link at the output path (also one that points nowhere yet) followed to where it points.
// Nothing when none does. The output itself need not exist.
std::optional<std::filesystem::path> ownFolderHolding(const std::filesystem::path& output,
                                                      const std::vector<std::filesystem::path>& ownFolders);

// The warning of a split workbook: the split size and the part files written.
std::string splitWarning(std::int64_t splitRows, const std::vector<std::filesystem::path>& parts);
// The refusal of parts that a device or pipe cannot take.
std::string partsToStreamProblem(std::int64_t splitRows, const std::filesystem::path& output);

}  // namespace cmdfiles
