// The AI service dialog's keys, as the settings menu puts it up (WindowAIService::ask): Escape
// closes it as Cancel does, from whichever field has the focus, and stores nothing; Return presses
// no button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "TempDir.h"
#include "chat/WindowAIService.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "results/ModalHelper.h"
#include "ui/ScriptedDialogs.h"

namespace {

using chat::WindowAIService;

class AIServiceKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        DECLenFUNCT::resetToInitial();
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::DBfolderALG = dir.path() / "main.sqlite";
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE IF NOT EXISTS Algemeen (Tag TEXT,Info TEXT)");
    }
    void TearDown() override {
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::resetToInitial();
    }
    kvtest::TempDir dir;
};

TEST_F(AIServiceKeysTest, EscapeClosesTheDialogAndStoresNothing) {
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    for (const auto focus : {WindowAIService::Focus::Address, WindowAIService::Focus::Key}) {
        SCOPED_TRACE(focus == WindowAIService::Focus::Key ? "key" : "address");
        bool returnKept = false;
        bool escapeIgnored = false;
        testsupport::ModalScript script;
        script.add([&](QWidget* w) {
            auto* d = qobject_cast<WindowAIService*>(w);
            if (!d) return false;
            QWidget* field = QApplication::focusWidget();
            if (!field) field = focus == WindowAIService::Focus::Key ? d->TFsleutel() : d->TFadres();
            QTest::keyClicks(d->TFadres(), "https://ai.example.org/v1");
            QTest::keyClicks(d->TFsleutel(), "sk-not-kept");
            // Return in a field presses nothing: the dialog stays.
            QTest::keyClick(field, Qt::Key_Return);
            returnKept = d->isVisible();
            QTest::keyClick(field, Qt::Key_Escape);
            // Should Escape be ignored, the test still ends (and fails).
            QTimer::singleShot(1000, d, [d, &escapeIgnored] {
                escapeIgnored = true;
                d->reject();
            });
            return true;
        });
        WindowAIService::ask(nullptr, focus);  // returns only once the dialog has closed
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(returnKept);
        EXPECT_FALSE(escapeIgnored);
        EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AIHost"), "");
        EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AIKey"), "");
        EXPECT_TRUE(dialogs.messages().empty());
    }
}

}  // namespace
