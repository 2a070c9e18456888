/*
 * Runs the risk classification on a worker thread while a modal window shows its progress. run()
 * resets the shared counters, starts the worker and then the timer; TimerTick polls the counters
 * and closes the window once ended_ is set. Widgets are touched on the GUI thread only: the worker
 * leaves its result in report_, which run() reads after joining.
 */
#include "dialogs/RiskTaskWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "core/Globals.h"
#include "dialogs/DialogSupport.h"
#include "results/ResultServices.h"
#include "ui/Window.h"

RiskTaskWindow::RiskTaskWindow(QWidget* owner) : QDialog(owner) {
    ui::setupFixedDialog(this, QString::fromUtf8(risk::kTaskDescription), 420, 150);
    // No close box: the run ends by itself or through "Annuleren".
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    lbTask_ = new QLabel(QString::fromUtf8(risk::kTaskDescription), this);
    lbTask_->setGeometry(20, 14, 380, 22);
    lbStatus_ = new QLabel(QStringLiteral("0 / 0"), this);
    lbStatus_->setGeometry(20, 42, 380, 22);
    bar_ = new QProgressBar(this);
    bar_->setGeometry(20, 70, 380, 22);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    pbCancel_ = new QPushButton(dialogs::caption(207, "Annuleren"), this);
    pbCancel_->setGeometry(300, 108, 100, 28);
    ui::disableDefaultKeys(this);
    timer_ = new QTimer(this);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &RiskTaskWindow::TimerTick);
    // This only asks the worker to stop. The window stays open until TimerTick sees ended_, now
    // looked at every 20 ms.
    connect(pbCancel_, &QPushButton::clicked, this, [this] {
        worker_.request_stop();
        pbCancel_->setEnabled(false);
        timer_->setInterval(20);  // close as soon as the worker has stopped
    });
}

// The worker writes to report_ and ended_ of this object, so it must have finished before the
// members go.
RiskTaskWindow::~RiskTaskWindow() {
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
}

void RiskTaskWindow::TimerTick() {
    if (ended_.load()) {
        timer_->stop();
        accept();
        return;
    }
    const std::int64_t current = CAMTMT940::iBANKcurrent.load();
    const std::int64_t total = CAMTMT940::iBANKtotal.load();
    lbStatus_->setText(QStringLiteral("%1 / %2").arg(current).arg(total));
    // Rows without a booking date are classified too, so the counter can pass the total.
    const std::int64_t percent = total > 0 ? std::clamp<std::int64_t>(current * 100 / total, 0, 100) : 0;
    bar_->setValue(static_cast<int>(percent));
}

risk::RunEnd RiskTaskWindow::run(QWidget* owner) {
    RiskTaskWindow window(owner);
    // The counters are shared by all runs; without the reset the first tick could show the
    // previous run's numbers.
    CAMTMT940::iBANKcurrent.store(0);
    CAMTMT940::iBANKtotal.store(0);
    // The inputs are copied here, on the GUI thread, before the worker starts.
    const risk::RunSetup setup = risk::setupFromGlobals();
    window.worker_ = std::jthread([&window, setup](std::stop_token stop) {
        // An exception leaving a thread's function would end the whole program, so it becomes a
        // Failed report with a message.
        try {
            window.report_ = KVSfinRiskclassification(stop).run(setup);
        } catch (const std::exception& e) {
            window.report_.end = risk::RunEnd::Failed;
            window.report_.messages.push_back(e.what());
        } catch (...) {
            window.report_.end = risk::RunEnd::Failed;
            window.report_.messages.push_back("Risicoclassificatie: onbekende fout");
        }
        // Must stay the last write, reached after success and failure alike: without it the timer
        // would never close the window.
        window.ended_.store(true);
    });
    window.timer_->start();
    ui::centerOnOwner(&window, owner);
    window.exec();
    window.worker_.join();
    for (const auto& message : window.report_.messages) results::services().message(owner, message);
    return window.report_.end;
}
