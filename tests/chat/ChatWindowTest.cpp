// Offscreen tests of the chat window and the AI history window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <cstdlib>

#include <QComboBox>
#include <QSpinBox>
#include <nlohmann/json.hpp>

#include "LocalHttpServer.h"
#include "TempDir.h"
#include "aichat/AIHistory.h"
#include "aichat/AISafety.h"
#include "aichat/SqlAnswer.h"
#include "chat/ChatSupport.h"
#include "chat/WindowAIHistorie.h"
#include "chat/WindowAIService.h"
#include "chat/WindowDataChat.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "dialogs/ResultServices.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"
#include "store/DataDb.h"
#include "ui/ScriptedDialogs.h"

using namespace chat;

namespace {

class ChatWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        DECLenFUNCT::resetToInitial();
        DECLenFUNCT::fappDATA = dir.path();
        results::resetServices();
        results::services().getSetting = [](const std::string&) { return std::string(); };
        results::services().setSetting = [](const std::string&, const std::string&) {};
        ModuleAIHistorie::resetForTests();
        DatachatPoperties::sCHATstartVraag = "Stel een vraag over de ingelezen banktransacties.";
        DatachatPoperties::sCHATprefix = "KVS";
        DatachatPoperties::sCHATfileType = "BANK";
    }
    void TearDown() override {
        if (WindowDataChat* w = WindowDataChat::existing()) w->close();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<WindowAIHistorie*>(w) || qobject_cast<ADFWindowDetails*>(w)) w->close();
        testsupport::pump(20);
        ModuleAIHistorie::resetForTests();
        results::resetServices();
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::resetToInitial();
    }
    // A general database of the test's own, so that the AI settings can be stored and read.
    void useGeneralDatabase() {
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::DBfolderALG = dir.path() / "main.sqlite";
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE IF NOT EXISTS Algemeen (Tag TEXT,Info TEXT)");
    }
    // A data set of four transactions.
    void useDataSet() {
        ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
        Db db((dir.path() / "data.sqlite").string());
        db.exec(
            "INSERT INTO Transactions (PartyNm, Amt, CdtDbtInd, BookgDt) VALUES "
            "('Bakkerij Jansen', 12.5, 'DBIT', '2024-03-02'), ('Verhuur BV', 950, 'DBIT', '2024-03-03'),"
            "('Werkgever NV', 3100, 'CRDT', '2024-03-25'), ('Belastingdienst', 410, 'CRDT', '2024-03-28')");
    }
    std::int64_t save(const char* title, const char* sql, const char* types = "S") {
        return ModuleAIHistorie::QueryOpslaan("s", "BANK", "", std::string("vraag over ") + title, title, sql, types,
                                              "table", "uitleg", "");
    }
    kvtest::TempDir dir{"kv-chatwin"};
};

}  // namespace

TEST_F(ChatWindowTest, OpeningKeysAndNewChat) {
    WindowDataChat* w = WindowDataChat::instance();
    EXPECT_EQ(WindowDataChat::instance(), w);  // one instance
    ASSERT_EQ(w->lines().size(), 1u);
    EXPECT_EQ(w->lines()[0].Tekst, "Stel een vraag over de ingelezen banktransacties.");
    EXPECT_EQ(w->lines()[0].Type, aichat::RegelType::Antwoord);
    EXPECT_EQ(w->ScrollbarChat()->value(), 0);
    EXPECT_EQ(w->ScrollbarChat()->maximum(), 0);
    EXPECT_FALSE(w->ProgressWheelAI()->isVisibleTo(w));
    EXPECT_TRUE(w->ButtonVersturen()->isEnabled());
    EXPECT_EQ(w->sessionId().size(), 22u);
    EXPECT_EQ(w->size(), QSize(1072, 642));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "AIQueryHistorie.sqlite"));
    w->show();

    // Return adds a line; Ctrl+Return on a blank question sends nothing and inserts no line break.
    w->TextAreaVraag()->setFocus();
    QTest::keyClicks(w->TextAreaVraag(), "regel");
    QTest::keyClick(w->TextAreaVraag(), Qt::Key_Return);
    EXPECT_EQ(w->TextAreaVraag()->toPlainText(), QStringLiteral("regel\n"));
    w->TextAreaVraag()->setPlainText(QStringLiteral("  \n "));
    QTest::keyClick(w->TextAreaVraag(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(w->TextAreaVraag()->toPlainText(), QStringLiteral("  \n "));
    EXPECT_EQ(w->lines().size(), 1u);
    EXPECT_FALSE(w->controller().busy());

    // A new chat keeps the session and leaves only the start line.
    const std::string session = w->sessionId();
    w->VoegChatRegelToe("oud", aichat::RegelType::Vraag);
    w->ButtonWissen()->click();
    EXPECT_EQ(w->lines().size(), 1u);
    EXPECT_TRUE(w->TextAreaVraag()->toPlainText().isEmpty());
    EXPECT_EQ(w->sessionId(), session);
    w->WijzigChatRegel(5, "x", aichat::RegelType::Fout);  // outside: nothing
    EXPECT_EQ(w->lines()[0].Type, aichat::RegelType::Antwoord);

    // Two presses of the history button open two history windows.
    w->btnHistorie()->click();
    w->btnHistorie()->click();
    int histories = 0;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (qobject_cast<WindowAIHistorie*>(t) && t->isVisible()) ++histories;
    EXPECT_EQ(histories, 2);

    // Closing and opening again: a fresh transcript and a new session.
    w->ButOK()->click();
    testsupport::pump(20);
    EXPECT_EQ(WindowDataChat::existing(), nullptr);
    WindowDataChat* again = WindowDataChat::instance();
    EXPECT_EQ(again->lines().size(), 1u);
}

TEST_F(ChatWindowTest, TranscriptScrollsToItsEnd) {
    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    for (int i = 0; i < 20; ++i) w->VoegChatRegelToe("regel " + std::to_string(i), aichat::RegelType::Klaar);
    testsupport::pump(50);
    EXPECT_GT(w->ScrollbarChat()->maximum(), 0);
    EXPECT_EQ(w->ScrollbarChat()->value(), w->ScrollbarChat()->maximum());
    w->ScrollbarChat()->setValue(0);
    w->VoegChatRegelToe("nieuw", aichat::RegelType::Antwoord);
    testsupport::pump(50);
    EXPECT_EQ(w->ScrollbarChat()->value(), w->ScrollbarChat()->maximum());
}

TEST_F(ChatWindowTest, TheScrollBarLiesInsideTheChatPanel) {
    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    for (int i = 0; i < 20; ++i) w->VoegChatRegelToe("regel " + std::to_string(i), aichat::RegelType::Klaar);
    testsupport::pump(50);
    QWidget* canvas = w->findChild<QWidget*>(QStringLiteral("CanvasChat"));
    ASSERT_NE(canvas, nullptr);
    const QRect bar = w->ScrollbarChat()->geometry();
    const QRect panel = canvas->geometry().united(bar);
    // The bar closes the panel on the right, as high as the panel, and the panel keeps its place.
    EXPECT_EQ(panel, QRect(47, 60, 966, 385));
    EXPECT_EQ(bar.left(), canvas->geometry().right() + 1);
    EXPECT_EQ(bar.top(), canvas->geometry().top());
    EXPECT_EQ(bar.height(), canvas->height());
    // The question field and the send button below line up with the panel's edges.
    EXPECT_EQ(w->ButtonVersturen()->geometry().right(), panel.right());
    EXPECT_GT(w->ScrollbarChat()->maximum(), 0);
}

TEST_F(ChatWindowTest, HistoryWindowListsSearchesPinsDeletesAndRunsAgain) {
    ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
    {
        Db db((dir.path() / "data.sqlite").string());
        db.exec("INSERT INTO Transactions (PartyNm, Amt) VALUES ('A', 1), ('B', 2)");
    }
    ModuleAIHistorie::OpenDatabase();
    const auto a = save("Alle namen", "SELECT PartyNm FROM Transactions");
    const auto b = save("Bedragen", "SELECT Amt FROM Transactions", "R");
    ModuleAIHistorie::DB->exec("UPDATE AIQueryHistorie SET CreatedAt = '2020-01-01 10:00:00' WHERE ID = " +
                               std::to_string(a));
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);

    auto* h = new WindowAIHistorie(nullptr);
    h->show();
    ASSERT_EQ(h->lstHistorie()->topLevelItemCount(), 2);
    EXPECT_EQ(h->lstHistorie()->topLevelItem(0)->text(3), QStringLiteral("Bedragen"));  // newest first
    EXPECT_EQ(h->lstHistorie()->topLevelItem(0)->text(4), QStringLiteral("Niet uitgevoerd"));

    // Nothing loaded: run, pin and delete ask to select first.
    h->btnUitvoeren()->click();
    h->btnVastzetten()->click();
    h->btnVerwijderen()->click();
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>(3, QStringLiteral("Selecteer eerst een query."))));

    h->txtZoeken()->setText(QStringLiteral("  namen "));
    ASSERT_EQ(h->lstHistorie()->topLevelItemCount(), 1);
    h->lstHistorie()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(h->selectedId(), a);
    EXPECT_EQ(h->txtHistorieSQL()->toPlainText(), QStringLiteral("SELECT PartyNm FROM Transactions"));

    // Pin: the entry moves to the top, stays loaded, and the button says "Losmaken".
    h->txtZoeken()->clear();
    h->lstHistorie()->clearSelection();
    h->LaadHistorieDetails(a);
    h->btnVastzetten()->click();
    EXPECT_EQ(h->btnVastzetten()->text(), QStringLiteral("Losmaken"));
    EXPECT_EQ(h->lstHistorie()->topLevelItem(0)->text(0), QStringLiteral("\u2605"));
    EXPECT_EQ(h->selectedId(), a);
    h->chkAlleenVastgezet()->setChecked(true);
    EXPECT_EQ(h->lstHistorie()->topLevelItemCount(), 1);
    h->chkAlleenVastgezet()->setChecked(false);

    // Copy item: enabled with SQL, copies the whole text.
    QMenu* menu = h->sqlContextMenu();
    QAction* copy = menu->actions().last();
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("SELECT PartyNm FROM Transactions"));
    delete menu;

    // Run again: a modeless result window with the entry's title; nothing recorded.
    h->btnUitvoeren()->click();
    ADFWindowDetails* result = nullptr;
    for (int i = 0; i < 100 && !result; ++i) {
        testsupport::pump(20);
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<ADFWindowDetails*>(t); r && r->isVisible()) result = r;
    }
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->windowTitle().contains(QStringLiteral("Alle namen")));
    EXPECT_EQ(result->DataSetAdd->rowcount, 2);
    EXPECT_FALSE(result->isModal());
    EXPECT_EQ(ModuleAIHistorie::listEntries("namen", false).front().status, "Niet uitgevoerd");

    // Delete asks first; No keeps the entry, Yes removes it and clears the details.
    dialogs.queueAnswer(ui::Answer::No);
    h->btnVerwijderen()->click();
    EXPECT_TRUE(ModuleAIHistorie::entry(a));
    ASSERT_FALSE(dialogs.calls().empty());
    EXPECT_EQ(dialogs.calls().back().text, "Query uit de historie verwijderen?");
    EXPECT_EQ(dialogs.calls().back().captions.action, "Verwijderen");
    EXPECT_EQ(dialogs.calls().back().captions.cancel, "Annuleren");
    EXPECT_EQ(dialogs.calls().back().icon, ui::MessageIcon::Warning);
    EXPECT_FALSE(dialogs.calls().back().explanation.isEmpty());
    dialogs.queueAnswer(ui::Answer::Yes);
    h->btnVerwijderen()->click();
    EXPECT_FALSE(ModuleAIHistorie::entry(a));
    EXPECT_EQ(h->selectedId(), 0);
    EXPECT_TRUE(h->txtHistorieSQL()->toPlainText().isEmpty());
    EXPECT_EQ(h->lstHistorie()->topLevelItemCount(), 1);
    EXPECT_TRUE(ModuleAIHistorie::entry(b));

    // An edited history entry that changes data is stopped by the connection, with a message.
    ModuleAIHistorie::DB->exec(
        "UPDATE AIQueryHistorie SET SQLQuery = 'WITH t AS (SELECT 1) REPLACE INTO Transactions "
        "(PartyNm) SELECT ''x'' FROM t' WHERE ID = " +
        std::to_string(b));
    h->LaadHistorieDetails(b);
    dialogs.clear();
    h->btnUitvoeren()->click();
    for (int i = 0; i < 100 && dialogs.messages().empty(); ++i) testsupport::pump(20);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.messages()[0].startsWith(QStringLiteral("De query kon niet worden uitgevoerd: ")));
    Db check((dir.path() / "data.sqlite").string(), "", OpenMode::ReadOnly);
    Statement n = check.prepare("SELECT COUNT(*) FROM Transactions");
    n.step();
    EXPECT_EQ(n.getInt64(0), 2);
    h->close();
}

// Refresh, the three page buttons and the close button, each through its own button.
TEST_F(ChatWindowTest, HistoryWindowRefreshesSwitchesPagesAndCloses) {
    ModuleAIHistorie::OpenDatabase();
    save("Alle namen", "SELECT PartyNm FROM Transactions");
    QPointer<WindowAIHistorie> h = new WindowAIHistorie(nullptr);
    h->show();
    ASSERT_EQ(h->lstHistorie()->topLevelItemCount(), 1);

    // An entry saved while the window is open shows only after a refresh.
    save("Bedragen", "SELECT Amt FROM Transactions", "R");
    EXPECT_EQ(h->lstHistorie()->topLevelItemCount(), 1);
    h->btnVernieuwen()->click();
    EXPECT_EQ(h->lstHistorie()->topLevelItemCount(), 2);

    h->btnTabUitleg()->click();
    EXPECT_EQ(h->pgDetails()->currentIndex(), 2);
    h->btnTabSQL()->click();
    EXPECT_EQ(h->pgDetails()->currentIndex(), 1);
    h->btnTabVraag()->click();
    EXPECT_EQ(h->pgDetails()->currentIndex(), 0);

    // A double click on a row runs the loaded entry, as the run button does: nothing loaded asks first.
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    QTreeWidgetItem* row = h->lstHistorie()->topLevelItem(0);
    emit h->lstHistorie()->itemDoubleClicked(row, 0);
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>{QStringLiteral("Selecteer eerst een query.")}));

    h->btnSluiten()->click();
    for (int i = 0; i < 50 && h; ++i) testsupport::pump(20);
    EXPECT_TRUE(!h || !h->isVisible());
}

// scripts/screenshot-chat asks for pictures of the chat window (a bubble of each kind) and the
// history window through KV_CHAT_SCREENSHOTS (a folder); without it the test has nothing to do.
TEST_F(ChatWindowTest, Screenshots) {
    const char* folder = std::getenv("KV_CHAT_SCREENSHOTS");
    if (!folder) GTEST_SKIP() << "KV_CHAT_SCREENSHOTS not set";
    // KV_SCREENSHOT_LANGUAGE (EN, DE, FR): the windows in that language, its code in the file names.
    QString suffix;
    if (const QString language = qEnvironmentVariable("KV_SCREENSHOT_LANGUAGE"); !language.isEmpty()) {
        DECLenFUNCT::sTaal = language.toStdString();
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        suffix = QStringLiteral("-") + language;
    }
    WindowDataChat* w = WindowDataChat::instance();
    w->VoegChatRegelToe("Welke tegenpartijen ontvingen in maart meer dan 10.000 euro?", aichat::RegelType::Vraag);
    // The program's own lines in the current language (the question and the answer are the user's and the
    // service's).
    const char* steps =
        "De vraag wordt ge\u00efnterpreteerd\u2026\nDe vraag is ge\u00efnterpreteerd\nDe query wordt "
        "gecontroleerd\u2026\nDe query is veilig bevonden\nDe query wordt uitgevoerd\u2026\n%1 regels gevonden\nMeer "
        "informatie nodig";
    w->VoegChatRegelToe(tekstRegel(TextId::InterpretingTheQuestionThe, 1, steps), aichat::RegelType::Klaar);
    w->VoegChatRegelToe(tekstRegel(TextId::InterpretingTheQuestionThe, 4, steps), aichat::RegelType::Bezig);
    w->VoegChatRegelToe(tekstRegel(TextId::InterpretingTheQuestionThe, 6, steps), aichat::RegelType::Aandacht);
    std::string reason;
    aichat::IsVeiligeAISQL("SELECT PartyNm FROM Transactions WHERE DELETE", reason);
    w->VoegChatRegelToe(tekst(TextId::TheProposedQueryWas, "De voorgestelde query is afgewezen: %1", {reason}),
                        aichat::RegelType::Fout);
    w->VoegChatRegelToe(
        "De query telt per tegenpartij de afschrijvingen van maart op en toont de partijen boven de "
        "10.000 euro, van hoog naar laag. Bedragen zijn in de valuta van de rekening.",
        aichat::RegelType::Antwoord);
    w->TextAreaVraag()->setPlainText(QStringLiteral("En in april?"));
    w->show();
    testsupport::pump(300);
    EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(folder) + "/chat-window" + suffix + ".png", "PNG"));

    ModuleAIHistorie::OpenDatabase();
    const auto id = save("Betalingen boven 10.000 euro", "SELECT PartyNm, SUM(Amt) FROM Transactions GROUP BY PartyNm");
    save("Aantal transacties per maand", "SELECT substr(BookgDt, 1, 7), COUNT(*) FROM Transactions GROUP BY 1", "SI");
    ModuleAIHistorie::UitvoeringBijwerken(id, true, 12, "");
    ModuleAIHistorie::setPinned(id, true);
    auto* h = new WindowAIHistorie(w);
    h->show();
    h->lstHistorie()->topLevelItem(0)->setSelected(true);
    h->btnTabSQL()->click();
    testsupport::pump(300);
    EXPECT_TRUE(h->grab().save(QString::fromLocal8Bit(folder) + "/chat-history" + suffix + ".png", "PNG"));
    h->close();
}

// The run button of the history window runs one query at a time: it is disabled while one runs (a
// second press, a double press on the row and the handler itself start nothing), and closing the
// window stops the run, so no thread is left running the query.
TEST_F(ChatWindowTest, HistoryWindowRunsOneQueryAtATimeAndClosingStopsIt) {
    useDataSet();
    ModuleAIHistorie::OpenDatabase();
    const auto endless = save(
        "Eindeloos", "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r", "I");
    const auto quick = save("Namen", "SELECT PartyNm FROM Transactions");
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    const int before = chat::runningWork();

    QPointer<WindowAIHistorie> h = new WindowAIHistorie(nullptr);
    h->show();
    // A quick run enables the button again when it ends.
    h->LaadHistorieDetails(quick);
    h->btnUitvoeren()->click();
    EXPECT_FALSE(h->btnUitvoeren()->isEnabled());
    for (int i = 0; i < 500 && !h->btnUitvoeren()->isEnabled(); ++i) testsupport::pump(20);
    EXPECT_TRUE(h->btnUitvoeren()->isEnabled());
    for (QWidget* t : QApplication::topLevelWidgets())
        if (qobject_cast<ADFWindowDetails*>(t)) t->close();

    h->LaadHistorieDetails(endless);
    h->btnUitvoeren()->click();
    EXPECT_FALSE(h->btnUitvoeren()->isEnabled());
    h->btnUitvoeren()->click();
    emit h->lstHistorie()->itemDoubleClicked(h->lstHistorie()->topLevelItem(0), 0);
    h->btnUitvoeren_Pressed();
    EXPECT_EQ(chat::runningWork(), before + 1);

    h->close();
    for (int i = 0; i < 500 && chat::runningWork() != before; ++i) testsupport::pump(20);
    EXPECT_EQ(chat::runningWork(), before);
    EXPECT_TRUE(dialogs.messages().empty());
}

// The AI service dialog: stores protocol, address, model and time limit; the key field is masked,
// never shows the stored key, keeps it when left empty and removes it on request.
TEST_F(ChatWindowTest, AIServiceDialogStoresTheSettingsAndNeverShowsTheKey) {
    useGeneralDatabase();
    DECLenFUNCT::SetALGEMEEN("AIKey", "sk-opgeslagen-1");
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    const auto setting = [](const char* tag) { return DECLenFUNCT::sGetALGEMEEN(tag); };
    {
        WindowAIService d(nullptr, WindowAIService::Focus::Key);
        EXPECT_EQ(d.TFsleutel()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(d.TFsleutel()->text().isEmpty());
        EXPECT_EQ(d.TFsleutel()->placeholderText(), QStringLiteral("(er is een sleutel opgeslagen)"));
        EXPECT_TRUE(d.CBsleutelWissen()->isEnabled());
        EXPECT_EQ(d.CBprotocol()->currentIndex(), 0);  // chat completions unless set otherwise
        EXPECT_EQ(d.SBtijdslimiet()->value(), 30);
        EXPECT_TRUE(d.TFadres()->text().isEmpty());

        // An address that plain HTTP would send away from this computer is refused, nothing stored.
        d.TFadres()->setText(QStringLiteral("http://192.168.1.20:8080/v1"));
        d.PBok()->click();
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("http://192.168.1.20:8080/v1")));
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(setting("AIHost"), "");

        d.TFadres()->setText(QStringLiteral(" http://127.0.0.1:8080/v1/ "));
        d.TFmodel()->setText(QStringLiteral(" llama3.1 "));
        d.SBtijdslimiet()->setValue(45);
        d.PBok()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(setting("AIHost"), "http://127.0.0.1:8080/v1");
    EXPECT_EQ(setting("AIModel"), "llama3.1");
    EXPECT_EQ(setting("AIProtocol"), "chat");
    EXPECT_EQ(setting("AIQueryTimeLimit"), "45");
    EXPECT_EQ(setting("AIKey"), "sk-opgeslagen-1");  // an empty key field keeps the stored key
    EXPECT_EQ(chat::serviceOptions().address, "http://127.0.0.1:8080/v1");
    EXPECT_EQ(chat::serviceOptions().model, "llama3.1");
    EXPECT_EQ(chat::queryLimits().timeLimit, std::chrono::seconds(45));
    {
        WindowAIService d(nullptr);
        EXPECT_EQ(d.TFadres()->text(), QStringLiteral("http://127.0.0.1:8080/v1"));
        EXPECT_EQ(d.TFmodel()->text(), QStringLiteral("llama3.1"));
        EXPECT_EQ(d.SBtijdslimiet()->value(), 45);
        EXPECT_TRUE(d.TFsleutel()->text().isEmpty());
        d.CBprotocol()->setCurrentIndex(1);
        d.TFsleutel()->setText(QStringLiteral("  sk-nieuw-2 "));
        d.PBok()->click();
        EXPECT_TRUE(d.TFsleutel()->text().isEmpty());
    }
    EXPECT_EQ(setting("AIKey"), "sk-nieuw-2");
    EXPECT_EQ(setting("AIProtocol"), "service");
    EXPECT_EQ(chat::serviceOptions().protocol, aichat::Protocol::OwnService);
    {
        WindowAIService d(nullptr);
        EXPECT_EQ(d.CBprotocol()->currentIndex(), 1);
        d.TFadres()->clear();  // no address: the chat says where to set one
        d.CBsleutelWissen()->setChecked(true);
        EXPECT_FALSE(d.TFsleutel()->isEnabled());
        d.PBok()->click();
    }
    EXPECT_EQ(setting("AIKey"), "");
    EXPECT_EQ(setting("AIHost"), "");
    {
        WindowAIService d(nullptr);
        EXPECT_TRUE(d.TFsleutel()->placeholderText().isEmpty());
        EXPECT_FALSE(d.CBsleutelWissen()->isEnabled());
        d.TFsleutel()->setText(QStringLiteral("sk-niet-bewaard"));
        d.PBannuleren()->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_EQ(setting("AIKey"), "");

    // A time limit the settings take (up to a day) is shown and kept as stored, not cut to an hour.
    DECLenFUNCT::SetALGEMEEN("AIQueryTimeLimit", "7200");
    EXPECT_EQ(chat::queryLimits().timeLimit, std::chrono::seconds(7200));
    {
        WindowAIService d(nullptr);
        EXPECT_EQ(d.SBtijdslimiet()->value(), 7200);
        d.PBok()->click();
    }
    EXPECT_EQ(setting("AIQueryTimeLimit"), "7200");

    // Without a general database the dialog says why and keeps what was typed.
    DECLenFUNCT::closeSettingsConnection();
    DECLenFUNCT::DBfolderALG = dir.path() / "missing" / "main.sqlite";
    dialogs.clear();
    WindowAIService d(nullptr);
    d.TFadres()->setText(QStringLiteral("https://api.example.com/v1"));
    d.PBok()->click();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("main.sqlite")));
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(d.TFadres()->text(), QStringLiteral("https://api.example.com/v1"));
}

// The chat window answers through a local chat-completions server (the settings of the general
// database), and without an address says where to set one. With KV_CHAT_SCREENSHOTS set it also
// takes a picture of the answered chat (scripts/screenshot-chat).
TEST_F(ChatWindowTest, ChatAnswersThroughALocalChatCompletionsServer) {
    QString suffix;
    if (const QString language = qEnvironmentVariable("KV_SCREENSHOT_LANGUAGE");
        !language.isEmpty() && std::getenv("KV_CHAT_SCREENSHOTS")) {
        DECLenFUNCT::sTaal = language.toStdString();
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        suffix = QStringLiteral("-") + language;
        DatachatPoperties::sCHATstartVraag =
            tekst(TextId::AskAQuestionAbout, "Stel een vraag over de ingelezen banktransacties.");
    }
    useGeneralDatabase();
    useDataSet();
    nlohmann::json answer = {
        {"success", true},
        {"query_type", "table"},
        {"title", "Credits in March"},
        {"sql", "SELECT rowid, PartyNm, Amt, BookgDt FROM Transactions WHERE CdtDbtInd = 'CRDT' ORDER BY Amt DESC"},
        {"column_types", "ZSRD"},
        {"explanation", "All credit entries of March, largest first."},
        {"assumptions", nlohmann::json::array()},
        {"warning", ""},
        {"requires_clarification", false},
        {"clarification_question", ""}};
    nlohmann::json reply = {
        {"object", "chat.completion"},
        {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", answer.dump()}}}}}}};
    kvtest::LocalHttpServer server(200, reply.dump());

    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    // No address yet: the question stays, the chat names the menu item.
    w->TextAreaVraag()->setPlainText(QStringLiteral("Which credits were booked in March?"));
    w->ButtonVersturen()->click();
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(w->TextAreaVraag()->toPlainText(), QStringLiteral("Which credits were booked in March?"));
    ASSERT_EQ(w->lines().size(), 2u);
    EXPECT_EQ(w->lines()[1].Type, aichat::RegelType::Aandacht);
    EXPECT_NE(w->lines()[1].Tekst.find(chat::whereToSetAddress()), std::string::npos);

    DECLenFUNCT::SetALGEMEEN("AIHost", server.url() + "/v1");
    DECLenFUNCT::SetALGEMEEN("AIModel", "qwen2.5-coder:7b");
    DECLenFUNCT::SetALGEMEEN("AIKey", "sk-lokaal-3");
    w->ButtonWissen()->click();
    w->TextAreaVraag()->setPlainText(QStringLiteral("Which credits were booked in March?"));
    w->ButtonVersturen()->click();
    EXPECT_FALSE(w->ButtonVersturen()->isEnabled());
    for (int i = 0; i < 500 && w->controller().busy(); ++i) testsupport::pump(20);
    ASSERT_FALSE(w->controller().busy());
    ASSERT_EQ(w->lines().size(), 6u);
    EXPECT_EQ(w->lines()[4].Type, aichat::RegelType::Klaar);
    EXPECT_EQ(w->lines()[5].Tekst, "All credit entries of March, largest first.");
    const auto sent = nlohmann::json::parse(server.lastBody());
    EXPECT_EQ(sent["model"], "qwen2.5-coder:7b");
    EXPECT_EQ(sent["messages"][1]["content"], "Which credits were booked in March?");
    EXPECT_NE(server.lastHead().find("POST /v1/chat/completions"), std::string::npos);
    EXPECT_NE(server.lastHead().find("Authorization: Bearer sk-lokaal-3"), std::string::npos);
    ADFWindowDetails* result = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<ADFWindowDetails*>(t); r && r->isVisible()) result = r;
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->DataSetAdd->rowcount, 2);

    if (const char* folder = std::getenv("KV_CHAT_SCREENSHOTS")) {
        result->close();
        w->raise();
        w->activateWindow();
        testsupport::pump(300);
        EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(folder) + "/chat-answered" + suffix + ".png", "PNG"));
        // The settings dialog of the service, as the menu items show it.
        WindowAIService d(nullptr, WindowAIService::Focus::Key);
        d.adjustSize();
        d.show();
        testsupport::pump(300);
        EXPECT_TRUE(d.grab().save(QString::fromLocal8Bit(folder) + "/ai-service" + suffix + ".png", "PNG"));
    }
}
