// Pictures, in the four interface languages, of the windows whose texts the newcomer's walk brought
// into the interface language: the export's save dialog, the database export and import dialogs,
// the smart filter and its value picker, a result window and a chart window (whose bottom bar the
// result window shares), the quick filter's prompt, a chart picture's save dialog and the message
// for a parked data set whose file has gone. Run by scripts/screenshot-walk under
// Xvfb; skipped unless KV_SCREENSHOT_DIR names the folder. Files: walk-<window>-<LANGUAGE>.png.
//
// A virtual display without a window manager draws no title bars, and several of these changes are
// titles: each picture gets a strip on top that shows the window's title as the program set it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "EndToEndSupport.h"
#include "app/Hoofdscherm.h"
#include "core/Globals.h"
#include "charts/BANKWindowGraphic.h"
#include "filters/WindowFilterSelWaarde.h"
#include "results/ADFtextInputWindow.h"
#include "store/ParkedDataSets.h"
#include "tables/ResultLogic.h"
#include "tools/SWAPwindow.h"
#include "results/ModalHelper.h"
#include "ui/ScriptedDialogs.h"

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
    const QString file = gDir + "/walk-" + name + "-" + QString::fromStdString(language) + ".png";
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
}

// Closes a modal window as the user's cancel would (a window without a close box with its own
// cancel button).
void dismiss(QWidget* w) {
    static const QRegularExpression cancel(QStringLiteral("annul|cancel"), QRegularExpression::CaseInsensitiveOption);
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->isVisibleTo(w) && cancel.match(b->objectName()).hasMatch()) {
            b->click();
            return;
        }
    if (auto* d = qobject_cast<QDialog*>(w)) d->done(QDialog::Rejected);
}

// Pictures the next modal window (with `messageOnly`, the next message box) and closes it.
void grabNextModal(const QString& name, const std::string& language, bool messageOnly = false) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, name, language, messageOnly] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (messageOnly && !qobject_cast<QMessageBox*>(modal)) return;
        timer->stop();
        timer->deleteLater();
        save(modal, name, language);
        dismiss(modal);
    });
    timer->start();
}

}  // namespace

TEST(WalkScreenshots, ChangedWindowsInFourLanguages) {
    gDir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (gDir.isEmpty()) GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    const fs::path home = e2e::startInFreshHome("walk-shots");
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    main->show();
    {
        ui::ScriptedDialogs dialogs;
        ui::ScopedDialogs installed(dialogs);
        e2e::importWithOpenButton(main, dialogs);
    }
    for (const std::string language : {"NL", "EN", "DE", "FR"}) {
        ASSERT_EQ(DECLenFUNCT::sTaal, language);
        grabNextModal("export-dialog", language);
        main->PBexport()->click();
        grabNextModal("export-database-dialog", language);
        main->MexportDatabase()->trigger();
        grabNextModal("import-database-dialog", language);
        main->MimportDatabase()->trigger();
        grabNextModal("smart-filter", language);
        main->MIsmartfilter()->trigger();
        grabNextModal("result-window", language);
        main->MIsaldoRek()->trigger();
        grabNextModal("chart-window", language);
        main->MIGrapBijAf()->trigger();
        // One step further: the quick filter's prompt, a chart picture's save dialog and the
        // message for a parked data set whose file has gone.
        DECLenFUNCT::sSHARE = results::quickFilterRequest("PartyNm");
        grabNextModal("quick-filter-prompt", language);
        ADFtextInputWindow::ask(main);
        {
            testsupport::ModalScript chart;
            chart.add([language](QWidget* w) {
                auto* g = qobject_cast<BANKWindowGraphic*>(w);
                if (!g) return false;
                grabNextModal("chart-picture-dialog", language);
                g->PBopslaanPNG()->click();
                g->close();
                return true;
            });
            main->MIGrapverloop()->trigger();
            testsupport::pump();
        }
        {
            const ParkedDataSets::Place place = ParkedDataSets::currentPlace();
            const ParkedDataSets::Result parked = ParkedDataSets::park(place, "Weg", "2024-06-01");
            ASSERT_TRUE(parked.ok());
            fs::remove(ParkedDataSets::parkedFile(place, parked.code));
            testsupport::ModalScript swap;
            swap.add([language](QWidget* w) {
                auto* sw = qobject_cast<SWAPwindow*>(w);
                if (!sw) return false;
                sw->LBswapFiles()->setCurrentItem(sw->LBswapFiles()->topLevelItem(0));
                grabNextModal("parked-file-gone", language);
                sw->PBchooseSWAP()->click();
                sw->PBannuleren()->click();
                return true;
            });
            main->PBswap()->click();
        }
        WindowFilterSelWaarde* picker = WindowFilterSelWaarde::instance(main);
        picker->show();
        save(picker, "value-picker", language);
        picker->close();
        testsupport::pump(50);
        main->BBtaal()->click();
    }
    e2e::endMainWindow();
    fs::remove_all(home);
}

// Before the first import: the messages of the delete button, the cache item and a search-term
// scan.
TEST(WalkScreenshots, MessagesBeforeTheFirstImportInFourLanguages) {
    gDir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (gDir.isEmpty()) GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    const fs::path home = e2e::startInFreshHome("walk-shots-empty");
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    main->show();
    for (const std::string language : {"NL", "EN", "DE", "FR"}) {
        ASSERT_EQ(DECLenFUNCT::sTaal, language);
        grabNextModal("no-database-to-delete", language, true);
        main->PBdeleteDB()->click();
        grabNextModal("cache-already-empty", language, true);
        main->MIcasheverwijderen()->trigger();
        grabNextModal("no-bank-files-yet", language, true);
        main->MIzoektermen()->trigger();
        testsupport::pump(100);
        main->BBtaal()->click();
    }
    e2e::endMainWindow();
    fs::remove_all(home);
}
