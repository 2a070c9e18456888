// Which statement writers are built. Every export code of the export choice has its writer now.
#include "writers/Writers.h"

#include <string_view>

bool writerAvailable(const char* exportCode) {
    const std::string_view c(exportCode);
    return c == "10" || c == "11" || c == "20" || c == "30" || c == "95" || c == "96";
}
