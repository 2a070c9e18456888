#pragma once
// Copying the data database out to a .KVS file and bringing such a file back as the current data
// set. The import never touches data.sqlite until a checked copy of the chosen file lies ready
// beside it; the swap is one rename.

#include <filesystem>
#include <string>

namespace KvsTransfer {

enum class Outcome {
    Done,
    NoDataSet,         // export: there is no data.sqlite
    RemoveFailed,      // export: the existing target could not be removed (the copy is still tried)
    CopyFailed,        // the file could not be copied / written
    NotADataDatabase,  // import: not an SQLite file, unreadable, damaged, or holding unknown tables
    HasTriggersOrViews,  // import: SQL of its own (store/DataSetGuard.h, foreignCode); detail says which
    ReplaceFailed,  // import: the checked copy could not take the place of data.sqlite
    Refused,        // import: data.sqlite may not be replaced (store/DataSetGuard.h); detail says why
};

struct Result {
    Outcome outcome = Outcome::Done;
    // The system's message, for the user; for a Refused import the whole sentence, and for a done one
    // where a data set that could not be opened was kept (empty when none was).
    std::string detail;
    bool ok() const { return outcome == Outcome::Done; }
};

// Checks that `file` is a data database of this program: an SQLite file without key whose
// tables are all known ones (at least Generiek, Transactions and Balansen), without SQL of its own
// (no trigger, view, virtual table, generated column, CHECK, DEFAULT or index expression: looked at
// before anything reads a row), and which passes SQLite's quick check.
Result checkDataDatabase(const std::filesystem::path& file);

// Copies `dataFile` to `target` through a temporary file beside the target, replacing an
// existing target only once the copy is complete.
Result exportDataDatabase(const std::filesystem::path& dataFile, const std::filesystem::path& target);

// Copies `source` to a temporary file in the folder of `dataFile`, checks the copy and renames it
// over `dataFile`. Only the pages the source's header names are copied, and what the source holds
// as holes stays a hole, so a sparse or padded file never takes more room than its pages; a header
// that names more pages than the file holds is refused before anything is copied. The rename goes
// through the one check before a data set is replaced (store/DataSetGuard.h). On any
// refusal or failure `dataFile` is left exactly as it was, and so is `source` always.
Result importDataDatabase(const std::filesystem::path& source, const std::filesystem::path& dataFile);

}  // namespace KvsTransfer
