#include "chat/ChatSupport.h"

#include <QApplication>
#include <QMetaObject>
#include <atomic>
#include <thread>

#include "aichat/AIHistory.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "results/ADFWindowDetails.h"
#include "ui/Dialogs.h"

namespace chat {

namespace {
// Set when the application is about to quit: work that ends later hands nothing back.
std::atomic<bool> quitting{false};
}  // namespace

void runAsync(std::function<void()> work, std::function<void()> done) {
    static const bool watching = [] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { quitting = true; });
        return true;
    }();
    (void)watching;
    std::thread([work = std::move(work), done = std::move(done)]() mutable {
        try {
            work();
        } catch (const std::exception& e) {
            Platform::logUnexpectedError("chat", e.what());
        }
        if (!quitting) QMetaObject::invokeMethod(qApp, std::move(done), Qt::QueuedConnection);
    }).detach();
}

void OpenDataSet(std::shared_ptr<Dataset> table, const std::string& title) {
    // The table is also left in the hand-over slots, as every table shown is.
    DECLenFUNCT::Dshare = table;
    DECLenFUNCT::sWindowName = title;
    ADFWindowDetails::showNewModeless(nullptr, std::move(table), title);
}

namespace {
std::string setting(const char* tag) { return DECLenFUNCT::settingOr(tag); }
}  // namespace

std::string serviceKey() { return setting("AIKey"); }

aichat::ServiceOptions serviceOptions() {
    aichat::ServiceOptions options;
    const std::string host = setting("AIHost");
    if (!host.empty()) options.host = host;
    return options;
}

void installHistoryMessages() {
    ModuleAIHistorie::setMessageHook([](const std::string& text) {
        ui::dialogs().message(nullptr, ui::MessageIcon::Warning, QStringLiteral("DataChat"),
                              QString::fromStdString(text));
    });
}

}  // namespace chat
