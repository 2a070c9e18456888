#pragma once
// What the mutation test needs around the readers: a batch of statement files (given as bytes) read
// as the import worker reads them, each file recognised by the file-kind table and read by its row's
// reader into a fresh data database, then the batch's end as both import paths run it (statements and
// files read twice); and the stored rows written as one canonical text, so that two readings compare
// as texts.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mutation {

// One statement file: its name and its bytes.
struct File {
    std::string name;
    std::string bytes;
};
using Files = std::vector<File>;

// What a batch stored and said.
struct Reading {
    std::vector<std::string> kinds;  // the kind code each file was recognised as
    // Every row of Transactions and Balansen in storing order, every column but those that name the
    // file it came from (FileName, and NTRYcount, which counts on across the files of a batch).
    std::string rows;
    // What the batch reported: each run's report rows and message, and the batch's own texts.
    std::vector<std::string> warnings;
    bool refused = false;  // a file not recognised, or a run that failed

    bool reported() const { return refused || !warnings.empty(); }
    // The first report row that says something (not a heading, a file name or a rule).
    std::string firstWarning() const;
};

// A data database with its tables, made once and copied for every batch (a fresh one per batch
// costs more than the reading itself).
class Batches {
public:
    explicit Batches(std::filesystem::path folder);
    ~Batches();
    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;

    // Writes the files into a folder of their own and reads them, in order, into a copy of the empty
    // data database, as one batch.
    Reading read(const Files& files);
    // The files read, without the batch's end, into a copy of the empty data database: its path.
    std::filesystem::path store(const Files& files, Reading& reading, std::vector<std::filesystem::path>& read);

private:
    std::filesystem::path folder_;
    std::filesystem::path emptyDb_;
    int next_ = 0;
};

// What an export of ours (the kind code and profile an export button gives) writes of the rows the
// files store: the files written, by name. Empty when the files store nothing or the writer wrote
// nothing.
Files exported(const Files& files, const std::string& kindCode, std::int64_t profile);

// The bytes of a fixture (a path under tests/fixtures).
std::string fixtureBytes(const std::string& relative);

}  // namespace mutation
