#pragma once
// The folders the program works in.
//
//   applicationDataFolder()  <GenericDataLocation>/Korvalis: main.sqlite, data.sqlite, parked copies.
//                            Not created here; the start-up makes it.
//   documentsFolder()        the user's documents folder (start folder of open/save dialogs); the
//                            home folder when there is no documents folder.
//   resourcesFolder()        the folder "resources" next to the executable: the reference databases
//                            (Language.db, countryiso.db, ...) and pictures. The headless code reads
//                            the same folder through core/Platform.h.
//
// Tests point a folder elsewhere with the set...Override functions (an empty path removes the
// override).

#include <filesystem>

namespace ui {

std::filesystem::path applicationDataFolder();
std::filesystem::path documentsFolder();
std::filesystem::path resourcesFolder();

void setApplicationDataOverride(const std::filesystem::path& folder);
void setResourcesOverride(const std::filesystem::path& folder);

}  // namespace ui
