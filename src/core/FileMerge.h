#pragma once
// Joins files byte for byte, in the order given, into one target file: nothing is decoded,
// converted or put between two inputs. Blocks of at most 1 MiB, each written as soon as it is read
// into a new file beside the target, which takes the target's place only when every input is in
// it: a failed merge leaves an earlier target as it was. A target that is a device or a pipe
// cannot be replaced and is written directly (a pipe without a reader is refused, not waited for).

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace FileMerge {

inline constexpr std::size_t kBlockSize = 1048576;

enum class Outcome {
    Done,
    TargetIsInput,  // the target is one of the inputs: nothing was created or written
    Failed,         // a create, open, read, write or close failed; the target is as it was
};

struct Result {
    Outcome outcome = Outcome::Done;
    std::string message;  // the system's message for Failed
    bool ok() const { return outcome == Outcome::Done; }
};

// Creates (or replaces) `target` with every input whole, in order. Stops at the first failure.
Result mergeFiles(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& target);

}  // namespace FileMerge
