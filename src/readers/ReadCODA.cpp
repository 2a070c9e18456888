// Placeholder until the CODA reader is built: the file is reported, nothing is stored.
#include "readers/ReadCODA.h"

#include "core/Globals.h"

void ReadCODA(const std::filesystem::path& fFile, const std::filesystem::path& /*fDatabase*/) {
    CAMTMT940::sERROR.set("De CODA-lezer is nog niet beschikbaar: " + fFile.filename().string());
    CAMTMT940::bBANKklaar = true;
}
