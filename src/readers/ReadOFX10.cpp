// Placeholder until the OFX reader is built: the file is reported, nothing is stored.
#include "readers/ReadOFX10.h"

#include "core/Globals.h"

void ReadOFX10(const std::filesystem::path& fFile, const std::filesystem::path& /*fDatabase*/) {
    CAMTMT940::sERROR.set("De OFX-lezer is nog niet beschikbaar: " + fFile.filename().string());
    CAMTMT940::bBANKklaar = true;
}
