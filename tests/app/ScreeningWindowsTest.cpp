// The search-term editor and its actions, the cached scan items with a stand-in task runner, the
// cache-delete item, the start-up seeding and the sanctions drill-down, offscreen.

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ReadOnlyPlace.h"
#include "analyses/Screening.h"
#include "app/AnalysisMenu.h"
#include "app/GeneralDb.h"
#include "app/Hoofdscherm.h"
#include "app/ScreeningMenu.h"
#include "app/WindowZoektermen.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/Utilities.h"
#include "dialogs/ResultServices.h"
#include "results/ADFWindowDetails.h"
#include "results/ADFtextInputWindow.h"
#include "results/DrillDowns.h"
#include "results/ModalHelper.h"
#include "store/DataDb.h"
#include "store/DatasetCache.h"
#include "tables/ResultLogic.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;
using apptest::ShellTest;
using testsupport::ModalScript;

namespace {

class EditorTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        DECLenFUNCT::sALGkey = "0123456789abcdef";
        auto opened = GeneralDb::createOrOpen(dataFolder_);
        ASSERT_EQ(opened.outcome, GeneralDb::Outcome::Connected);
        opened.connection.close();
        ASSERT_TRUE(DECLenFUNCT::SyncZoekgroepen().empty());
        exec("INSERT INTO Zoekgroep VALUES ('Eigen', 'aan', '1')");
        exec("INSERT INTO Zoektermen VALUES ('huur', 'Eigen')");
        exec("INSERT INTO Zoektermen VALUES ('borg', 'Eigen')");
        exec("INSERT INTO Zoektermen VALUES ('huur', 'Ander')");
    }
    void TearDown() override {
        if (auto* w = editor_.data()) w->close();
        testsupport::pump();
        ShellTest::TearDown();
    }
    Db general() const { return Db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::ReadWrite); }
    void exec(const std::string& sql) const { general().exec(sql); }
    std::vector<std::string> query(const std::string& sql) const {
        Db db = general();
        Statement st = db.prepare(sql);
        std::vector<std::string> out;
        while (st.step()) {
            std::string line;
            for (int c = 0; c < st.columnCount(); ++c) line += (c ? "|" : "") + st.getText(c);
            out.push_back(line);
        }
        return out;
    }
    WindowZoektermen* open() {
        editor_ = WindowZoektermen::instance();
        return editor_.data();
    }
    static std::vector<std::string> groups(WindowZoektermen* w) {
        std::vector<std::string> out;
        for (int r = 0; r < w->LBgroup()->rowCount(); ++r)
            out.push_back((w->LBgroup()->item(r, 0)->checkState() == Qt::Checked ? "[x] " : "[ ] ") +
                          w->LBgroup()->item(r, 1)->text().toStdString());
        return out;
    }
    static std::vector<std::string> terms(WindowZoektermen* w) {
        std::vector<std::string> out;
        for (int r = 0; r < w->LBzoekterm()->rowCount(); ++r)
            out.push_back(w->LBzoekterm()->item(r, 0)->text().toStdString());
        return out;
    }
    static void selectGroup(WindowZoektermen* w, const std::string& name) {
        for (int r = 0; r < w->LBgroup()->rowCount(); ++r)
            if (w->LBgroup()->item(r, 1)->text().toStdString() == name) w->LBgroup()->selectRow(r);
    }
    static void selectTerm(WindowZoektermen* w, const std::string& term) {
        for (int r = 0; r < w->LBzoekterm()->rowCount(); ++r)
            if (w->LBzoekterm()->item(r, 0)->text().toStdString() == term) w->LBzoekterm()->selectRow(r);
    }
    // Answers the next one-line prompt with `answer` (OK), or cancels it when answer is null; the
    // prompt's text and starting value are recorded.
    void answerPrompt(ModalScript& script, const char* answer) {
        script.add([this, answer](QWidget* m) {
            auto* p = qobject_cast<ADFtextInputWindow*>(m);
            if (!p) return false;
            promptText = p->LBdialoog()->text().toStdString();
            promptStart = p->TFinput()->text().toStdString();
            if (answer) {
                p->TFinput()->setText(QString::fromUtf8(answer));
                p->PBok()->click();
            } else {
                p->PBannuleren()->click();
            }
            return true;
        });
    }
    std::string promptText, promptStart;
    QPointer<WindowZoektermen> editor_;
};

TEST_F(EditorTest, OpensWithGroupsInByteOrderTickedAndNoTerms) {
    exec("INSERT INTO Zoekgroep VALUES ('Uitgezet', 'uit', '1')");
    exec("INSERT INTO Zoekgroep VALUES ('Leeg', NULL, '1')");
    auto* w = open();
    EXPECT_EQ(w->windowTitle(), "Zoektermen bewerken");
    EXPECT_EQ(w->size(), QSize(690, 550));
    EXPECT_EQ(w->LBgroup()->horizontalHeaderItem(0)->text(), "Actief");
    EXPECT_EQ(w->LBgroup()->horizontalHeaderItem(1)->text(), "Groepsnaam");
    EXPECT_EQ(w->LBgroup()->columnWidth(0), 60);
    EXPECT_EQ(groups(w), (std::vector<std::string>{"[x] Eigen", "[ ] Leeg", "[x] StandaardEN", "[x] StandaardNL",
                                                   "[ ] Uitgezet"}));
    EXPECT_TRUE(w->LBgroup()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(w->LBzoekterm()->rowCount(), 0);
    EXPECT_EQ(WindowZoektermen::instance(), w);  // one editor

    selectGroup(w, "StandaardNL");
    auto nl = terms(w);
    ASSERT_EQ(nl.size(), 29u);
    EXPECT_EQ(nl.front(), "advocaat");
    EXPECT_EQ(nl.back(), "zwarte kas");
    selectGroup(w, "StandaardEN");
    EXPECT_EQ(terms(w).front(), "anonymous payment");
    EXPECT_EQ(terms(w).back(), "watch");

    // OK is neither default nor pressed by Return; it closes the editor.
    EXPECT_FALSE(w->PBok()->isDefault());
    EXPECT_FALSE(w->PBok()->autoDefault());
    w->PBok()->click();
    testsupport::pump();
    EXPECT_TRUE(editor_.isNull());
}

TEST_F(EditorTest, AtItsSmallestSizeEveryControlIsWhole) {
    // Made as small as the editor lets itself be made (a user dragging its edge in): both lists and
    // the OK button stay whole inside the window.
    auto* w = open();
    w->show();
    w->resize(1, 1);
    testsupport::pump();
    const QRect inside = w->rect();
    for (QWidget* c : {static_cast<QWidget*>(w->GBgroepen()), static_cast<QWidget*>(w->GBtermen()),
                       static_cast<QWidget*>(w->PBok())})
        EXPECT_TRUE(inside.contains(c->geometry())) << c->objectName().toStdString() << " lies outside a window of "
                                                    << w->width() << " x " << w->height();
    w->close();
}

TEST_F(EditorTest, CheckBoxSwitchesAGroupAndFillingWritesNothing) {
    auto* w = open();
    const auto before = query("SELECT * FROM Zoekgroep ORDER BY rowid");
    w->VulLBgroupMetZoekgroepen();
    EXPECT_EQ(query("SELECT * FROM Zoekgroep ORDER BY rowid"), before);
    // The user clears the box of StandaardNL (a click reaches the handler through itemChanged).
    for (int r = 0; r < w->LBgroup()->rowCount(); ++r)
        if (w->LBgroup()->item(r, 1)->text() == "StandaardNL") w->LBgroup()->item(r, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(query("SELECT GroepAanUit FROM Zoekgroep WHERE Zoektgroep = 'StandaardNL'")[0], "uit");
    for (int r = 0; r < w->LBgroup()->rowCount(); ++r)
        if (w->LBgroup()->item(r, 1)->text() == "StandaardNL") w->LBgroup()->item(r, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(query("SELECT GroepAanUit FROM Zoekgroep WHERE Zoektgroep = 'StandaardNL'")[0], "aan");
    // A change in the name column writes nothing.
    w->LBgroup_CellAction(0, 1);
    EXPECT_EQ(query("SELECT GroepAanUit FROM Zoekgroep WHERE Zoektgroep = 'StandaardNL'")[0], "aan");
}

TEST_F(EditorTest, MenusOfferTheirItems) {
    auto* w = open();
    QMenu groupMenu, termMenu;
    EXPECT_TRUE(w->LBgroup_ConstructContextualMenu(groupMenu));
    EXPECT_TRUE(w->LBzoekterm_ConstructContextualMenu(termMenu));
    auto captions = [](QMenu& m) {
        std::vector<std::string> out;
        for (QAction* a : m.actions()) out.push_back(a->text().toStdString());
        return out;
    };
    EXPECT_EQ(captions(groupMenu), (std::vector<std::string>{"Nieuwe groep toevoegen", "Groep verwijderen"}));
    EXPECT_EQ(captions(termMenu), (std::vector<std::string>{"Zoekterm toevoegen", "Zoekterm verwijderen"}));
    auto actions = [](QMenu& m) {
        std::vector<int> out;
        for (QAction* a : m.actions()) out.push_back(a->data().toInt());
        return out;
    };
    EXPECT_EQ(actions(groupMenu), (std::vector<int>{static_cast<int>(SearchTermAction::AddGroup),
                                                    static_cast<int>(SearchTermAction::DeleteGroup)}));
    EXPECT_EQ(actions(termMenu), (std::vector<int>{static_cast<int>(SearchTermAction::AddTerm),
                                                   static_cast<int>(SearchTermAction::DeleteTerm)}));
}

TEST_F(EditorTest, TranslatedMenuItemsKeepTheirActions) {
    // In French the captions, prompts and messages change; the items still do what they did in Dutch.
    DECLenFUNCT::sTaal = "FR";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    auto* w = open();
    QMenu groupMenu;
    ASSERT_TRUE(w->LBgroup_ConstructContextualMenu(groupMenu));
    ASSERT_EQ(groupMenu.actions().size(), 2);
    EXPECT_EQ(groupMenu.actions()[0]->text(), QStringLiteral("Ajouter un groupe"));
    EXPECT_EQ(w->GBgroepen()->title(), QStringLiteral("Groupes de termes"));
    ModalScript add;
    answerPrompt(add, "Nouveau");
    w->LBgroup_ContextualMenuAction(static_cast<SearchTermAction>(groupMenu.actions()[0]->data().toInt()));
    EXPECT_EQ(promptText, "Saisissez le nom du nouveau groupe :");
    EXPECT_EQ(query("SELECT COUNT(*) FROM Zoekgroep WHERE Zoektgroep = 'Nouveau'")[0], "1");
    ModalScript again;
    answerPrompt(again, "Eigen");
    w->LBgroup_ContextualMenuAction(static_cast<SearchTermAction>(groupMenu.actions()[0]->data().toInt()));
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>{QString::fromUtf8("Ce groupe existe d\u00e9j\u00e0.")}));
}

TEST_F(EditorTest, AddRenameAndDeleteGroups) {
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    auto* w = open();

    // Add: the answer as the prompt hands it back (its OK button trims), switched on, list refilled.
    ModalScript add;
    answerPrompt(add, " Nieuw ");
    w->LBgroup_ContextualMenuAction(SearchTermAction::AddGroup);
    EXPECT_EQ(promptText, "Voer de naam van de nieuwe groep in:");
    EXPECT_EQ(query("SELECT GroepAanUit, versie FROM Zoekgroep WHERE Zoektgroep = 'Nieuw'"),
              (std::vector<std::string>{"aan|1"}));
    EXPECT_EQ(groups(w)[1], "[x] Nieuw");
    EXPECT_TRUE(w->LBgroup()->selectionModel()->selectedRows().isEmpty());

    // Adding an existing name (or a built-in one) is refused.
    ModalScript again;
    answerPrompt(again, "Eigen");
    w->LBgroup_ContextualMenuAction(SearchTermAction::AddGroup);
    ModalScript builtIn;
    answerPrompt(builtIn, "standaardnl");
    w->LBgroup_ContextualMenuAction(SearchTermAction::AddGroup);
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>{"Deze groep bestaat al.", "Deze groep bestaat al."}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM Zoekgroep")[0], "4");

    // A cancelled or blank prompt ends the action silently.
    ModalScript cancel;
    answerPrompt(cancel, nullptr);
    w->LBgroup_ContextualMenuAction(SearchTermAction::AddGroup);
    ModalScript blank;
    answerPrompt(blank, "   ");
    w->LBgroup_ContextualMenuAction(SearchTermAction::AddGroup);
    EXPECT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(query("SELECT COUNT(*) FROM Zoekgroep")[0], "4");

    // Rename: starts with the old name; the terms follow; the term list is emptied.
    selectGroup(w, "Eigen");
    EXPECT_EQ(terms(w), (std::vector<std::string>{"borg", "huur"}));
    ModalScript rename;
    answerPrompt(rename, "Mijn groep");
    w->LBgroup_DoubleClick();
    EXPECT_EQ(promptText, "Voer een nieuwe naam in voor de groep:");
    EXPECT_EQ(promptStart, "Eigen");
    EXPECT_EQ(query("SELECT Zoekterm FROM Zoektermen WHERE Zoekgroep = 'Mijn groep' ORDER BY Zoekterm"),
              (std::vector<std::string>{"borg", "huur"}));
    EXPECT_EQ(query("SELECT Zoekterm FROM Zoektermen WHERE Zoekgroep = 'Ander'"), (std::vector<std::string>{"huur"}));
    EXPECT_EQ(w->LBzoekterm()->rowCount(), 0);
    EXPECT_TRUE(w->LBgroup()->selectionModel()->selectedRows().isEmpty());

    // Rename to a name that exists is refused; an unchanged answer does nothing.
    selectGroup(w, "Mijn groep");
    ModalScript taken;
    answerPrompt(taken, "Nieuw");
    w->LBgroup_DoubleClick();
    EXPECT_EQ(dialogs.messages().back(), "Deze groep bestaat al.");
    EXPECT_EQ(query("SELECT COUNT(*) FROM Zoekgroep WHERE Zoektgroep = 'Nieuw'")[0], "1");
    ModalScript same;
    answerPrompt(same, "Mijn groep");
    w->LBgroup_DoubleClick();
    EXPECT_EQ(dialogs.messages().size(), 3u);

    // Built-in groups can be neither renamed nor deleted.
    selectGroup(w, "StandaardEN");
    w->LBgroup_DoubleClick();
    EXPECT_EQ(dialogs.messages().back(), "Standaardgroepen mogen niet worden aangepast.");
    w->LBgroup_ContextualMenuAction(SearchTermAction::DeleteGroup);
    EXPECT_EQ(dialogs.messages().back(), "Deze groep mag niet worden verwijderd.");

    // Delete asks first; "No" keeps everything, "Yes" removes the group and only its terms.
    selectGroup(w, "Mijn groep");
    dialogs.queueAnswer(ui::Answer::No);
    w->LBgroup_ContextualMenuAction(SearchTermAction::DeleteGroup);
    EXPECT_EQ(query("SELECT COUNT(*) FROM Zoekgroep WHERE Zoektgroep = 'Mijn groep'")[0], "1");
    dialogs.queueAnswer(ui::Answer::Yes);
    w->LBgroup_ContextualMenuAction(SearchTermAction::DeleteGroup);
    EXPECT_EQ(dialogs.questions().back(), "Weet je zeker dat je de groep 'Mijn groep' wilt verwijderen?");
    EXPECT_EQ(query("SELECT COUNT(*) FROM Zoekgroep WHERE Zoektgroep = 'Mijn groep'")[0], "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM Zoektermen WHERE Zoekgroep = 'Mijn groep'")[0], "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM Zoektermen WHERE Zoekgroep = 'Ander'")[0], "1");

    // Nothing selected: delete does nothing.
    w->LBgroup()->clearSelection();
    w->LBgroup_ContextualMenuAction(SearchTermAction::DeleteGroup);
    EXPECT_TRUE(dialogs.allConsumed());
}

TEST_F(EditorTest, AddRenameAndDeleteTerms) {
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    auto* w = open();

    // No group selected: nothing, no message.
    w->LBzoekterm_ContextualMenuAction(SearchTermAction::AddTerm);
    EXPECT_TRUE(dialogs.messages().empty());

    // Built-in groups: refused with their own texts.
    selectGroup(w, "StandaardNL");
    w->LBzoekterm_ContextualMenuAction(SearchTermAction::AddTerm);
    EXPECT_EQ(dialogs.messages().back(), "Standaardgroepen kunnen niet worden aangepast.");
    selectTerm(w, "bonus");
    w->LBzoekterm_DoubleClick();
    EXPECT_EQ(dialogs.messages().back(), "Zoektermen in standaardgroepen mogen niet worden aangepast.");

    selectGroup(w, "Eigen");
    ModalScript add;
    answerPrompt(add, "  O'Brien 10% ");
    w->LBzoekterm_ContextualMenuAction(SearchTermAction::AddTerm);
    EXPECT_EQ(promptText, "Voer de zoekterm in die je wilt toevoegen:");
    EXPECT_EQ(terms(w), (std::vector<std::string>{"O'Brien 10%", "borg", "huur"}));
    ModalScript dup;
    answerPrompt(dup, "huur");
    w->LBzoekterm_ContextualMenuAction(SearchTermAction::AddTerm);
    EXPECT_EQ(dialogs.messages().back(), "Deze zoekterm bestaat al in de groep.");
    ModalScript other;  // another letter case is another term
    answerPrompt(other, "HUUR");
    w->LBzoekterm_ContextualMenuAction(SearchTermAction::AddTerm);
    EXPECT_EQ(terms(w), (std::vector<std::string>{"HUUR", "O'Brien 10%", "borg", "huur"}));

    // Rename: a term the group holds is refused; otherwise only this group's row changes.
    selectTerm(w, "huur");
    ModalScript taken;
    answerPrompt(taken, "borg");
    w->LBzoekterm_DoubleClick();
    EXPECT_EQ(promptStart, "huur");
    EXPECT_EQ(dialogs.messages().back(), "Deze zoekterm bestaat al in deze groep.");
    selectTerm(w, "huur");
    ModalScript rename;
    answerPrompt(rename, "huurpenningen");
    w->LBzoekterm_DoubleClick();
    EXPECT_EQ(query("SELECT Zoekterm FROM Zoektermen WHERE Zoekgroep = 'Eigen' ORDER BY Zoekterm"),
              (std::vector<std::string>{"HUUR", "O'Brien 10%", "borg", "huurpenningen"}));
    EXPECT_EQ(query("SELECT Zoekterm FROM Zoektermen WHERE Zoekgroep = 'Ander'"), (std::vector<std::string>{"huur"}));

    // Delete asks, then removes only this group's row.
    selectTerm(w, "borg");
    dialogs.queueAnswer(ui::Answer::Yes);
    w->LBzoekterm_ContextualMenuAction(SearchTermAction::DeleteTerm);
    EXPECT_EQ(dialogs.questions().back(), "Weet je zeker dat je deze zoekterm wilt verwijderen: borg");
    {
        // The question carries the editor's own button captions.
        const ui::ScriptedDialogs::Call* asked = nullptr;
        for (const auto& c : dialogs.calls())
            if (c.kind == ui::ScriptedDialogs::Kind::Question) asked = &c;
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(asked->captions.action, "Ja");
        EXPECT_EQ(asked->captions.cancel, "Annuleer");
        EXPECT_EQ(asked->icon, ui::MessageIcon::Question);
    }
    EXPECT_EQ(terms(w), (std::vector<std::string>{"HUUR", "O'Brien 10%", "huurpenningen"}));
    // No term selected: nothing.
    w->LBzoekterm()->clearSelection();
    w->LBzoekterm_ContextualMenuAction(SearchTermAction::DeleteTerm);
    EXPECT_TRUE(dialogs.allConsumed());
}

TEST_F(EditorTest, DatabaseErrorsAreReportedWithTheActionsPrefix) {
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    auto* w = open();
    selectGroup(w, "Eigen");
    exec("DROP TABLE Zoektermen");
    ModalScript add;
    answerPrompt(add, "x");
    w->LBzoekterm_ContextualMenuAction(SearchTermAction::AddTerm);
    ASSERT_GE(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.messages()[0].startsWith("Fout bij toevoegen van zoekterm: "))
        << dialogs.messages()[0].toStdString();
    // A group rename whose second statement fails keeps the old name (one transaction).
    selectGroup(w, "Eigen");
    ModalScript rename;
    answerPrompt(rename, "Nieuwe naam");
    w->LBgroup_DoubleClick();
    EXPECT_TRUE(dialogs.messages().back().startsWith("Fout bij aanpassen van groep: "));
    EXPECT_EQ(query("SELECT COUNT(*) FROM Zoekgroep WHERE Zoektgroep = 'Eigen'")[0], "1");

    // No general database: the connection message.
    fs::remove(DECLenFUNCT::DBfolderALG);
    w->VulLBgroupMetZoekgroepen();
    EXPECT_EQ(dialogs.messages().back(), "Kan geen verbinding maken met de database.");
}

// A settings file that may only be read: a term added, a group switched off or renamed is told in
// one sentence (which file, why in words, that the terms stay as they were), and the lists show what
// is stored.
TEST_F(EditorTest, ASettingsFileThatMayOnlyBeReadKeepsTheTermsAndSaysSo) {
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    auto* w = open();
    DECLenFUNCT::closeSettingsConnection();
    const kvtest::ReadOnlyPlace readOnly(DECLenFUNCT::DBfolderALG);
    if (!readOnly.ok()) GTEST_SKIP() << "no file here can be made read-only for this user";
    const QString told = QString::fromStdString(
        "De zoektermen zijn niet gewijzigd: het instellingenbestand " + DECLenFUNCT::DBfolderALG.string() +
        " kan niet worden beschreven (het bestand of zijn map mag alleen worden gelezen); ze blijven zoals ze waren.");

    selectGroup(w, "Eigen");
    ModalScript add;
    answerPrompt(add, "kas");
    w->LBzoekterm_ContextualMenuAction(SearchTermAction::AddTerm);
    EXPECT_EQ(terms(w), (std::vector<std::string>{"borg", "huur"}));

    // The box of a group switched off shows the stored state again.
    for (int r = 0; r < w->LBgroup()->rowCount(); ++r)
        if (w->LBgroup()->item(r, 1)->text() == "Eigen") w->LBgroup()->item(r, 0)->setCheckState(Qt::Unchecked);
    const std::vector<std::string> shown = groups(w);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "[x] Eigen"), shown.end());

    selectGroup(w, "Eigen");
    ModalScript rename;
    answerPrompt(rename, "Nieuw");
    w->LBgroup_DoubleClick();
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>{told, told, told}));
    EXPECT_EQ(query("SELECT Zoektgroep, GroepAanUit FROM Zoekgroep WHERE Zoektgroep IN ('Eigen', 'Nieuw')"),
              (std::vector<std::string>{"Eigen|aan"}));
}

// ------------------------------------------------------------------ scan items and cache

class ScanItemsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // No sanctions list unless a test makes one: the titles carry no list date.
        fs::create_directories(root_ / "no-list");
        Platform::setResourcesFolder(root_ / "no-list");
        ASSERT_EQ(CAMTMT940::CreateDatabase(DECLenFUNCT::fappDATA / "data.sqlite"), "");
        DECLenFUNCT::sTeksten[373] = "Zoektermen";
        DECLenFUNCT::sTeksten[374] = "Sanctielijst versus PartyNM";
        DECLenFUNCT::sTeksten[400] = "samenvatting";
        DECLenFUNCT::sTeksten[401] = "details";
        screening::setTaskRunner([this](QWidget*, std::int64_t code) {
            codes.push_back(code);
            screening::TaskRun run;
            run.end = nextEnd;
            if (nextEnd == Dunmere::RunEnd::Finished) {
                run.table = std::make_shared<Dataset>();
                run.table->AddHead("Zoekterm", kTypeText);
                run.table->AddCell("run" + std::to_string(codes.size()), 1, 1);
            }
            return run;
        });
    }
    void TearDown() override {
        screening::setTaskRunner(nullptr);
        EditorTest::TearDown();
    }
    // Chooses the item and answers with the title of the result window that opens (empty: none).
    std::string choose(const char* item) {
        std::string title;
        ModalScript watch;
        watch.add([&title, this](QWidget* m) {
            auto* r = qobject_cast<ADFWindowDetails*>(m);
            if (!r) return false;
            title = DECLenFUNCT::sWindowName;
            lastShown = r->DataSetAdd;  // a closed window's table is not kept for it
            m->close();
            return true;
        });
        EXPECT_TRUE(runAnalysisMenuItem(nullptr, QString::fromLatin1(item)));
        testsupport::pump();
        return title;
    }
    std::vector<std::int64_t> codes;
    Dunmere::RunEnd nextEnd = Dunmere::RunEnd::Finished;
    std::shared_ptr<Dataset> lastShown;  // the table of the last window choose() closed
};

TEST_F(ScanItemsTest, SecondChoiceComesFromTheCacheAndAFilterBypassesIt) {
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    EXPECT_EQ(choose("MIzoektermen"), "Zoektermen (samenvatting)");
    EXPECT_EQ(choose("MIzoektermen"), "Zoektermen (samenvatting) (cache)");
    EXPECT_EQ(lastShown->GetCell(1, 1), "run1");
    EXPECT_EQ(choose("MIzoektermenDETAILS"), "Zoektermen (details)");  // its own key
    EXPECT_EQ(choose("MisanctiesPartyNM"), "Sanctielijst versus PartyNM");
    EXPECT_EQ(choose("MisanctiesPartyNM"), "Sanctielijst versus PartyNM (cache)");
    EXPECT_EQ(codes, (std::vector<std::int64_t>{90, 92, 91}));

    // A main filter: the scan runs every time, nothing is stored, no suffix.
    DECLenFUNCT::sMainFilter = "StmtIBAN IN ('NL01')|";
    EXPECT_EQ(choose("MIzoektermen"), "Zoektermen (samenvatting)");
    EXPECT_EQ(lastShown->GetCell(1, 1), "run4");
    DECLenFUNCT::sMainFilter.clear();
    EXPECT_EQ(choose("MIzoektermen"), "Zoektermen (samenvatting) (cache)");
    EXPECT_EQ(lastShown->GetCell(1, 1), "run1");

    // The cache item: "Cache verwijderd!" once, then that the cache is already empty; the next
    // choice scans again.
    EXPECT_TRUE(runAnalysisMenuItem(nullptr, "MIcasheverwijderen"));
    EXPECT_TRUE(runAnalysisMenuItem(nullptr, "MIcasheverwijderen"));
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>{"Cache verwijderd!", "De cache is al leeg."}));
    EXPECT_EQ(choose("MIzoektermen"), "Zoektermen (samenvatting)");
    EXPECT_EQ(codes.size(), 5u);
}

TEST_F(ScanItemsTest, CancelledAndFailedRunsShowAndStoreNothing) {
    for (auto end : {Dunmere::RunEnd::Cancelled, Dunmere::RunEnd::Failed}) {
        nextEnd = end;
        DECLenFUNCT::Dshare = nullptr;
        EXPECT_EQ(choose("MisanctiesPartyNM"), "");
        EXPECT_FALSE(DECLenFUNCT::Dshare);
        EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists(DatasetCACHE::kSANCTIEPNM));
    }
    nextEnd = Dunmere::RunEnd::Finished;
    EXPECT_EQ(choose("MisanctiesPartyNM"), "Sanctielijst versus PartyNM");
    EXPECT_TRUE(DatasetCACHE::DatasetCacheJSONExists(DatasetCACHE::kSANCTIEPNM));
}

// The cached search-term results hold the hits of the terms as they were: every change of the
// terms in the editor (a term added, renamed or deleted, a group switched or deleted) drops them,
// so the next choice scans again. A failed change and the sanctions result keep their entries.
TEST_F(ScanItemsTest, EditingTheSearchTermsDropsTheCachedTermResults) {
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    auto cachedBoth = [this] {
        choose("MIzoektermen");
        choose("MIzoektermenDETAILS");
        return DatasetCACHE::DatasetCacheJSONExists(DatasetCACHE::kZOEKT) &&
               DatasetCACHE::DatasetCacheJSONExists(DatasetCACHE::kZOEKTD);
    };
    auto gone = [] {
        return !DatasetCACHE::DatasetCacheJSONExists(DatasetCACHE::kZOEKT) &&
               !DatasetCACHE::DatasetCacheJSONExists(DatasetCACHE::kZOEKTD);
    };
    EXPECT_EQ(choose("MisanctiesPartyNM"), "Sanctielijst versus PartyNM");
    auto* w = open();
    selectGroup(w, "Eigen");

    ASSERT_TRUE(cachedBoth());
    EXPECT_EQ(choose("MIzoektermen"), "Zoektermen (samenvatting) (cache)");
    ModalScript add;
    answerPrompt(add, "casino");
    w->LBzoekterm_ContextualMenuAction(SearchTermAction::AddTerm);
    EXPECT_TRUE(gone());
    EXPECT_EQ(choose("MIzoektermen"), "Zoektermen (samenvatting)");  // scanned with the new term

    ASSERT_TRUE(cachedBoth());
    selectTerm(w, "casino");
    ModalScript rename;
    answerPrompt(rename, "casino online");
    w->LBzoekterm_DoubleClick();
    EXPECT_TRUE(gone());

    ASSERT_TRUE(cachedBoth());
    selectTerm(w, "borg");
    dialogs.queueAnswer(ui::Answer::Yes);
    w->LBzoekterm_ContextualMenuAction(SearchTermAction::DeleteTerm);
    EXPECT_TRUE(gone());

    ASSERT_TRUE(cachedBoth());
    for (int r = 0; r < w->LBgroup()->rowCount(); ++r)
        if (w->LBgroup()->item(r, 1)->text() == "StandaardEN") w->LBgroup()->item(r, 0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(gone());

    ASSERT_TRUE(cachedBoth());
    w->VerwijderGroepEnZoektermen("Ander");
    EXPECT_TRUE(gone());

    // A change that fails leaves the cache as it was; the sanctions result is never touched.
    ASSERT_TRUE(cachedBoth());
    exec("DROP TABLE Zoektermen");
    selectGroup(w, "Eigen");
    ModalScript failing;
    answerPrompt(failing, "x");
    w->LBzoekterm_ContextualMenuAction(SearchTermAction::AddTerm);
    EXPECT_TRUE(DatasetCACHE::DatasetCacheJSONExists(DatasetCACHE::kZOEKT));
    EXPECT_TRUE(DatasetCACHE::DatasetCacheJSONExists(DatasetCACHE::kSANCTIEPNM));
}

}  // namespace

namespace {

// The screening result names the list's date; a list more than a year old is said before the table,
// so that a table without hits does not read as "no sanctioned counterparty".
TEST_F(ScanItemsTest, SanctionResultNamesTheListDateAndWarnsOfAnOldList) {
    const fs::path resources = root_ / "res";
    fs::create_directories(resources);
    Platform::setResourcesFolder(resources);
    auto makeList = [&](const std::string& date) {
        fs::remove(resources / "sanctions.db");
        Db list((resources / "sanctions.db").string(), std::string(), OpenMode::CreateReadWrite);
        list.exec("CREATE TABLE SanctionEntity (EntityLogicalId TEXT, FileGenerationDate TEXT)");
        list.exec("INSERT INTO SanctionEntity VALUES ('1', '" + date + "')");
    };
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    makeList("2021-07-07");
    EXPECT_EQ(choose("MisanctiesPartyNM"), "Sanctielijst versus PartyNM (lijst van 2021-07-07)");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].toStdString().rfind("De sanctielijst is van 2021-07-07, meer dan een jaar oud.", 0),
              0u);
    // From the cache the same.
    EXPECT_EQ(choose("MisanctiesPartyNM"), "Sanctielijst versus PartyNM (lijst van 2021-07-07) (cache)");
    EXPECT_EQ(dialogs.messages().size(), 2u);

    // A current list: its date, no notice.
    dialogs.clear();
    makeList(localDateToday());
    EXPECT_TRUE(runAnalysisMenuItem(nullptr, "MIcasheverwijderen"));
    EXPECT_EQ(choose("MisanctiesPartyNM"), "Sanctielijst versus PartyNM (lijst van " + localDateToday() + ")");
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>{"Cache verwijderd!"}));

    struct Age {
        const char* list;
        const char* today;
        bool old;
    } ages[] = {{"2024-01-01", "2024-12-31", false}, {"2024-01-01", "2025-01-01", true},
                {"2023-03-01", "2024-02-29", false}, {"2021-07-07", "2026-12-14", true},
                {"", "2026-12-14", true},           {"07-07-2021", "2026-12-14", true},
                {"2021-02-30", "2026-12-14", true}};
    for (const Age& a : ages) EXPECT_EQ(Dunmere::sanctionsListIsOld(a.list, a.today), a.old) << a.list << " " << a.today;
}

// The old-list notice tells an installed user what they can act on, in every interface language: it
// names the list file the screening read, and no script of the source tree, which an installed user
// does not have.
TEST_F(ScanItemsTest, OldListNoticeNamesTheListFileAndNoSourceTreeScript) {
    const fs::path resources = root_ / "res";
    fs::create_directories(resources);
    fs::copy_file(fs::path(KV_BINARY_DIR) / "resources" / "Language.db", resources / "Language.db");
    Platform::setResourcesFolder(resources);
    {
        Db list((resources / "sanctions.db").string(), std::string(), OpenMode::CreateReadWrite);
        list.exec("CREATE TABLE SanctionEntity (EntityLogicalId TEXT, FileGenerationDate TEXT)");
        list.exec("INSERT INTO SanctionEntity VALUES ('1', '2021-07-07')");
    }
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
        SCOPED_TRACE(language);
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        EXPECT_TRUE(runAnalysisMenuItem(nullptr, "MIcasheverwijderen"));
        dialogs.clear();
        EXPECT_NE(choose("MisanctiesPartyNM").find("2021-07-07"), std::string::npos);
        ASSERT_EQ(dialogs.messages().size(), 1u);
        const std::string notice = dialogs.messages()[0].toStdString();
        EXPECT_NE(notice.find("2021-07-07"), std::string::npos) << notice;
        EXPECT_NE(notice.find((resources / "sanctions.db").string()), std::string::npos) << notice;
        EXPECT_NE(notice.find("sanctionssearch.ofac.treas.gov"), std::string::npos) << notice;
        EXPECT_EQ(notice.find("scripts/"), std::string::npos) << notice;
    }
    DECLenFUNCT::resetToInitial();
}

// The sanctions drill-down of the result window: a failed fetch opens no window; the hit column is
// not marked like the other drill-down columns.
TEST_F(ScanItemsTest, SanctionDrillDownOpensNothingWhenTheListCannotBeRead) {
    std::vector<std::string> shown;
    results::services().message = [&shown](QWidget*, const std::string& t) { shown.push_back(t); };
    const fs::path resources = root_ / "res";
    fs::create_directories(resources);
    Platform::setResourcesFolder(resources);
    bool opened = false;
    ModalScript watch;
    watch.add([&opened](QWidget* m) {
        opened = true;
        m->close();
        return true;
    });
    results::runDrillDown(nullptr, {results::DrillKind::SanctionDetails, {"306"}});  // no sanctions.db
    EXPECT_TRUE(shown.empty());
    { Db((resources / "sanctions.db").string(), std::string(), OpenMode::CreateReadWrite).exec("CREATE TABLE x (y)"); }
    results::runDrillDown(nullptr, {results::DrillKind::SanctionDetails, {"306"}});
    testsupport::pump();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Details ophalen mislukt: ", 0), 0u) << shown[0];
    EXPECT_FALSE(opened);
    results::resetServices();

    EXPECT_FALSE(results::isMarkedColumn("SanctionNm", "PartyNm", "", results::TitleTexts{}));
    EXPECT_TRUE(results::isMarkedColumn("Zoekterm", "Zoekterm", "", results::TitleTexts{}));
}

}  // namespace
