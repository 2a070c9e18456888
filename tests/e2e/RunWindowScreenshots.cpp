// Pictures, in the four interface languages, of the windows whose behaviour this round mended: the
// import progress window while files are read, the error report, the AI service dialog, the range
// filter's messages, the risk calculation's progress window and the currency conversion's failure.
// Run under Xvfb by scripts/screenshot-runs; skipped unless KV_SCREENSHOT_DIR names the folder.
// Files: run-<window>-<LANGUAGE>.png.
//
// A virtual display without a window manager draws no title bars: each picture gets a strip on top
// with the window's title as the program set it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "FaultTriggers.h"
#include "EndToEndSupport.h"
#include "analyses/RiskClassification.h"
#include "app/Hoofdscherm.h"
#include "chat/WindowAIService.h"
#include "convert/CAMTMT940class.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/ReadProgress.h"
#include "dialogs/WindowCURconversion.h"
#include "dialogs/WindowFiLTERBEREIKkeuze.h"
#include "dialogs/WindowRiskScore.h"
#include "importexport/ErrorWindows.h"
#include "importexport/StatusBANK.h"
#include "results/ADFWindowDetails.h"
#include "store/DataDb.h"
#include "tasks/WindowSTATUSgeneral.h"
#include "ui/Tekst.h"

namespace fs = std::filesystem;

namespace {

QString gDir;

void save(QWidget* w, const QString& name, const std::string& language) {
    testsupport::pump(300);
    const QPixmap body = w->grab();
    const int strip = 28;
    QPixmap picture(body.width(), body.height() + strip);
    picture.fill(QColor(0xdd, 0xdd, 0xdd));
    QPainter p(&picture);
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(8, 0, body.width() - 16, strip), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
    p.drawPixmap(0, strip, body);
    p.end();
    const QString file = gDir + "/run-" + name + "-" + QString::fromStdString(language) + ".png";
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
}

// Runs `act` once on the modal window `ready` accepts, polled while a modal loop runs. finish() says
// whether it ran and stops waiting.
class OnModal {
public:
    OnModal(std::function<bool(QWidget*)> ready, std::function<void(QWidget*)> act)
        : done_(std::make_shared<bool>(false)), timer_(new QTimer(qApp)) {
        timer_->setInterval(20);
        QObject::connect(timer_, &QTimer::timeout, [timer = timer_.data(), done = done_, ready, act] {
            QWidget* modal = QApplication::activeModalWidget();
            if (*done || !modal || !modal->isVisible() || !ready(modal)) return;
            *done = true;
            timer->stop();
            act(modal);
        });
        timer_->start();
    }
    bool finish() {
        testsupport::pump(50);
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
        }
        return *done_;
    }

private:
    std::shared_ptr<bool> done_;
    QPointer<QTimer> timer_;
};

template <class T>
std::function<bool(QWidget*)> isA() {
    return [](QWidget* w) { return qobject_cast<T*>(w) != nullptr; };
}

// A reader that has read 17 of the 48 entries its file holds (17/48 of its bytes) and waits until
// its picture is taken.
class HeldReader : public CAMTMT940class {
public:
    std::atomic<bool> release{false};
    RunReport ReadCAMT053() override {
        CAMTMT940::sBANKstatus.set("START");
        CAMTMT940::iBANKtotal = 48;
        CAMTMT940::iBANKcurrent = 0;
        CAMTMT940::sBANKstatus.set("TRAN");
        for (int i = 0; i < 17; ++i) ++CAMTMT940::iBANKcurrent;
        readprogress::publish(CAMTMT940::iBANKbytesTotal * 17 / 48);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!release && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        CAMTMT940::bBANKklaar = true;
        return {};
    }
};

// Amounts as a transaction list holds them.
std::shared_ptr<Dataset> payments() {
    auto d = std::make_shared<Dataset>();
    d->AddHead("PartyNm", kTypeText);
    d->AddHead("Amt", kTypeAmount);
    for (int i = 0; i < 12; ++i) {
        d->appendCell(i % 2 ? "Woonstichting De Linde" : "Bakkerij Van Dam BV");
        d->appendCell(i % 2 ? "1000.0" : "2450.35");
    }
    d->updateRowcount();
    return d;
}

// The range filter through its dialog with these values; the message that follows is pictured.
void rangeMessage(ADFWindowDetails* result, const char* value1, const char* value2, const QString& name,
                  const std::string& language) {
    OnModal dialog(isA<WindowFiLTERBEREIKkeuze>(), [value1, value2](QWidget* w) {
        auto* d = static_cast<WindowFiLTERBEREIKkeuze*>(w);
        d->RBtussen()->setChecked(true);
        d->TFwaarde1()->setText(QString::fromUtf8(value1));
        d->TFwaarde2()->setText(QString::fromUtf8(value2));
        d->PBOK()->click();
    });
    OnModal message(isA<QMessageBox>(), [name, language](QWidget* w) {
        save(w, name, language);
        static_cast<QMessageBox*>(w)->accept();
    });
    result->iColClick = 1;
    result->LBdetails_ContextualMenuAction(tekst(TextId::RangeFilter), "");
    EXPECT_TRUE(dialog.finish()) << "range dialog";
    EXPECT_TRUE(message.finish()) << name.toStdString();
}

}  // namespace

TEST(RunWindowScreenshots, ChangedWindowsInFourLanguages) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    gDir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (gDir.isEmpty()) GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    e2e::startInFreshHome("runshots");
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    const fs::path dataFile = DECLenFUNCT::fappDATA / "data.sqlite";
    ASSERT_EQ(CAMTMT940::CreateDatabase(dataFile), "");
    {
        // Enough bookings that the risk calculation runs a while.
        Db db(dataFile.string());
        db.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) INSERT INTO "
            "Transactions (StmtIBAN, StmtCcy, Amt, CdtDbtInd, BookgDt, ValDt, Ustrd, PartyNm, NtryRef) SELECT "
            "'NL91ABNA0417164300', 'EUR', i % 997 + 0.5, 'DBIT', '2024-03-0' || (1 + i % 9), '2024-03-05', 'huur ' || "
            "i, 'P' || (i % 500), 'E' || i FROM n");
        db.exec(
            "CREATE TRIGGER refuse BEFORE UPDATE ON Transactions WHEN old.NtryRef = 'E3' "
            "BEGIN SELECT RAISE(ABORT, 'database is locked'); END");
    }
    CAMTMT940::SetBANKalgemeen("IBAN", "NL91ABNA0417164300", dataFile);
    CAMTMT940::SetBANKalgemeen("transactions", "300000", dataFile);
    CAMTMT940::SetBANKalgemeen("Currency", "EUR", dataFile);
    main->updateFileOpen();
    main->show();
    StatusBANK::timerPeriodMs = 50;
    risk::setTermLoader([] { return risk::TermLoad{{"huur"}, {}}; });

    for (const std::string language : {"NL", "EN", "DE", "FR"}) {
        for (int i = 0; i < 4 && DECLenFUNCT::sTaal != language; ++i) main->BBtaal()->click();
        ASSERT_EQ(DECLenFUNCT::sTaal, language);

        // The import progress window while a file is read.
        {
            auto reader = std::make_unique<HeldReader>();
            HeldReader* held = reader.get();
            CAMTMT940::fBankFiles = {fs::path(KV_FIXTURES) / "camt" / "camt053_results_e2e.xml"};
            CAMTMT940::sBANKactie.set("READ");
            CAMTMT940::iBANKfileCurrent = 1;
            CAMTMT940::iBANKfileCount = 1;
            OnModal progress(
                [](QWidget* w) {
                    auto* s = qobject_cast<StatusBANK*>(w);
                    return s && s->PB()->value() == 17 * 100 / 48;
                },
                [held, language](QWidget* w) {
                    save(w, "import-progress", language);
                    held->release = true;
                });
            StatusBANK::ShowModal(main, std::move(reader));
            EXPECT_TRUE(progress.finish()) << "import progress";
            // The import's build is not put in place by a stand-in that stored nothing.
            ErrorModule::ResetERROR();
        }

        // The error report: selectable, not editable.
        ErrorModule::sErrorData.clear();
        ErrorModule::AddERRORrow("rekening_abn.sta: regel 12: bedrag '12,3,4' is geen geldig bedrag");
        {
            OnModal report(isA<WindowSHOWerror>(), [language](QWidget* w) {
                auto* r = static_cast<WindowSHOWerror*>(w);
                r->TAerrorMessage()->selectAll();
                save(r, "error-report", language);
                r->PBok()->click();
            });
            WindowSHOWerror::ShowModal(main);
            EXPECT_TRUE(report.finish());
        }

        // The AI service dialog, closed with Escape.
        {
            OnModal service(isA<chat::WindowAIService>(), [language](QWidget* w) {
                save(w, "ai-service", language);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : w, &press);
            });
            main->dispatchMenuItem(QStringLiteral("MIaiDienst"));
            EXPECT_TRUE(service.finish());
        }

        // The range filter: a value left empty, and a range without rows.
        {
            auto* result = ADFWindowDetails::showNewModeless(main, payments(), tekst(TextId::SummaryPerFlag));
            ASSERT_NE(result, nullptr);
            rangeMessage(result, "1000", "", "range-value-empty", language);
            rangeMessage(result, "5000", "9000", "range-no-row", language);
            result->close();
            testsupport::pump(50);
        }

        // The risk calculation's progress window, with its counts.
        {
            OnModal progress(
                [](QWidget* w) {
                    auto* t = qobject_cast<WindowSTATUSgeneral*>(w);
                    return t && t->status().count.load() > 1000 && t->LBstatus()->text().contains(QLatin1Char('/')) &&
                           !t->LBstatus()->text().startsWith(QStringLiteral("0 "));
                },
                [language](QWidget* w) {
                    auto* t = static_cast<WindowSTATUSgeneral*>(w);
                    save(t, "risk-progress", language);
                    t->PushButton1()->click();
                });
            WindowRiskScore* risk = WindowRiskScore::instance(main);
            risk->show();
            risk->PBuitvoeren()->click();
            EXPECT_TRUE(progress.finish()) << "risk progress";
            risk->close();
            testsupport::pump(50);
        }

        // The currency conversion the database refuses.
        {
            OnModal dialog(isA<WindowCURconversion>(), [](QWidget* w) {
                auto* d = static_cast<WindowCURconversion*>(w);
                d->CBuseECB()->setChecked(false);
                d->CBtargetCUR()->setEditText(QStringLiteral("GBP"));
                d->TFkoers()->setText(QStringLiteral("0,85"));
                d->PBOK()->click();
            });
            OnModal message(isA<QMessageBox>(), [language](QWidget* w) {
                save(w, "currency-failed", language);
                static_cast<QMessageBox*>(w)->accept();
            });
            main->dispatchMenuItem(QStringLiteral("MIconverteerValuta"));
            EXPECT_TRUE(dialog.finish()) << "currency dialog";
            EXPECT_TRUE(message.finish()) << "currency failure";
        }
    }
    risk::setTermLoader({});
    StatusBANK::timerPeriodMs = StatusBANK::kDefaultTimerPeriodMs;
    e2e::endMainWindow();
}
