// Placeholder until the JSON reader is built: the file is reported, nothing is stored.
#include "readers/ReadJSON.h"

#include "core/Globals.h"

void ReadJSON(const std::filesystem::path& fFile, const std::filesystem::path& /*fDatabase*/) {
    CAMTMT940::sERROR.set("De JSON-lezer is nog niet beschikbaar: " + fFile.filename().string());
    CAMTMT940::bBANKklaar = true;
}
