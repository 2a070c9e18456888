// Placeholder until the MT940 reader is built: the file is reported, nothing is stored.
#include "readers/ReadMT940.h"

#include "core/Globals.h"

void ReadMT940(const std::filesystem::path& fFile, const std::filesystem::path& /*fDatabase*/, bool /*bMT942*/) {
    CAMTMT940::sERROR.set("De MT940-lezer is nog niet beschikbaar: " + fFile.filename().string());
    CAMTMT940::bBANKklaar = true;
}
