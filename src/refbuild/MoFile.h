#pragma once
// Reader of GNU gettext message catalogues (.mo files): original text -> translation.

#include <filesystem>
#include <map>
#include <string>

namespace refbuild {

// The catalogue's translations by original text. Entries with a context or an empty original
// (the catalogue header) are left out; of plural forms only the first is kept. A missing file
// gives an empty catalogue; a damaged one throws std::runtime_error.
std::map<std::string, std::string> readMoFile(const std::filesystem::path& file);

}  // namespace refbuild
