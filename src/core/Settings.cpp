#include "core/Settings.h"

#include <sys/stat.h>

#include <memory>
#include <string_view>
#include <thread>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Text.h"

namespace DECLenFUNCT {

const char* const kGeneralDatabaseKey = "Kv7pQ2mLr9sX4zWb";

namespace {

// This thread's connection to the general database. It is reused while the file (path and
// identity on disk) and the key stay the same, so the key derivation is paid once per thread.
struct SettingsConnection {
    std::unique_ptr<Db> db;
    std::string path;
    std::string key;
    dev_t device = 0;
    ino_t inode = 0;
};

thread_local SettingsConnection tlConnection;

// Keeps `db` as this thread's connection to the file `path` with identity `info`, opened with sALGkey.
Db* keep(std::unique_ptr<Db> db, const std::string& path, const struct stat& info) {
    SettingsConnection& c = tlConnection;
    c.db = std::move(db);
    c.path = path;
    c.key = sALGkey;
    c.device = info.st_dev;
    c.inode = info.st_ino;
    return c.db.get();
}

// The step table of the version guide; a version it does not name has no next step.
std::string nextVersion(const std::string& version) {
    static const char* const steps[][2] = {{"1.0", "1.1"}, {"1.1", "1.2"}, {"1.2", "1.3"}, {"1.3", "1.4"},
                                           {"1.4", "1.5"}, {"1.5", "1.6"}, {"1.6", "1.7"}};
    for (const auto& step : steps)
        if (version == step[0]) return step[1];
    return version;
}

}  // namespace

std::string sGetALGEMEEN(const std::string& tag) {
    Db* db = settingsConnection().db;
    if (!db) return {};
    try {
        Statement st = db->prepare("SELECT Info FROM Algemeen WHERE Tag = ? COLLATE NOCASE");
        st.bind(1, tag);
        if (!st.step()) return {};
        std::string value = st.getText(0);
        if (st.step()) return {};  // several rows: unset
        return value;
    } catch (const DbError&) {
        // The next call starts from a fresh connection.
        tlConnection.db.reset();
        throw;
    }
}

std::string settingOr(const std::string& tag, const std::string& fallback) noexcept {
    try {
        std::string value = sGetALGEMEEN(tag);
        return value.empty() ? fallback : value;
    } catch (const DbError& e) {
        Platform::logDatabaseError("sGetALGEMEEN", e.what());
    } catch (const std::exception& e) {
        Platform::logUnexpectedError("sGetALGEMEEN", e.what());
    } catch (...) {
        Platform::logUnexpectedError("sGetALGEMEEN", "unknown error");
    }
    return fallback;
}

void SetALGEMEEN(const std::string& tag, const std::string& value) {
    Db* db = settingsConnection().db;
    if (!db) return;
    try {
        // Delete and insert in one transaction, so no reader ever sees the setting missing.
        Transaction tx(*db, true);
        Statement del = db->prepare("DELETE FROM Algemeen WHERE Tag = ? COLLATE NOCASE");
        del.bind(1, tag);
        del.run();
        Statement ins = db->prepare("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)");
        ins.bind(1, tag);
        ins.bind(2, value);
        ins.run();
        tx.commit();
    } catch (const DbError& e) {
        tlConnection.db.reset();
        Platform::logDatabaseError("SetALGEMEEN", e.what());
    }
}

int Updatebegeleider(const std::string& storedVersion) {
    std::string current = storedVersion;
    int steps = 0;
    while (true) {
        std::string next = nextVersion(current);
        const bool advanced = next != current;
        if (advanced) ++steps;
        current = next;
        std::this_thread::yield();
        if (current.compare(sProgvers) >= 0) break;
        if (!advanced) break;  // no step leads on from this version
    }
    return steps;
}

void closeSettingsConnection() { tlConnection.db.reset(); }

void adoptSettingsConnection(Db&& db) {
    tlConnection.db.reset();
    const std::string path = DBfolderALG.string();
    struct stat info {};
    if (!db.isOpen() || path.empty() || ::stat(path.c_str(), &info) != 0) return;
    keep(std::make_unique<Db>(std::move(db)), path, info);
}

GeneralConnection settingsConnection() {
    SettingsConnection& c = tlConnection;
    const std::string path = DBfolderALG.string();
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        c.db.reset();
        return {nullptr, GeneralDbProblem::Missing, {}};
    }
    if (c.db && c.path == path && c.key == sALGkey && c.device == info.st_dev && c.inode == info.st_ino)
        return {c.db.get(), GeneralDbProblem::None, {}};
    c.db.reset();
    try {
        return {keep(std::make_unique<Db>(path, sALGkey, OpenMode::ReadWrite), path, info), GeneralDbProblem::None, {}};
    } catch (const DbError& e) {
        return {nullptr, generalDbProblem(e), e.what()};
    }
}

GeneralDbProblem generalDbProblem(const DbError& error) {
    if (error.locked()) return GeneralDbProblem::Locked;
    if (error.notADatabase()) return GeneralDbProblem::NotReadable;
    return GeneralDbProblem::Failed;
}

std::string generalDbProblemText(GeneralDbProblem problem, const std::string& file, const std::string& detail) {
    // The database's message starts with "open <file>: ", which the text already names.
    std::string_view reason = detail;
    if (const std::string prefix = "open " + file + ": "; reason.starts_with(prefix))
        reason.remove_prefix(prefix.size());
    switch (problem) {
        case GeneralDbProblem::None: return {};
        case GeneralDbProblem::Missing:
            return tekst(TextId::NoProgramDatabaseAt, "Geen programmadatabase op %1; er is niets gelezen of gewijzigd.",
                         {file});
        case GeneralDbProblem::NotReadable:
            return tekst(TextId::UnreadableProgramDatabase1,
                         "Programmadatabase %1 onleesbaar: de sleutel past niet of het bestand is beschadigd. Er is "
                         "niets gewijzigd.",
                         {file});
        case GeneralDbProblem::Locked:
            return tekst(TextId::LockedProgramDatabase1,
                         "Programmadatabase %1 is vergrendeld: een ander programma gebruikt haar. Probeer het later "
                         "opnieuw; er is niets gewijzigd.",
                         {file});
        case GeneralDbProblem::Failed: break;
    }
    return tekst(TextId::CannotOpenTheProgram,
                 "Programmadatabase %1 kan niet worden geopend: %2. Er is niets gewijzigd.", {file, reason});
}

std::string generalDbProblemText(const GeneralConnection& connection) {
    return generalDbProblemText(connection.problem, DBfolderALG.string(), connection.detail);
}

}  // namespace DECLenFUNCT
