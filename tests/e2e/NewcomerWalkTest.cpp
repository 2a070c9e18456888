// A newcomer's walk through the main window, offscreen, in each of the four interface languages:
// import a small statement file through the open button, then choose every item of the menu bar
// (every submenu too) and press every button of the main window, through their real handlers. The
// windows, message boxes, questions and file dialogs that appear are Qt's own; each is read and
// closed as it shows (a question answered with its cancel button). For every item the walk records
// what happened and which texts the user saw, and then checks that
//   - no item does nothing (a window, a message, a question, a file dialog, a changed status line,
//     a choice marked and stored);
//   - no text is of another language (a Dutch text of the language table in EN, DE or FR, an
//     English one in NL, both in DE and FR; a Dutch word in a text without a row) and no Qt button
//     is left in English;
//   - no message names a place in the source tree, the program's own database file or a menu path
//     that the menu bar of that language does not have;
//   - no one-line text is cut off and no control lies outside its window.
// A result window's headings and cells are its table's data (column names the drill-downs and
// exports use, the same in every language): they are checked for paths, not for their language.
// The walk runs with a small imported data set and once more right after the first start.
// Set KV_WALK_LOG=1 to print every item with what it did and showed.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>
#include <iostream>
#include <map>

#include "EndToEndSupport.h"
#include "WalkSupport.h"
#include "app/Hoofdscherm.h"
#include "charts/BANKWindowGraphic.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "results/ModalHelper.h"
#include "store/ParkedDataSets.h"
#include "tables/ResultLogic.h"
#include "tools/SWAPwindow.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The windows that show the progress of a run: they close by themselves when the run ends.
bool isProgressWindow(const QWidget* w) {
    return w->inherits("WindowSTATUSgeneral") || w->inherits("StatusBANK");
}

// The items the walk cannot drive, with the reason; every other item of the menu bar and every
// button of the main window is driven. (None at present: quitting runs inside an event loop of
// its own, and the file dialogs are Qt's own, closed as they show.)
const std::map<QString, QString> kNotDriven = {};

// What one item did and showed.
struct Walked {
    std::string language;
    QString menu;     // the caption of its menu, or "buttons"
    QString caption;  // its caption path ("Analyse › Risicoscore › Risicoscore berekenen")
    QString name;     // its object name
    QStringList effects;
    QStringList texts;
    QStringList buttons;  // button captions among the texts
    QStringList cells;
    QStringList clipped;
    QStringList outside;
};

// Reads and closes the modal windows as they show, and the new top-level windows an item left
// open.
class Watcher {
public:
    Watcher() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

    void begin(Walked* item) {
        item_ = item;
        pending_ = nullptr;
        progressSeen_.clear();
        dismissed_.clear();
        before_.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) before_.insert(w);
    }

    // After the item's handler returned: waits for runs still going, then reads and closes the
    // windows it left open.
    void end() {
        const auto limit = Clock::now() + std::chrono::seconds(30);
        do {
            testsupport::pump(20);
        } while (QApplication::activeModalWidget() && Clock::now() < limit);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || before_.contains(w) || w->inherits("QMenu") || w->windowType() == Qt::ToolTip)
                continue;
            record(QStringLiteral("window"), w);
            w->close();
        }
        testsupport::pump(10);
        item_ = nullptr;
    }

private:
    void record(const QString& kind, QWidget* w) {
        if (!item_) return;
        item_->effects << QStringLiteral("%1 %2: %3").arg(kind, QLatin1String(w->metaObject()->className()),
                                                         w->windowTitle());
        const walk::Seen seen = walk::visibleTexts(w, w->inherits("ADFWindowDetails"));
        item_->texts << seen.texts;
        item_->cells << seen.cells;
        item_->clipped << seen.clipped;
        item_->outside << seen.outside;
        // Qt's own buttons: those of message boxes, file dialogs and button boxes.
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            const bool qtOwn = qobject_cast<QMessageBox*>(w) || qobject_cast<QFileDialog*>(w) ||
                               qobject_cast<QDialogButtonBox*>(b->parentWidget());
            if (qtOwn && b->isVisibleTo(w) && !b->text().isEmpty()) item_->buttons << walk::plainCaption(b->text());
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (!box->informativeText().isEmpty()) item_->texts << box->informativeText();
        }
    }

    // Closes a modal window as the user's cancel would: a message box with its escape button, a
    // dialog with reject, another window with its close box. A window that stays (one without a
    // close box) is closed with its own cancel button.
    static void dismiss(QWidget* w, bool again) {
        if (again) {
            static const QRegularExpression cancel(QStringLiteral("annul|cancel|sluit|close"),
                                                   QRegularExpression::CaseInsensitiveOption);
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->isVisibleTo(w) && b->isEnabled() && cancel.match(b->objectName()).hasMatch()) {
                    b->click();
                    return;
                }
            if (auto* d = qobject_cast<QDialog*>(w)) d->done(QDialog::Rejected);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (QAbstractButton* escape = box->escapeButton()) {
                escape->click();
                return;
            }
        }
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
    }

    void tick() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || !item_) return;
        if (w != pending_) {
            // Read it a moment after it shows, when it has filled itself.
            pending_ = w;
            seenAt_ = Clock::now();
            return;
        }
        if (Clock::now() - seenAt_ < std::chrono::milliseconds(30)) return;
        if (isProgressWindow(w)) {
            if (!progressSeen_.contains(w)) {
                progressSeen_.insert(w);
                record(QStringLiteral("progress"), w);
            }
            if (Clock::now() - seenAt_ > std::chrono::seconds(30)) w->close();
            return;
        }
        const bool again = dismissed_.contains(w);
        if (!again) record(QStringLiteral("modal"), w);
        pending_ = nullptr;
        before_.insert(w);  // not read again as a window left open
        dismissed_.insert(w);
        dismiss(w, again);
    }

    QTimer timer_;
    Walked* item_ = nullptr;
    QPointer<QWidget> pending_;
    Clock::time_point seenAt_;
    QSet<QWidget*> progressSeen_;
    QSet<QWidget*> dismissed_;
    QSet<QWidget*> before_;
};

// What the main window shows that an item may change: its status line and filter label.
struct MainState {
    QString status, filter;
};

MainState mainState(Hoofdscherm* main) { return {main->LBcurrentFile()->text(), main->LBfilteractief()->text()}; }

// The choice items in the same part of a menu as `item` (between separators).
QList<QAction*> choiceSection(QAction* item) {
    const auto objects = item->associatedObjects();
    for (QObject* o : objects) {
        auto* menu = qobject_cast<QMenu*>(o);
        if (!menu) continue;
        QList<QAction*> current;
        bool mine = false;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) {
                if (mine) return current;
                current.clear();
                continue;
            }
            if (a == item) mine = true;
            if (a->isCheckable()) current << a;
        }
        if (mine) return current;
    }
    return {};
}

// The settings the general database holds now (tag = value).
QStringList storedSettings() {
    QStringList rows;
    auto general = DECLenFUNCT::settingsConnection();
    if (!general.db) return rows;
    auto st = general.db->prepare("SELECT * FROM Algemeen ORDER BY 1");
    while (st.step()) rows << QString::fromStdString(st.getText(0) + "=" + st.getText(1));
    return rows;
}

// Adds what changed on the main window to the item's effects.
void noteMainChanges(const MainState& before, const MainState& after, Walked& item) {
    if (after.status != before.status) item.effects << "status line: " + after.status;
    if (after.filter != before.filter) item.effects << "filter label: " + after.filter;
    if (!after.status.isEmpty()) item.texts << after.status;
    if (!after.filter.isEmpty()) item.texts << after.filter;
}

// Every command of a menu (depth first), with its caption path.
struct Command {
    QAction* action;
    QString menu;
    QString path;
};
void commandsOf(const QMenu* menu, const QString& top, const QString& path, std::vector<Command>& out,
                std::map<QString, int>& submenus) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        const QString p = path + QStringLiteral(" › ") + walk::plainCaption(a->text());
        if (a->menu()) {
            ++submenus[top];
            commandsOf(a->menu(), top, p, out, submenus);
            continue;
        }
        out.push_back({a, top, p});
    }
}

class Walk {
public:
    explicit Walk(Hoofdscherm* main) : main_(main), rows_(walk::readLanguageTable(KV_SOURCE_DIR "/resources/language.tsv")) {}

    // Walks every item and button in the language now chosen; the language button goes last and
    // chooses the next language.
    void walkLanguage(const std::string& language) {
        language_ = language;
        // The menu bar and the main window as they are.
        {
            Walked bar{language, "menu bar", "menu bar", "MainMenuBar", {}, {}, {}, {}, {}, {}};
            const walk::Seen seen = walk::visibleTexts(main_);
            bar.texts = seen.texts;
            bar.effects << "shown";
            walked_.push_back(bar);
        }
        std::vector<Command> commands;
        for (QAction* top : main_->menuBar()->actions()) {
            if (!top->menu()) continue;
            const QString caption = walk::plainCaption(top->text());
            commandsOf(top->menu(), caption, caption, commands, submenus_[language]);
        }
        // The menu paths of this language, for the messages that name one.
        for (const Command& c : commands) menuPaths_[language].push_back(c.path.split(QStringLiteral(" › ")));
        QAction* quit = nullptr;
        for (const Command& c : commands) {
            if (c.action == main_->FileQuit()) {
                quit = c.action;
                quitPath_ = c.path;
                continue;
            }
            if (auto reason = kNotDriven.find(c.action->objectName()); reason != kNotDriven.end()) {
                walked_.push_back({language, c.menu, c.path, c.action->objectName(), {"not driven: " + reason->second}, {}, {}, {}, {}, {}});
                continue;
            }
            walkItem(c.menu, c.path, c.action->objectName(), [a = c.action] { a->trigger(); }, c.action);
        }
        // The buttons, check boxes and option buttons of the main window, the language button last.
        // The option button that is on comes after the others, so that choosing it changes something.
        QList<QAbstractButton*> buttons;
        QAbstractButton* chosenOption = nullptr;
        for (QAbstractButton* b : main_->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(main_) || b == main_->BBtaal()) continue;
            if (qobject_cast<QRadioButton*>(b) && b->isChecked())
                chosenOption = b;
            else
                buttons << b;
        }
        if (chosenOption) buttons << chosenOption;
        for (QAbstractButton* b : buttons) {
            const QString caption = b->text().isEmpty() ? b->objectName() : walk::plainCaption(b->text());
            const bool checkable = b->isCheckable();
            const bool wasChecked = b->isChecked();
            walkItem(QStringLiteral("buttons"), caption, b->objectName(), [b] { b->click(); }, nullptr);
            Walked& done = walked_.back();
            if (checkable && b->isChecked() != wasChecked)
                done.effects << QStringLiteral("option %1").arg(b->isChecked() ? "on" : "off");
            // An option button put back as it was, so the walk leaves the choices as it found them.
            if (checkable && qobject_cast<QCheckBox*>(b) && b->isChecked() != wasChecked) b->click();
        }
        if (quit) walkQuit(quit);
        walkItem(QStringLiteral("buttons"), QStringLiteral("language"), main_->BBtaal()->objectName(),
                 [this] { main_->BBtaal()->click(); }, nullptr);
        // What the language button shows afterwards is in the next language.
        Walked& switched = walked_.back();
        if (DECLenFUNCT::sTaal != language) {
            switched.effects << QStringLiteral("language now %1").arg(QString::fromStdString(DECLenFUNCT::sTaal));
            switched.language = DECLenFUNCT::sTaal;
        }
    }

    // The checks on what was walked; answers the faults found, one line each.
    QStringList faults() const {
        QStringList found;
        std::map<std::string, walk::ForeignTexts> foreign;
        for (const char* l : walk::kLanguages) foreign.emplace(l, walk::ForeignTexts(rows_, l));
        for (const Walked& w : walked_) {
            const QString where = QStringLiteral("[%1] %2 (%3)").arg(QString::fromStdString(w.language), w.caption, w.name);
            if (w.effects.isEmpty()) found << where + ": nothing happened";
            const walk::ForeignTexts& f = foreign.at(w.language);
            QSet<QString> reported;
            auto checkText = [&](const QString& t, const char* what) {
                if (reported.contains(t)) return;
                const int id = std::string(what) == "text" ? f.find(t) : 0;
                if (id) {
                    reported.insert(t);
                    found << QStringLiteral("%1: %2 of another language (text %3): \"%4\"")
                                 .arg(where, QLatin1String(what))
                                 .arg(id)
                                 .arg(t.left(160));
                }
                if (walk::namesInternalFile(t)) {
                    reported.insert(t);
                    found << where + ": names the program's own database file: \"" + t.left(160) + "\"";
                }
                if (walk::namesSourceTree(t)) {
                    reported.insert(t);
                    found << where + ": names the source tree: \"" + t.left(160) + "\"";
                }
                if (w.language != "NL" && std::string(what) == "text") {
                    const QString dutch = walk::dutchWord(t);
                    if (!dutch.isEmpty()) {
                        reported.insert(t);
                        found << QStringLiteral("%1: Dutch word \"%2\" in \"%3\"").arg(where, dutch, t.left(160));
                    }
                }
                for (const QStringList& path : walk::namedMenuPaths(t)) {
                    if (!walk::menuHasPath(menuPaths_.at(w.language), path)) {
                        reported.insert(t);
                        found << where + ": names a menu path the menu bar does not have: \"" +
                                     path.join(QStringLiteral(" › ")) + "\"";
                    }
                }
            };
            for (const QString& t : w.texts) checkText(t, "text");
            for (const QString& t : w.cells) checkText(t, "cell");
            for (const QString& c : w.clipped) found << where + ": text does not fit: " + c;
            for (const QString& c : w.outside) found << where + ": control outside its window: " + c;
            for (const QString& b : w.buttons)
                if (walk::untranslatedQtButton(b, w.language))
                    found << where + ": Qt button left in English: \"" + b + "\"";
        }
        return found;
    }

    const std::vector<Walked>& walked() const { return walked_; }
    const std::map<std::string, std::map<QString, int>>& submenus() const { return submenus_; }

private:
    void walkItem(const QString& menu, const QString& caption, const QString& name, const std::function<void()>& act,
                  QAction* action) {
        Walked item{language_, menu, caption, name, {}, {}, {}, {}, {}, {}};
        const MainState before = mainState(main_);
        const QStringList settingsBefore = storedSettings();
        const bool wasMarked = action && action->isCheckable() && action->isChecked();
        if (qEnvironmentVariableIsSet("KV_WALK_LOG")) std::cerr << "walking " << caption.toStdString() << std::endl;
        watcher_.begin(&item);
        act();
        watcher_.end();
        const MainState after = mainState(main_);
        noteMainChanges(before, after, item);
        if (action && action->isCheckable()) {
            // A choice: its mark is on and the other choices of its part of the menu are off (Qt
            // itself only flips the mark of the item chosen).
            bool othersOff = true;
            for (QAction* a : choiceSection(action))
                if (a != action && a->isChecked()) othersOff = false;
            if (action->isChecked() && othersOff)
                item.effects << (wasMarked ? QStringLiteral("choice kept") : QStringLiteral("choice marked"));
        }
        if (storedSettings() != settingsBefore) item.effects << QStringLiteral("settings stored");
        walked_.push_back(std::move(item));
    }

    // Quitting closes every window and ends the event loop: it runs inside one, and the main
    // window is shown again for the rest of the walk.
    void walkQuit(QAction* quit) {
        Walked item{language_, quitPath_.section(QStringLiteral(" › "), 0, 0), quitPath_, quit->objectName(), {}, {}, {}, {}, {}, {}};
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(10000);
        QTimer::singleShot(0, quit, &QAction::trigger);
        const int code = QApplication::exec();
        guard.stop();
        if (code == 0 && !main_->isVisible()) item.effects << QStringLiteral("program ended, windows closed");
        walked_.push_back(std::move(item));
        main_->show();
        testsupport::pump(20);
    }

    Hoofdscherm* main_;
    std::vector<walk::Row> rows_;
    Watcher watcher_;
    std::string language_;
    QString quitPath_;
    std::vector<Walked> walked_;
    std::map<std::string, std::map<QString, int>> submenus_;
    std::map<std::string, std::vector<QStringList>> menuPaths_;
};

// The walk in the four languages on the main window `main`; with a data set it must still hold its
// six transactions at the end. Prints the table of items walked.
void walkAndCheck(Hoofdscherm* main, bool withDataSet) {
    Walk walker(main);
    for (const std::string language : {"NL", "EN", "DE", "FR"}) {
        ASSERT_EQ(DECLenFUNCT::sTaal, language);
        walker.walkLanguage(language);
    }
    EXPECT_EQ(DECLenFUNCT::sTaal, "NL");  // the language button came round

    if (withDataSet) {
        // The data set is still there: no item that was cancelled removed or replaced it.
        Db data((DECLenFUNCT::fappDATA / "data.sqlite").string(), "", OpenMode::ReadOnly);
        auto st = data.prepare("SELECT COUNT(*) FROM Transactions");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.getInt64(0), 6);
    }

    // The table of items walked: per language and menu, the commands and submenus.
    std::map<std::string, std::map<QString, int>> counts;
    for (const Walked& w : walker.walked()) ++counts[w.language][w.menu];
    const bool log = qEnvironmentVariableIsSet("KV_WALK_LOG");
    for (const auto& [language, menus] : counts) {
        std::cout << "walk " << language << ":";
        for (const auto& [menu, n] : menus) std::cout << "  " << menu.toStdString() << " " << n;
        for (const auto& [menu, n] : walker.submenus().at(language))
            std::cout << "  (" << menu.toStdString() << ": " << n << " submenus)";
        std::cout << "\n";
    }
    if (log)
        for (const Walked& w : walker.walked())
            std::cout << "[" << w.language << "] " << w.caption.toStdString() << " (" << w.name.toStdString()
                      << ")\n    did: " << w.effects.join(" | ").toStdString()
                      << "\n    saw: " << w.texts.join(" | ").left(4000).toStdString() << "\n";

    for (const QString& f : walker.faults()) ADD_FAILURE() << f.toStdString();
}

}  // namespace

TEST(NewcomerWalk, EveryMenuItemAndButtonInFourLanguagesDoesSomethingInOneLanguage) {
    const fs::path home = e2e::startInFreshHome("walk");
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    main->show();
    ASSERT_EQ(DECLenFUNCT::sTaal, "NL");

    // A small statement file, imported as a newcomer would: the open button and its file dialog.
    {
        ui::ScriptedDialogs dialogs;
        ui::ScopedDialogs installed(dialogs);
        ASSERT_TRUE(e2e::importWithOpenButton(main, dialogs));
        Db data((DECLenFUNCT::fappDATA / "data.sqlite").string(), "", OpenMode::ReadOnly);
        auto st = data.prepare("SELECT COUNT(*) FROM Transactions");
        ASSERT_TRUE(st.step());
        ASSERT_EQ(st.getInt64(0), 6);
    }
    walkAndCheck(main, true);
    e2e::endMainWindow();
    fs::remove_all(home);
}

// The same walk right after the first start, before anything was imported: what a newcomer meets
// first.
TEST(NewcomerWalk, BeforeTheFirstImportEveryItemSaysWhatHappenedInOneLanguage) {
    const fs::path home = e2e::startInFreshHome("walk-empty");
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    main->show();
    ASSERT_EQ(DECLenFUNCT::sTaal, "NL");
    walkAndCheck(main, false);
    e2e::endMainWindow();
    fs::remove_all(home);
}

// One step further than the walk: texts of windows that the walked items open, in each language.
// The quick filter's prompt of a result window, the save dialog of a chart's picture and the
// message for a parked data set whose file has gone were Dutch in every language.
TEST(NewcomerWalk, TextsOneStepDeeperFollowTheLanguage) {
    const fs::path home = e2e::startInFreshHome("walk-deeper");
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    main->show();
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    ASSERT_TRUE(e2e::importWithOpenButton(main, dialogs));

    struct Case {
        const char* language;
        const char* quickFilter;  // the request for the prompt of the quick filter on column PartyNm
        const char* pictureTitle;
        const char* pictureFilter;
        const char* parkedFileGone;
    };
    const Case cases[] = {
        {"NL", "Geef filter voor veld PartyNm:|true|Exacte woorden", "Opslaan als PNG afbeelding",
         "PNG/Icture (*.png)", "Bestand is niet meer aanwezig!"},
        {"EN", "Filter for field PartyNm:|true|Exact words", "Save as PNG image", "PNG image (*.png)",
         "File no longer present!"},
        {"DE", "Filter für Feld PartyNm:|true|Exakte Wörter", "Als PNG-Bild speichern", "PNG-Bild (*.png)",
         "Die Datei ist nicht mehr vorhanden!"},
        {"FR", "Filtre pour le champ PartyNm :|true|Mots exacts", "Enregistrer en image PNG", "Image PNG (*.png)",
         "Le fichier n'existe plus !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_EQ(DECLenFUNCT::sTaal, c.language);
        EXPECT_EQ(results::quickFilterRequest("PartyNm"), c.quickFilter);

        // The monthly chart's picture button: its save dialog (answered as cancelled).
        dialogs.clear();
        {
            testsupport::ModalScript chart;
            chart.add([](QWidget* w) {
                auto* g = qobject_cast<BANKWindowGraphic*>(w);
                if (!g) return false;
                g->PBopslaanPNG()->click();
                g->close();
                return true;
            });
            main->MIGrapBijAf()->trigger();
            testsupport::pump();
            ASSERT_TRUE(chart.done());
        }
        ASSERT_EQ(dialogs.calls().size(), 1u);
        EXPECT_EQ(dialogs.calls()[0].title, QString::fromUtf8(c.pictureTitle));
        EXPECT_EQ(dialogs.calls()[0].filter, QString::fromUtf8(c.pictureFilter));

        // A parked data set whose file has gone, chosen in the swap window.
        dialogs.clear();
        const ParkedDataSets::Place place = ParkedDataSets::currentPlace();
        const ParkedDataSets::Result parked = ParkedDataSets::park(place, "Weg", "2024-06-01");
        ASSERT_TRUE(parked.ok()) << parked.message;
        fs::remove(ParkedDataSets::parkedFile(place, parked.code));
        {
            testsupport::ModalScript swap;
            swap.add([](QWidget* w) {
                auto* s = qobject_cast<SWAPwindow*>(w);
                if (!s) return false;
                s->LBswapFiles()->setCurrentItem(s->LBswapFiles()->topLevelItem(0));
                s->PBchooseSWAP()->click();
                s->PBannuleren()->click();
                return true;
            });
            main->PBswap()->click();
            ASSERT_TRUE(swap.done());
        }
        EXPECT_EQ(dialogs.messages(), std::vector<QString>{QString::fromUtf8(c.parkedFileGone)});

        main->BBtaal()->click();
    }
    e2e::endMainWindow();
    fs::remove_all(home);
}
