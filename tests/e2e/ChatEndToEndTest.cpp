// The data chat end to end, offscreen: start on a temporary home, import an MT940 and a CAMT file,
// enter the AI key and a local chat-completions service through the real menu items, press the chat
// button and ask; a result window opens without blocking while the chat stays usable, and the
// history window lists the question and runs it again.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "EndToEndSupport.h"
#include "LocalHttpServer.h"
#include "aichat/AIHistory.h"
#include "app/Hoofdscherm.h"
#include "chat/WindowAIHistorie.h"
#include "chat/WindowAIService.h"
#include "chat/WindowDataChat.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "dialogs/ResultServices.h"
#include "importexport/ImportExport.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// Returns the first visible top-level window of type W, or nullptr. Closed windows are skipped
// even if their objects still exist, and the caller gets no ownership.
template <class W>
W* visibleWindow() {
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<W*>(t); w && w->isVisible()) return w;
    return nullptr;
}

// Checks the condition before each of at most 400 calls to pump(20), so events keep being handled
// while waiting. The last check after the loop counts a change made by the final pump.
template <class F>
bool waitFor(F condition) {
    for (int i = 0; i < 400; ++i) {
        if (condition()) return true;
        testsupport::pump(20);
    }
    return condition();
}

}  // namespace

TEST(ChatEndToEnd, AskAQuestionAndRunItAgainFromTheHistory) {
    // The fresh home has to be in place before the main window is created, since the paths used
    // from then on must lie inside it.
    const fs::path home = e2e::startInFreshHome("chat");
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    // rfind with position 0 can only match at the start, so this is a prefix test. It stops the
    // test before anything is imported into a folder outside the temporary home.
    ASSERT_EQ(DECLenFUNCT::fappDATA.string().rfind(home.string(), 0), 0u);

    // Queued before OpenBank, which takes its files from the installed scripted dialogs instead of
    // waiting for a user.
    dialogs.queueOpenFiles(
        {fs::path(KV_FIXTURES) / "mt940" / "abnamro.sta", fs::path(KV_FIXTURES) / "camt" / "camt053_v02_full.xml"});
    DriverContext ctx;
    ctx.mainWindow = main;
    ctx.showErrorReport = [] {};
    DECLenFUNCT::OpenBank(ctx);
    testsupport::pump(50);

    // The key through the real menu item: a masked field that starts empty, stored trimmed; the
    // address and model through the other item of the same dialog.
    kvtest::LocalHttpServer service(
        200,
        R"({"choices":[{"index":0,"message":{"role":"assistant","content":"{\"sql\":\"SELECT rowid, PartyNm, BookgDt FROM Transactions WHERE CdtDbtInd = 'CRDT'\",)"
        R"(\"column_types\":\"ZSD\",\"title\":\"Bijschrijvingen\",\"explanation\":\"Alle bijschrijvingen.\"}"}}]})");
    {
        // Both starting values differ from what is expected later, so a dialog that was never read
        // cannot pass the checks.
        QString shownBefore = QStringLiteral("unset");
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        testsupport::ModalScript script;
        script.add([&](QWidget* w) {
            auto* d = qobject_cast<chat::WindowAIService*>(w);
            if (!d) return false;
            shownBefore = d->TFsleutel()->text();
            echo = d->TFsleutel()->echoMode();
            // The surrounding spaces test the trimming: the stored value must be "sleutel-e2e-77"
            // without them.
            d->TFsleutel()->setText(QStringLiteral("  sleutel-e2e-77  "));
            d->PBok()->click();
            return true;
        });
        main->item(QStringLiteral("MIaiSleutel"))->trigger();
        testsupport::pump();
        ASSERT_TRUE(script.done());
        EXPECT_TRUE(shownBefore.isEmpty());
        EXPECT_EQ(echo, QLineEdit::Password);
        EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AIKey"), "sleutel-e2e-77");
    }
    {
        testsupport::ModalScript script;
        script.add([&](QWidget* w) {
            auto* d = qobject_cast<chat::WindowAIService*>(w);
            if (!d) return false;
            // The key field is left alone here. The Authorization header checked later shows that
            // saving the address and model did not lose the key.
            d->TFadres()->setText(QString::fromStdString(service.url() + "/v1"));
            d->TFmodel()->setText(QStringLiteral("llama3.1"));
            d->PBok()->click();
            return true;
        });
        main->item(QStringLiteral("MIaiDienst"))->trigger();
        testsupport::pump();
        ASSERT_TRUE(script.done());
        EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AIHost"), service.url() + "/v1");
    }

    main->PBchat()->click();
    chat::WindowDataChat* chatWindow = chat::WindowDataChat::existing();
    ASSERT_NE(chatWindow, nullptr);
    ASSERT_TRUE(chatWindow->isVisible());
    main->PBchat()->click();  // again: the same window
    EXPECT_EQ(chat::WindowDataChat::existing(), chatWindow);

    chatWindow->TextAreaVraag()->setPlainText(QStringLiteral("Welke bijschrijvingen zijn er?"));
    // The click returns while the question is still running. Until the controller is no longer
    // busy, sending and clearing are disabled but the history stays available.
    chatWindow->ButtonVersturen()->click();
    EXPECT_TRUE(chatWindow->TextAreaVraag()->toPlainText().isEmpty());
    EXPECT_FALSE(chatWindow->ButtonVersturen()->isEnabled());
    EXPECT_FALSE(chatWindow->ButtonWissen()->isEnabled());
    EXPECT_TRUE(chatWindow->btnHistorie()->isEnabled());
    // The answer is handled through the event loop, so the wait has to pump events; a plain sleep
    // would hold it up.
    ASSERT_TRUE(waitFor([&] { return !chatWindow->controller().busy(); }));
    EXPECT_TRUE(chatWindow->ButtonVersturen()->isEnabled());

    ADFWindowDetails* result = visibleWindow<ADFWindowDetails>();
    // On failure the last chat line is printed, as it may tell why no window opened.
    ASSERT_NE(result, nullptr) << chatWindow->lines().back().Tekst;
    EXPECT_FALSE(result->isModal());
    EXPECT_TRUE(result->windowTitle().contains(QStringLiteral("Bijschrijvingen")));
    EXPECT_GT(result->DataSetAdd->rowcount, 0);
    EXPECT_TRUE(result->DataSetAdd->bRowtag);
    EXPECT_EQ(chatWindow->lines().back().Tekst, "Alle bijschrijvingen.");
    // The model comes from the second dialog and the key from the first, so these two checks show
    // that both settings reached the request.
    EXPECT_EQ(nlohmann::json::parse(service.lastBody())["model"], "llama3.1");
    EXPECT_NE(service.lastHead().find("Authorization: Bearer sleutel-e2e-77"), std::string::npos);
    // Copied before the window closes, so the later comparison does not touch a window that may
    // have been deleted.
    const auto rows = result->DataSetAdd->rowcount;
    result->close();
    testsupport::pump(20);

    // The history lists the question; running it again opens a new result window.
    chatWindow->btnHistorie()->click();
    chat::WindowAIHistorie* history = visibleWindow<chat::WindowAIHistorie>();
    ASSERT_NE(history, nullptr);
    // One question was asked in a fresh home, so exactly one entry is expected.
    ASSERT_EQ(history->lstHistorie()->topLevelItemCount(), 1);
    EXPECT_EQ(history->lstHistorie()->topLevelItem(0)->text(4), QStringLiteral("Gelukt"));
    // Selecting the row fills the question field and determines what the run button repeats.
    history->lstHistorie()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(history->txtHistorieVraag()->toPlainText(), QStringLiteral("Welke bijschrijvingen zijn er?"));
    history->btnUitvoeren()->click();
    // The first result window is closed and no longer visible, so a window found here must come
    // from the repeated run.
    ASSERT_TRUE(waitFor([] { return visibleWindow<ADFWindowDetails>() != nullptr; }));
    // Nothing was imported in between, so the same query must give the same number of rows.
    EXPECT_EQ(visibleWindow<ADFWindowDetails>()->DataSetAdd->rowcount, rows);
    visibleWindow<ADFWindowDetails>()->close();
    history->close();
    chatWindow->close();
    testsupport::pump(20);
    main->close();
    delete main;  // ends the update-check thread before the process does
    // Removed last, after the main window that works with files in this folder has been deleted.
    fs::remove_all(home);
}
