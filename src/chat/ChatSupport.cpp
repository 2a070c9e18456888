/*
 * Carries chat work off the GUI thread and back, opens result tables, and turns stored settings
 * into the structures the chat service and its queries take. A run is counted, executed on a
 * detached thread and followed by a queued call on the application object, unless the application
 * is quitting. The settings are read afresh on each call, so a changed value applies from the next
 * call on.
 */
#include "chat/ChatSupport.h"

#include <QApplication>
#include <QMetaObject>
#include <atomic>
#include <thread>

#include "aichat/AIHistory.h"
#include "chat/KeyStore.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/TextToolkit.h"
#include "results/ADFWindowDetails.h"
#include "ui/Dialogs.h"

namespace chat {

namespace {
// Set when the application is about to quit: work that ends later hands nothing back.
std::atomic<bool> quitting{false};
std::atomic<int> running{0};
}  // namespace

int runningWork() { return running.load(); }

void runAsync(std::function<void()> work, std::function<void()> done) {
    static const bool watching = [] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { quitting = true; });
        return true;
    }();
    (void)watching;
    // Counted before the thread starts, so a caller sees the run as soon as runAsync returns.
    ++running;
    std::thread([work = std::move(work), done = std::move(done)]() mutable {
        try {
            work();
        } catch (const std::exception& e) {
            Platform::logUnexpectedError("chat", e.what());
        }
        // The count drops before done is queued: zero means that no work is running, not that each
        // done has been called.
        --running;
        if (!quitting) QMetaObject::invokeMethod(qApp, std::move(done), Qt::QueuedConnection);
    }).detach();
}

void OpenDataSet(std::shared_ptr<Dataset> table, const std::string& title) {
    // The table is also left in the hand-over slots, as every table shown is.
    DECLenFUNCT::Dshare = table;
    DECLenFUNCT::sWindowName = title;
    // The move comes last because Dshare needs its own reference to the same table first.
    ADFWindowDetails::showNewModeless(nullptr, std::move(table), title);
}

namespace {
std::string setting(const char* tag) { return DECLenFUNCT::settingOr(tag); }
}  // namespace

std::string serviceKey() { return storedKey(); }

aichat::ServiceOptions serviceOptions() {
    aichat::ServiceOptions options;
    options.address = setting("AIHost");
    options.protocol = aichat::protocolFromSetting(setting("AIProtocol"));
    options.model = setting("AIModel");
    return options;
}

aichat::QueryLimits queryLimits() {
    aichat::QueryLimits limits;
    // The default stands unless the whole setting is a number from 1 to 86400: "45" gives 45
    // seconds, while "45s", "0" and an empty text give 30.
    long long seconds = kDefaultQueryTimeLimitSeconds;
    const std::string stored = setting("AIQueryTimeLimit");
    if (const auto n = texttool::numberAtStart(stored);
        n.found && n.length == stored.size() && n.value >= 1 && n.value <= kMaxQueryTimeLimitSeconds)
        seconds = static_cast<long long>(n.value);
    limits.timeLimit = std::chrono::seconds(seconds);
    return limits;
}

std::string whereToSetAddress() {
    return tekst(TextId::Settings, "Instellingen") + " > " +
           tekst(TextId::AIServiceAddressAnd, "AI-dienst (adres en model)");
}

void installHistoryMessages() {
    ModuleAIHistorie::setMessageHook([](const std::string& text) {
        ui::dialogs().message(nullptr, ui::MessageIcon::Warning, QStringLiteral("DataChat"),
                              QString::fromStdString(text));
    });
}

}  // namespace chat
