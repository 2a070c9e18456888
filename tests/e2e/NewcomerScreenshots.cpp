// Pictures of the windows a newcomer meets, in the four interface languages, on a real display (run
// by scripts/screenshot-windows under Xvfb). Skipped unless KV_SCREENSHOT_DIR names the folder.
// Files: <window>-<language>.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "EndToEndSupport.h"
#include "analyses/Dunmere.h"
#include "app/Hoofdscherm.h"
#include "chat/WindowDataChat.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "dialogs/MainConvertCurrency.h"
#include "dialogs/WindowRiskScore.h"
#include "filters/Filter.h"
#include "filters/WindowFilter.h"
#include "importexport/ErrorWindows.h"
#include "importexport/ImportExport.h"
#include "results/ADFWindowDetails.h"
#include "store/DataDb.h"
#include "tools/WindowMergeText.h"
#include "ui/Dialogs.h"
#include "ui/QtLanguage.h"
#include "ui/ScriptedDialogs.h"
#include "ui/SpecialFolders.h"
#include "ui/Tekst.h"

namespace fs = std::filesystem;

namespace {

QString gDir;

void save(QWidget* w, const QString& name, const std::string& language) {
    testsupport::pump(300);
    const QString file = gDir + "/" + name + "-" + QString::fromStdString(language).toLower() + ".png";
    EXPECT_TRUE(w->grab().save(file, "PNG")) << file.toStdString();
}

// Grabs the next modal window (a Qt dialog) and closes it.
void grabNextModal(const QString& name, const std::string& language) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, name, language] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        save(modal, name, language);
        if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
    });
    timer->start();
}

std::shared_ptr<Dataset> flagSummary() {
    auto t = std::make_shared<Dataset>();
    t->AddHead("flag", kTypeCode);
    t->AddHead("Explanation", kTypeText);
    t->AddHead("LinesCount", kTypeCount);
    t->AddHead("TotalABSamnt", kTypeAmount);
    t->AddHead("NumberOfLinesWithoutCounterparty", kTypeCount);
    std::size_t i = 0;
    for (const Dunmere::RiskFlag& f : Dunmere::riskFlags()) {
        t->appendCell(f.column);
        t->appendCell(Dunmere::riskFlagExplanation(f));
        t->appendCell(std::to_string(40 - 3 * i));
        t->appendCell(std::to_string(12500 + 1000 * i) + ".5");
        t->appendCell(std::to_string(i));
        ++i;
    }
    t->updateRowcount();
    return t;
}

}  // namespace

TEST(NewcomerScreenshots, EveryTouchedWindowInFourLanguages) {
    gDir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (gDir.isEmpty()) GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    const fs::path home = e2e::startInFreshHome("screens");
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    const fs::path dataFile = DECLenFUNCT::fappDATA / "data.sqlite";
    ASSERT_EQ(CAMTMT940::CreateDatabase(dataFile), "");
    CAMTMT940::SetBANKalgemeen("IBAN",
                               "NL91ABNA0417164300 | NL20INGB0001234567 | NL44RABO0123456789 | NL69INGB0123456789 | "
                               "NL02ABNA0123456789 | NL81ASNB0708096810 | NL13ABNA0123456789",
                               dataFile);
    CAMTMT940::SetBANKalgemeen("transactions", "123456", dataFile);
    CAMTMT940::SetBANKalgemeen("StartDate", "2024-01-02", dataFile);
    CAMTMT940::SetBANKalgemeen("EndDate", "2024-03-31", dataFile);
    main->updateFileOpen();
    main->show();

    for (const std::string language : {"NL", "EN", "DE", "FR"}) {
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        ui::useQtLanguage(language);
        main->updateFileOpen();

        // The main filter: all accounts but the last; then the main window with both long lines.
        QTimer::singleShot(200, [language] {
            auto* f = qobject_cast<WindowFilter*>(QApplication::activeModalWidget());
            ASSERT_NE(f, nullptr);
            auto* list = f->findChild<QTreeWidget*>(QStringLiteral("LBiban"));
            for (int i = 0; i < list->topLevelItemCount(); ++i) list->topLevelItem(i)->setCheckState(0, Qt::Checked);
            list->topLevelItem(list->topLevelItemCount() - 1)->setCheckState(0, Qt::Unchecked);
            save(f, "main-filter", language);
            f->findChild<QPushButton*>(QStringLiteral("PBok"))->click();
        });
        main->BevelBfilter()->click();
        save(main, "main-window", language);

        // The open dialog, Qt's own, in the language.
        grabNextModal("open-dialog", language);
        ui::QtDialogs().openFiles(main, qtekst(TextId::ChooseOneOrMore), ui::documentsFolder(),
                                  importexport::bankFileFilter(), true);
        // A question and the currency note with Qt's buttons.
        grabNextModal("message-box", language);
        ui::QtDialogs().question(main, QString(),
                                 QString::fromStdString(DECLenFUNCT::unconvertedText(1, 1)) + "\n\n" +
                                     QString::fromStdString(tekstRegel(TextId::TheExchangeRatesCould, 2, "")),
                                 ui::QuestionButtons::YesNoCancel, ui::Answer::Cancel);

        // The merge tool.
        main->dispatchMenuItem("MItoolsMergeFiles");
        WindowMergeText* merge = WindowMergeText::existing();
        ASSERT_NE(merge, nullptr);
        save(merge, "merge-tool", language);
        merge->close();

        // The smart filter in filter mode and in pivot mode.
        Filter* filter = Filter::instance(main);
        filter->POPMtabel()->setCurrentIndex(filter->POPMtabel()->findText(QStringLiteral("Transactions")));
        filter->show();
        save(filter, "smart-filter", language);
        filter->RBdraaitabel()->click();
        filter->PMdraaiBEWERKING()->setCurrentIndex(0);
        save(filter, "smart-filter-pivot", language);
        filter->RBfilter()->click();
        filter->close();
        testsupport::pump(50);

        // The error report windows.
        ErrorModule::sErrorData.clear();
        ErrorModule::AddERRORrow("rekening_abn.sta: regel 12: bedrag '12,3,4' is geen geldig bedrag");
        grabNextModal("error-report", language);
        WindowSHOWerror::ShowModal(main);
        CAMTMT940::sERROR.set("rekening_ing.sta: het bestand kan niet worden gelezen");
        grabNextModal("error-message", language);
        WindowError::ShowModal(main);

        // The risk settings.
        WindowRiskScore* risk = WindowRiskScore::instance(main);
        risk->show();
        save(risk, "risk-settings", language);
        risk->close();

        // A result window: the per-flag summary with a long heading.
        auto* result = ADFWindowDetails::showNewModeless(main, flagSummary(), tekst(TextId::SummaryPerFlag));
        ASSERT_NE(result, nullptr);
        result->resize(1000, 520);
        save(result, "result-window", language);
        result->close();

        // The data chat with a transcript longer than its panel.
        chat::WindowDataChat* dataChat = chat::WindowDataChat::instance();
        for (int i = 0; i < 12; ++i)
            dataChat->VoegChatRegelToe("Vraag " + std::to_string(i) + ": hoeveel transacties per maand?",
                                   i % 2 ? aichat::RegelType::Antwoord : aichat::RegelType::Vraag);
        dataChat->show();
        save(dataChat, "data-chat", language);
        dataChat->close();
        testsupport::pump(50);
    }
    main->close();
    testsupport::pump(50);
    (void)home;
}
