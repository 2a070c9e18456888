// Offscreen tests of the chat window and the AI history window.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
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
#include <fstream>
#include <optional>

#include <QComboBox>
#include <QSpinBox>
#include <nlohmann/json.hpp>

#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "aichat/AIHistory.h"
#include "aichat/AISafety.h"
#include "aichat/SqlAnswer.h"
#include "app/GeneralDb.h"
#include "chat/ChatSupport.h"
#include "chat/KeyStore.h"
#include "chat/WindowAIHistorie.h"
#include "chat/WindowAIService.h"
#include "chat/WindowDataChat.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "dialogs/ResultServices.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"
#include "results/ResultTableModel.h"
#include "store/DataDb.h"
#include "store/ParkedDataSets.h"
#include "ui/ScriptedDialogs.h"

using namespace chat;

namespace {

// A secret store for tests: the state says whether a store runs, refuses, and what it holds.
class FakeSecretStore : public chat::SecretStore {
public:
    struct State {
        Outcome mode = Outcome::NoStore;  // Done: a store runs; NoStore: none; Failed: it refuses
        std::optional<std::string> held;
        std::string refusal = "the collection is locked";
    };
    explicit FakeSecretStore(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Result read() override {
        if (state_->mode != Outcome::Done) return {state_->mode, {}, state_->refusal};
        if (!state_->held) return {Outcome::NotFound, {}, {}};
        return {Outcome::Done, *state_->held, {}};
    }
    Result write(const std::string& key) override {
        if (state_->mode != Outcome::Done) return {state_->mode, {}, state_->refusal};
        state_->held = key;
        return {Outcome::Done, {}, {}};
    }
    Result remove() override {
        if (state_->mode != Outcome::Done) return {state_->mode, {}, state_->refusal};
        state_->held.reset();
        return {Outcome::Done, {}, {}};
    }

private:
    std::shared_ptr<State> state_;
};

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
        // No test reaches the desktop's secret store unless it asks for it.
        chat::installSecretStore(std::make_unique<FakeSecretStore>(std::make_shared<FakeSecretStore::State>()));
    }
    void TearDown() override {
        chat::installSecretStore(nullptr);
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
    // A chat-completions reply whose message holds the text, as a model writes it.
    static std::string completion(const std::string& content) {
        nlohmann::json reply = {
            {"object", "chat.completion"},
            {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}};
        return reply.dump();
    }
    // The answer object of the prompt, for a query.
    static std::string answer(const std::string& sql, const std::string& types = "S",
                              const std::string& explanation = "") {
        nlohmann::json a = {{"success", true}, {"query_type", "table"},          {"title", "Antwoord"},
                            {"sql", sql},      {"column_types", types},          {"explanation", explanation},
                            {"warning", ""},   {"requires_clarification", false}};
        return a.dump();
    }
    // The question sent through the field and the send button; waits until the chat is idle again.
    static void ask(WindowDataChat* w, const QString& question) {
        w->TextAreaVraag()->setPlainText(question);
        w->ButtonVersturen()->click();
        for (int i = 0; i < 1500 && w->controller().busy(); ++i) testsupport::pump(20);
        ASSERT_FALSE(w->controller().busy());
    }
    // The result window the chat opened last.
    static ADFWindowDetails* resultWindow() {
        ADFWindowDetails* result = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<ADFWindowDetails*>(t); r && r->isVisible()) result = r;
        return result;
    }
    static void closeResultWindows() {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (qobject_cast<ADFWindowDetails*>(t)) t->close();
        testsupport::pump(20);
    }
    static void useLanguage(const char* code) {
        DECLenFUNCT::sTaal = code;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    }
    kvtest::TempDir dir{"kv-chatwin"};
};

using kvtest::ScopedEnv;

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

    // A new chat starts a new conversation: only the start line, and a session of its own.
    const std::string session = w->sessionId();
    w->VoegChatRegelToe("oud", aichat::RegelType::Vraag);
    w->ButtonWissen()->click();
    EXPECT_EQ(w->lines().size(), 1u);
    EXPECT_TRUE(w->TextAreaVraag()->toPlainText().isEmpty());
    EXPECT_NE(w->sessionId(), session);
    EXPECT_EQ(w->sessionId().size(), 22u);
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

// One large value never freezes the result window: the window draws the start of the value, a copy
// of the cell takes it whole, and a value over the cap (64 MB) is left out with a notice in its cell.
TEST_F(ChatWindowTest, ALargeValueIsDrawnShortCopiedWholeAndOverTheCapLeftOut) {
    useGeneralDatabase();
    useDataSet();
    kvtest::LocalHttpServer server(
        200, completion(answer("SELECT printf('%08000000d', 7) AS acht, printf('%073400320d', 7) AS zeventig, "
                               "'kort' AS kort",
                               "SSS")));
    DECLenFUNCT::SetALGEMEEN("AIHost", server.url() + "/v1");
    std::string clipboard;
    results::services().setClipboard = [&clipboard](const std::string& text) { clipboard = text; };

    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    ask(w, QStringLiteral("Toon de grote waarden"));
    ADFWindowDetails* result = resultWindow();
    ASSERT_NE(result, nullptr) << w->lines().back().Tekst;
    auto* model = result->model();
    const QString drawn = model->data(model->index(0, 0), Qt::DisplayRole).toString();
    EXPECT_LE(drawn.size(), 4001);
    EXPECT_TRUE(drawn.startsWith(QStringLiteral("0000"))) << drawn.left(20).toStdString();
    EXPECT_TRUE(drawn.endsWith(QStringLiteral("\u2026")));
    EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(),
              QStringLiteral("waarde van 70 MB weggelaten"));
    EXPECT_EQ(model->data(model->index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("kort"));
    // The window paints (the 8 MB value cost seconds at each redraw when drawn whole).
    EXPECT_FALSE(result->grab().isNull());

    // Copy cell takes the whole value (the menu's texts come from the language table).
    useLanguage("NL");
    result->iRowClick = 0;
    result->iColClick = 0;
    result->LBdetails_ContextualMenuAction(tekst(TextId::CopyCellToClipboard), "");
    EXPECT_EQ(clipboard.size(), 8000000u);
    EXPECT_EQ(clipboard.back(), '7');
}

namespace {

// Words repeated up to about `bytes` bytes, as a runaway model or server writes them.
std::string manyWords(const std::string& word, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + word.size());
    while (text.size() < bytes) text += word;
    return text;
}

}  // namespace

// What the service writes is shown and kept in a size a person reads: an explanation, a
// clarification, a title, an error code and a server's error message of several MB each become a
// few kB with a note of what was left out. The canvas lays out each bubble once: a repaint lays out
// nothing, and what was laid out stays bounded (these answers kept the window busy 16-34 s, then
// 6-10 s at every repaint). With KV_CHAT_SCREENSHOTS set it takes a picture of the cut explanation.
TEST_F(ChatWindowTest, TheServicesLongTextsAreCutAndEachBubbleIsLaidOutOnce) {
    useGeneralDatabase();
    useDataSet();
    const std::string sql = "SELECT PartyNm FROM Transactions";
    const std::string explanation = manyWords("saldo ", 6'000'000);
    const std::string note = "\u2026 (tekst ingekort: 5.995.999 tekens weggelaten)";
    nlohmann::json longTitle = nlohmann::json::parse(answer(sql, "S", "Namen."));
    longTitle["title"] = manyWords("Overzicht van de betalingen aan Café Noord ", 6'000'000);
    nlohmann::json clarification = {
        {"requires_clarification", true},
        {"clarification_question", manyWords("Welk jaar bedoelt u, één of twee? ", 6'000'000)}};
    const nlohmann::json serverError = {{"error", {{"message", manyWords("overbelast ", 7'000'000)}}}};
    const nlohmann::json longCode = {{"error", {{"code", manyWords("quota_", 7'000'000)}, {"message", "te veel"}}}};
    struct Case {
        const char* name;
        int status;
        std::string reply;
        aichat::RegelType type;  // of the transcript's last line
    };
    const Case cases[] = {
        {"explanation", 200, completion(answer(sql, "S", explanation)), aichat::RegelType::Antwoord},
        {"title", 200, completion(longTitle.dump()), aichat::RegelType::Antwoord},
        {"clarification", 200, completion(clarification.dump()), aichat::RegelType::Antwoord},
        {"error message", 503, serverError.dump(), aichat::RegelType::Fout},
        {"error code", 200, longCode.dump(), aichat::RegelType::Fout},
    };
    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeResultWindows();
        w->ButtonWissen()->click();
        kvtest::LocalHttpServer server(c.status, c.reply);
        DECLenFUNCT::SetALGEMEEN("AIHost", server.url() + "/v1");
        ask(w, QStringLiteral("Wie staan er in de transacties?"));
        ASSERT_EQ(server.requests(), 1);
        for (const aichat::ChatRegel& line : w->lines()) {
            EXPECT_LE(line.Tekst.size(), 2 * aichat::kReadableBytes + 200);
            EXPECT_TRUE(texttool::isValidUtf8(line.Tekst));
        }
        const aichat::ChatRegel& last = w->lines().back();
        EXPECT_EQ(last.Type, c.type) << last.Tekst.substr(0, 200);
        if (c.type == aichat::RegelType::Fout || std::string(c.name) == "clarification") {
            EXPECT_NE(last.Tekst.find(" tekens weggelaten)"), std::string::npos) << last.Tekst.substr(0, 200);
        }
        if (std::string(c.name) == "explanation") {
            EXPECT_EQ(last.Tekst, explanation.substr(0, aichat::kReadableBytes) + note);
            if (const char* folder = std::getenv("KV_CHAT_SCREENSHOTS")) {
                closeResultWindows();
                w->raise();
                testsupport::pump(300);
                EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(folder) + "/chat-cut-answer.png", "PNG"));
            }
            const auto kept = ModuleAIHistorie::entry(w->controller().historyId);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->explanation, last.Tekst);
        }
        if (std::string(c.name) == "title") {
            ASSERT_NE(resultWindow(), nullptr);
            EXPECT_LE(resultWindow()->windowTitle().toUtf8().size(), 2 * aichat::kReadableBytes);
            const auto kept = ModuleAIHistorie::entry(w->controller().historyId);
            ASSERT_TRUE(kept);
            EXPECT_LE(kept->title.size(), aichat::kReadableBytes + 100);
            EXPECT_TRUE(endsWith(kept->title, " tekens weggelaten)")) << kept->title.substr(0, 100);
        }

        // Paints and scrolling lay out nothing again; what was laid out is a few kB per bubble.
        EXPECT_FALSE(w->grab().isNull());
        const std::int64_t laidOut = w->transcriptLayout().bytesLaidOut();
        for (int value : {w->ScrollbarChat()->maximum() / 2, 0, w->ScrollbarChat()->maximum()}) {
            w->ScrollbarChat()->setValue(value);
            EXPECT_FALSE(w->grab().isNull());
        }
        EXPECT_EQ(w->transcriptLayout().bytesLaidOut(), laidOut);
    }
    EXPECT_LT(w->transcriptLayout().bytesLaidOut(), 200'000);
}

// Texts of the service that an earlier release kept whole (a title, an explanation and an error of
// several MB) are shown cut in the history window, whose list shows every title at each opening.
TEST_F(ChatWindowTest, TheHistoryWindowShowsTheServicesLongTextsCut) {
    ModuleAIHistorie::OpenDatabase();
    const std::int64_t id = ModuleAIHistorie::QueryOpslaan(
        "s", "BANK", "", "Wie zijn de grootste ontvangers?", manyWords("Grootste ontvangers ", 6'000'000),
        "SELECT PartyNm FROM Transactions", "S", "table", manyWords("De ontvangers, grootste eerst. ", 6'000'000), "");
    ModuleAIHistorie::UitvoeringBijwerken(id, false, 0, manyWords("geen tabel ", 6'000'000));
    const auto readable = [](const QString& shown) {
        return static_cast<std::size_t>(shown.toUtf8().size()) <= aichat::kReadableBytes + 100 &&
               shown.contains(QStringLiteral(" tekens weggelaten)"));
    };
    QPointer<WindowAIHistorie> history = new WindowAIHistorie(nullptr);
    history->show();
    ASSERT_EQ(history->lstHistorie()->topLevelItemCount(), 1);
    EXPECT_TRUE(readable(history->lstHistorie()->topLevelItem(0)->text(3)));
    history->lstHistorie()->setCurrentItem(history->lstHistorie()->topLevelItem(0));
    ASSERT_EQ(history->selectedId(), id);
    const QString shown = history->txtHistorieUitleg()->toPlainText();
    EXPECT_LE(static_cast<std::size_t>(shown.toUtf8().size()), 2 * aichat::kReadableBytes + 300);
    EXPECT_EQ(shown.count(QStringLiteral(" tekens weggelaten)")), 2);
    EXPECT_FALSE(history->grab().isNull());
    history->close();
}

// A request to this computer never goes through a proxy of the environment (the key would pass it in
// clear and the proxy could answer in the server's place); a proxy is used for https only.
TEST_F(ChatWindowTest, TheKeyNeverPassesAProxyToThisComputer) {
    useGeneralDatabase();
    useDataSet();
    kvtest::LocalHttpServer server(200, completion(answer("SELECT PartyNm FROM Transactions", "S", "Van de server.")));
    kvtest::LocalHttpServer proxy(200, completion(answer("SELECT 'proxy' AS p", "S", "Van de proxy.")));
    ScopedEnv httpProxy("http_proxy", proxy.url().c_str());
    ScopedEnv httpsProxy("https_proxy", proxy.url().c_str());
    ScopedEnv allProxy("all_proxy", proxy.url().c_str());
    ScopedEnv noProxy("no_proxy", nullptr);
    ScopedEnv noProxyUpper("NO_PROXY", nullptr);
    DECLenFUNCT::SetALGEMEEN("AIKey", "sk-geheim-77");

    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    for (const std::string& address : {server.url() + "/v1", "http://localhost:" + server.url().substr(17) + "/v1"}) {
        SCOPED_TRACE(address);
        closeResultWindows();
        DECLenFUNCT::SetALGEMEEN("AIHost", address);
        const int before = server.requests();
        ask(w, QStringLiteral("Wie staan er in de transacties?"));
        EXPECT_EQ(server.requests(), before + 1);
        EXPECT_EQ(proxy.requests(), 0);
        EXPECT_EQ(w->lines().back().Tekst, "Van de server.");
        ASSERT_NE(resultWindow(), nullptr);
        EXPECT_EQ(resultWindow()->DataSetAdd->rowcount, 4);
    }
    EXPECT_EQ(proxy.lastHead().find("sk-geheim-77"), std::string::npos);

    // https to another host still goes through the proxy, as a tunnel: the proxy sees the host, never
    // the key or the question.
    DECLenFUNCT::SetALGEMEEN("AIHost", "https://model.example/v1");
    ask(w, QStringLiteral("Wie staan er in de transacties?"));
    EXPECT_EQ(proxy.requests(), 1);
    EXPECT_EQ(proxy.lastHead().rfind("CONNECT model.example:443", 0), 0u) << proxy.lastHead();
    EXPECT_EQ(proxy.lastHead().find("sk-geheim-77"), std::string::npos);
    EXPECT_EQ(w->lines().back().Type, aichat::RegelType::Fout);
}

// localhost is this computer, as 127.0.0.1 and [::1] are; an address without http:// or https:// is
// refused with a message that says so, in the settings dialog and in the chat.
TEST_F(ChatWindowTest, LocalhostIsThisComputerAndAnAddressNeedsItsScheme) {
    useGeneralDatabase();
    useDataSet();
    kvtest::LocalHttpServer server(200, completion(answer("SELECT PartyNm FROM Transactions", "S", "Gevonden.")));
    const std::string port = server.url().substr(17);
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    {
        WindowAIService d(nullptr);
        d.TFadres()->setText(QString::fromStdString("localhost:" + port + "/v1"));
        d.PBok()->click();
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.messages()[0].toStdString(),
                  "Adres localhost:" + port +
                      "/v1 begint niet met http:// of https://. Typ het hele adres, bijvoorbeeld "
                      "http://localhost:8080/v1. Er is niets opgeslagen.");
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AIHost"), "");
        d.TFadres()->setText(QString::fromStdString("http://LOCALHOST:" + port + "/v1/"));
        d.PBok()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AIHost"), "http://LOCALHOST:" + port + "/v1");

    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    ask(w, QStringLiteral("Wie staan er in de transacties?"));
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(w->lines().back().Tekst, "Gevonden.");

    // A setting without a scheme (typed elsewhere, or kept from before) is never completed in silence.
    DECLenFUNCT::SetALGEMEEN("AIHost", "127.0.0.1:" + port + "/v1");
    ask(w, QStringLiteral("Wie staan er in de transacties?"));
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(w->lines().back().Type, aichat::RegelType::Fout);
    EXPECT_NE(w->lines().back().Tekst.find("het adres 127.0.0.1:" + port + "/v1 begint niet met http:// of https://"),
              std::string::npos)
        << w->lines().back().Tekst;
}

// Models wrap the answer's JSON in a Markdown code fence or put words around it, and write the query
// over several lines: the chat reads it. An answer without a usable object says so in the user's
// language. With KV_CHAT_SCREENSHOTS set it takes a picture of the chat answering the fenced query
// (KV_SCREENSHOT_LANGUAGE: the language, NL when not set).
TEST_F(ChatWindowTest, FencedAndWordedAnswersAreReadAndOtherAnswersExplained) {
    const QString language = qEnvironmentVariable("KV_SCREENSHOT_LANGUAGE", QStringLiteral("NL"));
    const char* folder = std::getenv("KV_CHAT_SCREENSHOTS");
    if (folder) {
        useLanguage(language.toStdString().c_str());
        DatachatPoperties::sCHATstartVraag =
            tekst(TextId::AskAQuestionAbout, "Stel een vraag over de ingelezen banktransacties.");
    }
    useGeneralDatabase();
    useDataSet();
    const std::string sql =
        "SELECT\n\trowid,\n\tPartyNm,\n\tAmt\nFROM Transactions\nWHERE CdtDbtInd = 'CRDT'\nORDER BY Amt DESC";
    const std::string fenced = "Here is the query you asked for:\n\n```json\n" +
                               answer(sql, "ZSR", "All credit entries, largest first.") +
                               "\n```\n\nLet me know if you need anything else.";
    const std::string worded = "Sure! " + answer(sql, "ZSR", "Credits.") + " Hope this helps {smile}.";
    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    for (const std::string& content : {worded, fenced}) {
        closeResultWindows();
        kvtest::LocalHttpServer server(200, completion(content));
        DECLenFUNCT::SetALGEMEEN("AIHost", server.url() + "/v1");
        ask(w, QStringLiteral("Which credits were booked, largest first?"));
        ASSERT_NE(resultWindow(), nullptr) << w->lines().back().Tekst;
        EXPECT_EQ(resultWindow()->DataSetAdd->rowcount, 2);
        EXPECT_EQ(resultWindow()->DataSetAdd->GetCell(1, 1), "Werkgever NV");
    }
    EXPECT_EQ(w->lines().back().Tekst, "All credit entries, largest first.");
    if (folder) {
        closeResultWindows();
        w->raise();
        testsupport::pump(300);
        EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(folder) + "/chat-fenced-" + language + ".png", "PNG"));
        return;
    }

    // Prose without an object, and a fence around no JSON: the program's words in English, never the
    // parser's.
    useLanguage("EN");
    for (const std::string& content :
         {std::string("I would run: SELECT * FROM Transactions"), std::string("```sql\nSELECT 1\n```")}) {
        kvtest::LocalHttpServer server(200, completion(content));
        DECLenFUNCT::SetALGEMEEN("AIHost", server.url() + "/v1");
        ask(w, QStringLiteral("Which credits?"));
        EXPECT_EQ(w->lines().back().Tekst,
                  "The question could not be processed: the service did not answer in the form asked for (a JSON "
                  "object with the query)");
        EXPECT_EQ(w->lines().back().Type, aichat::RegelType::Fout);
    }
    useLanguage("NL");
}

// One query at a time in the whole program: while a history window runs one, another history window
// and the chat say that one is running and start nothing; and while the chat runs one, so does a
// history window.
TEST_F(ChatWindowTest, OneQueryAtATimeAcrossTheChatAndTheHistoryWindows) {
    useGeneralDatabase();
    useDataSet();
    const std::string endless =
        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r";
    ModuleAIHistorie::OpenDatabase();
    const auto long1 = save("Eindeloos", endless.c_str(), "I");
    const auto quick = save("Namen", "SELECT PartyNm FROM Transactions");
    kvtest::LocalHttpServer server(200, completion(answer("SELECT PartyNm FROM Transactions", "S", "Namen.")));
    DECLenFUNCT::SetALGEMEEN("AIHost", server.url() + "/v1");
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    const std::string running = "Er loopt al een query; wacht tot die klaar is of sluit het venster ervan.";
    const int before = chat::runningWork();

    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    QPointer<WindowAIHistorie> first = new WindowAIHistorie(w);
    QPointer<WindowAIHistorie> second = new WindowAIHistorie(w);
    first->show();
    second->show();
    first->LaadHistorieDetails(long1);
    first->btnUitvoeren()->click();
    EXPECT_EQ(chat::runningWork(), before + 1);

    second->LaadHistorieDetails(quick);
    second->btnUitvoeren()->click();
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>{QString::fromStdString(running)}));
    EXPECT_TRUE(second->btnUitvoeren()->isEnabled());
    w->TextAreaVraag()->setPlainText(QStringLiteral("Welke namen?"));
    w->ButtonVersturen()->click();
    EXPECT_FALSE(w->controller().busy());
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(w->TextAreaVraag()->toPlainText(), QStringLiteral("Welke namen?"));  // kept for later
    EXPECT_EQ(w->lines().back().Tekst, running);
    EXPECT_EQ(chat::runningWork(), before + 1);

    // Closing the first window stops its query; then the chat's question runs.
    first->close();
    for (int i = 0; i < 500 && chat::runningWork() != before; ++i) testsupport::pump(20);
    ask(w, QStringLiteral("Welke namen?"));
    EXPECT_EQ(w->lines().back().Tekst, "Namen.");
    closeResultWindows();

    // The chat's query runs (to its time limit): a history window's run says one is running.
    kvtest::LocalHttpServer slow(200, completion(answer(endless, "I", "Eindeloos.")));
    DECLenFUNCT::SetALGEMEEN("AIHost", slow.url() + "/v1");
    DECLenFUNCT::SetALGEMEEN("AIQueryTimeLimit", "2");
    dialogs.clear();
    w->TextAreaVraag()->setPlainText(QStringLiteral("Tel eindeloos"));
    w->ButtonVersturen()->click();
    for (int i = 0; i < 500 && !aichat::QueryTurn::held() && w->controller().busy(); ++i) testsupport::pump(10);
    ASSERT_TRUE(aichat::QueryTurn::held());
    second->btnUitvoeren()->click();
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>{QString::fromStdString(running)}));
    for (int i = 0; i < 1000 && w->controller().busy(); ++i) testsupport::pump(20);
    EXPECT_FALSE(aichat::QueryTurn::held());
    second->close();
}

// The program's own words in the interface language: the database's refusal and the network
// library's reasons come after our text, in parentheses; one row is "1 row found".
TEST_F(ChatWindowTest, RefusalsAndNetworkReasonsInTheInterfaceLanguage) {
    useGeneralDatabase();
    useDataSet();
    useLanguage("EN");
    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    {
        // A change that passes the textual check is refused by the connection's authoriser.
        kvtest::LocalHttpServer server(200, completion(answer("WITH t AS (SELECT 1) REPLACE INTO Transactions "
                                                              "(PartyNm) SELECT 'x' FROM t")));
        DECLenFUNCT::SetALGEMEEN("AIHost", server.url() + "/v1");
        ask(w, QStringLiteral("Add a row"));
        EXPECT_EQ(w->lines().back().Tekst,
                  "Running the query failed: the query asks for something a query of the AI may not do (prepare: "
                  "not authorized)");
    }
    {
        kvtest::LocalHttpServer server(200, completion(answer("SELECT PartyNm FROM Transactions WHERE Amt > 3000")));
        DECLenFUNCT::SetALGEMEEN("AIHost", server.url() + "/v1");
        ask(w, QStringLiteral("Who paid more than 3000?"));
        ASSERT_GE(w->lines().size(), 2u);
        EXPECT_EQ(w->lines()[w->lines().size() - 1].Tekst, "1 row found");
    }
    std::string closed;
    {
        kvtest::LocalHttpServer gone(200, "");
        closed = gone.url();
    }
    DECLenFUNCT::SetALGEMEEN("AIHost", closed + "/v1");
    ask(w, QStringLiteral("Anyone there?"));
    const std::string line = w->lines().back().Tekst;
    EXPECT_TRUE(startsWith(line,
                           "The AI request failed: Unknown API message: connection_error (reason given: no "
                           "connection to the server ("))
        << line;
    EXPECT_TRUE(endsWith(line, "))")) << line;
    useLanguage("NL");
}

// Where a desktop secret store runs, the settings dialog keeps the key there and never in
// main.sqlite, a key kept there before moves into it, and a store that refuses the key stores
// nothing at all; the chat sends the key from the store.
TEST_F(ChatWindowTest, TheKeyIsKeptInTheSecretStoreWhereOneRuns) {
    useGeneralDatabase();
    useDataSet();
    auto store = std::make_shared<FakeSecretStore::State>();
    store->mode = chat::SecretStore::Outcome::Done;
    chat::installSecretStore(std::make_unique<FakeSecretStore>(store));
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    kvtest::LocalHttpServer server(200, completion(answer("SELECT PartyNm FROM Transactions", "S", "Namen.")));
    const auto setting = [](const char* tag) { return DECLenFUNCT::sGetALGEMEEN(tag); };

    // A key of before, in main.sqlite, moves into the store as soon as it is looked at.
    DECLenFUNCT::SetALGEMEEN("AIKey", "sk-van-vroeger");
    {
        WindowAIService d(nullptr);
        EXPECT_EQ(d.TFsleutel()->placeholderText(), QStringLiteral("(er is een sleutel opgeslagen)"));
        EXPECT_EQ(store->held, "sk-van-vroeger");
        EXPECT_EQ(setting("AIKey"), "");
        d.TFadres()->setText(QString::fromStdString(server.url() + "/v1"));
        d.TFsleutel()->setText(QStringLiteral(" sk-kluis-1 "));
        d.PBok()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(store->held, "sk-kluis-1");
    EXPECT_EQ(setting("AIKey"), "");
    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    ask(w, QStringLiteral("Welke namen?"));
    EXPECT_NE(server.lastHead().find("Authorization: Bearer sk-kluis-1\r\n"), std::string::npos);

    // A store that refuses: a message, and neither the key nor the other settings are stored.
    store->mode = chat::SecretStore::Outcome::Failed;
    {
        WindowAIService d(nullptr);
        d.TFmodel()->setText(QStringLiteral("llama3.1"));
        d.TFsleutel()->setText(QStringLiteral("sk-kluis-2"));
        d.PBok()->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_EQ(dialogs.messages(),
              (std::vector<QString>{QStringLiteral("De sleutel kon niet in de sleutelkluis van het bureaublad worden "
                                                   "bewaard: the collection is locked. Er is niets opgeslagen.")}));
    EXPECT_EQ(store->held, "sk-kluis-1");
    EXPECT_EQ(setting("AIKey"), "");
    EXPECT_EQ(setting("AIModel"), "");

    // Removing the key empties the store.
    store->mode = chat::SecretStore::Outcome::Done;
    {
        WindowAIService d(nullptr);
        d.CBsleutelWissen()->setChecked(true);
        d.PBok()->click();
    }
    EXPECT_FALSE(store->held);
    EXPECT_EQ(setting("AIKey"), "");
}

// Where the key was put in the desktop's secret store and no store runs at a later start, the
// settings dialog says so under the key field: the chat sends no key then, and a hosted service
// answers 401 without a hint. A key typed there is kept in main.sqlite, and takes the old one's place
// in the store once a store runs again. With KV_CHAT_SCREENSHOTS set it takes a picture of the dialog.
TEST_F(ChatWindowTest, AKeyInASecretStoreThatDoesNotRunIsNamedWhereTheKeyIsAsked) {
    useGeneralDatabase();
    useLanguage("NL");  // the dialog's texts as a user sees them, the explanation below the fields too
    auto store = std::make_shared<FakeSecretStore::State>();
    store->mode = chat::SecretStore::Outcome::Done;
    chat::installSecretStore(std::make_unique<FakeSecretStore>(store));
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    {
        WindowAIService d(nullptr);
        EXPECT_TRUE(d.LBsleutelkluis()->isHidden());
        d.TFadres()->setText(QStringLiteral("https://api.example/v1"));
        d.TFsleutel()->setText(QStringLiteral("sk-kluis-9"));
        d.PBok()->click();
        ASSERT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(store->held, "sk-kluis-9");

    // A later start of the desktop without its secret store.
    store->mode = chat::SecretStore::Outcome::NoStore;
    EXPECT_EQ(chat::storedKey(), "");
    {
        WindowAIService d(nullptr);
        d.adjustSize();
        d.show();
        testsupport::pump(50);
        EXPECT_TRUE(d.LBsleutelkluis()->isVisible());
        EXPECT_TRUE(d.LBsleutelkluis()->text().startsWith(
            QStringLiteral("De sleutel staat in de sleutelkluis van het bureaublad, maar er draait nu geen "
                           "sleutelkluis")));
        EXPECT_TRUE(d.rect().contains(d.LBsleutelkluis()->geometry()));
        // Every line of the wrapped notes has its room: nothing clipped at the top or bottom, and the
        // notes run into no other control.
        for (QLabel* note : {d.LBsleutelkluis(), d.LBuitleg()})
            EXPECT_GE(note->height(), note->heightForWidth(note->width())) << note->objectName().toStdString();
        EXPECT_LE(d.findChild<QSpinBox*>("SBtijdslimiet")->geometry().bottom(), d.LBsleutelkluis()->geometry().top());
        EXPECT_LE(d.LBsleutelkluis()->geometry().bottom(), d.LBuitleg()->geometry().top());
        if (const char* folder = std::getenv("KV_CHAT_SCREENSHOTS")) {
            testsupport::pump(300);
            EXPECT_TRUE(d.grab().save(QString::fromLocal8Bit(folder) + "/ai-service-no-store.png", "PNG"));
        }
        d.TFsleutel()->setText(QStringLiteral("sk-nieuw-10"));
        d.PBok()->click();
        ASSERT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AIKey"), "sk-nieuw-10");
    {
        WindowAIService d(nullptr);
        EXPECT_TRUE(d.LBsleutelkluis()->isHidden());  // the key is within reach again
    }

    // The store runs again: the key typed meanwhile is the one kept.
    store->mode = chat::SecretStore::Outcome::Done;
    EXPECT_EQ(chat::storedKey(), "sk-nieuw-10");
    EXPECT_EQ(store->held, "sk-nieuw-10");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AIKey"), "");
    EXPECT_TRUE(dialogs.messages().empty());
}

// The real desktop store, in a process of its own each: with a Secret Service started for the test
// (gnome-keyring-daemon on a private session bus, under a temporary home) the key goes there, and
// without one it stays in main.sqlite. The child is this test program, told by KV_KEYSTORE_CHILD.
TEST_F(ChatWindowTest, TheKeyAtRestWithAndWithoutADesktopSecretService) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const std::string mode : {"none", "service"}) {
        SCOPED_TRACE(mode);
        const std::filesystem::path home = dir.path() / ("home-" + mode);
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        const std::string output = (home / "output.txt").string();
        const std::string environment = "cd '" + home.string() + "' && env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY HOME='" +
                                        home.string() + "' XDG_DATA_HOME='" + home.string() +
                                        "/data' XDG_RUNTIME_DIR='" + home.string() +
                                        "/run' QT_QPA_PLATFORM=offscreen KV_KEYSTORE_CHILD=" + mode + " ";
        const std::string child = "'" + self + "' --gtest_filter=KeyAtRestChild.*";
        const std::string command =
            mode == "none"
                ? environment + child
                : environment +
                      "dbus-run-session -- sh -c 'printf korvalis | gnome-keyring-daemon --foreground --unlock "
                      "--components=secrets >/dev/null 2>&1 & k=$!; \"$0\" --gtest_filter=KeyAtRestChild.*; r=$?; "
                      "kill $k; exit $r' '" +
                      self + "'";
        const int rc = std::system((command + " > '" + output + "' 2>&1").c_str());
        std::ifstream in(output);
        const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rc, 0) << printed;
        EXPECT_NE(printed.find("[  PASSED  ] 1 test."), std::string::npos) << printed;
    }
}

class KeyAtRestChild : public ChatWindowTest {};

TEST_F(KeyAtRestChild, SettingsDialogAndChat) {
    const char* mode = std::getenv("KV_KEYSTORE_CHILD");
    if (!mode) GTEST_SKIP() << "run by TheKeyAtRestWithAndWithoutADesktopSecretService";
    const bool service = std::string(mode) == "service";
    chat::installSecretStore(chat::desktopSecretStore());
    // The daemon registers on the bus shortly after it starts.
    for (int i = 0; service && i < 100 && chat::secretStore().read().outcome == chat::SecretStore::Outcome::NoStore;
         ++i)
        testsupport::pump(50);
    EXPECT_EQ(chat::secretStore().read().outcome,
              service ? chat::SecretStore::Outcome::NotFound : chat::SecretStore::Outcome::NoStore);
    useGeneralDatabase();
    useDataSet();
    kvtest::LocalHttpServer server(200, completion(answer("SELECT PartyNm FROM Transactions", "S", "Namen.")));
    {
        WindowAIService d(nullptr);
        d.TFadres()->setText(QString::fromStdString(server.url() + "/v1"));
        d.TFsleutel()->setText(QStringLiteral("sk-bureaublad-5"));
        d.PBok()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AIKey"), service ? "" : "sk-bureaublad-5");
    if (service) {
        EXPECT_EQ(chat::desktopSecretStore()->read().value, "sk-bureaublad-5");
    }
    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    ask(w, QStringLiteral("Welke namen?"));
    EXPECT_NE(server.lastHead().find("Authorization: Bearer sk-bureaublad-5\r\n"), std::string::npos);
}

// The application-data folder is the user's alone (0700) and so are the databases in it (0600):
// main.sqlite, data.sqlite, the history of questions and a parked data set; a folder and the
// databases an earlier release left readable to others are narrowed at the start, before anything
// else opens them. A link in the folder is not followed.
TEST_F(ChatWindowTest, TheApplicationDataFolderAndItsDatabasesAreTheUsersAlone) {
    const auto mode = [](const std::filesystem::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 0777;
    };
    const std::filesystem::path folder = dir.path() / "Korvalis";
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "made before" : "new");
        std::filesystem::remove_all(folder);
        const std::filesystem::path outside = dir.path() / "elders.sqlite";
        if (before) {
            // What an earlier version left: a folder and databases any local user could read (the
            // general database, the data set, the history of questions, a parked set and a journal),
            // and a link to a database of the user's elsewhere.
            std::filesystem::create_directories(folder);
            ::chmod(folder.c_str(), 0755);
            { Db old((folder / "main.sqlite").string(), DECLenFUNCT::kGeneralDatabaseKey, OpenMode::CreateReadWrite); }
            ASSERT_EQ(CAMTMT940::CreateDatabase(folder / "data.sqlite"), "");
            { Db old((folder / "AIQueryHistorie.sqlite").string(), std::string(), OpenMode::CreateReadWrite); }
            std::filesystem::copy_file(folder / "data.sqlite", folder / "OUDE01.swap");
            std::ofstream(folder / "OUDE01.swap-journal").put('\0');
            { Db elsewhere(outside.string(), std::string(), OpenMode::CreateReadWrite); }
            std::filesystem::create_symlink(outside, folder / "gekoppeld.sqlite");
            for (const char* name :
                 {"main.sqlite", "data.sqlite", "AIQueryHistorie.sqlite", "OUDE01.swap", "OUDE01.swap-journal"})
                ::chmod((folder / name).c_str(), 0644);
            ::chmod(outside.c_str(), 0644);
        }
        ModuleAIHistorie::resetForTests();
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
        const auto opened = GeneralDb::createOrOpen(folder);
        ASSERT_EQ(opened.outcome, GeneralDb::Outcome::Connected) << opened.message;
        if (before) {
            for (const char* name :
                 {"main.sqlite", "data.sqlite", "AIQueryHistorie.sqlite", "OUDE01.swap", "OUDE01.swap-journal"})
                EXPECT_EQ(mode(folder / name), 0600u) << name;
            EXPECT_EQ(mode(outside), 0644u);
            std::filesystem::remove(folder / "gekoppeld.sqlite");
            std::filesystem::remove(outside);
        }
        ASSERT_EQ(CAMTMT940::CreateDatabase(folder / "data.sqlite"), "");
        {
            WindowAIService d(nullptr);
            d.TFadres()->setText(QStringLiteral("http://127.0.0.1:8080/v1"));
            d.TFsleutel()->setText(QStringLiteral("sk-privé"));
            d.PBok()->click();
        }
        ASSERT_EQ(DECLenFUNCT::sGetALGEMEEN("AIKey"), "sk-privé");  // no store runs: main.sqlite
        WindowDataChat* w = WindowDataChat::instance();             // makes the history of questions
        const auto parked = ParkedDataSets::park(ParkedDataSets::currentPlace(), "Devries", "2025-03-14");
        ASSERT_TRUE(parked.ok()) << parked.message;
        EXPECT_EQ(mode(folder), 0700u);
        for (const std::filesystem::path& file :
             {folder / "main.sqlite", folder / "data.sqlite", folder / "AIQueryHistorie.sqlite",
              ParkedDataSets::parkedFile(ParkedDataSets::currentPlace(), parked.code)})
            EXPECT_EQ(mode(file), 0600u) << file;
        w->close();
        testsupport::pump(20);
    }
}

// The history window shows a kept query of one token of 6 MB cut to a size a person reads, without
// freezing; running and copying take the query whole. Its title names it to the window manager.
TEST_F(ChatWindowTest, TheHistoryShowsAHugeQueryCutAndCopiesItWhole) {
    ModuleAIHistorie::OpenDatabase();
    const std::string sql = "SELECT '" + std::string(6'000'000, 'x') + "' AS lang";
    const std::int64_t id = ModuleAIHistorie::QueryOpslaan("s", "BANK", "", "Een lange query?", "Lang", sql, "S",
                                                           "table", "uitleg", "");
    QPointer<WindowAIHistorie> history = new WindowAIHistorie(nullptr);
    history->show();
    EXPECT_EQ(history->windowTitle(), QStringLiteral("DataChat geschiedenis"));
    for (int viewing = 0; viewing < 2; ++viewing) {
        history->lstHistorie()->setCurrentItem(nullptr);
        history->lstHistorie()->setCurrentItem(history->lstHistorie()->topLevelItem(0));
        ASSERT_EQ(history->selectedId(), id);
        history->btnTabSQL()->click();
        testsupport::pump(100);
    }
    const QString shown = history->txtHistorieSQL()->toPlainText();
    EXPECT_LE(static_cast<std::size_t>(shown.toUtf8().size()), aichat::kReadableBytes + 100);
    EXPECT_TRUE(shown.contains(QStringLiteral(" tekens weggelaten)")));
    // The copy item of the SQL page's menu copies the kept query, not what the page shows.
    QApplication::clipboard()->clear();
    std::unique_ptr<QMenu> menu(history->sqlContextMenu());
    QAction* copy = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toString() == QLatin1String("COPY_SQL")) copy = a;
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), sql);
    history->close();
}

// A sort of twenty million rows ends at the chat's time limit, and the window stays free meanwhile
// and after, when the query's memory is given back.
TEST_F(ChatWindowTest, ASortOverTheTimeLimitStopsAtItAndTheWindowStaysFree) {
    useGeneralDatabase();
    useDataSet();
    DECLenFUNCT::SetALGEMEEN("AIQueryTimeLimit", "3");
    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    kvtest::LocalHttpServer server(
        200, completion(answer("SELECT value FROM generate_series(1,20000000) ORDER BY random()", "N")));
    DECLenFUNCT::SetALGEMEEN("AIHost", server.url() + "/v1");
    const auto start = std::chrono::steady_clock::now();
    ask(w, QStringLiteral("Alle getallen door elkaar?"));
    testsupport::pump(200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
    const aichat::ChatRegel& last = w->lines().back();
    EXPECT_EQ(last.Type, aichat::RegelType::Fout);
    EXPECT_NE(last.Tekst.find("tijdslimiet van 3 seconden"), std::string::npos) << last.Tekst;
    EXPECT_EQ(resultWindow(), nullptr);
}

// The database's own message about a query quotes its token whole: the chat shows it cut, at once (a
// token of a megabyte: the check and the history's copy of so long a query take their time too).
// A count of rows found has the language's digit grouping.
TEST_F(ChatWindowTest, TheDatabasesMessageIsCutAndRowCountsAreGrouped) {
    useGeneralDatabase();
    useDataSet();
    WindowDataChat* w = WindowDataChat::instance();
    w->show();
    {
        kvtest::LocalHttpServer server(
            200, completion(answer("SELECT * FROM \"" + std::string(1'000'000, 't') + "\"", "S")));
        DECLenFUNCT::SetALGEMEEN("AIHost", server.url() + "/v1");
        ask(w, QStringLiteral("Wat staat er in die tabel?"));
        testsupport::pump(100);
        const aichat::ChatRegel& last = w->lines().back();
        EXPECT_EQ(last.Type, aichat::RegelType::Fout);
        EXPECT_LE(last.Tekst.size(), 2 * aichat::kReadableBytes + 300);
        EXPECT_NE(last.Tekst.find(" tekens weggelaten)"), std::string::npos) << last.Tekst.substr(0, 200);
        const auto kept = ModuleAIHistorie::entry(w->controller().historyId);
        ASSERT_TRUE(kept);
        EXPECT_LE(kept->errorMessage.size(), 2 * aichat::kReadableBytes + 300);
    }
    const std::pair<const char*, const char*> counts[] = {
        {"NL", "1.234 regels gevonden"}, {"EN", "1,234 rows found"}, {"DE", "1.234 Zeilen gefunden"},
        {"FR", "1\u00a0234 lignes trouv\u00e9es"}};
    for (const auto& [language, expected] : counts) {
        SCOPED_TRACE(language);
        useLanguage(language);
        closeResultWindows();
        kvtest::LocalHttpServer server(200, completion(answer("SELECT value FROM generate_series(1,1234)", "N")));
        DECLenFUNCT::SetALGEMEEN("AIHost", server.url() + "/v1");
        ask(w, QStringLiteral("Tel tot 1234"));
        bool found = false;
        for (const aichat::ChatRegel& line : w->lines()) found = found || line.Tekst == expected;
        EXPECT_TRUE(found) << w->lines().back().Tekst;
    }
}
