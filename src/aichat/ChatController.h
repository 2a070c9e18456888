#pragma once
// The processing of one question of the data chat, without widgets: the request to the AI service,
// the answer, the safety check, the history, the query and the result window, every step a line of
// the transcript. What the service writes (explanation, clarification, error code and message,
// title) is shown and kept in a size a person reads (readableText). The request and the query run
// off the GUI thread through the environment's
// runAsync; their continuations come back on the GUI thread. After cancel() (the window closes) a
// late answer is dropped and a running query is interrupted. Without a service address the chat
// sends nothing and says where to set one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "aichat/AIService.h"
#include "aichat/ChatTranscript.h"
#include "aichat/SqlAnswer.h"
#include "store/Dataset.h"

namespace aichat {

struct ChatEnvironment {
    std::function<std::string()> serviceKey;         // the user's key (setting AIKey)
    std::function<ServiceOptions()> serviceOptions;  // address (AIHost), protocol, model and time-out
    std::function<QueryLimits()> queryLimits;        // time limit (AIQueryTimeLimit) and row cap
    // Where the user sets the service's address: the menu and the item's caption.
    std::function<std::string()> whereToSetAddress;
    // Runs work on another thread, then done on the GUI thread. Tests run both at once.
    std::function<void(std::function<void()> work, std::function<void()> done)> runAsync;
    // Opens a result window without blocking.
    std::function<void(std::shared_ptr<Dataset> table, const std::string& title)> openResult;
};

class ChatController {
public:
    ChatController(ChatTranscript& transcript, ChatEnvironment environment);
    ~ChatController();

    // Starts processing the question field's text. A call while busy, or with a blank question,
    // changes nothing; without a service address it only adds the line that says where to set one.
    // Answers whether the field is to be emptied (the question was taken).
    bool VerwerkVraag(const std::string& fieldText);
    bool busy() const { return busy_; }
    // The window is closing: drop whatever answer still comes and interrupt a running query.
    void cancel();

    // Told when the window turns busy (true) or idle again (false).
    std::function<void(bool busy)> onBusyChanged;

    std::string sessionId;
    std::int64_t historyId = 0;

    static std::string sFoutmeldingen(const std::string& code);

private:
    struct Run;
    void onReply(const std::shared_ptr<Run>& run);
    void onQuery(const std::shared_ptr<Run>& run);
    void end();

    ChatTranscript& transcript_;
    ChatEnvironment env_;
    bool busy_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<Run> current_;
};

}  // namespace aichat
