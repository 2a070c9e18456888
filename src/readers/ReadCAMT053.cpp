// Placeholder until the CAMT reader is built: the file is reported, nothing is stored.
#include "readers/ReadCAMT053.h"

#include "core/Globals.h"

void ReadCAMT053(const std::filesystem::path& fFile, const std::filesystem::path& /*fDatabase*/) {
    CAMTMT940::sERROR.set("De CAMT-lezer is nog niet beschikbaar: " + fFile.filename().string());
    CAMTMT940::bBANKklaar = true;
}
