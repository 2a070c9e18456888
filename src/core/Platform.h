#pragma once
// What the headless code needs of the platform: the resources folder, the appearance state and the
// debug log.

#include <filesystem>
#include <functional>
#include <string>

namespace Platform {

// The folder "resources" next to the running executable (where the build puts the reference
// databases), or for an installed program PREFIX/share/korvalis/resources beside PREFIX/bin, unless
// setResourcesFolder() chose another one.
std::filesystem::path resourcesFolder();
// Tests and the application shell may point it elsewhere; an empty path goes back to the default.
void setResourcesFolder(const std::filesystem::path& folder);
// Folder of the running executable.
std::filesystem::path executableFolder();

// The application-data folder (main.sqlite, data.sqlite). The toolkit layer installs its own answer
// (setApplicationDataFolderSource(ui::applicationDataFolder)); without one it is
// $XDG_DATA_HOME/Korvalis, or ~/.local/share/Korvalis when that is not set.
std::filesystem::path applicationDataFolder();
void setApplicationDataFolderSource(std::function<std::filesystem::path()> source);

// The application-data folder and the databases in it are the user's alone: the folder is made (with
// its parents) and set to mode 0700, a database file to 0600. Existing ones are narrowed the same way.
// A failure is logged and leaves the rest to the operation that follows.
void makePrivateFolder(const std::filesystem::path& folder);
void makePrivateFile(const std::filesystem::path& file);
// Narrows every database directly in the folder that an earlier release may have left readable to
// others: the files named *.sqlite (main.sqlite, data.sqlite, the history of questions) and *.swap
// (parked data sets), with their journals (-journal, -wal, -shm). A link is never followed.
void makePrivateDatabases(const std::filesystem::path& folder);

// Whether the desktop shows the dark appearance. Answers false until the toolkit layer installed a
// probe (ui::installAppearanceProbe()).
bool isDarkAppearance();
void setDarkAppearanceProbe(std::function<bool()> probe);

// One line of the debug log (stderr). Never pass secrets.
void debugLog(const std::string& line);
// The debug-log line of a routine that handles its own failure: "Databasefout in " (database
// errors) or "Onverwachte fout in " (other errors), the routine's name, ": " and the message.
void logDatabaseError(const std::string& routine, const std::string& message);
void logUnexpectedError(const std::string& routine, const std::string& message);

}  // namespace Platform
