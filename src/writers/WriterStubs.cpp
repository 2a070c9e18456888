// Placeholders for the statement writers that are not built yet. Each one reports that its format
// cannot be written yet and ends the run; a writer that gets built replaces its placeholder here.
#include "writers/Writers.h"

#include <string>
#include <string_view>

#include "core/Globals.h"

namespace {
void notAvailable(const char* kind) {
    CAMTMT940::sERROR.set(std::string("Export naar ") + kind + " is nog niet beschikbaar.");
    CAMTMT940::bBANKklaar = true;
}
}  // namespace

void WriteMT940(std::int64_t) { notAvailable("MT940"); }
void WriteCODA() { notAvailable("CODA"); }
void WriteOFX() { notAvailable("OFX"); }
void WriteExcel() { notAvailable("Excel"); }
bool writerAvailable(const char* exportCode) { return std::string_view(exportCode) == "10" || std::string_view(exportCode) == "96"; }
