#pragma once
// What the chat windows share: running work off the GUI thread, opening a result window without
// blocking, and the service settings.

#include <functional>
#include <memory>
#include <string>

#include "aichat/AIService.h"
#include "aichat/SqlAnswer.h"
#include "store/Dataset.h"

namespace chat {

// Runs work on a thread of its own, then done on the GUI thread.
void runAsync(std::function<void()> work, std::function<void()> done);
// How many of those works have not ended yet (tests wait for their runs to stop).
int runningWork();

// Hands the table and title to a new result window shown without blocking.
void OpenDataSet(std::shared_ptr<Dataset> table, const std::string& title);

// The key (chat/KeyStore.h: the desktop's secret store, or setting AIKey); the service's address (AIHost), protocol
// (AIProtocol) and model (AIModel); the query time limit in seconds (AIQueryTimeLimit, 30 when not set).
std::string serviceKey();
aichat::ServiceOptions serviceOptions();
aichat::QueryLimits queryLimits();
inline constexpr int kDefaultQueryTimeLimitSeconds = 30;
inline constexpr int kMaxQueryTimeLimitSeconds = 24 * 3600;  // a stored limit above it is not taken
// Where the address is set: "Settings > AI service (address and model)" in the current language.
std::string whereToSetAddress();

// Installs the history store's message box (once).
void installHistoryMessages();

}  // namespace chat
