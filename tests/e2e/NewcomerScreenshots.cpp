// Pictures of the windows a newcomer meets, in the four interface languages, on a real display (run
// by scripts/screenshot-windows under Xvfb). Skipped unless KV_SCREENSHOT_DIR names the folder.
// Files: <window>-<language>.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "EndToEndSupport.h"
#include "analyses/Dunmere.h"
#include "app/Hoofdscherm.h"
#include "charts/BANKWindowGraphic.h"
#include "chat/WindowDataChat.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "convert/BankFileType.h"
#include "convert/BatchRun.h"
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
#include "ui/ScriptedDialogs.h"
#include "ui/SpecialFolders.h"
#include "ui/Tekst.h"

namespace fs = std::filesystem;

namespace {

QString gDir;

// The virtual display has no window manager, so no title bars: the picture of a window gets its
// title drawn in a strip above it, so that the title can be checked with the rest.
void save(QWidget* w, const QString& name, const std::string& language) {
    testsupport::pump(300);
    const QString file = gDir + "/" + name + "-" + QString::fromStdString(language).toLower() + ".png";
    const QPixmap content = w->grab();
    constexpr int kTitleBar = 26;
    QPixmap picture(content.width(), content.height() + kTitleBar);
    picture.fill(QColor(0x44, 0x4a, 0x55));
    {
        QPainter painter(&picture);
        QFont font = w->font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(8, 0, content.width() - 16, kTitleBar), Qt::AlignVCenter | Qt::AlignLeft,
                         w->windowTitle());
        painter.drawPixmap(0, kTitleBar, content);
    }
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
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

// Grabs the next modal window that `wanted` accepts (others, such as a task window, are left alone)
// and closes it; settle is how long the window may draw first. finish() says whether it was grabbed
// and stops waiting, so that a window that never came cannot be mistaken for a later one.
class ModalGrab {
public:
    ModalGrab(const QString& name, const std::string& language, std::function<bool(QWidget*)> wanted, int settle = 300)
        : done_(std::make_shared<bool>(false)), timer_(new QTimer(qApp)) {
        timer_->setInterval(50);
        QObject::connect(timer_, &QTimer::timeout,
                         [timer = timer_.data(), done = done_, name, language, wanted, settle] {
                             QWidget* modal = QApplication::activeModalWidget();
                             if (!modal || !modal->isVisible() || !wanted(modal)) return;
                             timer->stop();
                             timer->deleteLater();
                             testsupport::pump(settle);
                             save(modal, name, language);
                             *done = true;
                             if (auto* d = qobject_cast<QDialog*>(modal))
                                 d->reject();
                             else
                                 modal->close();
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

// Half a year of bookings on one account across a year change: salary, rent and shopping in
// thousands, the balance positive throughout.
void addBookings(const fs::path& dataFile) {
    Db db(dataFile.string());
    Transaction t(db);
    db.exec(
        "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES "
        "('NL91ABNA0417164300', 'PRCD', 18250.75, 'EUR', 'CRDT', '2023-10-01', '1')");
    Statement st = db.prepare(
        "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, Amt, CdtDbtInd, PartyNm, PartyIBAN, "
        "Ustrd, Details) VALUES ('NL91ABNA0417164300', '1', ?, ?, ?, ?, ?, ?, ?, 'false')");
    auto add = [&](const std::string& day, double amount, const char* side, const char* party, const char* iban,
                   const char* text) {
        st.reset();
        st.bind(1, day).bind(2, day).bind(3, amount).bind(4, side).bind(5, party).bind(6, iban).bind(7, text);
        st.run();
    };
    const char* months[] = {"2023-10", "2023-11", "2023-12", "2024-01", "2024-02", "2024-03"};
    int m = 0;
    for (const char* month : months) {
        ++m;
        const std::string ym(month);
        add(ym + "-01", 2450.00, "DBIT", "Woonstichting De Linde", "NL20INGB0001234567", "huur");
        add(ym + "-25", 4875.40 + 25 * m, "CRDT", "Bakkerij Van Dam BV", "NL44RABO0123456789", "salaris");
        for (int d = 4; d <= 28; d += 6) {
            char day[16];
            std::snprintf(day, sizeof day, "%s-%02d", month, d);
            add(day, 120.0 + (d * m) % 300 + 0.35, "DBIT", "Supermarkt Centrum", "DE89370400440532013000",
                "boodschappen");
        }
    }
    add("2023-12-28", 12500.00, "DBIT", "Autobedrijf Jansen", "", "auto");
    add("2024-02-12", 3480.00, "DBIT", "Boutique La Maison", "", "inkoop");  // a name on the sanctions list
    add("2024-01-06", 1500.00, "DBIT", "", "", "kasopname");
    t.commit();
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
    CAMTMT940::SetBANKalgemeen("StartDate", "2023-10-01", dataFile);
    CAMTMT940::SetBANKalgemeen("EndDate", "2024-03-31", dataFile);
    main->updateFileOpen();
    main->show();

    for (const std::string language : {"NL", "EN", "DE", "FR"}) {
        // The language button, as a user changes the language (NL, EN, DE, FR, NL, ...).
        for (int i = 0; i < 4 && DECLenFUNCT::sTaal != language; ++i) main->BBtaal()->click();
        ASSERT_EQ(DECLenFUNCT::sTaal, language);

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
        // The report of a file that is no bank file, with the rows the import writes.
        ErrorModule::ResetERROR();
        const std::filesystem::path notes = std::filesystem::temp_directory_path() / "kv-shot-notes.sta";
        { std::ofstream(notes) << "Boodschappen: melk, brood\n"; }
        CAMTMT940::sGetTypeBankOfFile(notes);
        ErrorModule::AddERRORrow(importexport::notRecognisedRow(notes.filename().string()));
        std::filesystem::remove(notes);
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

        // Before any data: "Export database" and the risk summaries say what to do first.
        ModalGrab exportNote("export-no-data", language, isA<QMessageBox>());
        main->dispatchMenuItem("MexportDatabase");
        EXPECT_TRUE(exportNote.finish()) << "export without data";
        ModalGrab riskFirst("risk-first", language, isA<QMessageBox>());
        main->dispatchMenuItem("MIriscSCOREflags");
        EXPECT_TRUE(riskFirst.finish()) << "risk summary before a calculation";

        // The tax search on a cell that holds no tax reference.
        auto* taxWindow = ADFWindowDetails::showNewModeless(main, flagSummary(), tekst(TextId::SummaryPerFlag));
        ASSERT_NE(taxWindow, nullptr);
        taxWindow->iRowClick = 0;
        taxWindow->iColClick = 1;
        ModalGrab taxNote("tax-nothing-found", language, isA<QMessageBox>());
        taxWindow->LBdetails_ContextualMenuAction(tekst(TextId::FindTaxReference), "");
        EXPECT_TRUE(taxNote.finish()) << "tax search";
        taxWindow->close();
        testsupport::pump(50);
    }

    // With bookings: the chart windows, the sanctions screening and a risk calculation.
    addBookings(dataFile);
    for (const std::string language : {"NL", "EN", "DE", "FR"}) {
        // The language button, as a user changes the language (NL, EN, DE, FR, NL, ...).
        for (int i = 0; i < 4 && DECLenFUNCT::sTaal != language; ++i) main->BBtaal()->click();
        ASSERT_EQ(DECLenFUNCT::sTaal, language);

        ModalGrab balance("chart-balance", language, isA<BANKWindowGraphic>(), 1500);
        main->dispatchMenuItem("MIGrapverloop");
        EXPECT_TRUE(balance.finish()) << "balance chart";
        ModalGrab month("chart-month", language, isA<BANKWindowGraphic>(), 1500);
        main->dispatchMenuItem("MIGrapBijAf");
        EXPECT_TRUE(month.finish()) << "month chart";

        // The old list is said first, then the result names the list's date.
        ModalGrab notice("sanctions-notice", language, isA<QMessageBox>());
        ModalGrab hits("sanctions-result", language, [](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (r) r->resize(1000, 420);
            return r != nullptr;
        });
        main->dispatchMenuItem("MisanctiesPartyNM");
        EXPECT_TRUE(notice.finish()) << "sanctions notice";
        EXPECT_TRUE(hits.finish()) << "sanctions result";

        // A calculation from the risk settings says when it has finished.
        WindowRiskScore* risk = WindowRiskScore::instance(main);
        risk->show();
        ModalGrab finished("risk-finished", language, isA<QMessageBox>());
        risk->PBuitvoeren()->click();
        EXPECT_TRUE(finished.finish()) << "risk calculation";
        risk->close();
        testsupport::pump(50);
        ModalGrab flags("risk-flag-summary", language, [](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (r) r->resize(1000, 420);
            return r != nullptr;
        });
        main->dispatchMenuItem("MIriscSCOREflags");
        EXPECT_TRUE(flags.finish()) << "flag summary";
    }
    main->close();
    testsupport::pump(50);
    (void)home;
}
