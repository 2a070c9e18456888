#pragma once
// A small modal progress window that runs the risk classification (task 60) on a worker thread:
// the task description, "current / total" and a bar from a 500 ms timer, and "Annuleren", which
// stops the worker (the run keeps the previous risk table). It closes itself when the run ends and
// then shows the run's messages on the GUI thread. It stands in for the task window's task 60
// until that window runs it.

#include <QDialog>
#include <atomic>
#include <thread>

#include "analyses/RiskClassification.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class RiskTaskWindow : public QDialog {
    Q_OBJECT
public:
    // Runs one classification modally over owner and answers how it ended.
    static risk::RunEnd run(QWidget* owner);

    QLabel* LBtaskDESC() const { return lbTask_; }
    QLabel* LBstatus() const { return lbStatus_; }
    QProgressBar* progressBar() const { return bar_; }
    QPushButton* PBannuleren() const { return pbCancel_; }

    // One tick of the timer: progress while running, close when the run has ended.
    void TimerTick();

private:
    explicit RiskTaskWindow(QWidget* owner);
    ~RiskTaskWindow() override;

    QLabel* lbTask_;
    QLabel* lbStatus_;
    QProgressBar* bar_;
    QPushButton* pbCancel_;
    QTimer* timer_;
    std::atomic<bool> ended_{false};
    risk::RunReport report_;  // written by the worker before ended_, read after it
    std::jthread worker_;
};
