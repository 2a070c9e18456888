#pragma once
// The modal progress window of an import or export run. It owns the run's worker thread, its
// display timer and its cancel button; everything it shows comes from the CAMTMT940 globals and the
// run's RunStatus (convert/BatchRun.h).
//
//   CAMTMT940::sBANKactie = "READ"; ... // the caller sets the run's inputs
//   importexport::RunOutcome outcome = StatusBANK::ShowModal(mainWindow);
//
// The window closes when the worker has ended (finished, failed or cancelled), never while it still
// runs. Cancel stops the reader while it reads (it looks at every line, entry or piece of the file,
// MT940 every few thousand lines); the open data set stays as it was. Once the import has passed
// its point of no return (the new data set about to take the place of the open one) the button
// offers Close instead; a Cancel that the worker refused because it came after that point is told
// in the window (LBnote), which then stays open until Close.

#include <QDialog>
#include <memory>
#include <thread>

#include "convert/BatchRun.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
#include "convert/CAMTMT940class.h"

class StatusBANK : public QDialog {
    Q_OBJECT
public:
    // Shows a new progress window modally for the run the globals describe and answers how the run
    // ended. Without a converter a plain CAMTMT940class is used. When CAMTMT940::sERROR holds text
    // (after a Cancel: the lines that still hold), WindowError shows it before this returns (and it
    // is emptied).
    static importexport::RunOutcome ShowModal(QWidget* parent, std::unique_ptr<CAMTMT940class> converter = {},
                                              importexport::WorkerHooks hooks = {});
    // The open progress window, or nullptr.
    static StatusBANK* openInstance();

    // Milliseconds between the last display of a run and the closing of the window (1000).
    static int endWaitMs;
    // Period of the display timer in milliseconds: the counters of a file being read move several
    // times a second, also when the whole import takes only a second or two.
    static constexpr int kDefaultTimerPeriodMs = 200;
    static int timerPeriodMs;

    StatusBANK(QWidget* parent, std::unique_ptr<CAMTMT940class> converter, importexport::WorkerHooks hooks);
    ~StatusBANK() override;

    QPushButton* PBannuleren() const { return PBannuleren_; }
    QProgressBar* PB() const { return PB_; }
    QLabel* LBstatus() const { return LBstatus_; }
    QLabel* LBstatinfo() const { return LBstatinfo_; }
    QLabel* LBvantot() const { return LBvantot_; }
    QLabel* LBbestand() const { return LBbestand_; }
    QLabel* LBfileStatus() const { return LBfileStatus_; }
    QLabel* LBnote() const { return LBnote_; }
    QProgressBar* PBfile() const { return PBfile_; }
    QTimer* ADFtimer() const { return ADFtimer_; }

    const importexport::RunStatus& runStatus() const { return status_; }
    importexport::RunOutcome outcome() const;

    // Captions, the opening stage text and the style, before the window is first shown, so that its
    // first frame is complete (ShowModal calls it before the window opens; showing does otherwise).
    void prepareFirstFrame();
    // Placement, worker start. Runs when the window is shown.
    void Event_Open();
    // Cancel: stops the worker; the window closes once it has stopped. Close (once the import is
    // stored or the run has ended): closes the window.
    void PBannuleren_Action();
    // One display tick.
    void ADFtimer_Action();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // Escape does nothing

private:
    void onWorkerEnded();
    void closeRun();
    void offerClose();

    std::unique_ptr<CAMTMT940class> converter_;
    importexport::WorkerHooks hooks_;
    importexport::RunStatus status_;
    std::jthread thread_;
    bool opened_ = false;
    bool firstFramePrepared_ = false;
    bool cancelPressed_ = false;
    bool closeOffered_ = false;  // the button says Close
    bool lateCancel_ = false;    // Cancel came after the point of no return
    bool closing_ = false;

    QPushButton* PBannuleren_ = nullptr;
    QProgressBar* PB_ = nullptr;
    QLabel* LBstatus_ = nullptr;
    QLabel* LBstatinfo_ = nullptr;
    QLabel* LBvantot_ = nullptr;
    QLabel* LBbestand_ = nullptr;
    QLabel* LBfileStatus_ = nullptr;
    QProgressBar* PBfile_ = nullptr;
    QLabel* LBnote_ = nullptr;
    QTimer* ADFtimer_ = nullptr;
    QTimer* endWatch_ = nullptr;
};
