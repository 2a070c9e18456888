#pragma once
// What the chat windows share: running work off the GUI thread, opening a result window without
// blocking, and the service settings.

#include <functional>
#include <memory>
#include <string>

#include "aichat/AIService.h"
#include "store/Dataset.h"

namespace chat {

// Runs work on a thread of its own, then done on the GUI thread.
void runAsync(std::function<void()> work, std::function<void()> done);

// Hands the table and title to a new result window shown without blocking.
void OpenDataSet(std::shared_ptr<Dataset> table, const std::string& title);

// The key (setting AIKey) and the service host (setting AIHost, the built-in host when empty).
std::string serviceKey();
aichat::ServiceOptions serviceOptions();

// Installs the history store's message box (once).
void installHistoryMessages();

}  // namespace chat
