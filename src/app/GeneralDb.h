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
OpenResult createOrOpen(const std::filesystem::path& dataFolder);

}  // namespace GeneralDb
