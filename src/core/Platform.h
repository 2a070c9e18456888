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

// The application-data folder and the databases in it are the user's alone. A missing folder is
// made (with its parents) with mode 0700. Narrowing an existing folder or file only takes away the
// bits of group and others: what the owner may do stays as it is, a read-only mark (a folder at 0500,
// a file at 0400) too. Nothing is ever done through a link (a link at the path is left alone, and so
// is the file it points to), nor to a file or folder of another user, nor to a device or pipe.
// A failure is logged and leaves the rest to the operation that follows.
void makePrivateFolder(const std::filesystem::path& folder);
// A file this program has just made (a copy of a data set) gets mode 0600, whatever the mode it was
// copied from; not through a link, not a file of another user.
void makePrivateFile(const std::filesystem::path& file);
// Narrows every database directly in the folder that an earlier release may have left readable to
// others: the files named *.sqlite (main.sqlite, data.sqlite, the history of questions) and *.swap
// (parked data sets), with their journals (-journal, -wal, -shm). A folder that is a link is not
// entered.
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
