// The progress window, the error windows and the two choice flows, headless (offscreen platform,
// scripted dialogs, recording opener).

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "convert/CancelledReport.h"
#include "convert/DriverTestSupport.h"
#include "convert/FileKinds.h"
#include "core/ErrorModule.h"
#include "core/KindCodes.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "importexport/ErrorWindows.h"
#include "importexport/ImportExport.h"
#include "importexport/StatusBANK.h"
#include "ui/Opener.h"
#include "ui/ScriptedDialogs.h"
#include "ui/SpecialFolders.h"
#include "ui/Tekst.h"

using namespace drivertest;
using importexport::RunOutcome;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "importexport_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

void pressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Runs `action` on the GUI thread as soon as `condition` holds (polled while a modal loop runs).
void whenReady(std::function<bool()> condition, std::function<void()> action) {
    auto* timer = new QTimer(&app());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, condition, action] {
        if (!condition()) return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

// The hooks of an import that waits at its point of no return (the batch read and checked, the
// window saying "Finished") until its progress window is open; then Cancel is pressed there, or not,
// and the batch goes on. Only for a batch that reaches that point (one that stores something).
importexport::WorkerHooks holdAtThePointOfNoReturn(bool cancel) {
    auto atPoint = std::make_shared<std::atomic<bool>>(false);
    auto go = std::make_shared<std::atomic<bool>>(false);
    importexport::WorkerHooks hooks;
    hooks.beforePointOfNoReturn = [atPoint, go] {
        *atPoint = true;
        while (!*go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    whenReady([atPoint] { return atPoint->load() && StatusBANK::openInstance(); },
              [go, cancel] {
                  if (cancel) StatusBANK::openInstance()->PBannuleren()->click();
                  *go = true;
              });
    return hooks;
}

// Loads one language's texts (column 1 NL ... 4 FR) straight from the language table; the texts
// are emptied again when the returned object goes.
struct LoadedLanguage {
    explicit LoadedLanguage(int column) {
        for (auto& t : DECLenFUNCT::sTeksten) t.clear();
        std::ifstream in(std::string(KV_SOURCE_DIR) + "/resources/language.tsv");
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            const auto fields = split(line, "\t");
            if (fields.size() <= static_cast<std::size_t>(column)) continue;
            const int id = std::atoi(fields[0].c_str());
            if (id >= 0 && id < static_cast<int>(DECLenFUNCT::sTeksten.size()))
                DECLenFUNCT::sTeksten[id] = replaceAll(fields[column], "\\n", "\n");
        }
    }
    ~LoadedLanguage() {
        for (auto& t : DECLenFUNCT::sTeksten) t.clear();
    }
    LoadedLanguage(const LoadedLanguage&) = delete;
    LoadedLanguage& operator=(const LoadedLanguage&) = delete;
};

class WindowsTest : public DriverTest {
protected:
    void SetUp() override {
        app();
        DriverTest::SetUp();
        StatusBANK::endWaitMs = 0;
        StatusBANK::timerPeriodMs = 10;
        ui::setApplicationDataOverride(DECLenFUNCT::fappDATA);
    }
    void TearDown() override {
        StatusBANK::endWaitMs = 1000;
        StatusBANK::timerPeriodMs = StatusBANK::kDefaultTimerPeriodMs;
        ui::setApplicationDataOverride({});
        DriverTest::TearDown();
    }
    void addMt940(const std::string& name) { writeText(root / "in" / name, mt940Text(name)); }
    void startImport(std::vector<std::string> names) {
        CAMTMT940::fBankFiles.clear();
        for (const auto& n : names) CAMTMT940::fBankFiles.push_back(root / "in" / n);
        CAMTMT940::sBANKactie.set("READ");
    }
};

TEST_F(WindowsTest, AnImportRunClosesByItselfWhenTheWorkerHasEnded) {
    addMt940("a.sta");
    addMt940("b.sta");
    startImport({"b.sta", "a.sta"});
    CAMTMT940::iBANKSCRxtop = 100;
    CAMTMT940::iBANKSCRytop = 80;
    CAMTMT940::iBANKSCRwidth = 745;
    CAMTMT940::iBANKSCRheight = 532;
    auto converter = std::make_unique<StandInConverter>();
    converter->rows = {{"a.sta", 3}, {"b.sta", 1}};
    QPoint placed;
    QString title, cancelCaption, fileLabel;
    whenReady([] { return StatusBANK::openInstance() != nullptr; },
              [&] {
                  StatusBANK* w = StatusBANK::openInstance();
                  placed = w->pos();
                  title = w->windowTitle();
                  cancelCaption = w->PBannuleren()->text();
              });
    EXPECT_EQ(StatusBANK::ShowModal(nullptr, std::move(converter)), RunOutcome::Finished);
    EXPECT_EQ(placed, QPoint(236, 236));
    EXPECT_EQ(title, "Status Bankbestand");
    EXPECT_FALSE(cancelCaption.isEmpty());
    EXPECT_EQ(StatusBANK::openInstance(), nullptr);
    EXPECT_EQ(facts(dataDb())["FILE001"], "b.sta|MT940|1");
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), "");
}

TEST_F(WindowsTest, TheWindowShowsTheFinishedStateBeforeItCloses) {
    addMt940("a.sta");
    startImport({"a.sta"});
    auto converter = std::make_unique<StandInConverter>();
    converter->rows = {{"a.sta", 4}};
    StatusBANK window(nullptr, std::move(converter), {});
    StatusBANK::endWaitMs = 200;
    StatusBANK::endWaitMs = 60000;  // the wait is ended by the button below
    bool checked = false;
    const auto size = static_cast<std::int64_t>(fs::file_size(root / "in" / "a.sta"));
    whenReady([&] { return window.runStatus().ended.load() && window.isVisible(); },
              [&] {
                  // Worker ended: the last display is drawn while the window waits to close: the whole
                  // file read, and a button that no longer offers Cancel (the import is stored).
                  QTimer::singleShot(50, &window, [&] {
                      EXPECT_EQ(window.LBvantot()->text().toStdString(), importexport::bytesCounterText(size, size));
                      EXPECT_EQ(window.LBstatinfo()->text(), "Klaar");  // no language texts loaded
                      EXPECT_EQ(window.PB()->value(), 100);
                      EXPECT_EQ(window.LBfileStatus()->text(), "1 / 1");
                      EXPECT_EQ(window.PBfile()->value(), 100);
                      EXPECT_EQ(window.PBannuleren()->text(), "Sluiten");
                      EXPECT_TRUE(window.PBannuleren()->isEnabled());
                      EXPECT_TRUE(window.LBnote()->text().isEmpty());
                      checked = true;
                      // Close closes at once and keeps the import.
                      window.PBannuleren()->click();
                  });
              });
    window.exec();
    StatusBANK::endWaitMs = 0;
    EXPECT_TRUE(checked);
    EXPECT_EQ(window.outcome(), RunOutcome::Finished);
    EXPECT_EQ(transactionRows(dataDb()), 4);
}

TEST_F(WindowsTest, CancelDuringAnImportKeepsTheOpenDataSet) {
    makeOldDataSet();
    const std::string before = readText(dataDb());
    addMt940("a.sta");
    addMt940("b.sta");
    startImport({"a.sta", "b.sta"});
    auto converter = std::make_unique<StandInConverter>();
    StandInConverter* stand = converter.get();
    std::atomic<bool> inReader{false};
    converter->whileReading = [&] {
        inReader = true;
        while (!CAMTMT940class::bStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    whenReady([&] { return inReader.load() && StatusBANK::openInstance(); },
              [] { StatusBANK::openInstance()->PBannuleren()->click(); });
    EXPECT_EQ(StatusBANK::ShowModal(nullptr, std::move(converter)), RunOutcome::Cancelled);
    EXPECT_EQ(readText(dataDb()), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(DECLenFUNCT::fappDATA), fs::directory_iterator()), 2);
    (void)stand;
}

// Cancel and the import's point of no return (the new data set put in place) are decided in one
// place: a Cancel that reaches the worker before it decides keeps the open data set, even when the
// file is read and stored in the new set already; one that comes after is refused, told in the
// window, and the import stays. Either way the window says what happened.
TEST_F(WindowsTest, CancelAndThePointOfNoReturnHaveOneOutcome) {
    for (const bool cancelFirst : {true, false}) {
        SCOPED_TRACE(cancelFirst ? "Cancel before the decision" : "Cancel after the decision");
        fs::remove(dataDb());
        makeOldDataSet();
        const std::string before = readText(dataDb());
        addMt940("a.sta");
        startImport({"a.sta"});
        auto converter = std::make_unique<StandInConverter>();
        converter->rows = {{"a.sta", 4}};
        std::atomic<bool> atPoint{false}, go{false};
        importexport::WorkerHooks hooks;
        hooks.beforePointOfNoReturn = [&] {
            atPoint = true;
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        StatusBANK window(nullptr, std::move(converter), hooks);
        StatusBANK::endWaitMs = 60000;  // a window left open is closed by the test below
        QString captionBefore, captionAfter, note, stage;
        whenReady([&] { return atPoint.load(); },
                  [&] {
                      captionBefore = window.PBannuleren()->text();
                      if (cancelFirst) {
                          window.PBannuleren()->click();
                          go = true;
                          return;
                      }
                      go = true;
                      // The worker has decided; the window has not looked yet: the button still
                      // reads Cancel, and a click now is refused.
                      while (!window.runStatus().pastPointOfNoReturn())
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      window.PBannuleren()->click();
                      whenReady([&] { return window.runStatus().ended.load(); },
                                [&] {
                                    QTimer::singleShot(300, &window, [&] {
                                        // The window stays open with its note until Close.
                                        captionAfter = window.PBannuleren()->text();
                                        note = window.LBnote()->text();
                                        stage = window.LBstatinfo()->text();
                                        window.PBannuleren()->click();
                                    });
                                });
                  });
        window.exec();
        StatusBANK::endWaitMs = 0;
        EXPECT_EQ(captionBefore, "Annuleren");
        if (cancelFirst) {
            EXPECT_EQ(window.outcome(), RunOutcome::Cancelled);
            EXPECT_EQ(readText(dataDb()), before);
        } else {
            EXPECT_EQ(window.outcome(), RunOutcome::Finished);
            EXPECT_EQ(transactionRows(dataDb()), 4);
            EXPECT_EQ(captionAfter, "Sluiten");
            EXPECT_EQ(note.toStdString(),
                      "Annuleren kwam te laat: de ingelezen gegevens waren al opgeslagen en blijven bewaard.");
            EXPECT_EQ(stage, "Klaar");
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(DECLenFUNCT::fappDATA), fs::directory_iterator()), 2);
    }
}

// A Cancel that reaches the worker once the batch is read and checked (the window says "Finished")
// keeps the open data set, and the report that follows says nothing of what the batch would have
// stored: not that a statement read twice "was stored" twice.
TEST_F(WindowsTest, ACancelledImportReportsNoStoredStatements) {
    fs::remove(dataDb());
    makeOldDataSet();
    const std::string before = readText(dataDb());
    const fs::path statement = fs::path(KV_FIXTURES) / "given" / "rekening_abn.sta";
    fs::create_directories(root / "in");
    fs::copy_file(statement, root / "in" / "a.sta");
    fs::copy_file(statement, root / "in" / "b.sta");
    startImport({"a.sta", "b.sta"});
    ErrorModule::ResetERROR();
    ErrorModule::bIsError = false;
    EXPECT_EQ(StatusBANK::ShowModal(nullptr, {}, holdAtThePointOfNoReturn(true)), RunOutcome::Cancelled);
    EXPECT_EQ(readText(dataDb()), before);
    for (const std::string& row : ErrorModule::sErrorData.get()) {
        EXPECT_EQ(row.find("opgeslagen"), std::string::npos) << row;
        EXPECT_EQ(row.find("dubbel"), std::string::npos) << row;
    }
    EXPECT_FALSE(ErrorModule::bIsError);

    // The same batch let through: the report tells the file read twice, now that it is stored.
    fs::remove(dataDb());
    makeOldDataSet();
    startImport({"a.sta", "b.sta"});
    ErrorModule::ResetERROR();
    ErrorModule::bIsError = false;
    EXPECT_EQ(StatusBANK::ShowModal(nullptr, {}, {}), RunOutcome::Finished);
    bool told = false;
    for (const std::string& row : ErrorModule::sErrorData.get()) told = told || row.find("dubbel") != std::string::npos;
    EXPECT_TRUE(told);
}

// A Cancel during "Finished" of a batch whose files the readers warned about: the lines that say
// something was stored or kept ("the rows read are kept") are held back, as nothing was stored;
// the lines about the files that hold whatever happens (a line shorter than a CODA record) stay.
// Let through, the same batch tells both.
TEST_F(WindowsTest, ACancelledImportHoldsBackTheReadersLinesOfWhatWasKept) {
    // The lines are told in the language loaded, as the program always has one.
    const LoadedLanguage english(2);
    const fs::path broken = fs::path(KV_FIXTURES) / "coda" / "broken";
    fs::create_directories(root / "in");
    fs::copy_file(broken / "no_trailer.cod", root / "in" / "a.cod");
    fs::copy_file(broken / "short_line_stray_31_last_movement.cod", root / "in" / "b.cod");
    const std::string kept = "the rows read are kept";
    const std::string shortLine = "shorter than 128 characters";
    auto told = [](const std::string& part) {
        for (const std::string& row : ErrorModule::sErrorData.get())
            if (row.find(part) != std::string::npos) return true;
        return false;
    };
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "let through");
        fs::remove(dataDb());
        makeOldDataSet();
        const std::string before = readText(dataDb());
        startImport({"a.cod", "b.cod"});
        ErrorModule::ResetERROR();
        const RunOutcome outcome = StatusBANK::ShowModal(nullptr, {}, holdAtThePointOfNoReturn(cancel));
        EXPECT_TRUE(ErrorModule::bIsError);
        EXPECT_TRUE(told(shortLine)) << join(ErrorModule::sErrorData.get(), "\n");
        if (cancel) {
            EXPECT_EQ(outcome, RunOutcome::Cancelled);
            EXPECT_EQ(readText(dataDb()), before);
            EXPECT_FALSE(told(kept)) << join(ErrorModule::sErrorData.get(), "\n");
            for (const std::string& row : ErrorModule::sErrorData.get())
                EXPECT_FALSE(cancelledreport::saysStoredOrKept(row)) << row;
        } else {
            EXPECT_EQ(outcome, RunOutcome::Finished);
            EXPECT_TRUE(told(kept)) << join(ErrorModule::sErrorData.get(), "\n");
        }
    }
}

// The same for an MT940 batch, whose reader tells its lines in a window of their own
// (tests/fixtures/cancelled/mt940_warnings.sta: an information line before the first entry, an entry
// dated 30 February, a closing balance the entries do not give). Cancelled, the window still shows
// the warnings, a date that does not exist without the clause that it was stored as written;
// let through, the same batch tells that clause too.
TEST_F(WindowsTest, ACancelledMt940ImportKeepsItsWarningsAndHoldsBackWhatWasStored) {
    const LoadedLanguage english(2);
    fs::create_directories(root / "in");
    fs::copy_file(fs::path(KV_FIXTURES) / "cancelled" / "mt940_warnings.sta", root / "in" / "a.sta");
    const std::vector<std::string> warnings = {
        "Line 5 of file a.sta: information (:86:) before the first transaction (:61:) of the statement (account "
        "NL91ABNA0417164300, statement 00001/001) belongs to no transaction and was not stored.",
        "Line 6 of file a.sta: the date '240230' does not exist",
        "Statement does not add up: statement 00001/001 of account NL91ABNA0417164300 in file a.sta"};
    const std::string storedAsWritten = "; stored as written (2024-02-30).";
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "let through");
        fs::remove(dataDb());
        makeOldDataSet();
        const std::string before = readText(dataDb());
        startImport({"a.sta"});
        ErrorModule::ResetERROR();
        std::string shown;
        whenReady([] { return WindowError::openInstance() && WindowError::openInstance()->isVisible(); },
                  [&] {
                      shown = WindowError::openInstance()->TFerror()->toPlainText().toStdString();
                      WindowError::openInstance()->PBok()->click();
                  });
        const RunOutcome outcome = StatusBANK::ShowModal(nullptr, {}, holdAtThePointOfNoReturn(cancel));
        EXPECT_EQ(outcome, cancel ? RunOutcome::Cancelled : RunOutcome::Finished);
        EXPECT_TRUE(CAMTMT940::sERROR.empty());
        for (const std::string& warning : warnings) EXPECT_NE(shown.find(warning), std::string::npos) << shown;
        if (cancel) {
            EXPECT_EQ(readText(dataDb()), before);
            EXPECT_NE(shown.find("the date '240230' does not exist."), std::string::npos) << shown;
            EXPECT_EQ(shown.find(storedAsWritten), std::string::npos) << shown;
            for (const std::string& line : split(shown, "\n"))
                EXPECT_FALSE(cancelledreport::saysStoredOrKept(line)) << line;
        } else {
            EXPECT_NE(shown.find(storedAsWritten), std::string::npos) << shown;
        }
    }
}

// The progress window's captions fit their controls in all four languages (texts straight from
// the language table), also the stage texts that the status line shows during a run.
TEST_F(WindowsTest, TheProgressWindowsCaptionsFitInEveryLanguage) {
    auto fits = [](QLabel* label, const QString& text) {
        return label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width();
    };
    for (int column = 1; column <= 4; ++column) {
        const LoadedLanguage language(column);
        addMt940("a.sta");
        startImport({"a.sta"});
        auto converter = std::make_unique<StandInConverter>();
        std::atomic<bool> inReader{false};
        converter->whileReading = [&] {
            inReader = true;
            while (!CAMTMT940class::bStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        std::vector<std::string> cut;
        whenReady([&] { return inReader.load() && StatusBANK::openInstance(); },
                  [&] {
                      StatusBANK* w = StatusBANK::openInstance();
                      for (QLabel* label : {w->LBstatus(), w->LBbestand()})
                          if (!fits(label, label->text())) cut.push_back(label->text().toStdString());
                      QPushButton* cancel = w->PBannuleren();
                      if (cancel->fontMetrics().horizontalAdvance(cancel->text()) + 8 > cancel->width())
                          cut.push_back(cancel->text().toStdString());
                      for (int stage : {300, 301, 302, 303, 304, 305, 306, 2305, 2306}) {
                          const QString text = QString::fromStdString(DECLenFUNCT::sTeksten[stage]);
                          if (!fits(w->LBstatinfo(), text)) cut.push_back(text.toStdString());
                      }
                      // What the window says once the import is stored: Close, the refused Cancel (on
                      // the lines of its note) and the largest counter of a file read.
                      const QString close = qtekst(TextId::Close);
                      if (cancel->fontMetrics().horizontalAdvance(close) + 8 > cancel->width())
                          cut.push_back(close.toStdString());
                      const QString late = qtekst(TextId::CancelCameTooLate);
                      if (w->LBnote()->fontMetrics().boundingRect(w->LBnote()->contentsRect(), Qt::TextWordWrap, late)
                              .height() > w->LBnote()->contentsRect().height())
                          cut.push_back(late.toStdString());
                      const QString counter = QString::fromStdString(
                          importexport::bytesCounterText(99'999'900'000, 99'999'900'000));
                      if (!fits(w->LBvantot(), counter)) cut.push_back(counter.toStdString());
                      cancel->click();
                  });
        EXPECT_EQ(StatusBANK::ShowModal(nullptr, std::move(converter)), RunOutcome::Cancelled);
        EXPECT_EQ(cut, std::vector<std::string>{}) << "language column " << column;
    }
}

// The progress window's first frame is complete before it is shown: its own background (no black),
// the stage the run opens with, and no "0 / 0" counter, also while the run has not counted
// anything yet (an MT940 file not yet opened); what its first paint draws is the same.
TEST_F(WindowsTest, TheFirstFrameIsPaintedWithItsStageAndNoEmptyCounter) {
    const QString opening = qtekst(TextId::OpeningAndPreparingThe, "Bestand openen en voorbereiden");
    {
        addMt940("a.sta");
        startImport({"a.sta"});
        // The batch waits before its first file, where nothing is counted yet.
        std::atomic<bool> go{false};
        importexport::WorkerHooks hooks;
        hooks.typeOf = [&go](const std::filesystem::path&) {
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return std::string(kindcode::kMt940);
        };
        StatusBANK window(nullptr, std::make_unique<StandInConverter>(), hooks);
        window.prepareFirstFrame();
        // Before the window is shown: what it will draw first.
        const QImage before = window.grab().toImage();
        const QColor background = window.palette().color(QPalette::Window);
        EXPECT_EQ(before.pixelColor(5, 5), background);
        EXPECT_EQ(before.pixelColor(before.width() - 5, before.height() / 2), background);
        EXPECT_EQ(window.LBstatinfo()->text(), opening);
        for (QLabel* counter : {window.LBvantot(), window.LBfileStatus()})
            EXPECT_FALSE(counter->text().contains(QStringLiteral("0 / 0"))) << counter->text().toStdString();
        // The first paint of the shown window: the same texts, the window's own background.
        struct FirstPaint : QObject {
            StatusBANK* window = nullptr;
            QString stage, counter, files;
            bool seen = false;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (!seen && watched == window && event->type() == QEvent::Paint) {
                    seen = true;
                    stage = window->LBstatinfo()->text();
                    counter = window->LBvantot()->text();
                    files = window->LBfileStatus()->text();
                }
                return false;
            }
        } first;
        first.window = &window;
        window.installEventFilter(&first);
        QImage shown;
        StatusBANK::timerPeriodMs = 10;
        whenReady([&] { return first.seen; },
                  [&] {
                      // Several ticks of the display timer while nothing is counted yet.
                      QTimer::singleShot(100, &window, [&] {
                          shown = window.grab().toImage();
                          EXPECT_FALSE(window.LBvantot()->text().contains(QStringLiteral("0 / 0")));
                          EXPECT_FALSE(window.LBfileStatus()->text().contains(QStringLiteral("0 / 0")));
                          EXPECT_FALSE(window.LBstatinfo()->text().isEmpty());
                          if (const char* folder = std::getenv("KV_SCREENSHOT_DIR"))
                              shown.save(QString::fromLocal8Bit(folder) + "/progress-first-frame.png");
                          window.PBannuleren()->click();
                          go = true;
                      });
                  });
        window.exec();
        EXPECT_TRUE(first.seen);
        EXPECT_EQ(first.stage, opening);
        EXPECT_EQ(first.counter, QString());
        EXPECT_EQ(first.files, QString());
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.pixelColor(5, 5), background);
        EXPECT_EQ(window.outcome(), RunOutcome::Cancelled);
    }
}

TEST_F(WindowsTest, ReturnCancelsAndEscapeDoesNot) {
    addMt940("a.sta");
    startImport({"a.sta"});
    auto converter = std::make_unique<StandInConverter>();
    std::atomic<bool> inReader{false};
    converter->whileReading = [&] {
        inReader = true;
        while (!CAMTMT940class::bStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    bool stillOpenAfterEscape = false;
    whenReady([&] { return inReader.load() && StatusBANK::openInstance(); },
              [&] {
                  StatusBANK* w = StatusBANK::openInstance();
                  pressKey(w, Qt::Key_Escape);
                  stillOpenAfterEscape = w->isVisible() && !CAMTMT940class::bStopRequested();
                  pressKey(w, Qt::Key_Return);
              });
    EXPECT_EQ(StatusBANK::ShowModal(nullptr, std::move(converter)), RunOutcome::Cancelled);
    EXPECT_TRUE(stillOpenAfterEscape);
}

TEST_F(WindowsTest, CancelDuringAnExportKeepsTheDataDatabase) {
    makeOldDataSet();
    CAMTMT940::sBANKactie.set("WRITE");
    CAMTMT940::sBANKtype.set("95");
    CAMTMT940::fBankFiles = {root / "out.xlsx"};
    auto converter = std::make_unique<StandInConverter>();
    std::atomic<bool> inWriter{false};
    converter->whileWriting = [&] {
        inWriter = true;
        while (!CAMTMT940class::bStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    whenReady([&] { return inWriter.load() && StatusBANK::openInstance(); },
              [] { StatusBANK::openInstance()->PBannuleren()->click(); });
    EXPECT_EQ(StatusBANK::ShowModal(nullptr, std::move(converter)), RunOutcome::Cancelled);
    EXPECT_EQ(facts(dataDb())["OLD"], "yes");
    EXPECT_EQ(transactionRows(dataDb()), 1);
}

TEST_F(WindowsTest, AFailingWriterEndsTheRunAndClosesTheWindow) {
    struct FailingWriter : StandInConverter {
        void WriteCODA() override {
            ErrorModule::AddERRORrow("Schrijffout: map is alleen-lezen");
            ErrorModule::bIsError = true;
            CAMTMT940::bBANKklaar = true;
        }
    };
    CAMTMT940::sBANKactie.set("WRITE");
    CAMTMT940::sBANKtype.set("30");
    CAMTMT940::fBankFiles = {root / "ro" / "out.COD"};
    EXPECT_EQ(StatusBANK::ShowModal(nullptr, std::make_unique<FailingWriter>()), RunOutcome::Failed);
    EXPECT_EQ(StatusBANK::openInstance(), nullptr);
    EXPECT_TRUE(ErrorModule::bIsError);
}

TEST_F(WindowsTest, TheErrorTextIsShownOnceAfterTheRunAndThenEmptied) {
    addMt940("a.sta");
    startImport({"a.sta"});
    struct ErrorReader : StandInConverter {
        RunReport ReadMT940(bool) override {
            const ReportScope scope;
            CAMTMT940::sERROR.set("Fout in a.sta\nregel 4");
            CAMTMT940::bBANKklaar = true;
            return scope.finish();
        }
    };
    QString shown;
    QString title;
    whenReady([] { return WindowError::openInstance() && WindowError::openInstance()->isVisible(); },
              [&] {
                  WindowError* w = WindowError::openInstance();
                  shown = w->TFerror()->toPlainText();
                  title = w->windowTitle();
                  EXPECT_TRUE(w->TFerror()->isReadOnly());
                  EXPECT_EQ(w->PBklembord()->text(), "Naar klembord");
                  EXPECT_EQ(w->size(), QSize(472, 298));
                  w->PBklembord()->click();
                  pressKey(w, Qt::Key_Escape);  // closes nothing
                  EXPECT_TRUE(w->isVisible());
                  w->PBok()->click();
              });
    EXPECT_EQ(StatusBANK::ShowModal(nullptr, std::make_unique<ErrorReader>()), RunOutcome::Finished);
    EXPECT_EQ(shown, "Fout in a.sta\nregel 4");
    EXPECT_EQ(title, "Foutmelding");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Fout in a.sta\nregel 4");
    EXPECT_TRUE(CAMTMT940::sERROR.empty());
}

TEST_F(WindowsTest, TheErrorReportWindowListsTheRowsAndMailsThem) {
    // The English interface: the window's captions are its English ones.
    Platform::setResourcesFolder(fs::path(KV_BINARY_DIR) / "resources");
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    ErrorModule::sErrorData.clear();
    ErrorModule::AddERRORrow("row one");
    ErrorModule::AddERRORrow("row two: 100% / done");
    ui::RecordingOpener opener;
    ui::ScopedOpener installed(opener);
    CAMTMT940::iBANKSCRxtop = 10;
    CAMTMT940::iBANKSCRytop = 0;
    CAMTMT940::iBANKSCRwidth = 900;
    CAMTMT940::iBANKSCRheight = 600;
    QString text;
    QPoint placed;
    whenReady([] { return WindowSHOWerror::openInstance() && WindowSHOWerror::openInstance()->isVisible(); },
              [&] {
                  WindowSHOWerror* w = WindowSHOWerror::openInstance();
                  text = w->TAerrorMessage()->toPlainText();
                  placed = w->pos();
                  EXPECT_EQ(w->windowTitle(), "Error details");
                  EXPECT_EQ(w->LBerror()->text(),
                            "An error has occurred. Below you will find the details of the error message(s):");
                  EXPECT_EQ(w->PBemail()->text(), "e-mail to Velloran");
                  EXPECT_EQ(w->PBklembord()->text(), "to clipboard");
                  EXPECT_EQ(w->PBok()->text(), "OK");
                  // Typing, deleting and pasting change nothing; selecting and copying work.
                  QPlainTextEdit* area = w->TAerrorMessage();
                  area->setFocus();
                  QGuiApplication::clipboard()->setText("pasted");
                  QTest::keyClicks(area, "typed by the user");
                  QTest::keyClick(area, Qt::Key_Backspace);
                  QTest::keyClick(area, Qt::Key_Delete);
                  QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
                  EXPECT_EQ(area->toPlainText().toStdString(), "row one\nrow two: 100% / done\n");
                  QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
                  QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
                  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "row one\nrow two: 100% / done\n");
                  QGuiApplication::clipboard()->clear();
                  w->PBemail()->click();
                  w->PBklembord()->click();
                  pressKey(w, Qt::Key_Return);
                  pressKey(w, Qt::Key_Escape);
                  EXPECT_TRUE(w->isVisible());
                  w->PBok()->click();
              });
    WindowSHOWerror::ShowModal(nullptr);
    EXPECT_EQ(text.toStdString(), "row one\nrow two: 100% / done\n");
    EXPECT_EQ(placed, QPoint(120, 21));
    ASSERT_EQ(opener.urls.size(), 1u);
    EXPECT_EQ(opener.urls[0].toString(QUrl::FullyEncoded).toStdString(),
              "mailto:support@korvalis.example.org?SUBJECT=Error%3A%20Korvalis&BODY=row%20one%0Arow%20two%3A%20100%25%20%2F%20done%0A");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "row one\nrow two: 100% / done\n");
}

TEST_F(WindowsTest, BothErrorWindowsSpeakTheInterfaceLanguage) {
    Platform::setResourcesFolder(fs::path(KV_BINARY_DIR) / "resources");
    struct Case {
        const char* language;
        const char* title;
        const char* explanationStart;
        const char* mail;
        const char* clipboard;
        const char* errorTitle;
        const char* errorClipboard;
    };
    const Case cases[] = {
        {"NL", "Foutdetails", "Er is een fout opgetreden.", "e-mail naar Velloran", "naar klembord", "Foutmelding",
         "Naar klembord"},
        {"EN", "Error details", "An error has occurred.", "e-mail to Velloran", "to clipboard", "Error message",
         "To clipboard"},
        {"DE", "Fehlerdetails", "Ein Fehler ist aufgetreten.", "E-Mail an Velloran", "in die Zwischenablage",
         "Fehlermeldung", "In die Zwischenablage"},
        {"FR", "Détails de l'erreur", "Une erreur s'est produite.", "e-mail à Velloran", "vers le presse-papiers",
         "Message d'erreur", "Vers le presse-papiers"},
    };
    ErrorModule::sErrorData.clear();
    ErrorModule::AddERRORrow("row one");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        DECLenFUNCT::sTaal = c.language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        bool seen = false;
        whenReady([] { return WindowSHOWerror::openInstance() && WindowSHOWerror::openInstance()->isVisible(); },
                  [&] {
                      WindowSHOWerror* w = WindowSHOWerror::openInstance();
                      seen = true;
                      EXPECT_EQ(w->windowTitle().toStdString(), c.title);
                      EXPECT_TRUE(w->LBerror()->text().startsWith(QString::fromUtf8(c.explanationStart)));
                      // The explanation fits its label, also where it takes two lines.
                      EXPECT_LE(w->LBerror()->heightForWidth(w->LBerror()->width()), w->LBerror()->height());
                      EXPECT_EQ(w->PBemail()->text().toStdString(), c.mail);
                      EXPECT_EQ(w->PBklembord()->text().toStdString(), c.clipboard);
                      EXPECT_EQ(w->PBok()->text().toStdString(), "OK");
                      w->PBok()->click();
                  });
        WindowSHOWerror::ShowModal(nullptr);
        EXPECT_TRUE(seen);

        WindowError error;
        EXPECT_EQ(error.windowTitle().toStdString(), c.errorTitle);
        EXPECT_EQ(error.PBklembord()->text().toStdString(), c.errorClipboard);
        // The caption fits its button, and the button stays clear of the OK button.
        EXPECT_GE(error.PBklembord()->width(), error.PBklembord()->sizeHint().width());
        EXPECT_LT(error.PBklembord()->geometry().right(), error.PBok()->geometry().left());
    }
}

TEST_F(WindowsTest, TheErrorReportWindowShowsUtf8NamesAsWritten) {
    ErrorModule::sErrorData.clear();
    ErrorModule::AddERRORrow("Bestandnaam / filename  : caf\xC3\xA9.xml");
    ErrorModule::AddERRORrow(
        "Omschrijving: Stra\xC3\x9F"
        "e 5, \xE2\x82\xAC 12");
    QString text;
    whenReady([] { return WindowSHOWerror::openInstance() && WindowSHOWerror::openInstance()->isVisible(); },
              [&] {
                  WindowSHOWerror* w = WindowSHOWerror::openInstance();
                  text = w->TAerrorMessage()->toPlainText();
                  w->PBok()->click();
              });
    WindowSHOWerror::ShowModal(nullptr);
    EXPECT_EQ(text, QString::fromUtf8("Bestandnaam / filename  : caf\xC3\xA9.xml\nOmschrijving: Stra\xC3\x9F"
                                      "e 5, "
                                      "\xE2\x82\xAC 12\n"));
    // A row that is no UTF-8 (an old Latin-1 name) still shows its letters.
    ErrorModule::sErrorData.clear();
    ErrorModule::AddERRORrow("caf\xE9.sta");
    whenReady([] { return WindowSHOWerror::openInstance() && WindowSHOWerror::openInstance()->isVisible(); },
              [&] {
                  WindowSHOWerror* w = WindowSHOWerror::openInstance();
                  text = w->TAerrorMessage()->toPlainText();
                  w->PBok()->click();
              });
    WindowSHOWerror::ShowModal(nullptr);
    EXPECT_EQ(text, QString::fromUtf8("caf\xC3\xA9.sta\n"));
}

TEST_F(WindowsTest, TheSupportAddressComesFromTheSettings) {
    DECLenFUNCT::SetALGEMEEN(kSupportMailSetting, "helpdesk@bank.example");
    EXPECT_EQ(supportMailAddress(), "helpdesk@bank.example");
    DECLenFUNCT::SetALGEMEEN(kSupportMailSetting, "");
    EXPECT_EQ(supportMailAddress(), kDefaultSupportMail);
}

// ---- OpenBank and SaveBank ------------------------------------------------------------------

class ChoiceTest : public WindowsTest {
protected:
    DriverContext context() {
        DriverContext ctx;
        ctx.runProgress = [this] {
            ++runs;
            batch = CAMTMT940::fBankFiles;
            actie = CAMTMT940::sBANKactie.get();
            type = CAMTMT940::sBANKtype.get();
            profileDuringRun = DECLenFUNCT::iBankSELECTED;
            if (reportDuringRun) {
                ErrorModule::AddERRORrow("problem");
                ErrorModule::bIsError = true;
            }
            for (const auto& note : notesDuringRun) ErrorModule::AddERRORrow(note);
            return outcome;
        };
        ctx.showErrorReport = [this] { ++reports; };
        return ctx;
    }
    // A data set of one row, so an export has something to write.
    void withData(const std::string& iban = "NL91ABNA0417164300") {
        ASSERT_EQ(CAMTMT940::CreateDatabase(dataDb()), "");
        Db db(dataDb().string());
        Statement st = db.prepare(
            "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, Amt, CdtDbtInd) "
            "VALUES (?, '1', '2024-01-02', 5, 'CRDT')");
        st.bind(1, iban).run();
    }
    int runs = 0;
    int reports = 0;
    bool reportDuringRun = false;
    std::vector<std::string> notesDuringRun;  // rows a finished run adds without the error flag
    RunOutcome outcome = RunOutcome::Finished;
    std::vector<fs::path> batch;
    std::string actie, type;
    std::int64_t profileDuringRun = 0;
    ui::ScriptedDialogs script;
};

TEST_F(ChoiceTest, CancellingTheOpenDialogChangesNothing) {
    ui::ScopedDialogs installed(script);
    ErrorModule::AddERRORrow("kept");
    const auto rowsBefore = ErrorModule::sErrorData.get();
    script.queueOpenFiles({});
    DECLenFUNCT::OpenBank(context());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("OpenFolder"), "");
    EXPECT_TRUE(CAMTMT940::fBankFiles.empty());
    EXPECT_EQ(ErrorModule::sErrorData.get(), rowsBefore);

    auto ctx = context();
    ctx.folderMode = true;
    script.queueFolder({});
    DECLenFUNCT::OpenBank(ctx);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(script.allConsumed());
}

TEST_F(ChoiceTest, PickedFilesMakeTheBatchAndTheirFolderIsRemembered) {
    ui::ScopedDialogs installed(script);
    addMt940("a.sta");
    addMt940("b.xml");
    script.queueOpenFiles({root / "in" / "b.xml", root / "in" / "a.sta"});
    reportDuringRun = true;
    DECLenFUNCT::OpenBank(context());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(batch, (std::vector<fs::path>{root / "in" / "b.xml", root / "in" / "a.sta"}));
    EXPECT_EQ(actie, "READ");
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("OpenFolder"), (root / "in").string());
    ASSERT_FALSE(script.calls().empty());
    EXPECT_EQ(script.calls()[0].start, ui::documentsFolder());  // nothing remembered yet
    EXPECT_TRUE(script.calls()[0].multiple);
    EXPECT_TRUE(script.calls()[0].filter.contains("*.mt940"));

    // The next dialog starts where the last files came from.
    script.queueOpenFiles({});
    DECLenFUNCT::OpenBank(context());
    EXPECT_EQ(script.calls()[1].start, root / "in");
}

// A batch that put a new data set in place resets a main filter on accounts the new set lacks; a
// batch that stored nothing leaves the old set and its filter as they were.
TEST_F(ChoiceTest, ANewDataSetResetsAMainFilterOnAccountsItLacks) {
    ui::ScopedDialogs installed(script);
    addMt940("a.sta");
    withData("NL91ABNA0417164300");
    struct Case {
        const char* name;
        const char* newAccount;  // nullptr: the batch stores nothing
        bool filterReset;
    };
    const Case cases[] = {
        {"nothing stored", nullptr, false},
        {"a set of the same account", "NL91ABNA0417164300", false},
        {"a set of another account", "NL20INGB0001234567", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string filter = "StmtIBAN IN ('NL91ABNA0417164300')|";
        DECLenFUNCT::sMainFilter = filter;
        auto ctx = context();
        ctx.runProgress = [&] {
            if (c.newAccount) {
                // As an import does: a new file beside the old one, renamed into place.
                const fs::path fresh = dataDb().parent_path() / "fresh.sqlite";
                EXPECT_EQ(CAMTMT940::CreateDatabase(fresh), "");
                Db db(fresh.string());
                db.prepare("INSERT INTO Transactions (StmtIBAN, BookgDt, Amt, CdtDbtInd) VALUES (?, '2024-05-01', 1, 'DBIT')")
                    .bind(1, std::string(c.newAccount))
                    .run();
                fs::rename(fresh, dataDb());
            }
            return RunOutcome::Finished;
        };
        script.queueOpenFiles({root / "in" / "a.sta"});
        DECLenFUNCT::OpenBank(ctx);
        EXPECT_EQ(DECLenFUNCT::sMainFilter, c.filterReset ? "" : filter);
    }
}

TEST_F(ChoiceTest, AFolderImportScansAndRemembersTheFolderAbove) {
    ui::ScopedDialogs installed(script);
    writeText(root / "x" / "y" / "one.sta", "x");
    writeText(root / "x" / "y" / "deeper" / "two.940", "x");
    writeText(root / "x" / "y" / "skip.pdf", "x");
    auto ctx = context();
    ctx.folderMode = true;
    script.queueFolder(root / "x" / "y");
    DECLenFUNCT::OpenBank(ctx);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(batch.size(), 2u);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("OpenFolder"), (root / "x").string());
    EXPECT_EQ(reports, 0);
}

TEST_F(ChoiceTest, AFolderWithoutStatementFilesStartsNoRunAndTellsTheUser) {
    ui::ScopedDialogs installed(script);
    writeText(root / "empty" / "photo.jpg", "x");
    auto ctx = context();
    ctx.folderMode = true;
    script.queueFolder(root / "empty");
    DECLenFUNCT::OpenBank(ctx);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(script.messages().size(), 1u);
}

// A failure that escapes the import (out of memory, a disk error thrown) is told in the user's
// language, as every window's handler tells one. Before: the Dutch "Onverwachte fout in OpenBank: ..."
// whatever the language.
TEST_F(ChoiceTest, AnUnexpectedFailureOfTheImportIsToldInTheUsersLanguage) {
    ui::ScopedDialogs installed(script);
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    addMt940("a.sta");
    auto ctx = context();
    ctx.givenFiles = {root / "in" / "a.sta"};
    ctx.runProgress = []() -> RunOutcome { throw std::runtime_error("disk gone"); };
    DECLenFUNCT::OpenBank(ctx);
    const std::vector<QString> shown = script.messages();
    DECLenFUNCT::resetToInitial();
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("An unexpected error occurred: disk gone")}));
}

TEST_F(ChoiceTest, ADroppedFileIsImportedWithoutADialog) {
    ui::ScopedDialogs installed(script);
    writeText(root / "a" / "b" / "c.sta", mt940Text("c"));
    DECLenFUNCT::bOpenAppWithFile = true;
    DECLenFUNCT::fOpenAppdirect = root / "a" / "b" / "c.sta";
    auto ctx = context();
    ctx.folderMode = true;  // ignored for a drop
    DECLenFUNCT::OpenBank(ctx);
    EXPECT_TRUE(script.calls().empty());
    EXPECT_FALSE(DECLenFUNCT::bOpenAppWithFile);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(batch, std::vector<fs::path>{root / "a" / "b" / "c.sta"});
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("OpenFolder"), (root / "a" / "b").string());
}

TEST_F(ChoiceTest, Mt940TargetNameCaseAndTheStructuredQuestion) {
    ui::ScopedDialogs installed(script);
    withData();
    DECLenFUNCT::SetALGEMEEN("MT940EXTENSION", "sta");
    DECLenFUNCT::SetALGEMEEN("MT940EXTENSIONCAPS", "true");
    DECLenFUNCT::SetALGEMEEN("SaveFolder", (root / "exports").string());
    DECLenFUNCT::iBankSELECTED = 2;
    auto ctx = context();
    ctx.exportCode = "20";
    int asked = 0;
    ctx.askStructured = [&] {
        ++asked;
        return std::string("S");
    };
    script.queueSaveFile(root / "exports" / "out.STA");
    DECLenFUNCT::SaveBank(ctx);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(profileDuringRun, 6);
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 6);
    ASSERT_EQ(script.calls().size(), 1u);
    EXPECT_EQ(script.calls()[0].start, root / "exports" / "output.STA");
    EXPECT_TRUE(script.calls()[0].filter.contains("*.STA"));
    EXPECT_EQ(actie, "WRITE");
    EXPECT_EQ(type, "20");
    EXPECT_EQ(batch, std::vector<fs::path>{root / "exports" / "out.STA"});
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("LASTEXPORT"), "20");

    // Lower case, profile 6 asked again and answered unstructured; profile 3 is not asked.
    DECLenFUNCT::SetALGEMEEN("MT940EXTENSIONCAPS", "false");
    ctx.askStructured = [&] {
        ++asked;
        return std::string("U");
    };
    script.queueSaveFile({});
    DECLenFUNCT::SaveBank(ctx);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 2);
    EXPECT_EQ(script.calls()[1].start, root / "exports" / "output.sta");
    DECLenFUNCT::iBankSELECTED = 3;
    script.queueSaveFile({});
    DECLenFUNCT::SaveBank(ctx);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(runs, 1);
}

// Nothing to export: the user is told so, and no file name is asked for.
TEST_F(ChoiceTest, ExportingWithoutDataSaysSoBeforeTheSaveDialog) {
    ui::ScopedDialogs installed(script);
    auto ctx = context();
    ctx.exportCode = "20";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString said;
    };
    const Case cases[] = {
        {"no data set", [] {}, qtekst(TextId::NoDataToExport, "Geen gegevens om te exporteren: lees eerst bankbestanden in.")},
        {"no rows",
         [&] { ASSERT_EQ(CAMTMT940::CreateDatabase(dataDb()), ""); },
         qtekst(TextId::NoDataToExport, "Geen gegevens om te exporteren: lees eerst bankbestanden in.")},
        {"all filtered out",
         [&] {
             withData();
             DECLenFUNCT::sMainFilter = "|(BookgDt BETWEEN '2030-01-01' AND '2030-12-31')";
         },
         qtekst(TextId::NothingToExportThe, "Niets om te exporteren: het hoofdfilter laat geen transactie door.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(dataDb(), ec);
        DECLenFUNCT::sMainFilter.clear();
        c.prepare();
        const std::size_t before = script.messages().size();
        DECLenFUNCT::SaveBank(ctx);
        for (const auto& call : script.calls()) EXPECT_EQ(call.kind, ui::ScriptedDialogs::Kind::Message);  // no save dialog
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(reports, 0);
        ASSERT_EQ(script.messages().size(), before + 1);
        EXPECT_EQ(script.messages().back(), c.said);
        EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("LASTEXPORT"), "");
    }
    DECLenFUNCT::sMainFilter.clear();
}

// A finished export with notes (values shortened, rows left out) tells them as a note; the error
// report window with its mail button is for failures only.
TEST_F(ChoiceTest, AFinishedExportTellsItsNotesAsANote) {
    ui::ScopedDialogs installed(script);
    withData();
    auto ctx = context();
    ctx.exportCode = "30";
    notesDuringRun = {"Bestand NL91_out.cod: 2 waarden waren te lang voor hun veld en zijn ingekort.",
                      "Bestand NL02_out.cod: 1 waarden waren te lang voor hun veld en zijn ingekort."};
    script.queueSaveFile(root / "exports" / "out.cod");
    DECLenFUNCT::SaveBank(ctx);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(reports, 0);
    ASSERT_EQ(script.messages().size(), 1u);
    const QString note = script.messages()[0];
    EXPECT_TRUE(note.startsWith(qtekst(TextId::TheExportHasFinished, "De export is klaar. Opmerkingen:")))
        << note.toStdString();
    EXPECT_TRUE(note.contains("NL91_out.cod: 2 waarden")) << note.toStdString();
    EXPECT_TRUE(note.contains("NL02_out.cod: 1 waarden")) << note.toStdString();

    // A failed run shows the error report, and no note.
    reportDuringRun = true;
    script.queueSaveFile(root / "exports" / "out.cod");
    DECLenFUNCT::SaveBank(ctx);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(script.messages().size(), 1u);

    // A cancelled run tells nothing.
    reportDuringRun = false;
    outcome = RunOutcome::Cancelled;
    script.queueSaveFile(root / "exports" / "out.cod");
    DECLenFUNCT::SaveBank(ctx);
    EXPECT_EQ(script.messages().size(), 1u);
}

// A writer that fails tells its one sentence (the file, why, what was kept) on its own in a message,
// not inside the error report's frame ("FOUTMELDING", "Foutcode / naam", "Regel / row"), which keeps
// the block. Before: the error report showed the sentence among the frame's rows.
TEST_F(ChoiceTest, AFailedExportShowsItsSentenceAlone) {
    ui::ScopedDialogs installed(script);
    withData();
    auto ctx = context();
    ctx.exportCode = "20";
    ctx.runProgress = [&] {
        ++runs;
        CAMTMT940class converter;
        filekinds::writeFile(*filekinds::byCode("20"), converter, 1);
        return RunOutcome::Finished;
    };
    // A folder at the output path: the writer refuses it and writes nothing.
    const fs::path target = root / "exports" / "out.sta";
    fs::create_directories(target);
    script.queueSaveFile(target);
    DECLenFUNCT::SaveBank(ctx);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(reports, 0);
    ASSERT_EQ(script.messages().size(), 1u);
    const std::string shown = script.messages()[0].toStdString();
    EXPECT_TRUE(shown.starts_with("Het bestand " + target.string() + " kon niet worden geschreven: ")) << shown;
    EXPECT_TRUE(shown.ends_with("Er is niets geschreven; een bestand dat er al stond, is ongewijzigd.")) << shown;
    for (const char* frame : {"FOUTMELDING", "Foutcode", "Regel / row", "WRITE, BANKTYPE", "---"})
        EXPECT_EQ(shown.find(frame), std::string::npos) << frame << " in: " << shown;
    // The block with its codes stays in the error report.
    EXPECT_NE(join(ErrorModule::sErrorData.get(), "\n").find("Foutcode / naam"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(ChoiceTest, CancellingTheSaveDialogWritesNoSetting) {
    ui::ScopedDialogs installed(script);
    withData();
    auto ctx = context();
    ctx.exportCode = "10";
    script.queueSaveFile({});
    DECLenFUNCT::SaveBank(ctx);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(CAMTMT940::fBankFiles.empty());
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("LASTEXPORT"), "");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("SaveFolder"), "");
    EXPECT_EQ(script.calls()[0].start, ui::documentsFolder() / "output.xml");
}

TEST_F(ChoiceTest, AnHtmlReportIsOpenedOnlyAfterAFinishedRun) {
    ui::ScopedDialogs installed(script);
    withData();
    ui::RecordingOpener opener;
    ui::ScopedOpener openerInstalled(opener);
    const fs::path target = root / "rep" / "report.HTM";
    writeText(target, "<html/>");
    auto ctx = context();
    ctx.exportCode = "96";

    outcome = RunOutcome::Cancelled;
    script.queueSaveFile(target);
    DECLenFUNCT::SaveBank(ctx);
    EXPECT_TRUE(opener.urls.empty());
    // A cancelled run still remembers the folder and the format.
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("SaveFolder"), (root / "rep").string());
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("LASTEXPORT"), "96");

    outcome = RunOutcome::Finished;
    script.queueSaveFile(target);
    DECLenFUNCT::SaveBank(ctx);
    ASSERT_EQ(opener.urls.size(), 1u);
    EXPECT_EQ(opener.urls[0], QUrl::fromLocalFile(QString::fromStdString(target.string())));
}

}  // namespace

// The counters of a real import as the window shows them: the entries of the file being read and
// the file of the batch, ending on what was read. A CAMT file without entry totals, and a JSON
// export (whose reader announces no total) after a task left its counts in the globals.
TEST_F(WindowsTest, TheCountersShowTheFileReadAsTheFilesAreRead) {
    struct Case {
        std::vector<std::string> fixtures;  // below tests/fixtures, in batch order
        QString entries;                    // the entry counter at the end
        QString files;                      // the file counter at the end
    };
    const std::vector<Case> cases = {
        {{"camt/camt053_results_e2e.xml"}, "7 / 7 kB", "1 / 1"},
        {{"camt/camt053_results_e2e.xml", "json/transactions_export.json"}, "2 / 2 kB", "2 / 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixtures.back());
        fs::remove_all(root / "in");
        std::vector<std::string> names;
        for (const auto& f : c.fixtures) {
            fs::create_directories(root / "in");
            fs::copy_file(fs::path(KV_FIXTURES) / f, root / "in" / fs::path(f).filename());
            names.push_back(fs::path(f).filename().string());
        }
        startImport(names);
        // What the risk calculation and an earlier import leave in the counters.
        CAMTMT940::iBANKcurrent = 300;
        CAMTMT940::iBANKtotal = 300;
        CAMTMT940::iBANKbytesRead = 300'000;
        CAMTMT940::iBANKbytesTotal = 300'000;
        StatusBANK window(nullptr, std::make_unique<CAMTMT940class>(), {});
        StatusBANK::endWaitMs = 300;
        QStringList seen;
        QString entries, files, stage;
        QObject::connect(window.ADFtimer(), &QTimer::timeout, [&] { seen << window.LBvantot()->text(); });
        whenReady([&] { return window.runStatus().ended.load() && window.isVisible(); },
                  [&] {
                      QTimer::singleShot(100, &window, [&] {
                          entries = window.LBvantot()->text();
                          files = window.LBfileStatus()->text();
                          stage = window.LBstatinfo()->text();
                      });
                  });
        window.exec();
        ASSERT_EQ(window.outcome(), RunOutcome::Finished);
        // The last file, read whole (its size in kB).
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(stage, "Klaar");
        for (const QString& label : seen) {
            EXPECT_FALSE(label.contains(QStringLiteral("300"))) << label.toStdString();
            EXPECT_FALSE(label.endsWith(QStringLiteral(" / 0 kB")) && !label.startsWith(QStringLiteral("0 ")))
                << label.toStdString();
        }
        StatusBANK::endWaitMs = 0;
    }
}
