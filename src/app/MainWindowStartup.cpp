// The main window's start-up sequence (Event_Open), the settings it applies and the status line.
#include "app/Hoofdscherm.h"
#include "ui/Tekst.h"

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
#include <QVBoxLayout>

#include <stdexcept>
#include <system_error>

#include "analyses/Screening.h"
#include "app/AnalysisMenu.h"
#include "app/DataSetWatch.h"
#include "app/GeneralDb.h"
#include "app/MainMenuBar.h"
#include "app/MainSettings.h"
#include "app/ReferenceLists.h"
#include "app/UpdateCheck.h"
#include "convert/FileKinds.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/TempFiles.h"
#include "core/Text.h"
#include "core/UnicodeText.h"
#include "core/Version.h"
#include "dialogs/ResultServices.h"
#include "importexport/ImportExport.h"
#include "store/DataDb.h"
#include "store/DataSetGuard.h"
#include "store/KvsTransfer.h"
#include "store/ParkedDataSets.h"
#include "store/Statements.h"
#include "ui/Dialogs.h"
#include "ui/ElidedLabel.h"
#include "ui/QtLanguage.h"
#include "ui/SettingsNotice.h"
#include "ui/SpecialFolders.h"
#include "ui/Window.h"

namespace fs = std::filesystem;

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// ===================================================================== start-up

void Hoofdscherm::Event_Open() {
    using namespace DECLenFUNCT;
    if (opened_) return;
    opened_ = true;
    QApplication::setQuitOnLastWindowClosed(true);
    sProgvers = kProgramVersion;
    sProgname = "Korvalis";
    sALGkey = kGeneralDatabaseKey;
    closeSettingsConnection();
    // A setting the settings file does not take is used for this session and told once.
    ui::tellSettingsNotKept();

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
        // The settings calls that follow reuse this connection: no second key derivation.
        adoptSettingsConnection(std::move(general.connection));
        // A park that was killed is finished or undone, so that the list and the copies agree.
        ParkedDataSets::finishInterruptedParking(ParkedDataSets::currentPlace());
        if (storedVersion != sProgvers) {
            Updatebegeleider(storedVersion.empty() ? sProgvers : storedVersion);
            SetALGEMEEN("Progversion", sProgvers);
        }
        if (sTaal.empty()) sTaal = "NL";
        Taalkeuze();
        const QString flag = app::flagForLanguage(sTaal);
        if (!flag.isEmpty()) setLanguageFlag(flag);
        applyStartupSettings();
    }
    // An import that was killed left its half-built data set and journal beside data.sqlite: they go
    // now, not at the next import (a live run's files stay; core/TempFiles.h).
    if (!fappDATA.empty()) tempfiles::removeLeftovers(fappDATA);
    // Before anything reads the data set: one that holds SQL of its own is moved aside unopened, and
    // one that cannot be opened is told by name and reason; it stays until something replaces it, and
    // is then kept under another name (store/DataSetGuard.h).
    const std::string dataSetTold = fappDATA.empty() ? std::string() : DataSetGuard::checkAtStart(fappDATA / "data.sqlite");
    // Qt's own buttons and file dialogs speak the interface language too.
    ui::useQtLanguage(sTaal.empty() ? std::string("NL") : sTaal);

    if (ui::isDarkAppearance()) {
        RRecHuidigeADF()->setFillColor(Qt::black);
        RectangleBodem()->setFillColor(Qt::black);
        LBcurrentFile()->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; background: transparent; }"));
    }

    app::loadReferenceLists();

    // Update check: host from the settings (read here, on the main thread).
    std::string updateHost = trim(settingOr(UpdateCheck::kHostSetting));
    if (updateHost.empty()) updateHost = UpdateCheck::kDefaultHost;
    bUpdate.store(false);
    bUpdateklaar.store(false);
    // The check starts once the window has painted itself (at the latest at the timer's first tick):
    // the network library it loads on its thread does not hold up the first paint.
    pendingUpdateHost_ = std::move(updateHost);
    updateCheckPending_ = true;
    // The check must not outlive the application: stop it when the event loop ends.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [] { UpdateCheck::stopBackground(); });
    timerUpdate_->start();

    updateFileOpen();
    if (!dataSetTold.empty())
        ui::dialogs().message(this, ui::MessageIcon::Warning, QStringLiteral("Korvalis"), qs(dataSetTold));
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

void Hoofdscherm::applyStartupSettings() {
    using namespace DECLenFUNCT;
    auto get = [](const char* key) { return settingOr(key); };

    const std::string last = get("LASTEXPORT");
    if (const filekinds::FileKind* kind = filekinds::byCode(last); kind && *kind->exportButton != '\0')
        control<QRadioButton>(kind->exportButton)->setChecked(true);

    MainSettings::applyStored(*this);
}

// ===================================================================== status line

void Hoofdscherm::updateFileOpen() {
    using namespace DECLenFUNCT;
    // What the status line shows from here on is the data set now in place.
    if (dataSetWatch_) dataSetWatch_->remember();
    try {
        const fs::path dataFile = fappDATA / "data.sqlite";
        std::error_code ec;
        auto* status = static_cast<ui::ElidedLabel*>(LBcurrentFile());
        status->setKeptEnd(0);
        if (fappDATA.empty() || !fs::exists(dataFile, ec)) {
            status->setText(qtekst(TextId::NoBankFileOpened));
            return;
        }
        CAMTMT940::UPDATEbankDB(dataFile);
        const std::vector<std::string> facts =
            CAMTMT940::sGetBANKalgemeen({"IBAN", "transactions", "StartDate", "EndDate", "Currency"}, dataFile);
        const std::string& iban = facts[0];
        const std::string& count = facts[1];
        if (!iban.empty() || !count.empty()) {
            // With many accounts the list is shortened; the entry count at the end stays in sight. The
            // facts are the data set's own texts (one from elsewhere may hold a line end or a bidi
            // override): each is shown on the one line, in its own direction.
            const QString countPart =
                QStringLiteral(" (") + qs(unicodetext::isolatedTitle(count)) + QStringLiteral(")");
            status->setText(qtekst(TextId::Opened) + QStringLiteral(" IBAN: ") + qs(unicodetext::isolatedTitle(iban)) +
                            countPart);
            status->setKeptEnd(static_cast<int>(countPart.size()));
        } else {
            status->setText(qtekst(TextId::NoBankFileOpened));
        }

        // The facts join the accounts with " | ": each one is taken without the blanks around it.
        std::vector<std::string> accounts;
        for (const auto& piece : split(iban, "|")) accounts.push_back("1|" + trim(piece));
        if (accounts.empty()) accounts.push_back("1|");
        sFILTERoptionsIBAN = std::move(accounts);
        sStartDATE = facts[2];
        sEndDATE = facts[3];
        const std::string& currency = facts[4];
        sValuta = currency.empty() ? std::string("EUR") : currency;
    } catch (const std::exception& e) {
        // The refresh shows nothing; what was set before the failure stays.
        Platform::logUnexpectedError("updateFileOpen", e.what());
    } catch (...) {
        Platform::logUnexpectedError("updateFileOpen", "unknown error");
    }
}
