// The main window's check for a newer version: started on a thread of its own after the window's
// first paint, its answer looked at by the window's timer, and the notice shown at most once a run.
#include "app/Hoofdscherm.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <exception>

#include "app/UpdateCheck.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "tools/Updatebeschikbaar.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void Hoofdscherm::ThreadUpdate_Run(const std::string& host, std::stop_token stop) {
    using namespace DECLenFUNCT;
    bool upToDate = true;
    try {
        upToDate = Uptodate(host, stop);
    } catch (const std::exception& e) {
        // A check that fails counts as up to date.
        Platform::logUnexpectedError("ThreadUpdate_Run", e.what());
    } catch (...) {
        Platform::logUnexpectedError("ThreadUpdate_Run", "unknown error");
    }
    bUpdate.store(upToDate, std::memory_order_release);
    bUpdateklaar.store(true, std::memory_order_release);
}

void Hoofdscherm::startUpdateCheck() {
    if (!updateCheckPending_) return;
    updateCheckPending_ = false;
    // Also called from a queued call after the first paint, where no handler of the window guards it.
    try {
        UpdateCheck::startInBackground(
            [host = std::move(pendingUpdateHost_)](std::stop_token stop) { ThreadUpdate_Run(host, stop); });
    } catch (const std::exception& e) {
        reportUnexpected("startUpdateCheck", e.what());
    }
}

bool Hoofdscherm::event(QEvent* event) {
    // The update check waits for the first paint; it starts once that paint is done.
    if (event->type() == QEvent::Paint && updateCheckPending_)
        QTimer::singleShot(0, this, [this] { startUpdateCheck(); });
    return QMainWindow::event(event);
}

void Hoofdscherm::TimerUpdate_Action() {
    using namespace DECLenFUNCT;
    // A window that has not painted yet (hidden, minimised) starts its check at the first tick.
    if (updateCheckPending_) {
        startUpdateCheck();
        return;
    }
    // A switched-off timer has nothing more to do: the notice is shown at most once per run.
    if (!timerUpdate_->isActive() || !bUpdateklaar.load(std::memory_order_acquire)) return;
    timerUpdate_->stop();
    if (!bUpdate.load(std::memory_order_acquire)) showUpdateNotice(qs(sUpdate.get()));
}

void Hoofdscherm::showUpdateNotice(const QString& message) {
    ++updateNoticeShown_;
    Updatebeschikbaar* window = Updatebeschikbaar::instance(this);
    window->TAupdate()->setPlainText(message);  // network text: plain text only
    updateNotice_ = window;
    window->show();
}

void Hoofdscherm::joinUpdateCheck() {
    startUpdateCheck();
    UpdateCheck::waitForBackground();
}
