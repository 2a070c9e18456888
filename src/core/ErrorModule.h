#pragma once
// The error report of an import or export run: a header block followed by one text row per problem.
// Workers add rows; the report window shows them when the run has ended.

#include <atomic>
#include <string>
#include <vector>

#include "core/SharedText.h"

namespace ErrorModule {

// Something went wrong in the current run; the report is to be shown when the run ends. A caller
// that reports a problem sets it itself (AddERRORrow does not).
extern std::atomic<bool> bIsError;
extern SharedTextList sErrorData;
extern std::string sERRORLanguage;

// Starts a new report with its fixed header block.
void ResetERROR();
// Appends one row (cleaned of characters that would break the report's lines).
void AddERRORrow(const std::string& row);

}  // namespace ErrorModule
