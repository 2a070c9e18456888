#pragma once
// The error report of an import that was cancelled: nothing of the batch was stored, so the lines
// the readers wrote about what they stored or kept ("stored as written", "the rows read are kept",
// "every copy was stored") no longer hold and are taken out; the other lines about the files (a
// file not recognised, a value that was not read) stay.

#include <cstddef>
#include <string>

namespace cancelledreport {

// Whether a line of the report says, in the language loaded, that something was stored or kept.
bool saysStoredOrKept(const std::string& row);

// Takes those lines out of the rows the report gained from row `from` on, with the block of a file
// (its heading, file name and closing rule) when no line of it is left. The report's error flag then
// says whether the batch left any line to show; `flagBefore` is the flag as it was at `from`.
void holdBackStoredRows(std::size_t from, bool flagBefore);

}  // namespace cancelledreport
