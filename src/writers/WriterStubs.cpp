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

void WriteExcel() { notAvailable("Excel"); }
bool writerAvailable(const char* exportCode) {
    const std::string_view c(exportCode);
    return c == "10" || c == "11" || c == "20" || c == "30" || c == "96";
}
