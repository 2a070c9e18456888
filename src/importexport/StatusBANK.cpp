#include "importexport/StatusBANK.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <system_error>

#include "convert/CAMTMT940class.h"
#include "core/Globals.h"
#include "importexport/ErrorWindows.h"
#include "importexport/ImportExport.h"
#include "ui/Tekst.h"

using importexport::RunOutcome;

int StatusBANK::endWaitMs = 1000;
int StatusBANK::timerPeriodMs = kDefaultTimerPeriodMs;

namespace {

StatusBANK* gOpen = nullptr;

QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h, bool bold, bool centred) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    if (centred) label->setAlignment(Qt::AlignCenter);
    return label;
}

QProgressBar* makeBar(QWidget* parent, int x, int y) {
    auto* bar = new QProgressBar(parent);
    bar->setGeometry(x, y, 432, 29);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// Dutch stage texts for when the language texts are not loaded.
const char* stageFallback(TextId stage) {
    switch (stage) {
        case TextId::OpeningAndPreparingThe: return "Bestand openen en voorbereiden";
        case TextId::ReadingEntriesCAMTOFX: return "Boekingen lezen (CAMT/OFX)";
        case TextId::Finished: return "Klaar";
        case TextId::ProcessingTheStatementLines: return "Regels van het afschrift verwerken";
        case TextId::ReadingTransactionsJSON: return "Transacties lezen (JSON)";
        case TextId::ReadingPaymentsPain: return "Betalingen lezen (pain)";
        case TextId::WritingTheHeader: return "Kopgegevens schrijven";
        case TextId::QueryingTheTransactions: return "Transacties opvragen";
        case TextId::WritingTheTransactions: return "Transacties schrijven";
        default: return "";
    }
}

int barValue(double percent) {
    // The bar takes whole percentages inside its range; fractions and overshoot are cut off here.
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

}  // namespace

StatusBANK::StatusBANK(QWidget* parent, std::unique_ptr<CAMTMT940class> converter, importexport::WorkerHooks hooks)
    : QDialog(parent), converter_(std::move(converter)), hooks_(std::move(hooks)) {
    if (!converter_) converter_ = std::make_unique<CAMTMT940class>();
    setObjectName("StatusBANK");
    setWindowTitle("Status Bankbestand");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(472, 220);
    // The window paints its own background from the first frame on (never the black of a window
    // that has not drawn yet).
    setAutoFillBackground(true);

    PBannuleren_ = new QPushButton("Annuleren", this);
    PBannuleren_->setObjectName("PBannuleren");
    PBannuleren_->setGeometry(381, 187, 80, 22);
    PBannuleren_->setDefault(true);
    PB_ = makeBar(this, 20, 77);
    PB_->setObjectName("PB");
    // 118 wide rather than 100: the bold caption needs a few pixels more in this toolkit's font, and
    // the counter beside it starts at 140.
    LBstatus_ = makeLabel(this, "Huidige proces", 20, 8, 118, 20, true, false);
    LBstatus_->setObjectName("LBstatus");
    LBstatinfo_ = makeLabel(this, " ", 20, 52, 432, 20, false, false);
    LBstatinfo_->setObjectName("LBstatinfo");
    // The counters stay empty until the run knows what it counts: never "0 / 0".
    LBvantot_ = makeLabel(this, "", 140, 33, 193, 20, true, true);
    LBvantot_->setObjectName("LBvantot");
    ADFtimer_ = new QTimer(this);
    ADFtimer_->setObjectName("ADFtimer");
    ADFtimer_->setInterval(timerPeriodMs);
    LBbestand_ = makeLabel(this, "Bestand", 28, 113, 100, 20, true, false);
    LBbestand_->setObjectName("LBbestand");
    LBfileStatus_ = makeLabel(this, "", 186, 113, 100, 21, true, true);
    LBfileStatus_->setObjectName("LBfileStatus");
    PBfile_ = makeBar(this, 20, 142);
    PBfile_->setObjectName("PBfile");
    LBnote_ = makeLabel(this, "", 20, 176, 352, 40, false, false);
    LBnote_->setObjectName("LBnote");
    LBnote_->setWordWrap(true);

    connect(PBannuleren_, &QPushButton::clicked, this, [this] { PBannuleren_Action(); });
    connect(ADFtimer_, &QTimer::timeout, this, [this] { ADFtimer_Action(); });
    endWatch_ = new QTimer(this);
    endWatch_->setInterval(20);
    connect(endWatch_, &QTimer::timeout, this, [this] {
        // The import is stored from here on: Cancel can no longer keep the open data set.
        if (!closeOffered_ && !cancelPressed_ && status_.pastPointOfNoReturn()) offerClose();
        if (!status_.ended) return;
        endWatch_->stop();
        onWorkerEnded();
    });
}

StatusBANK::~StatusBANK() {
    if (thread_.joinable()) {
        // An import past its point of no return is let finish storing.
        if (status_.askStop()) {
            thread_.request_stop();
            CAMTMT940class::requestStop();
        }
        thread_.join();
    }
    CAMTMT940class::clearStop();
    if (gOpen == this) gOpen = nullptr;
}

StatusBANK* StatusBANK::openInstance() { return gOpen; }

RunOutcome StatusBANK::outcome() const { return status_.result(); }

RunOutcome StatusBANK::ShowModal(QWidget* parent, std::unique_ptr<CAMTMT940class> converter,
                                 importexport::WorkerHooks hooks) {
    RunOutcome outcome;
    {
        StatusBANK window(parent, std::move(converter), std::move(hooks));
        window.prepareFirstFrame();
        window.exec();
        outcome = window.outcome();
    }
    // After a Cancel the batch has left only what still holds (convert/CancelledReport.h).
    if (!CAMTMT940::sERROR.empty()) {
        WindowError::ShowModal(parent);
        CAMTMT940::sERROR.set("");
    }
    return outcome;
}

void StatusBANK::prepareFirstFrame() {
    // Everything the first frame shows is in place before the window is: its captions in the
    // interface language, the stage the run opens with (no counters yet), its style and layout.
    LBstatus_->setText(qtekst(TextId::CurrentProcess, "Huidige proces"));
    LBbestand_->setText(qtekst(TextId::File_308, "Bestand"));
    PBannuleren_->setText(qtekst(TextId::Cancel, "Annuleren"));
    const TextId opening =
        CAMTMT940::sBANKactie.get() == "WRITE" ? TextId::WritingTheHeader : TextId::OpeningAndPreparingThe;
    LBstatinfo_->setText(qtekst(opening, stageFallback(opening)));
    ensurePolished();
    for (QWidget* child : findChildren<QWidget*>()) child->ensurePolished();
    firstFramePrepared_ = true;
}

void StatusBANK::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!firstFramePrepared_) prepareFirstFrame();
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
}

void StatusBANK::Event_Open() {
    gOpen = this;
    const importexport::Bounds owner{CAMTMT940::iBANKSCRxtop, CAMTMT940::iBANKSCRytop, CAMTMT940::iBANKSCRwidth,
                                     CAMTMT940::iBANKSCRheight};
    if (auto pos = importexport::progressWindowPosition(owner, width(), height())) move(pos->first, pos->second);
    if (!firstFramePrepared_) prepareFirstFrame();

    CAMTMT940class::clearStop();
    ADFtimer_->start();
    // The worker only publishes through status_; the window notices its end by looking, so no Qt
    // object is touched from the worker thread.
    thread_ =
        std::jthread([this](std::stop_token stop) { importexport::ThreadADF_Run(*converter_, status_, stop, hooks_); });
    endWatch_->start();
}

void StatusBANK::PBannuleren_Action() {
    if (closeOffered_) {
        closeRun();
        return;
    }
    if (cancelPressed_) return;
    // The worker decides at its point of no return whether a stop was asked; this asks through
    // the same value, so the answer here is what the worker does.
    if (!status_.askStop()) {
        // Too late: the import is stored and stays. Said here; the window waits for Close.
        lateCancel_ = true;
        LBnote_->setText(qtekst(TextId::CancelCameTooLate,
                                "Annuleren kwam te laat: de ingelezen gegevens waren al opgeslagen en blijven bewaard."));
        offerClose();
        return;
    }
    cancelPressed_ = true;
    PBannuleren_->setEnabled(false);
    if (thread_.joinable() && !status_.ended) {
        thread_.request_stop();
        CAMTMT940class::requestStop();
        return;  // onWorkerEnded closes the window once the worker has stopped
    }
    if (status_.ended) closeRun();  // the run had ended; only the closing wait remained
}

void StatusBANK::offerClose() {
    closeOffered_ = true;
    PBannuleren_->setText(qtekst(TextId::Close, "Sluiten"));
    PBannuleren_->setEnabled(true);
}

void StatusBANK::ADFtimer_Action() {
    if (!status_.timerRequested) return;
    const importexport::TickView view = importexport::ADFtimerView(importexport::currentTickInput());
    if (view.drawFile) {
        LBfileStatus_->setText(QString::fromStdString(view.fileLabel));
        PBfile_->setValue(barValue(view.filePercent));
    }
    if (view.drawStage) {
        LBstatinfo_->setText(qtekst(view.stageText, stageFallback(view.stageText)));
        LBvantot_->setText(QString::fromStdString(view.counterLabel));
        PB_->setValue(barValue(view.percent));
        if (view.percent >= 100.0) PB_->repaint();
    }
    if (view.writeFinish) CAMTMT940::sBANKstatus.set("FINISH");
}

void StatusBANK::onWorkerEnded() {
    if (thread_.joinable()) thread_.join();
    CAMTMT940class::clearStop();
    if (cancelPressed_) {
        // Cancel was pressed while the worker ran: the run counts as cancelled however far it got.
        status_.outcome = static_cast<int>(RunOutcome::Cancelled);
        closeRun();
        return;
    }
    // Show the end state once, then close after the wait; the button closes at once.
    status_.timerRequested = status_.timerRequested || status_.filesRead > 0;
    ADFtimer_Action();
    ADFtimer_->stop();
    offerClose();
    if (lateCancel_) {
        // The refused Cancel stays in view until Close; a store that failed after all is told by
        // the error report instead.
        if (status_.result() != RunOutcome::Finished) LBnote_->clear();
        return;
    }
    QTimer::singleShot(endWaitMs, this, [this] { closeRun(); });
}

void StatusBANK::closeRun() {
    if (closing_) return;
    closing_ = true;
    ADFtimer_->stop();
    // A cancelled import has removed its own build; the open data set stays as it was.
    if (status_.result() != RunOutcome::Cancelled) CAMTMT940::sBANKstatus.set("");
    if (gOpen == this) gOpen = nullptr;
    QDialog::accept();
}

void StatusBANK::closeEvent(QCloseEvent* event) {
    if (closing_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void StatusBANK::reject() {
    if (closing_) QDialog::reject();
}
