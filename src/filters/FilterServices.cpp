/*
 * Holds the one Services object that all callers share, created on first use with both functions
 * empty.
 */
#include "filters/FilterServices.h"

namespace filters {

Services& services() {
    static Services s;
    return s;
}

}  // namespace filters
