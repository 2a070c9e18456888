#pragma once
// Reasons that come from the operating system, in the interface language: our own short text for
// the failures a user meets (a missing file, no access, a full disk ...), followed by the system's
// own wording in parentheses, which names the detail ("No such file or directory"). A failure we
// have no text for reads "system error N (...)".

#include <string>
#include <system_error>

namespace sysreason {

// The reason of an errno value; empty for 0.
std::string fromErrno(int error);
// The reason of an error code: errno values (the generic and system categories) as fromErrno,
// codes of other categories with their own message; empty when there is no error.
std::string fromCode(const std::error_code& code);

}  // namespace sysreason
