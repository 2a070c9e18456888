#include "app/GeneralDb.h"

#include <unistd.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/SystemReason.h"
#include "core/Text.h"

namespace fs = std::filesystem;

namespace GeneralDb {

const char* const kCreateStatements[5] = {
    "CREATE TABLE Algemeen (Tag TEXT,Info TEXT)",
    "CREATE TABLE Swap (Code TEXT, IBAN TEXT, LastDT TEXT, Datum TEXT)",
    "CREATE TABLE Filters (Code TEXT, Naam TEXT, JSON TEXT, Datum TEXT)",
    "CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT)",
    "CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT)",
};
const char* const kTableNames[5] = {"Algemeen", "Swap", "Filters", "Zoektermen", "Zoekgroep"};

namespace {

// A connection being opened in the background (openInBackground), for one file and key.
struct EarlyOpen {
    fs::path file;
    std::string key;
    std::future<std::optional<Db>> connection;
};

std::mutex& earlyMutex() {
    static std::mutex m;
    return m;
}

std::optional<EarlyOpen>& earlyOpen() {
    static std::optional<EarlyOpen> pending;
    return pending;
}

// The connection opened in the background for this file and key, once it is ready; none when
// nothing was started for them or the file could not be opened there.
std::optional<Db> takeEarlyConnection(const fs::path& file, const std::string& key) {
    std::optional<EarlyOpen> pending;
    {
        std::lock_guard lock(earlyMutex());
        pending.swap(earlyOpen());
    }
    if (!pending) return std::nullopt;
    std::optional<Db> connection = pending->connection.get();
    if (pending->file != file || pending->key != key) return std::nullopt;
    return connection;
}

// Why main.sqlite could not be made in `folder`, in words: the folder that is missing, no folder or
// may not be written, or else what the store says.
std::string creationReason(const fs::path& folder, const DbError& error) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return sysreason::fromErrno(fs::exists(folder, ec) ? ENOTDIR : ENOENT);
    if (::access(folder.c_str(), W_OK) != 0) return sysreason::fromErrno(errno);
    return DECLenFUNCT::generalDbWriteReason(error);
}

}  // namespace

void openInBackground(const fs::path& dataFolder, const std::string& key) {
    const fs::path file = dataFolder / "main.sqlite";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return;
    // The key's digests start on threads of their own from here at once; the opening thread, which
    // starts beside them, takes the key when it needs it.
    try {
        Db::deriveKeyAhead(file.string(), key);
    } catch (const std::exception&) {
        // derived by the opening thread itself, as without
    }
    std::future<std::optional<Db>> connection =
        std::async(std::launch::async, [file, key]() -> std::optional<Db> {
            try {
                return Db(file.string(), key, OpenMode::ReadWrite);
            } catch (const std::exception&) {
                return std::nullopt;  // opened again by createOrOpen, which reports why not
            }
        });
    std::lock_guard lock(earlyMutex());
    earlyOpen().emplace(EarlyOpen{file, key, std::move(connection)});
}

OpenResult createOrOpen(const fs::path& dataFolder) {
    using namespace DECLenFUNCT;
    OpenResult result;
    fappDATA = dataFolder;
    DBfolderALG = dataFolder / "main.sqlite";
    fSWAPfolder = DBfolderALG.parent_path();

    std::error_code ec;
    // The folder holds the settings (the key among them, where no secret store runs), the data and
    // the history of questions: no other user of the computer may open it.
    Platform::makePrivateFolder(dataFolder);
    // Those an earlier release left readable to others, main.sqlite among them; a new main.sqlite is
    // made the owner's alone (core/Db.h). Nothing is narrowed through a link.
    Platform::makePrivateDatabases(dataFolder);

    if (!fs::exists(DBfolderALG, ec)) {
        try {
            Db created(DBfolderALG.string(), sALGkey, OpenMode::CreateReadWrite);
            // Writing the schema version makes SQLCipher write the (encrypted) first page now.
            created.exec("PRAGMA user_version = 0");
        } catch (const DbError& e) {
            Platform::logDatabaseError("GeneralDb::createOrOpen", e.what());
            result.outcome = Outcome::CreationFailed;
            result.message = tekst(TextId::TheSettingsFile1_2509,
                                   "Het instellingenbestand %1 kan niet worden gemaakt (%2): Korvalis start zonder zijn "
                                   "instellingen, en instellingen die u wijzigt, worden niet bewaard.",
                                   {DBfolderALG.string(), creationReason(dataFolder, e)});
            return result;
        }
    }

    if (std::optional<Db> early = takeEarlyConnection(DBfolderALG, sALGkey)) {
        result.connection = std::move(*early);
    } else {
        try {
            result.connection = Db(DBfolderALG.string(), sALGkey, OpenMode::ReadWrite);
        } catch (const DbError&) {
            result.outcome = Outcome::NotConnected;
            return result;
        }
    }

    bool present[5] = {};
    try {
        auto st = result.connection.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (st.step()) {
            const std::string name = st.getText(0);
            for (int i = 0; i < 5; ++i)
                if (textEquals(name, kTableNames[i])) present[i] = true;
        }
    } catch (const DbError& e) {
        // An unreadable schema counts as an empty one.
        Platform::logDatabaseError("GeneralDb::createOrOpen", e.what());
    }
    // A table that cannot be created is left out and the next one still tried; the connection counts
    // as made all the same (a window that needs the missing table reports it).
    try {
        Transaction transaction(result.connection);
        for (int i = 0; i < 5; ++i)
            if (!present[i] && !result.connection.execIgnore(kCreateStatements[i]))
                Platform::logDatabaseError("GeneralDb::createOrOpen", std::string("failed: ") + kCreateStatements[i]);
        transaction.commit();
    } catch (const DbError& e) {
        // Rolled back on the way out.
        Platform::logDatabaseError("GeneralDb::createOrOpen", e.what());
    }
    result.outcome = Outcome::Connected;
    return result;
}

}  // namespace GeneralDb
