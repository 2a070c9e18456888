#include "app/Hoofdscherm.h"

#include "aichat/SqlAnswer.h"
#include "chat/WindowDataChat.h"
#include "results/ADFtextInputWindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QCloseEvent>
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

#include "app/AnalysisMenu.h"
#include "app/GeneralDb.h"
#include "app/KvsTransfer.h"
#include "app/MainMenuBar.h"
#include "app/UpdateCheck.h"
#include "app/WindowZoektermen.h"
#include "analyses/Screening.h"
#include "core/Globals.h"
#include "core/ISOloader.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "dialogs/MainConvertCurrency.h"
#include "dialogs/WindowsAfschriftnrINST.h"
#include "importexport/ImportExport.h"
#include "results/ResultServices.h"
#include "store/BICloader.h"
#include "store/DataDb.h"
#include "store/Statements.h"
#include "tools/SWAPwindow.h"
#include "tools/Updatebeschikbaar.h"
#include "tools/WindowMergeText.h"
#include "tools/WindowSHOWbankacc.h"
#include "tools/info.h"
#include "ui/Dialogs.h"
#include "ui/SpecialFolders.h"
#include "ui/Window.h"

namespace fs = std::filesystem;

namespace {

QPointer<Hoofdscherm> gMainWindow;

constexpr int kWidth = 745;
constexpr int kHeight = 532;

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ===================================================================== pictures and file type

namespace app {

ShapeWidget::ShapeWidget(QWidget* parent, int cornerRadius, const QColor& fill)
    : QWidget(parent), radius_(cornerRadius), fill_(fill)
{
}

void ShapeWidget::setFillColor(const QColor& fill)
{
    fill_ = fill;
    update();
}

void ShapeWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, radius_ > 0);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill_);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (radius_ > 0)
        p.drawRoundedRect(r, radius_ / 2.0, radius_ / 2.0);
    else
        p.drawRect(r);
}

QIcon pictureIcon(const QString& name)
{
    // A picture shipped in the resources folder wins; otherwise it is drawn.
    const fs::path file = ui::resourcesFolder() / (name.toStdString() + ".png");
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
        QPixmap pm(QString::fromStdString(file.string()));
        if (!pm.isNull()) return QIcon(pm);
    }
    const int w = 60, h = 40;
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    auto stripes = [&](std::initializer_list<QColor> colours, bool vertical) {
        const int n = static_cast<int>(colours.size());
        int i = 0;
        for (const QColor& c : colours) {
            if (vertical)
                p.fillRect(QRectF(w * i / double(n), 0, w / double(n) + 0.5, h), c);
            else
                p.fillRect(QRectF(0, h * i / double(n), w, h / double(n) + 0.5), c);
            ++i;
        }
    };
    if (name == QLatin1String("Netherlands_flat")) {
        stripes({QColor(174, 28, 40), Qt::white, QColor(33, 70, 139)}, false);
    } else if (name == QLatin1String("Germany_flat")) {
        stripes({Qt::black, QColor(221, 0, 0), QColor(255, 206, 0)}, false);
    } else if (name == QLatin1String("France_flat")) {
        stripes({QColor(0, 35, 149), Qt::white, QColor(237, 41, 57)}, true);
    } else if (name == QLatin1String("UnitedKingdom_flat")) {
        p.fillRect(pm.rect(), QColor(1, 33, 105));
        p.setPen(QPen(Qt::white, 8));
        p.drawLine(0, 0, w, h);
        p.drawLine(0, h, w, 0);
        p.setPen(QPen(QColor(200, 16, 46), 3));
        p.drawLine(0, 0, w, h);
        p.drawLine(0, h, w, 0);
        p.fillRect(QRectF(w / 2.0 - 6, 0, 12, h), Qt::white);
        p.fillRect(QRectF(0, h / 2.0 - 6, w, 12), Qt::white);
        p.fillRect(QRectF(w / 2.0 - 3.5, 0, 7, h), QColor(200, 16, 46));
        p.fillRect(QRectF(0, h / 2.0 - 3.5, w, 7), QColor(200, 16, 46));
    } else if (name == QLatin1String("filter")) {
        QPixmap fp(40, 40);
        fp.fill(Qt::transparent);
        QPainter f(&fp);
        f.setRenderHint(QPainter::Antialiasing);
        QPainterPath funnel;
        funnel.moveTo(4, 6);
        funnel.lineTo(36, 6);
        funnel.lineTo(23, 21);
        funnel.lineTo(23, 34);
        funnel.lineTo(17, 37);
        funnel.lineTo(17, 21);
        funnel.closeSubpath();
        f.setPen(QPen(QColor(40, 40, 40), 1.5));
        f.setBrush(QColor(90, 140, 200));
        f.drawPath(funnel);
        return QIcon(fp);
    }
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return QIcon(pm);
}

QString flagForLanguage(const std::string& code)
{
    if (code == "NL") return QStringLiteral("Netherlands_flat");
    if (code == "EN") return QStringLiteral("UnitedKingdom_flat");
    if (code == "DE") return QStringLiteral("Germany_flat");
    if (code == "FR") return QStringLiteral("France_flat");
    return {};
}

namespace KorvalisFTgroup {

QString All() { return QString::fromLatin1(kName); }

bool matches(const fs::path& file)
{
    const std::string ext = file.extension().string();
    if (ext.empty()) return false;
    for (const auto& allowed : split(kExtensions, ";"))
        if (textEquals(allowed, ext)) return true;
    return false;
}

}  // namespace KorvalisFTgroup

}  // namespace app

// ===================================================================== building the window

Hoofdscherm::Hoofdscherm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Hoofdscherm"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!gMainWindow) gMainWindow = this;
    _Layout();
    CreateControls();
    AddMenuHandlers();
    if (gMainWindow == this) installLanguageTarget();
    importEntry_ = [this] {
        DriverContext ctx;
        ctx.mainWindow = this;
        ctx.folderMode = CBfolderOPEN()->isChecked();
        ctx.exportCode = exportFormatCode();
        DECLenFUNCT::OpenBank(ctx);
    };
}

Hoofdscherm::~Hoofdscherm()
{
    if (timerUpdate_) timerUpdate_->stop();
    threadUpdate_.request_stop();
    if (threadUpdate_.joinable()) threadUpdate_.join();
    if (gMainWindow == this) DECLenFUNCT::setLanguageCaptionTarget({});
}

Hoofdscherm* Hoofdscherm::instance()
{
    if (!gMainWindow) {
        auto* w = new Hoofdscherm;
        gMainWindow = w;
        w->Event_Open();
    }
    return gMainWindow.data();
}

Hoofdscherm* Hoofdscherm::existing() { return gMainWindow.data(); }

void Hoofdscherm::_Layout()
{
    menuBar_ = MainMenuBar();
    setMenuBar(menuBar_);
    setWindowTitle(QStringLiteral("Korvalis"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Hoofdscherm.body"));
    central->setFixedSize(kWidth, kHeight);
    setCentralWidget(central);
}

void Hoofdscherm::CreateControls()
{
    QWidget* body = centralWidget();
    auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(left, top, width, height);
    };

    auto* bottom = new app::ShapeWidget(body, 0, QColor(187, 187, 187));
    place(bottom, "RectangleBodem", 0, 504, 745, 28);

    auto* panel = new app::ShapeWidget(body, 16, QColor(177, 251, 248));
    place(panel, "RRecHuidigeADF", 20, 20, 641, 66);

    auto* current = new QLabel(QStringLiteral("geen bankbestand geopend"), panel);
    place(current, "LBcurrentFile", 33 - 20, 29 - 20, 617, 20);
    {
        QFont f = current->font();
        f.setBold(true);
        current->setFont(f);
        current->setAlignment(Qt::AlignCenter);
        current->setStyleSheet(QStringLiteral("QLabel { color: #000000; background: transparent; }"));
        current->setTextFormat(Qt::PlainText);
    }
    auto* filterLabel = new QLabel(panel);
    place(filterLabel, "LBfilteractief", 33 - 20, 61 - 20, 617, 20);
    {
        QFont f = filterLabel->font();
        f.setItalic(true);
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

    exportGroup_ = new QButtonGroup(this);
    exportGroup_->setExclusive(true);
    auto radio = [&](const char* name, const QString& caption, int l, int t, int w, int h, bool on) {
        auto* r = new QRadioButton(caption, body);
        place(r, name, l, t, w, h);
        r->setChecked(on);
        exportGroup_->addButton(r);
        return r;
    };
    radio("RBexportExcel", QStringLiteral("Excel"), 439, 268, 175, 20, true);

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
    radio("RBexportCAMT", QStringLiteral("CAMT053"), 439, 325, 175, 20, false);

    auto* lang = new QToolButton(body);
    place(lang, "BBtaal", 650, 419, 75, 66);
    lang->setIconSize(QSize(60, 40));
    setLanguageFlag(QStringLiteral("Netherlands_flat"));
    lang->setToolButtonStyle(Qt::ToolButtonIconOnly);

    timerUpdate_ = new QTimer(this);
    timerUpdate_->setObjectName(QStringLiteral("TimerUpdate"));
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
    radio("RBexportHTML", QStringLiteral("HTML view"), 439, 296, 175, 20, false);

    auto* filterButton = new QToolButton(body);
    place(filterButton, "BevelBfilter", 668, 24, 57, 56);
    filterButton->setIcon(app::pictureIcon(QStringLiteral("filter")));
    filterButton->setIconSize(QSize(40, 40));
    filterButton->setAutoRaise(true);

    radio("RBexportOFX", QStringLiteral("Open Financial Exchange (OFX)"), 439, 386, 224, 20, false);
    radio("RBexportMT940", QStringLiteral("MT940"), 439, 354, 175, 20, false);
    boldLabel("LBimportopties", QStringLiteral("Import opties:"), 439, 108, 100, 20);

    auto* folder = new QCheckBox(QStringLiteral("Folder (inclusief onderliggend folders)"), body);
    place(folder, "CBfolderOPEN", 439, 140, 263, 20);
    auto* special = new QCheckBox(QStringLiteral("Speciale tekens verwijderen (CAMT)"), body);
    place(special, "CBspecialTekens", 439, 169, 263, 20);
    radio("RBexportCODA", QStringLiteral("CODA"), 439, 418, 145, 20, false);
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
    connect(special, &QCheckBox::toggled, this,
            guarded("CBspecialTekens_Action", &Hoofdscherm::CBspecialTekens_Action));
    connect(chat, &QPushButton::clicked, this, guarded("PBchat_Action", &Hoofdscherm::PBchat_Action));

    fitControlWidths();
    adjustSize();
    setFixedSize(sizeHint());
}

void Hoofdscherm::fitControlWidths()
{
    // Captions come from the language texts; where one is wider than its design width the control
    // grows to the right (never past the window edge), so nothing is clipped.
    QWidget* body = centralWidget();
    for (QWidget* w : body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w)) continue;
        const int needed = w->sizeHint().width();
        const int room = kWidth - w->x() - 4;
        if (needed > w->width()) w->resize(std::min(needed, room), w->height());
    }
}

QString Hoofdscherm::text(int number) const
{
    const auto& t = DECLenFUNCT::sTeksten;
    return number >= 0 && number < static_cast<int>(t.size()) ? qs(t[number]) : QString();
}

void Hoofdscherm::setLanguageFlag(const QString& flag)
{
    flag_ = flag;
    if (auto* b = BBtaal()) {
        b->setIcon(app::pictureIcon(flag));
        b->setProperty("picture", flag);
    }
}

// ---- control accessors
app::ShapeWidget* Hoofdscherm::RectangleBodem() const { return control<app::ShapeWidget>("RectangleBodem"); }
app::ShapeWidget* Hoofdscherm::RRecHuidigeADF() const { return control<app::ShapeWidget>("RRecHuidigeADF"); }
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

std::string Hoofdscherm::exportFormatCode() const
{
    if (RBexportExcel()->isChecked()) return "95";
    if (RBexportHTML()->isChecked()) return "96";
    if (RBexportCAMT()->isChecked()) return "10";
    if (RBexportMT940()->isChecked()) return "20";
    if (RBexportOFX()->isChecked()) return "11";
    if (RBexportCODA()->isChecked()) return "30";
    return "95";
}

QAction* Hoofdscherm::item(const QString& name) const
{
    QMenuBar* bar = menuBar_.data();
    if (!bar) throw std::logic_error("main window without menu bar");
    return findMenuItem(bar, name);
}

// ===================================================================== language captions

void Hoofdscherm::installLanguageTarget()
{
    QPointer<Hoofdscherm> self(this);
    DECLenFUNCT::LanguageCaptionTarget target;
    target.setMenuBarVisible = [self](bool visible) {
        if (self && self->menuBar_) self->menuBar_->setVisible(visible);
    };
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
    target.setControlCaption = [self](const std::string& name, const std::string& caption) {
        if (!self) throw std::runtime_error("no main window");
        QWidget* w = self->findChild<QWidget*>(qs(name));
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(qs(caption));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(qs(caption));
        else
            throw std::runtime_error("control not found: " + name);
        self->fitControlWidths();
    };
    DECLenFUNCT::setLanguageCaptionTarget(std::move(target));
}

// ===================================================================== menu binding

void Hoofdscherm::AddMenuHandlers()
{
#define KV_BIND(N)                                                  \
    handlers_[QStringLiteral(#N)] = [this] { return _##N##_Action(); }; \
    bindingOrder_ << QStringLiteral(#N);
    KV_BIND(MIinfoshow) KV_BIND(MItoonTransactiesDetails) KV_BIND(MItransPerPartyIBAN) KV_BIND(MimportDatabase)
    KV_BIND(MexportDatabase) KV_BIND(MIsaldoRek) KV_BIND(MIinfoBANKfile) KV_BIND(MIdayofweek) KV_BIND(MIGrapverloop)
    KV_BIND(MIbenfordLaw) KV_BIND(FileQuit) KV_BIND(MIsmartfilter) KV_BIND(MIdoubleUseIBAN) KV_BIND(MICAMT053B01)
    KV_BIND(MICAMT053B02) KV_BIND(MICAMT053B03) KV_BIND(MICAMT053B99) KV_BIND(MIGrapBijAf) KV_BIND(MICAMT053B05)
    KV_BIND(MIafschriftnumDAG) KV_BIND(MIdatumEXPsoortBOEK) KV_BIND(MIdatumEXPsoortRENTE) KV_BIND(MIafschriftNRinstel)
    KV_BIND(MIbeheerBANKrekeningen) KV_BIND(MIinvalidIBAN) KV_BIND(MIconverteerValuta) KV_BIND(MInameAndDoubeIBAN)
    KV_BIND(MIDoubleTransactions) KV_BIND(MItegenrekeningPerPeriode) KV_BIND(MIzoektermenSetup) KV_BIND(MIfeestdagen)
    KV_BIND(MIzoektermen) KV_BIND(MIrondeBedragen) KV_BIND(MIcasheverwijderen) KV_BIND(MisanctiesPartyNM)
    KV_BIND(MIexpDafAFLaan) KV_BIND(MIexpDafAFLuit) KV_BIND(MIexpEXTENSIEsta) KV_BIND(MIexpEXTENSIEswi)
    KV_BIND(MIexpEXTENSIEtxt) KV_BIND(MIriscSCOREcalc) KV_BIND(MIriscSCOREsummary) KV_BIND(MIriscSCOREflags)
    KV_BIND(MiextentieCapital) KV_BIND(MiextentieSmall) KV_BIND(MInieuwVensterAAN) KV_BIND(MInieuwVensterUIT)
    KV_BIND(MItoolsMergeFiles) KV_BIND(MIzoektermenDETAILS) KV_BIND(MIaiSleutel)
#undef KV_BIND

    // Route every item of the bar that has a handler to the dispatch; the others run nothing.
    for (const QString& name : MainMenu::commandNames()) {
        QAction* action = item(name);
        if (!action || !handlers_.count(name)) continue;
        connect(action, &QAction::triggered, this, [this, name] { dispatchMenuItem(name); });
    }
}

bool Hoofdscherm::dispatchMenuItem(const QString& name)
{
    auto it = handlers_.find(name);
    if (it == handlers_.end()) return false;
    if (dispatchObserver_ && dispatchObserver_(name)) return true;
    try {
        return it->second();
    } catch (const std::exception& e) {
        reportUnexpected(name.toStdString(), e.what());
    } catch (...) {
        reportUnexpected(name.toStdString(), "unknown error");
    }
    return true;
}

void Hoofdscherm::reportUnexpected(const std::string& routine, const std::string& message)
{
    Platform::logUnexpectedError(routine, message);
    ui::dialogs().message(this, ui::MessageIcon::Critical, QString(),
                          QStringLiteral("Onverwachte fout / Unexpected error: ") + qs(message));
}

// ===================================================================== start-up

void Hoofdscherm::Event_Open()
{
    using namespace DECLenFUNCT;
    if (opened_) return;
    opened_ = true;
    QApplication::setQuitOnLastWindowClosed(true);
    sProgvers = "1.7";
    sProgname = "Korvalis";
    sALGkey = kGeneralDatabaseKey;
    closeSettingsConnection();

    GeneralDb::OpenResult general = GeneralDb::createOrOpen(ui::applicationDataFolder());
    if (general.outcome == GeneralDb::Outcome::CreationFailed) {
        ui::dialogs().message(this, ui::MessageIcon::Critical, QString(), qs(general.message));
        return;
    }
    if (general.outcome == GeneralDb::Outcome::Connected) {
        std::string storedVersion;
        try {
            auto st = general.connection.prepare("SELECT * FROM Algemeen");
            while (st.step()) {
                const std::string tag = st.getText(0);
                if (textEquals(tag, "Progversion")) storedVersion = st.getText(1);
                if (textEquals(tag, "Taal")) sTaal = st.getText(1);
            }
        } catch (const DbError& e) {
            Platform::logDatabaseError("Event_Open", e.what());
        }
        if (storedVersion != sProgvers) {
            Updatebegeleider(storedVersion.empty() ? sProgvers : storedVersion);
            SetALGEMEEN("Progversion", sProgvers);
        }
        if (sTaal.empty()) sTaal = "NL";
        Taalkeuze();
        const QString flag = app::flagForLanguage(sTaal);
        if (!flag.isEmpty()) setLanguageFlag(flag);
        applyStartupSettings();
        general.connection.close();
    }

    if (ui::isDarkAppearance()) {
        RRecHuidigeADF()->setFillColor(Qt::black);
        RectangleBodem()->setFillColor(Qt::black);
        LBcurrentFile()->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; background: transparent; }"));
    }

    ISOloader::OpenISOcountryList();
    ISOloader::OpenISOcurrencyList();
    BICloader::clear();
    BICloader::OpenBICcodesLIST(Platform::resourcesFolder() / "biccodes.db");

    // Update check: host from the settings (read here, on the main thread).
    try {
        updateHost_ = trim(sGetALGEMEEN(UpdateCheck::kHostSetting));
    } catch (const std::exception& e) {
        Platform::logDatabaseError("Event_Open", e.what());
        updateHost_.clear();
    }
    if (updateHost_.empty()) updateHost_ = UpdateCheck::kDefaultHost;
    bUpdate.store(false);
    bUpdateklaar.store(false);
    threadUpdate_ = std::jthread([this](std::stop_token stop) { ThreadUpdate_Run(stop); });
    timerUpdate_->start();

    updateFileOpen();
    for (const std::string& message : SyncZoekgroepen())
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(), qs(message));
    // Result and chart windows put the active main filter into their titles.
    results::services().mainFilterLabel = [] {
        Hoofdscherm* w = Hoofdscherm::existing();
        return w && w->LBfilteractief() ? w->LBfilteractief()->text().toStdString() : std::string();
    };
    setWindowTitle(QStringLiteral("Korvalis ") + qs(sProgvers));
    AcceptFileDrop(app::KorvalisFTgroup::All());
}

void Hoofdscherm::applyStartupSettings()
{
    using namespace DECLenFUNCT;
    auto get = [](const char* key) {
        try {
            return sGetALGEMEEN(key);
        } catch (const std::exception& e) {
            Platform::logDatabaseError("sGetALGEMEEN", e.what());
            return std::string();
        }
    };

    const std::string last = get("LASTEXPORT");
    if (last == "10") RBexportCAMT()->setChecked(true);
    else if (last == "11") RBexportOFX()->setChecked(true);
    else if (last == "20") RBexportMT940()->setChecked(true);
    else if (last == "30") RBexportCODA()->setChecked(true);
    else if (last == "95") RBexportExcel()->setChecked(true);
    else if (last == "96") RBexportHTML()->setChecked(true);

    const std::string camt = get("CAMT053EXPORT");
    const char* camtItem = "MICAMT053B01";
    int profile = 1;
    if (camt == "2") { camtItem = "MICAMT053B02"; profile = 2; }
    else if (camt == "3") { camtItem = "MICAMT053B03"; profile = 3; }
    else if (camt == "5") { camtItem = "MICAMT053B05"; profile = 5; }
    iBankSELECTED.store(profile);
    item(QString::fromLatin1(camtItem))->setChecked(true);

    const bool valueDate = textEquals(get("DATETYPEEXPORT"), "true");
    bUSEvalDT.store(valueDate);
    (valueDate ? MIdatumEXPsoortRENTE() : MIdatumEXPsoortBOEK())->setChecked(true);

    if (textEquals(get("DAGAFSLUITINGAAN"), "false")) {
        MIexpDafAFLuit()->setChecked(true);
    } else {
        MIexpDafAFLaan()->setChecked(true);
        SetALGEMEEN("DAGAFSLUITINGAAN", "true");
    }

    const std::string ext = get("MT940EXTENSION");
    if (textEquals(ext, "txt")) MIexpEXTENSIEtxt()->setChecked(true);
    else if (textEquals(ext, "sta")) MIexpEXTENSIEsta()->setChecked(true);
    else {
        MIexpEXTENSIEswi()->setChecked(true);
        if (!textEquals(ext, "swi")) SetALGEMEEN("MT940EXTENSION", "swi");
    }

    const std::string caps = get("MT940EXTENSIONCAPS");
    if (textEquals(caps, "false")) MiextentieSmall()->setChecked(true);
    else {
        MiextentieCapital()->setChecked(true);
        if (!textEquals(caps, "true")) SetALGEMEEN("MT940EXTENSIONCAPS", "true");
    }

    const std::string window = get("NIEUWVENSTER");
    if (textEquals(window, "true")) {
        bNewWindow.store(true);
        MInieuwVensterAAN()->setChecked(true);
    } else {
        bNewWindow.store(false);
        MInieuwVensterUIT()->setChecked(true);
        if (!textEquals(window, "false")) SetALGEMEEN("NIEUWVENSTER", "false");
    }
}

// ===================================================================== status line

void Hoofdscherm::updateFileOpen()
{
    using namespace DECLenFUNCT;
    try {
        const fs::path dataFile = fappDATA / "data.sqlite";
        std::error_code ec;
        if (fappDATA.empty() || !fs::exists(dataFile, ec)) {
            LBcurrentFile()->setText(text(104));
            return;
        }
        CAMTMT940::UPDATEbankDB(dataFile);
        const std::string iban = CAMTMT940::sGetBANKalgemeen("IBAN", dataFile);
        const std::string count = CAMTMT940::sGetBANKalgemeen("transactions", dataFile);
        if (!iban.empty() || !count.empty())
            LBcurrentFile()->setText(text(150) + QStringLiteral(" IBAN: ") + qs(iban) + QStringLiteral(" (") + qs(count) +
                                     QStringLiteral(")"));
        else
            LBcurrentFile()->setText(text(104));

        std::vector<std::string> accounts;
        for (const auto& piece : split(iban, "|")) accounts.push_back("1|" + piece);
        if (accounts.empty()) accounts.push_back("1|");
        sFILTERoptionsIBAN = std::move(accounts);
        sStartDATE = CAMTMT940::sGetBANKalgemeen("StartDate", dataFile);
        sEndDATE = CAMTMT940::sGetBANKalgemeen("EndDate", dataFile);
        const std::string currency = CAMTMT940::sGetBANKalgemeen("Currency", dataFile);
        sValuta = currency.empty() ? std::string("EUR") : currency;
    } catch (...) {
        // The refresh reports nothing; what was set before the failure stays.
    }
}

// ===================================================================== drop

void Hoofdscherm::AcceptFileDrop(const QString&) { setAcceptDrops(true); }

void Hoofdscherm::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // The main window is the one window that stays open: closing it ends the application, also
    // while a modeless window (update notice, about, merge tool) is still open.
    if (event->isAccepted() && opened_) {
        if (updateNotice_) updateNotice_->close();
        QCoreApplication::quit();
    }
}

void Hoofdscherm::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (mime && mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        if (!urls.isEmpty() && urls.first().isLocalFile() &&
            app::KorvalisFTgroup::matches(fs::path(urls.first().toLocalFile().toStdString()))) {
            event->acceptProposedAction();
            return;
        }
    }
    event->ignore();
}

void Hoofdscherm::dropEvent(QDropEvent* event)
{
    std::vector<fs::path> files;
    if (const QMimeData* mime = event->mimeData())
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    try {
        Event_DropObject(files);
    } catch (const std::exception& e) {
        Platform::logUnexpectedError("Event_DropObject", e.what());
    } catch (...) {
        Platform::logUnexpectedError("Event_DropObject", "unknown error");
    }
}

void Hoofdscherm::Event_DropObject(const std::vector<fs::path>& files)
{
    if (files.empty()) return;
    const fs::path& file = files.front();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return;
    DECLenFUNCT::bOpenAppWithFile = true;
    DECLenFUNCT::fOpenAppdirect = file;
    if (importEntry_) importEntry_();
    DECLenFUNCT::bOpenAppWithFile = false;
    updateFileOpen();
}

// ===================================================================== control handlers

void Hoofdscherm::PBopen_Action()
{
    if (importEntry_) importEntry_();
    updateFileOpen();
}

void Hoofdscherm::PBexport_Action()
{
    DriverContext ctx;
    ctx.mainWindow = this;
    ctx.folderMode = CBfolderOPEN()->isChecked();
    ctx.exportCode = exportFormatCode();
    DECLenFUNCT::SaveBank(ctx);
}

void Hoofdscherm::BBtaal_Action()
{
    using namespace DECLenFUNCT;
    static const char* const cycle[4][2] = {{"NL", "EN"}, {"EN", "DE"}, {"DE", "FR"}, {"FR", "NL"}};
    for (const auto& step : cycle) {
        if (sTaal == step[0]) {
            setLanguageFlag(app::flagForLanguage(step[1]));
            sTaal = step[1];
            break;
        }
    }
    SetALGEMEEN("Taal", sTaal);
    Taalkeuze();
    updateFileOpen();
}

void Hoofdscherm::ThreadUpdate_Run(std::stop_token stop)
{
    using namespace DECLenFUNCT;
    bool upToDate = true;
    try {
        upToDate = Uptodate(updateHost_, stop);
    } catch (...) {
        upToDate = true;
    }
    bUpdate.store(upToDate, std::memory_order_release);
    bUpdateklaar.store(true, std::memory_order_release);
}

void Hoofdscherm::TimerUpdate_Action()
{
    using namespace DECLenFUNCT;
    // A switched-off timer has nothing more to do: the notice is shown at most once per run.
    if (!timerUpdate_->isActive() || !bUpdateklaar.load(std::memory_order_acquire)) return;
    timerUpdate_->stop();
    if (!bUpdate.load(std::memory_order_acquire)) showUpdateNotice(qs(sUpdate.get()));
}

void Hoofdscherm::showUpdateNotice(const QString& message)
{
    ++updateNoticeShown_;
    Updatebeschikbaar* window = Updatebeschikbaar::instance(this);
    window->TAupdate()->setPlainText(message);  // network text: plain text only
    updateNotice_ = window;
    window->show();
}

void Hoofdscherm::joinUpdateCheck()
{
    if (threadUpdate_.joinable()) threadUpdate_.join();
}

void Hoofdscherm::PBdeleteDB_Action()
{
    const fs::path dataFile = DECLenFUNCT::fappDATA / "data.sqlite";
    std::error_code ec;
    if (DECLenFUNCT::fappDATA.empty() || !fs::exists(dataFile, ec)) return;
    const ui::Answer answer = ui::dialogs().question(this, QString(),
                                                     QStringLiteral("Weet u zeker dat u de database wilt verwijderen ?"),
                                                     ui::QuestionButtons::OkCancel, ui::Answer::Cancel);
    if (answer != ui::Answer::Ok) return;
    fs::remove(dataFile, ec);
    updateFileOpen();
}

void Hoofdscherm::PBswap_Action()
{
    SWAPwindow::instance(this)->exec();
    updateFileOpen();
}

void Hoofdscherm::BevelBfilter_Action() {}

void Hoofdscherm::CBspecialTekens_Action()
{
    CAMTMT940::bDeleteSpecial.store(CBspecialTekens()->isChecked());
}

void Hoofdscherm::PBchat_Action()
{
    DatachatPoperties::sCHATstartVraag = "Stel een vraag over de ingelezen banktransacties.";
    DatachatPoperties::sCHATprefix = "KVS";
    DatachatPoperties::sCHATfileType = "BANK";
    chat::WindowDataChat* window = chat::WindowDataChat::instance();
    window->show();
    window->raise();
    window->activateWindow();
}

bool Hoofdscherm::_MIaiSleutel_Action()
{
    // The prompt starts empty: the stored key is never shown again.
    DECLenFUNCT::sSHARE = "Sleutel van de AI-dienst:";
    DECLenFUNCT::sVALUE.clear();
    ADFtextInputWindow::ask(this);
    const std::string key = trim(DECLenFUNCT::sSHARE);
    DECLenFUNCT::sSHARE.clear();
    if (!key.empty()) DECLenFUNCT::SetALGEMEEN("AIKey", key);
    return true;
}

// ===================================================================== settings menu

void Hoofdscherm::markChoice(const std::vector<const char*>& group, const char* chosen)
{
    for (const char* name : group) item(QString::fromLatin1(name))->setChecked(std::string_view(name) == chosen);
}

bool Hoofdscherm::chooseSetting(const std::vector<const char*>& group, const char* chosen, const char* key,
                                const char* value)
{
    markChoice(group, chosen);
    DECLenFUNCT::SetALGEMEEN(key, value);
    return true;
}

namespace {
const std::vector<const char*> kCamtGroup = {"MICAMT053B01", "MICAMT053B02", "MICAMT053B03", "MICAMT053B05"};
const std::vector<const char*> kDateGroup = {"MIdatumEXPsoortBOEK", "MIdatumEXPsoortRENTE"};
const std::vector<const char*> kDayGroup = {"MIexpDafAFLaan", "MIexpDafAFLuit"};
const std::vector<const char*> kExtGroup = {"MIexpEXTENSIEtxt", "MIexpEXTENSIEswi", "MIexpEXTENSIEsta"};
const std::vector<const char*> kCapsGroup = {"MiextentieCapital", "MiextentieSmall"};
const std::vector<const char*> kWindowGroup = {"MInieuwVensterAAN", "MInieuwVensterUIT"};
}  // namespace

bool Hoofdscherm::_MICAMT053B01_Action()
{
    DECLenFUNCT::iBankSELECTED.store(1);
    return chooseSetting(kCamtGroup, "MICAMT053B01", "CAMT053EXPORT", "1");
}
bool Hoofdscherm::_MICAMT053B02_Action()
{
    DECLenFUNCT::iBankSELECTED.store(2);
    return chooseSetting(kCamtGroup, "MICAMT053B02", "CAMT053EXPORT", "2");
}
bool Hoofdscherm::_MICAMT053B03_Action()
{
    DECLenFUNCT::iBankSELECTED.store(3);
    return chooseSetting(kCamtGroup, "MICAMT053B03", "CAMT053EXPORT", "3");
}
bool Hoofdscherm::_MICAMT053B05_Action()
{
    DECLenFUNCT::iBankSELECTED.store(5);
    return chooseSetting(kCamtGroup, "MICAMT053B05", "CAMT053EXPORT", "5");
}
bool Hoofdscherm::_MICAMT053B99_Action()
{
    DECLenFUNCT::iBankSELECTED.store(99);
    return chooseSetting(kCamtGroup, "", "CAMT053EXPORT", "99");
}
bool Hoofdscherm::_MIdatumEXPsoortBOEK_Action()
{
    DECLenFUNCT::bUSEvalDT.store(false);
    return chooseSetting(kDateGroup, "MIdatumEXPsoortBOEK", "DATETYPEEXPORT", "false");
}
bool Hoofdscherm::_MIdatumEXPsoortRENTE_Action()
{
    DECLenFUNCT::bUSEvalDT.store(true);
    return chooseSetting(kDateGroup, "MIdatumEXPsoortRENTE", "DATETYPEEXPORT", "true");
}
bool Hoofdscherm::_MIexpDafAFLaan_Action() { return chooseSetting(kDayGroup, "MIexpDafAFLaan", "DAGAFSLUITINGAAN", "true"); }
bool Hoofdscherm::_MIexpDafAFLuit_Action() { return chooseSetting(kDayGroup, "MIexpDafAFLuit", "DAGAFSLUITINGAAN", "false"); }
bool Hoofdscherm::_MIexpEXTENSIEsta_Action() { return chooseSetting(kExtGroup, "MIexpEXTENSIEsta", "MT940EXTENSION", "sta"); }
bool Hoofdscherm::_MIexpEXTENSIEswi_Action() { return chooseSetting(kExtGroup, "MIexpEXTENSIEswi", "MT940EXTENSION", "swi"); }
bool Hoofdscherm::_MIexpEXTENSIEtxt_Action() { return chooseSetting(kExtGroup, "MIexpEXTENSIEtxt", "MT940EXTENSION", "txt"); }
bool Hoofdscherm::_MiextentieCapital_Action() { return chooseSetting(kCapsGroup, "MiextentieCapital", "MT940EXTENSIONCAPS", "true"); }
bool Hoofdscherm::_MiextentieSmall_Action() { return chooseSetting(kCapsGroup, "MiextentieSmall", "MT940EXTENSIONCAPS", "false"); }
bool Hoofdscherm::_MInieuwVensterAAN_Action()
{
    DECLenFUNCT::bNewWindow.store(true);
    return chooseSetting(kWindowGroup, "MInieuwVensterAAN", "NIEUWVENSTER", "true");
}
bool Hoofdscherm::_MInieuwVensterUIT_Action()
{
    DECLenFUNCT::bNewWindow.store(false);
    return chooseSetting(kWindowGroup, "MInieuwVensterUIT", "NIEUWVENSTER", "false");
}

// ===================================================================== analysis menu (handled by the analysis seam)

bool Hoofdscherm::runAnalysisItem(const char* name) { return runAnalysisMenuItem(this, QString::fromLatin1(name)); }

bool Hoofdscherm::_MItoonTransactiesDetails_Action() { return runAnalysisItem("MItoonTransactiesDetails"); }
bool Hoofdscherm::_MItransPerPartyIBAN_Action() { return runAnalysisItem("MItransPerPartyIBAN"); }
bool Hoofdscherm::_MIsaldoRek_Action() { return runAnalysisItem("MIsaldoRek"); }
bool Hoofdscherm::_MIinfoBANKfile_Action() { return runAnalysisItem("MIinfoBANKfile"); }
bool Hoofdscherm::_MIdayofweek_Action() { return runAnalysisItem("MIdayofweek"); }
bool Hoofdscherm::_MIGrapverloop_Action() { return runAnalysisItem("MIGrapverloop"); }
bool Hoofdscherm::_MIbenfordLaw_Action() { return runAnalysisItem("MIbenfordLaw"); }
bool Hoofdscherm::_MIdoubleUseIBAN_Action() { return runAnalysisItem("MIdoubleUseIBAN"); }
bool Hoofdscherm::_MIGrapBijAf_Action() { return runAnalysisItem("MIGrapBijAf"); }
bool Hoofdscherm::_MIinvalidIBAN_Action() { return runAnalysisItem("MIinvalidIBAN"); }
bool Hoofdscherm::_MInameAndDoubeIBAN_Action() { return runAnalysisItem("MInameAndDoubeIBAN"); }
bool Hoofdscherm::_MIDoubleTransactions_Action() { return runAnalysisItem("MIDoubleTransactions"); }
bool Hoofdscherm::_MItegenrekeningPerPeriode_Action() { return runAnalysisItem("MItegenrekeningPerPeriode"); }
bool Hoofdscherm::_MIfeestdagen_Action() { return runAnalysisItem("MIfeestdagen"); }
bool Hoofdscherm::_MIzoektermen_Action() { return runAnalysisItem("MIzoektermen"); }
bool Hoofdscherm::_MIrondeBedragen_Action() { return runAnalysisItem("MIrondeBedragen"); }
bool Hoofdscherm::_MIcasheverwijderen_Action() { return runAnalysisItem("MIcasheverwijderen"); }
bool Hoofdscherm::_MisanctiesPartyNM_Action() { return runAnalysisItem("MisanctiesPartyNM"); }
bool Hoofdscherm::_MIriscSCOREsummary_Action() { return runAnalysisItem("MIriscSCOREsummary"); }
bool Hoofdscherm::_MIriscSCOREflags_Action() { return runAnalysisItem("MIriscSCOREflags"); }
bool Hoofdscherm::_MIzoektermenDETAILS_Action() { return runAnalysisItem("MIzoektermenDETAILS"); }

// ===================================================================== window and tool menu

bool Hoofdscherm::_MIinfoshow_Action()
{
    info* about = info::instance(this);
    about->show();
    about->raise();
    return true;
}
// The smart filter and the risk-score window are items of the analysis menu too: the analysis
// dispatch gets them first.
bool Hoofdscherm::_MIsmartfilter_Action() { return runAnalysisItem("MIsmartfilter"); }
bool Hoofdscherm::_MIriscSCOREcalc_Action() { return runAnalysisItem("MIriscSCOREcalc"); }
bool Hoofdscherm::_MIafschriftNRinstel_Action()
{
    WindowsAfschriftnrINST::instance(this)->exec();
    return true;
}
bool Hoofdscherm::_MIzoektermenSetup_Action()
{
    WindowZoektermen::showEditor(this);
    return true;
}
bool Hoofdscherm::_MItoolsMergeFiles_Action()
{
    WindowMergeText* merge = WindowMergeText::instance(this);
    merge->show();
    merge->raise();
    merge->activateWindow();
    return false;
}
bool Hoofdscherm::_MIconverteerValuta_Action()
{
    DECLenFUNCT::MainConvertCurrencyFunction(this);
    return true;
}

bool Hoofdscherm::_MIbeheerBANKrekeningen_Action()
{
    WindowSHOWbankacc::instance(this)->exec();
    updateFileOpen();
    return false;
}

bool Hoofdscherm::_MIafschriftnumDAG_Action()
{
    if (ui::dialogs().question(this, QString(), text(245), ui::QuestionButtons::YesNoCancel, ui::Answer::Cancel) !=
        ui::Answer::Yes)
        return true;
    const std::string problem = CAMTMT940::mUPDATE_StmtElctrncSeqNb(DECLenFUNCT::fappDATA / "data.sqlite");
    if (problem.empty())
        ui::dialogs().message(this, ui::MessageIcon::Information, QString(), text(246));
    else
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(), qs(problem));
    return true;
}

bool Hoofdscherm::_FileQuit_Action()
{
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
    return true;
}

// ===================================================================== .KVS export and import

bool Hoofdscherm::_MexportDatabase_Action()
{
    using namespace DECLenFUNCT;
    fs::path startFolder = ui::documentsFolder();
    const std::string saved = sGetALGEMEEN("SaveFolder");
    std::error_code ec;
    if (!saved.empty() && fs::is_directory(fs::path(saved), ec)) startFolder = fs::path(saved);
    const fs::path proposed = startFolder / text(13).toStdString();
    fs::path target = ui::dialogs().saveFile(this, text(201), proposed,
                                             QStringLiteral("KVS database (*.KVS);;Alle bestanden (*.*)"));
    if (target.empty()) return true;
    // A name without extension gets ".KVS", so that the import dialog (which lists .KVS files
    // only) can find the copy again.
    if (!target.has_extension()) target += ".KVS";
    const fs::path dataFile = fappDATA / "data.sqlite";
    if (!fs::exists(dataFile, ec)) return true;
    const KvsTransfer::Result result = KvsTransfer::exportDataDatabase(dataFile, target);
    if (result.outcome == KvsTransfer::Outcome::RemoveFailed) {
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(), text(235));
        return true;
    }
    if (!result.ok()) {
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                              QStringLiteral("Export van de database mislukt / Database export failed: ") +
                                  qs(result.detail));
        return true;
    }
    SetALGEMEEN("SaveFolder", target.parent_path().string());
    return true;
}

bool Hoofdscherm::_MimportDatabase_Action()
{
    using namespace DECLenFUNCT;
    fs::path startFolder = ui::documentsFolder();
    try {
        const std::string saved = sGetALGEMEEN("OpenFolder");
        std::error_code ec;
        if (!saved.empty() && fs::is_directory(fs::path(saved), ec)) startFolder = fs::path(saved);
    } catch (...) {
    }
    const auto files = ui::dialogs().openFiles(this, text(14), startFolder,
                                               QStringLiteral("Korvalis database (*.KVS *.kvs)"), false);
    if (files.empty()) return true;
    const fs::path chosen = files.front();
    SetALGEMEEN("OpenFolder", chosen.parent_path().string());
    const KvsTransfer::Result result = KvsTransfer::importDataDatabase(chosen, fappDATA / "data.sqlite");
    if (!result.ok()) {
        QString why;
        switch (result.outcome) {
        case KvsTransfer::Outcome::NotADataDatabase:
        case KvsTransfer::Outcome::HasTriggersOrViews:
            why = QStringLiteral("Dit bestand is geen Korvalis database; de huidige gegevens zijn ongewijzigd. / "
                                 "This file is not a Korvalis database; the current data set is unchanged.");
            break;
        default:
            why = QStringLiteral("Import van de database mislukt; de huidige gegevens zijn ongewijzigd. / "
                                 "Database import failed; the current data set is unchanged.");
            break;
        }
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(), why);
        return true;
    }
    updateFileOpen();
    return true;
}
