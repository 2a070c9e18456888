#pragma once
// The error report of an import that was cancelled: nothing of the batch was stored, so what the
// readers wrote about what they stored or kept ("stored as written", "the rows read are kept",
// "every copy was stored") no longer holds and is taken out; what they wrote about the files holds
// whatever happens and stays (a file not recognised, a value that was not read, a date that does not
// exist). A line that tells a fault of the file and then how it was stored keeps the fault:
// "Line 7 of file a.sta: the date '240230' does not exist; stored as written (2024-02-30)." becomes
// "Line 7 of file a.sta: the date '240230' does not exist." Both channels of the readers are held
// back alike: the error report's rows and the MT940 reader's messages (CAMTMT940::sERROR).
//
//   const std::size_t mark = ErrorModule::sErrorData.size();
//   ... the batch, cancelled ...
//   cancelledreport::holdBackStoredRows(mark, flagBefore);
//   CAMTMT940::sERROR.set(cancelledreport::heldBackText(CAMTMT940::sERROR.get()));

#include <cstddef>
#include <optional>
#include <string>

namespace cancelledreport {

// Whether a line of the report says, in the language loaded, that something was stored or kept.
bool saysStoredOrKept(const std::string& row);

// The line as it holds after a Cancel: as it is, without its clause of what was stored, or nothing
// when the whole line is about what was stored.
std::optional<std::string> afterCancel(const std::string& row);

// Takes those lines out of the rows the report gained from row `from` on (or their clauses), with
// the block of a file (its heading, file name and closing rule) when no line of it is left. The
// report's error flag then says whether the batch left any line to show; `flagBefore` is the flag
// as it was at `from`.
void holdBackStoredRows(std::size_t from, bool flagBefore);

// The MT940 reader's messages (separated as CAMTMT940::sERROR separates them) as they hold after a
// Cancel: each line as afterCancel leaves it, a message without a line left gone.
std::string heldBackText(const std::string& text);

}  // namespace cancelledreport
