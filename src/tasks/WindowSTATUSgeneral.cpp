/*
 * Runs one task on a worker thread and mirrors its progress in a modal dialog. The first show
 * starts the timer and then the worker; from there the two sides meet in the worker's TaskStatus,
 * which the routine writes and the timer ticks read. A tick first shows queued notices, then
 * either closes the window once the worker has ended or redraws text, counter and bar. Cancelling
 * only asks the worker to stop, so a cancelled run also ends through that tick.
 */
#include "tasks/WindowSTATUSgeneral.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "core/Language.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace {

// A QPointer turns null by itself when the dialog is destroyed, so openInstance does not hand out
// a dangling window.
QPointer<WindowSTATUSgeneral> gOpen;

}  // namespace

int WindowSTATUSgeneral::timerPeriodMs = 500;

WindowSTATUSgeneral::WindowSTATUSgeneral(QWidget* parent, std::int64_t code, const TaskSpec* spec, TaskInputs inputs)
    : QDialog(parent), code_(code), spec_(spec), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("WindowSTATUSgeneral"));
    setWindowTitle(QStringLiteral("Status"));
    // A title bar without close, minimise or maximise buttons; the size is fixed.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(600, 252);
    setModal(true);

    // The counter line: empty until the task runs (see drawProgress).
    LBstatus_ = new QLabel(this);
    LBstatus_->setObjectName(QStringLiteral("LBstatus"));
    LBstatus_->setGeometry(178, 50, 241, 20);
    LBstatus_->setAlignment(Qt::AlignCenter);

    ProgressBaruitv_ = new QProgressBar(this);
    ProgressBaruitv_->setObjectName(QStringLiteral("ProgressBaruitv"));
    ProgressBaruitv_->setGeometry(20, 106, 560, 40);
    ProgressBaruitv_->setRange(0, 100);
    ProgressBaruitv_->setValue(0);
    ProgressBaruitv_->setTextVisible(false);

    PushButton1_ = new QPushButton(QStringLiteral("Annuleren"), this);
    PushButton1_->setObjectName(QStringLiteral("PushButton1"));
    PushButton1_->setGeometry(444, 193, 113, 20);
    PushButton1_->setAutoDefault(false);
    PushButton1_->setDefault(false);

    TimerUitvoer_ = new QTimer(this);
    TimerUitvoer_->setObjectName(QStringLiteral("TimerUitvoer"));
    TimerUitvoer_->setInterval(timerPeriodMs);

    LBtaskDESC_ = new QLabel(this);
    LBtaskDESC_->setObjectName(QStringLiteral("LBtaskDESC"));
    LBtaskDESC_->setGeometry(20, 10, 515, 20);
    LBtaskDESC_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    ui::disableDefaultKeys(this);
    connect(PushButton1_, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(TimerUitvoer_, &QTimer::timeout, this, [this] { TimerUitvoer_Action(); });
    gOpen = this;
}

WindowSTATUSgeneral::~WindowSTATUSgeneral() {
    // The worker never outlives its window: cancel and join (TaskWorker's destructor).
    worker_.cancel();
    worker_.join();
}

WindowSTATUSgeneral* WindowSTATUSgeneral::openInstance() { return gOpen.data(); }

void WindowSTATUSgeneral::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again gets another show event; the flag keeps the worker
    // from being started twice.
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
}

void WindowSTATUSgeneral::Event_Open() {
    PushButton1_->setText(qtekst(TextId::Cancel, "Annuleren"));
    setWindowTitle(qtekst(TextId::Progress, "Status"));
    TaskStatus& st = worker_.status();
    if (spec_ && (spec_->openingText != kNoText || spec_->opening)) {
        LBtaskDESC_->setText(qtekst(spec_->openingText, spec_->opening ? spec_->opening : ""));
        st.phase.store(1);
    }
    // A task that counts from its start shows its counter from the first moment.
    if (spec_ && spec_->routine && spec_->runningAtStart) LBstatus_->setText(counterLine(st));
    TimerUitvoer_->start();

    // Without a row or a routine the worker still starts, with an empty routine and the text to
    // fail with, so these cases end through the timer like a real run.
    if (!spec_) {
        worker_.start({}, std::move(inputs_),
                      tekst(TextId::NoTaskHasCode, "Onbekende taak: %1.", {std::to_string(code_)}));
        return;
    }
    if (!spec_->routine) {
        worker_.start({}, std::move(inputs_),
                      tekst(TextId::ThisTaskIsNot, "Taak %1 is nog niet beschikbaar.", {std::to_string(code_)}));
        return;
    }
    TaskRoutine routine = spec_->routine;
    // The wrapper sets phase 2 on the worker side, just before the routine begins. It works on a
    // copy, so the table row keeps its routine for the next run.
    if (spec_->runningAtStart)
        routine = [inner = std::move(routine)](TaskContext& task) {
            task.status.phase.store(2);
            return inner(task);
        };
    worker_.start(std::move(routine), std::move(inputs_));
}

void WindowSTATUSgeneral::showQueuedMessages() {
    if (inMessage_) return;  // the timer ticks on while a message box is open
    inMessage_ = true;
    for (const auto& text : worker_.status().takeMessages())
        ui::dialogs().message(this, ui::MessageIcon::Warning, windowTitle(), QString::fromStdString(text));
    inMessage_ = false;
}

void WindowSTATUSgeneral::TimerUitvoer_Action() {
    showQueuedMessages();
    // True here only for a tick that fired inside an open message box. It must go no further, or
    // the window could close beneath the box; the outer tick goes on once the box is gone.
    if (inMessage_) return;
    TaskStatus& st = worker_.status();
    // Example: the worker ends at 40 / 40 while the label still reads 38 / 40. This tick draws 40
    // / 40 and returns; the next finds the texts equal, stops the timer and accepts. With both
    // numbers 0 the window closes at once.
    if (worker_.ended()) {
        // What the task counted is the window's last state, shown for one tick, also when the task
        // ended before the first one.
        if ((st.count.load() > 0 || st.total.load() > 0) && LBstatus_->text() != counterLine(st)) {
            LBstatus_->setText(counterLine(st));
            ProgressBaruitv_->setValue(st.percent());
            return;
        }
        TimerUitvoer_->stop();
        ending_ = true;
        accept();
        return;
    }
    if (st.phase.load() != 2 || !spec_) return;
    if (spec_->line == TaskLine::PrefixStep) {
        const QString prefix = qtekst(spec_->runningPrefixText, spec_->runningPrefix ? spec_->runningPrefix : "");
        // No space is added: a prefix ending in "term :" and the step "abc" give "term :abc".
        LBtaskDESC_->setText(prefix + QString::fromStdString(st.step()));
    } else if (spec_->line == TaskLine::Step)
        LBtaskDESC_->setText(QString::fromStdString(st.step()));
    LBstatus_->setText(counterLine(st));
    ProgressBaruitv_->setValue(st.percent());
}

QString WindowSTATUSgeneral::counterLine(const TaskStatus& st) {
    // Plain digits, no grouping.
    return QString::number(st.count.load()) + QStringLiteral(" / ") + QString::number(st.total.load());
}

void WindowSTATUSgeneral::PushButton1_Action() {
    worker_.cancel();
    PushButton1_->setEnabled(false);
    // Close as soon as the worker has stopped, not at the next half-second tick.
    TimerUitvoer_->setInterval(std::min(timerPeriodMs, 20));
    if (!TimerUitvoer_->isActive()) TimerUitvoer_->start();
}

void WindowSTATUSgeneral::closeEvent(QCloseEvent* event) {
    // Only the end of the worker closes the window.
    if (!ending_ && !worker_.ended()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void WindowSTATUSgeneral::reject() {
    // QDialog turns Escape into reject, so dropping the call here keeps the window up while the
    // worker runs.
    if (ending_ || worker_.ended()) QDialog::reject();
}
