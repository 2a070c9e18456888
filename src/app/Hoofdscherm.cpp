/*
 * Builds the main window and turns its clicks and menu picks into calls to the import, export,
 * filter, swap and chat code. Construction has a fixed order: menu bar and body, then the controls
 * placed in the body, then the handlers, which look their items up in the bar. Object names tie it
 * together: accessors, export-kind table and language texts find a control by the name
 * CreateControls gave it. Button clicks run through a guard and menu picks through
 * dispatchMenuItem, and both hand exceptions to reportUnexpected. Callbacks registered with other
 * modules look the window up when called, because they can outlive it.
 */
#include "app/Hoofdscherm.h"

#include "aichat/SqlAnswer.h"
#include "chat/WindowDataChat.h"
#include "core/SystemReason.h"
#include "results/ADFtextInputWindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/AnalysisMenu.h"
#include "app/DataSetWatch.h"
#include "app/GeneralDb.h"
#include "app/MainMenuBar.h"
#include "app/MainSettings.h"
#include "app/UpdateCheck.h"
#include "convert/FileKinds.h"
#include "core/Globals.h"
#include "core/ISOloader.h"
#include "core/Language.h"
#include "core/MainFilterChoice.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "dialogs/MainConvertCurrency.h"
#include "dialogs/ResultServices.h"
#include "dialogs/WindowsAfschriftnrINST.h"
#include "filters/WindowFilter.h"
#include "importexport/ImportExport.h"
#include "store/BICloader.h"
#include "store/DataDb.h"
#include "store/DataSetChange.h"
#include "store/KvsTransfer.h"
#include "store/Statements.h"
#include "tools/SWAPwindow.h"
#include "tools/Updatebeschikbaar.h"
#include "tools/WindowMergeText.h"
#include "tools/WindowSHOWbankacc.h"
#include "tools/info.h"
#include "ui/Dialogs.h"
#include "ui/ElidedLabel.h"
#include "ui/FontWarmUp.h"
#include "ui/MainWindowRef.h"
#include "ui/QtLanguage.h"
#include "ui/SpecialFolders.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace fs = std::filesystem;

namespace {

// Becomes null by itself when the window is destroyed, so existing() then answers nullptr instead
// of a dangling pointer.
QPointer<Hoofdscherm> gMainWindow;

// Design size of the body. The coordinates in CreateControls are absolute within it, and
// fitControlWidths uses the width as its right-hand limit.
constexpr int kWidth = 745;
constexpr int kHeight = 532;

// Reads the bytes as UTF-8, so strings passed in must be UTF-8 for accented captions to come out
// right.
QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ===================================================================== building the window

Hoofdscherm::Hoofdscherm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Hoofdscherm"));
    // Closing only hides the window; the object and the pointers to it stay valid afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The first window built claims the role of main window. One built while it exists gets its
    // controls and handlers but takes over neither the main-window reference nor the language
    // target.
    if (!gMainWindow) gMainWindow = this;
    if (gMainWindow == this) ui::setMainWindow(this);
    _Layout();
    CreateControls();
    AddMenuHandlers();
    if (gMainWindow == this) installLanguageTarget();
    // Looks the window up on each call instead of capturing this, so a call after its destruction
    // yields an empty text.
    results::setMainFilterLabelSource([] {
        Hoofdscherm* w = Hoofdscherm::existing();
        return w && w->LBfilteractief() ? w->LBfilteractief()->text().toStdString() : std::string();
    });
    DataSetChange::setListener([](const DataSetChange::Outcome& change) {
        if (Hoofdscherm* w = Hoofdscherm::existing()) w->showChangedDataSet(change);
    });
    // A data set another program put in place (a second window on the same data folder) is taken
    // up as after a restore: status line, main filter and its label.
    dataSetWatch_ = new app::DataSetWatch(
        this, [] { return DECLenFUNCT::fappDATA.empty() ? fs::path() : DECLenFUNCT::fappDATA / "data.sqlite"; },
        [] { DataSetChange::dataSetChanged(DECLenFUNCT::fappDATA / "data.sqlite", DataSetChange::Origin::Fresh); });
    // Check box and export choice are read when the import starts, not when this entry is made.
    // The exchange hands over the given files and empties the list in one step; otherwise the next
    // click on the open button would import the same files again.
    importEntry_ = [this] {
        DriverContext ctx;
        ctx.mainWindow = this;
        ctx.folderMode = CBfolderOPEN()->isChecked();
        ctx.exportCode = exportFormatCode();
        ctx.givenFiles = std::exchange(givenFiles_, {});
        DECLenFUNCT::OpenBank(ctx);
    };
}

// Stops the timer and the background check before the members go. The language target is emptied
// only by the main window, so destroying a second window leaves the captions of the main one
// working.
Hoofdscherm::~Hoofdscherm() {
    if (timerUpdate_) timerUpdate_->stop();
    UpdateCheck::stopBackground();
    if (gMainWindow == this) DECLenFUNCT::setLanguageCaptionTarget({});
}

// The pointer is in place before Event_Open runs, so a call to instance() during the start-up
// sequence returns this window and does not build a second one.
Hoofdscherm* Hoofdscherm::instance() {
    if (!gMainWindow) {
        auto* w = new Hoofdscherm;
        gMainWindow = w;
        w->Event_Open();
    }
    return gMainWindow.data();
}

Hoofdscherm* Hoofdscherm::existing() { return gMainWindow.data(); }

void Hoofdscherm::_Layout() {
    menuBar_ = MainMenuBar();
    setMenuBar(menuBar_);
    setWindowTitle(QStringLiteral("Korvalis"));
    // With CustomizeWindowHint the title bar shows only what is listed here: there is no maximize
    // button, in keeping with the fixed size set at the end of CreateControls.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Hoofdscherm.body"));
    central->setFixedSize(kWidth, kHeight);
    setCentralWidget(central);
}

// Positions are fixed pixels, without layouts. The order of creation matters as well: it is Qt's
// default tab order, and a later sibling lies on top of an earlier one.
void Hoofdscherm::CreateControls() {
    QWidget* body = centralWidget();
    // Coordinates are relative to the widget's parent. The name is what control() searches for, so
    // a changed name here makes the accessor of that control return null.
    auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(left, top, width, height);
    };

    // Fills the foot of the body over its full width: 504 + 28 = 532, which is kHeight.
    auto* bottom = new app::ShapeWidget(body, 0, QColor(187, 187, 187));
    place(bottom, "RectangleBodem", 0, 504, 745, 28);

    auto* panel = new app::ShapeWidget(body, 16, QColor(177, 251, 248));
    place(panel, "RRecHuidigeADF", 20, 20, 641, 66);

    // Both lines of the panel keep their whole text and shorten what does not fit (tool tip: all).
    auto* current = new ui::ElidedLabel(QStringLiteral("geen bankbestand geopend"), panel);
    // The label is a child of the panel, so the panel's origin (20, 20) is taken off the body
    // position: (33, 29) becomes (13, 9).
    place(current, "LBcurrentFile", 33 - 20, 29 - 20, 617, 20);
    {
        QFont f = current->font();
        f.setBold(true);
        current->setFont(f);
        current->setAlignment(Qt::AlignCenter);
        current->setStyleSheet(QStringLiteral("QLabel { color: #000000; background: transparent; }"));
        // Plain text keeps Qt from reading a text with tag-like characters as rich text.
        current->setTextFormat(Qt::PlainText);
    }
    auto* filterLabel = new ui::ElidedLabel(panel);
    place(filterLabel, "LBfilteractief", 33 - 20, 61 - 20, 617, 20);
    {
        QFont f = filterLabel->font();
        f.setItalic(true);
        // pointSizeF() is -1 for a font sized in pixels, and scaling that would give an invalid
        // size; such a font keeps its size. A 10 point font becomes 8.5.
        if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 0.85);
        filterLabel->setFont(f);
        filterLabel->setAlignment(Qt::AlignCenter);
        filterLabel->setStyleSheet(QStringLiteral("QLabel { color: #000000; background: transparent; }"));
        filterLabel->setTextFormat(Qt::PlainText);
    }

    auto mainButton = [&](const char* name, const QString& caption, int l, int t, int w, int h) {
        auto* b = new QPushButton(caption, body);
        place(b, name, l, t, w, h);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        b->setAutoDefault(false);
        return b;
    };
    auto* open = mainButton("PBopen", QStringLiteral("Open"), 23, 108, 378, 42);
    auto* exportButton = mainButton("PBexport", QStringLiteral("Exporteren"), 23, 162, 377, 42);

    // One exclusive group over the export radio buttons keeps at most one of them on, which
    // exportFormatCode relies on when it returns the first one it finds checked.
    exportGroup_ = new QButtonGroup(this);
    exportGroup_->setExclusive(true);
    // An export button's caption is its row's in the file-kind table (the command line takes it as a kind).
    auto radio = [&](const char* name, int l, int t, int w, int h, bool on) {
        // Stays empty when no row of the table names this button, so a new radio button needs a
        // row in filekinds as well.
        QString caption;
        for (const filekinds::FileKind& kind : filekinds::all())
            if (std::string_view(kind.exportButton) == name) caption = QString::fromUtf8(kind.exportCaption);
        auto* r = new QRadioButton(caption, body);
        place(r, name, l, t, w, h);
        r->setChecked(on);
        exportGroup_->addButton(r);
        return r;
    };
    // The only radio button created checked, so Excel is the export kind until the user picks
    // another.
    radio("RBexportExcel", 439, 268, 175, 20, true);

    auto boldLabel = [&](const char* name, const QString& caption, int l, int t, int w, int h) {
        auto* lb = new QLabel(caption, body);
        place(lb, name, l, t, w, h);
        QFont f = lb->font();
        f.setBold(true);
        lb->setFont(f);
        lb->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        lb->setTextFormat(Qt::PlainText);
        return lb;
    };
    boldLabel("LBexportopties", QStringLiteral("Export opties:"), 439, 236, 100, 20);
    radio("RBexportCAMT", 439, 325, 175, 20, false);

    auto* lang = new QToolButton(body);
    place(lang, "BBtaal", 650, 419, 75, 66);
    lang->setIconSize(QSize(60, 40));
    // Must follow place(): the flag is set through BBtaal(), which finds the button only once it
    // has its object name.
    setLanguageFlag(QStringLiteral("Netherlands_flat"));
    lang->setToolButtonStyle(Qt::ToolButtonIconOnly);

    timerUpdate_ = new QTimer(this);
    timerUpdate_->setObjectName(QStringLiteral("TimerUpdate"));
    // Ticks every second once started, and repeats until stopped. Nothing here starts it.
    timerUpdate_->setInterval(1000);
    timerUpdate_->setSingleShot(false);

    auto plainButton = [&](const char* name, const QString& caption, int l, int t, int w, int h) {
        auto* b = new QPushButton(caption, body);
        place(b, name, l, t, w, h);
        b->setAutoDefault(false);
        return b;
    };
    auto* del = plainButton("PBdeleteDB", QStringLiteral("Verwijder database"), 23, 268, 184, 49);
    auto* swap = plainButton("PBswap", QStringLiteral("Verwissel database"), 219, 268, 176, 49);
    radio("RBexportHTML", 439, 296, 175, 20, false);

    auto* filterButton = new QToolButton(body);
    place(filterButton, "BevelBfilter", 668, 24, 57, 56);
    filterButton->setIcon(app::pictureIcon(QStringLiteral("filter")));
    filterButton->setIconSize(QSize(40, 40));
    filterButton->setAutoRaise(true);

    radio("RBexportOFX", 439, 386, 224, 20, false);
    radio("RBexportMT940", 439, 354, 175, 20, false);
    boldLabel("LBimportopties", QStringLiteral("Import opties:"), 439, 108, 100, 20);

    auto* folder = new QCheckBox(QStringLiteral("Folder (inclusief onderliggend folders)"), body);
    place(folder, "CBfolderOPEN", 439, 140, 263, 20);
    auto* special = new QCheckBox(QStringLiteral("Speciale tekens verwijderen (CAMT)"), body);
    place(special, "CBspecialTekens", 439, 169, 263, 20);
    radio("RBexportCODA", 439, 418, 145, 20, false);
    auto* chat = mainButton("PBchat", QStringLiteral("DataChat"), 23, 215, 377, 42);

    // No exception leaves a control handler: it is reported in a message box and logged.
    auto guarded = [this](const char* name, void (Hoofdscherm::*handler)()) {
        return [this, name, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                reportUnexpected(name, e.what());
            } catch (...) {
                reportUnexpected(name, "unknown error");
            }
        };
    };
    connect(open, &QPushButton::clicked, this, guarded("PBopen_Action", &Hoofdscherm::PBopen_Action));
    connect(exportButton, &QPushButton::clicked, this, guarded("PBexport_Action", &Hoofdscherm::PBexport_Action));
    connect(lang, &QToolButton::clicked, this, guarded("BBtaal_Action", &Hoofdscherm::BBtaal_Action));
    connect(timerUpdate_, &QTimer::timeout, this, guarded("TimerUpdate_Action", &Hoofdscherm::TimerUpdate_Action));
    connect(del, &QPushButton::clicked, this, guarded("PBdeleteDB_Action", &Hoofdscherm::PBdeleteDB_Action));
    connect(swap, &QPushButton::clicked, this, guarded("PBswap_Action", &Hoofdscherm::PBswap_Action));
    connect(filterButton, &QToolButton::clicked, this,
            guarded("BevelBfilter_Action", &Hoofdscherm::BevelBfilter_Action));
    // Uses toggled, not clicked, so a setChecked() from code that changes the state reaches the
    // handler too.
    connect(special, &QCheckBox::toggled, this,
            guarded("CBspecialTekens_Action", &Hoofdscherm::CBspecialTekens_Action));
    connect(chat, &QPushButton::clicked, this, guarded("PBchat_Action", &Hoofdscherm::PBchat_Action));

    // The first measured text: the font configuration read ahead at start-up is in place first.
    ui::waitForFontWarmUp();
    // Widths first, then the size: the window is locked to its size hint, which is made up of the
    // fixed body and the menu bar.
    fitControlWidths();
    adjustSize();
    setFixedSize(sizeHint());
}

void Hoofdscherm::fitControlWidths() {
    // Captions come from the language texts; where one is wider than its design width the control
    // grows to the right (never past the window edge), so nothing is clipped.
    QWidget* body = centralWidget();
    // Only direct children of the body are visited. The two labels inside the panel are left out
    // and keep their width, since they shorten their text instead.
    for (QWidget* w : body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Push buttons and tool buttons keep their design size, whatever their caption needs.
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w)) continue;
        const int needed = w->sizeHint().width();
        // Keeps 4 pixels free at the right edge. For a control at x = 439 the room is 745 - 439 -
        // 4 = 302: a 224 wide radio button that needs 260 becomes 260, and one that needs 350
        // stops at 302. Widths are not reduced again when a later language has shorter captions.
        const int room = kWidth - w->x() - 4;
        if (needed > w->width()) w->resize(std::min(needed, room), w->height());
    }
}

// The name is remembered in flag_ even when there is no button yet. The tooltip is set again too,
// in the language loaded at that moment.
void Hoofdscherm::setLanguageFlag(const QString& flag) {
    flag_ = flag;
    if (auto* b = BBtaal()) {
        b->setIcon(app::pictureIcon(flag));
        b->setProperty("picture", flag);
    }
    showLanguageTip();
}

// The text is fetched at the time of the call, so this has to run again after each language
// change.
void Hoofdscherm::showLanguageTip() {
    auto* b = BBtaal();
    if (!b) return;
    // The flag alone names no action: the tooltip (and a screen reader's name) says what it does.
    const QString tip = qs(tekst(TextId::InterfaceLanguageEnglishClick,
                                 "Taal van het programma: Nederlands. Klik voor de volgende taal (Nederlands, "
                                 "English, Deutsch, Fran\u00e7ais)."));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
}

// ---- control accessors
app::ShapeWidget* Hoofdscherm::RectangleBodem() const { return control<app::ShapeWidget>("RectangleBodem"); }
app::ShapeWidget* Hoofdscherm::RRecHuidigeADF() const { return control<app::ShapeWidget>("RRecHuidigeADF"); }
// Sits inside the panel, not directly in the body; the lookup by name searches all levels below
// the window and so still finds it.
QLabel* Hoofdscherm::LBcurrentFile() const { return control<QLabel>("LBcurrentFile"); }
QLabel* Hoofdscherm::LBfilteractief() const { return control<QLabel>("LBfilteractief"); }
QPushButton* Hoofdscherm::PBopen() const { return control<QPushButton>("PBopen"); }
QPushButton* Hoofdscherm::PBexport() const { return control<QPushButton>("PBexport"); }
QRadioButton* Hoofdscherm::RBexportExcel() const { return control<QRadioButton>("RBexportExcel"); }
QLabel* Hoofdscherm::LBexportopties() const { return control<QLabel>("LBexportopties"); }
QRadioButton* Hoofdscherm::RBexportCAMT() const { return control<QRadioButton>("RBexportCAMT"); }
QToolButton* Hoofdscherm::BBtaal() const { return control<QToolButton>("BBtaal"); }
QTimer* Hoofdscherm::TimerUpdate() const { return timerUpdate_; }
QPushButton* Hoofdscherm::PBdeleteDB() const { return control<QPushButton>("PBdeleteDB"); }
QPushButton* Hoofdscherm::PBswap() const { return control<QPushButton>("PBswap"); }
QRadioButton* Hoofdscherm::RBexportHTML() const { return control<QRadioButton>("RBexportHTML"); }
QToolButton* Hoofdscherm::BevelBfilter() const { return control<QToolButton>("BevelBfilter"); }
QRadioButton* Hoofdscherm::RBexportOFX() const { return control<QRadioButton>("RBexportOFX"); }
QRadioButton* Hoofdscherm::RBexportMT940() const { return control<QRadioButton>("RBexportMT940"); }
QLabel* Hoofdscherm::LBimportopties() const { return control<QLabel>("LBimportopties"); }
QCheckBox* Hoofdscherm::CBfolderOPEN() const { return control<QCheckBox>("CBfolderOPEN"); }
QCheckBox* Hoofdscherm::CBspecialTekens() const { return control<QCheckBox>("CBspecialTekens"); }
QRadioButton* Hoofdscherm::RBexportCODA() const { return control<QRadioButton>("RBexportCODA"); }
QPushButton* Hoofdscherm::PBchat() const { return control<QPushButton>("PBchat"); }

// Walks the table in its own order and returns the code of the first checked button.
std::string Hoofdscherm::exportFormatCode() const {
    for (const filekinds::FileKind& kind : filekinds::all()) {
        // Rows with an empty button name are kinds without a radio button here. A non-empty name
        // must belong to a radio button made in CreateControls, because the lookup result is used
        // without a null check.
        if (*kind.exportButton == '\0') continue;
        if (control<QRadioButton>(kind.exportButton)->isChecked()) return kind.code;
    }
    // Reached only when none of the buttons in the table is on.
    return filekinds::defaultExport().code;
}

// Throws when there is no menu bar, whereas a name the bar lacks is left to findMenuItem to
// answer. AddMenuHandlers therefore tests the result for null.
QAction* Hoofdscherm::item(const QString& name) const {
    QMenuBar* bar = menuBar_.data();
    if (!bar) throw std::logic_error("main window without menu bar");
    return findMenuItem(bar, name);
}

// ===================================================================== language captions

void Hoofdscherm::installLanguageTarget() {
    // The target is stored outside the window and can be called after it is gone, so each callback
    // tests this guarded pointer before use.
    QPointer<Hoofdscherm> self(this);
    DECLenFUNCT::LanguageCaptionTarget target;
    target.menuCaptions = MainMenu::languageCaptions();
    target.setMenuBarVisible = [self](bool visible) {
        if (self && self->menuBar_) self->menuBar_->setVisible(visible);
    };
    // Follows the path from the bar downwards, one object name per level. For {"A", "B"} it finds
    // A among the top items, then B in A's submenu, and sets the caption on B only. An item
    // without a submenu gives an empty next level, so a path that goes on below it throws.
    target.setMenuCaption = [self](const std::vector<std::string>& path, const std::string& caption) {
        if (!self || !self->menuBar_ || path.empty()) throw std::runtime_error("no menu bar");
        QList<QAction*> level = self->menuBar_->actions();
        QAction* found = nullptr;
        for (const auto& name : path) {
            found = nullptr;
            for (QAction* a : level)
                if (a->objectName() == qs(name)) {
                    found = a;
                    break;
                }
            if (!found) throw std::runtime_error("menu item not found: " + name);
            level = found->menu() ? found->menu()->actions() : QList<QAction*>();
        }
        found->setText(qs(caption));
    };
    // Handles labels and every kind of button, including check boxes and radio buttons. An unknown
    // name gives a null widget, fails both casts and ends in the throw.
    target.setControlCaption = [self](const std::string& name, const std::string& caption) {
        if (!self) throw std::runtime_error("no main window");
        QWidget* w = self->findChild<QWidget*>(qs(name));
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(qs(caption));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(qs(caption));
        else
            throw std::runtime_error("control not found: " + name);
        // The new caption may need more room than the old one, so the widths are checked after
        // each change.
        self->fitControlWidths();
    };
    // These two texts are composed at run time: the filter label from the current main filter, and
    // the tooltip from the loaded texts.
    target.textsChanged = [self] {
        if (self && self->LBfilteractief())
            self->LBfilteractief()->setText(qs(DECLenFUNCT::mainFilterLabel(DECLenFUNCT::sMainFilter)));
        if (self) self->showLanguageTip();
    };
    DECLenFUNCT::setLanguageCaptionTarget(std::move(target));
}

// ===================================================================== menu binding

void Hoofdscherm::AddMenuHandlers() {
    // Every command of the menu table, and the settings choices that have no item of their own.
    for (const auto& spec : MainMenu::items()) {
        // Entries of other kinds get no handler, so dispatching their names answers false.
        const bool isCommand = spec.kind == MainMenu::ItemKind::Action || spec.kind == MainMenu::ItemKind::Choice ||
                               spec.kind == MainMenu::ItemKind::Quit;
        if (!isCommand) continue;
        const QString name = QString::fromLatin1(spec.name);
        const MainMenu::Handler handler = spec.handler;
        // A command whose window is not built yet answers "not handled".
        handlers_[name] = [this, handler, name] { return handler ? handler(*this, name) : false; };
        bindingOrder_ << name;
    }
    for (const QString& name : MainSettings::choiceNames()) {
        // A name already bound from the menu table keeps that handler; the settings choice does
        // not replace it or list the name twice.
        if (handlers_.count(name)) continue;
        handlers_[name] = [this, name] { return MainSettings::choose(*this, name); };
        bindingOrder_ << name;
    }

    // Route every item of the bar that has a handler to the dispatch; the others run nothing.
    for (const QString& name : MainMenu::commandNames()) {
        QAction* action = item(name);
        // A name without an item in the bar can still be run through dispatchMenuItem; it just has
        // nothing to click.
        if (!action || !handlers_.count(name)) continue;
        // The click goes by name through the dispatch instead of straight to the handler, so the
        // observer and the exception handling apply to it as well.
        connect(action, &QAction::triggered, this, [this, name] { dispatchMenuItem(name); });
    }
}

// False means that no handler is bound or that the handler itself answered "not handled".
bool Hoofdscherm::dispatchMenuItem(const QString& name) {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) return false;
    if (dispatchObserver_) dispatchObserver_(name);
    try {
        return it->second();
    } catch (const std::exception& e) {
        reportUnexpected(name.toStdString(), e.what());
    } catch (...) {
        reportUnexpected(name.toStdString(), "unknown error");
    }
    // Reached after an exception: a handler did run and its failure has been reported, so the
    // command counts as handled.
    return true;
}

void Hoofdscherm::reportUnexpected(const std::string& routine, const std::string& message) {
    // Logged before the message box appears, so the entry does not depend on the box being shown
    // or closed.
    Platform::logUnexpectedError(routine, message);
    ui::dialogs().message(this, ui::MessageIcon::Critical, QString(),
                          qs(tekst(TextId::AnUnexpectedErrorOccurred, "Onverwachte fout: %1", {message})));
}

// ===================================================================== closing

void Hoofdscherm::closeEvent(QCloseEvent* event) {
    // The base class runs first because its answer decides whether the event counts as accepted.
    QMainWindow::closeEvent(event);
    // The main window is the one window that stays open: closing it ends the application, also
    // while a modeless window (update notice, about, merge tool) is still open.
    if (event->isAccepted() && opened_) {
        // The quit applies only to a window that was opened: one that was merely constructed
        // closes without ending the application. The notice pointer is guarded and is null when
        // that window is already destroyed.
        if (updateNotice_) updateNotice_->close();
        QCoreApplication::quit();
    }
}

// ===================================================================== control handlers

void Hoofdscherm::PBopen_Action() {
    // The entry can be replaced or emptied through setImportEntry; the status line is refreshed in
    // either case.
    if (importEntry_) importEntry_();
    updateFileOpen();
}

// Builds the same context as an import but without given files, and reads folder mode and export
// kind at the moment of the click.
void Hoofdscherm::PBexport_Action() {
    DriverContext ctx;
    ctx.mainWindow = this;
    ctx.folderMode = CBfolderOPEN()->isChecked();
    ctx.exportCode = exportFormatCode();
    DECLenFUNCT::SaveBank(ctx);
}

void Hoofdscherm::BBtaal_Action() {
    using namespace DECLenFUNCT;
    // Each row is {current, next}, so four clicks go NL, EN, DE, FR and back to NL.
    static const char* const cycle[4][2] = {{"NL", "EN"}, {"EN", "DE"}, {"DE", "FR"}, {"FR", "NL"}};
    for (const auto& step : cycle) {
        // The break is essential: without it, NL would become EN, match the next row, and run on
        // through DE and FR back to NL in one click. A code that is in no row stays as it is, and
        // is still saved and loaded below.
        if (sTaal == step[0]) {
            setLanguageFlag(app::flagForLanguage(step[1]));
            sTaal = step[1];
            break;
        }
    }
    // Saved first, then the texts are loaded. The tooltip follows after that because
    // setLanguageFlag above still filled it from the previous language.
    SetALGEMEEN("Taal", sTaal);
    Taalkeuze();
    showLanguageTip();  // in the language just loaded
    ui::useQtLanguage(sTaal);
    updateFileOpen();
}

void Hoofdscherm::PBdeleteDB_Action() {
    const fs::path dataFile = DECLenFUNCT::fappDATA / "data.sqlite";
    // The error_code overloads report a failing file system call through ec instead of throwing.
    std::error_code ec;
    // The empty test comes first: without a data folder the path would be just "data.sqlite",
    // relative to the working folder, and could match an unrelated file. A failed existence check
    // also counts as no database.
    if (DECLenFUNCT::fappDATA.empty() || !fs::exists(dataFile, ec)) {
        // Before the first import (or after a delete) the button says so instead of doing nothing.
        ui::dialogs().message(this, ui::MessageIcon::Information, QString(),
                              qs(tekst(TextId::ThereIsNoDatabase, "Er is geen database om te verwijderen.")));
        return;
    }
    // Cancel is the preset answer, and anything other than Ok leaves the file alone.
    const ui::Answer answer = ui::dialogs().question(
        this, QString(), qs(tekst(TextId::AreYouSureYou, "Weet u zeker dat u de database wilt verwijderen ?")),
        ui::QuestionButtons::OkCancel, ui::Answer::Cancel);
    if (answer != ui::Answer::Ok) return;
    if (!fs::remove(dataFile, ec) || ec) {
        // remove() also returns false without an error when the file vanished after the check
        // above; ec then holds no reason, so a fixed text is shown.
        const std::string reason = ec ? sysreason::fromCode(ec) : std::string("not removed");
        ui::dialogs().message(
            this, ui::MessageIcon::Warning, QString(),
            qs(tekst(TextId::DeletingTheDatabaseFailed, "De database kan niet worden verwijderd: %1", {reason})));
    }
    // Runs after a failed delete too, so the status line follows what is really on disk.
    updateFileOpen();
}

void Hoofdscherm::PBswap_Action() {
    // exec() returns only when the swap window is closed. The refresh follows whatever its result,
    // since the data set may have been exchanged.
    SWAPwindow::instance(this)->exec();
    updateFileOpen();
}

void Hoofdscherm::showChangedDataSet(const DataSetChange::Outcome& change) {
    // Refresh first, clear afterwards, so the label ends up empty after a filter reset whatever
    // the refresh did to it.
    updateFileOpen();
    if (change.filterReset && LBfilteractief()) LBfilteractief()->clear();
}

void Hoofdscherm::BevelBfilter_Action() { WindowFilter::showModal(this, LBfilteractief()); }

// Copies the state of the box to a global flag at each change, so the choice can be read without
// reaching the window.
void Hoofdscherm::CBspecialTekens_Action() { CAMTMT940::bDeleteSpecial.store(CBspecialTekens()->isChecked()); }

// The start question, prefix and file type are globals and are set before the chat window is
// fetched, so they are in place when it is built or shown. They are set again on every click,
// which also puts the question in the current language.
void Hoofdscherm::PBchat_Action() {
    DatachatPoperties::sCHATstartVraag =
        tekst(TextId::AskAQuestionAbout, "Stel een vraag over de ingelezen banktransacties.");
    DatachatPoperties::sCHATprefix = "KVS";
    DatachatPoperties::sCHATfileType = "BANK";
    chat::WindowDataChat* window = chat::WindowDataChat::instance();
    window->show();
    // instance() may return a window that is already open behind others; show() alone would leave
    // it there.
    window->raise();
    window->activateWindow();
}
