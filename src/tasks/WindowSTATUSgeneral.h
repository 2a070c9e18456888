#pragma once
// The task window: a fixed modal window over one task's worker thread. It shows what is being done,
// a counter line and a bar (from a 500 ms timer reading the run status), and a cancel button. It has
// no close button and ignores Escape; it closes itself when the worker has ended, finished,
// cancelled or failed. Callers use runTask (tasks/TaskRunner.h), not this class.

#include <QDialog>
#include <cstdint>

#include "core/TaskRun.h"
#include "tasks/TaskRunner.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class WindowSTATUSgeneral : public QDialog {
    Q_OBJECT
public:
    // `spec` null: the code has no task; the run fails with a message.
    WindowSTATUSgeneral(QWidget* parent, std::int64_t code, const TaskSpec* spec, TaskInputs inputs);
    ~WindowSTATUSgeneral() override;

    // The task window that is open, or nullptr.
    static WindowSTATUSgeneral* openInstance();
    // Period of the display timer in milliseconds (500); tests shorten it.
    static int timerPeriodMs;

    QLabel* LBstatus() const { return LBstatus_; }
    QProgressBar* ProgressBaruitv() const { return ProgressBaruitv_; }
    QPushButton* PushButton1() const { return PushButton1_; }
    QTimer* TimerUitvoer() const { return TimerUitvoer_; }
    QLabel* LBtaskDESC() const { return LBtaskDESC_; }

    std::int64_t code() const { return code_; }
    TaskStatus& status() { return worker_.status(); }
    // How the task ended; valid after the window has closed.
    TaskResult result() const { return worker_.result(); }

    // Opening: captions, description line, phase 1, timer, worker start (runs when first shown).
    void Event_Open();
    // One display tick.
    void TimerUitvoer_Action();
    // Cancel: asks the worker to stop; the window closes as soon as it has.
    void PushButton1_Action();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // Escape does nothing

private:
    void showQueuedMessages();
    // "count / total" of the run.
    static QString counterLine(const TaskStatus& st);

    std::int64_t code_;
    const TaskSpec* spec_;
    TaskInputs inputs_;
    TaskWorker worker_;
    bool opened_ = false;
    bool ending_ = false;
    bool inMessage_ = false;

    QLabel* LBstatus_ = nullptr;
    QProgressBar* ProgressBaruitv_ = nullptr;
    QPushButton* PushButton1_ = nullptr;
    QTimer* TimerUitvoer_ = nullptr;
    QLabel* LBtaskDESC_ = nullptr;
};
