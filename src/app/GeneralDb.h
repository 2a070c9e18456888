#pragma once
// The general database main.sqlite: settings (Algemeen), parked data sets (Swap), saved filters
// (Filters) and search terms (Zoektermen, Zoekgroep), encrypted with the fixed key.

#include <filesystem>
#include <string>

#include "core/Db.h"

namespace GeneralDb {

enum class Outcome { CreationFailed, NotConnected, Connected };

struct OpenResult {
    Outcome outcome = Outcome::NotConnected;
    std::string message;  // for CreationFailed: the text to show
    Db connection;        // open when Connected
};

// The five CREATE statements, in creation order.
extern const char* const kCreateStatements[5];
extern const char* const kTableNames[5];

// Sets fappDATA (created when missing), DBfolderALG and fSWAPfolder from `dataFolder`, creates
// main.sqlite encrypted with sALGkey when it is missing and creates, in one transaction, those of
// the five tables the file lacks. `dataFolder` is the product's application-data folder.
// When the file is already there, a connection to it is opened on a thread of its own while the
// window is being built: the key derivation of opening an encrypted file takes tens of milliseconds.
OpenResult createOrOpen(const std::filesystem::path& dataFolder);

// Starts opening an existing main.sqlite in `dataFolder` with `key` on a thread of its own; the next
// createOrOpen for the same file and key takes that connection (or, when it could not be opened,
// opens the file itself and reports as it always does). Does nothing when the file is not there:
// it is made by createOrOpen on the caller's thread.
void openInBackground(const std::filesystem::path& dataFolder, const std::string& key);

}  // namespace GeneralDb
