#include "core/ErrorModule.h"

namespace ErrorModule {

std::atomic<bool> bIsError{false};
SharedTextList sErrorData;
std::string sERRORLanguage = "EN";

void ResetERROR() {
    bIsError = false;
    sErrorData.clear();
}

void AddERRORrow(const std::string& row) { sErrorData.push_back(row); }

}  // namespace ErrorModule
