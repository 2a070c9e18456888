#pragma once
// The main window: status line, import/export buttons and options, language and filter buttons,
// the application menu bar with every command bound to its handler, the update check's thread and
// timer, and the start-up sequence (Event_Open).
//
// Other windows reach the one main window through Hoofdscherm::existing() (no creation) or
// Hoofdscherm::instance() (creates and opens it when there is none), and its controls through the
// accessors named like the controls (LBfilteractief(), CBfolderOPEN(), RBexportCAMT(), ...).

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "ui/ShapeWidget.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class QPlainTextEdit;
class QDialog;

namespace DataSetChange {
struct Outcome;
}

namespace app {

class DataSetWatch;

// The picture of a language button flag ("Netherlands_flat", "UnitedKingdom_flat", "Germany_flat",
// "France_flat") or of the filter button ("filter").
QIcon pictureIcon(const QString& name);
// The flag picture name of a language code; empty for an unknown code.
QString flagForLanguage(const std::string& code);

// The bank-statement file type that can be dropped on the main window.
namespace KorvalisFTgroup {
inline constexpr const char* kName = "text/BANK";
inline constexpr const char* kExtensions = ".sta;.txt;.940;.cod;.ofx;.xml";
inline constexpr const char* kTypeIdentifier = "example.velloran.Korvalis-textBANK";
// "text/BANK".
QString All();
// Whether a file name has one of the type's extensions (letter case ignored).
bool matches(const std::filesystem::path& file);
}  // namespace KorvalisFTgroup

}  // namespace app

class Hoofdscherm : public QMainWindow {
    Q_OBJECT
public:
    explicit Hoofdscherm(QWidget* parent = nullptr);
    ~Hoofdscherm() override;

    // The one main window, created (and opened: Event_Open runs) on the first call.
    static Hoofdscherm* instance();
    // The main window when it exists, else nullptr.
    static Hoofdscherm* existing();

    // ---- controls
    app::ShapeWidget* RectangleBodem() const;
    app::ShapeWidget* RRecHuidigeADF() const;
    QLabel* LBcurrentFile() const;
    QLabel* LBfilteractief() const;
    QPushButton* PBopen() const;
    QPushButton* PBexport() const;
    QRadioButton* RBexportExcel() const;
    QLabel* LBexportopties() const;
    QRadioButton* RBexportCAMT() const;
    QToolButton* BBtaal() const;
    QTimer* TimerUpdate() const;
    QPushButton* PBdeleteDB() const;
    QPushButton* PBswap() const;
    QRadioButton* RBexportHTML() const;
    QToolButton* BevelBfilter() const;
    QRadioButton* RBexportOFX() const;
    QRadioButton* RBexportMT940() const;
    QLabel* LBimportopties() const;
    QCheckBox* CBfolderOPEN() const;
    QCheckBox* CBspecialTekens() const;
    QRadioButton* RBexportCODA() const;
    QPushButton* PBchat() const;

    // Type code of the export kind whose radio button is on (convert/FileKinds.h).
    std::string exportFormatCode() const;
    // Name of the picture the language button shows.
    QString languageFlag() const { return flag_; }

    // ---- menu items: one accessor per item name; item(name) is the same lookup.
    QAction* item(const QString& name) const;
#define KV_MENU_ITEM(N) \
    QAction* N() const { return item(QStringLiteral(#N)); }
    KV_MENU_ITEM(MIinfo)
    KV_MENU_ITEM(MIinfoshow) KV_MENU_ITEM(MIinstellingen) KV_MENU_ITEM(MIzoektermenSetup) KV_MENU_ITEM(
        MIaiSleutel) KV_MENU_ITEM(MIstreep8) KV_MENU_ITEM(MIstreep7) KV_MENU_ITEM(MInieuwVensterOpties)
        KV_MENU_ITEM(MInieuwVensterAAN) KV_MENU_ITEM(MInieuwVensterUIT) KV_MENU_ITEM(MIcasheverwijderen) KV_MENU_ITEM(
            MIafschriftNRinstel) KV_MENU_ITEM(MIexportDagAfsluiting) KV_MENU_ITEM(MIexpDafAFLuit)
            KV_MENU_ITEM(MIexpDafAFLaan) KV_MENU_ITEM(MIexportdatumsoort) KV_MENU_ITEM(
                MIdatumEXPsoortRENTE) KV_MENU_ITEM(MIdatumEXPsoortBOEK) KV_MENU_ITEM(MIexportSoortMTextensie)
                KV_MENU_ITEM(MiextentieSmall) KV_MENU_ITEM(MiextentieCapital) KV_MENU_ITEM(
                    UntitledSeparator0) KV_MENU_ITEM(MIexpEXTENSIEsta) KV_MENU_ITEM(MIexpEXTENSIEswi)
                    KV_MENU_ITEM(MIexpEXTENSIEtxt) KV_MENU_ITEM(MIsoortCAMT) KV_MENU_ITEM(MICAMT053B05) KV_MENU_ITEM(
                        MICAMT053B03) KV_MENU_ITEM(MICAMT053B02) KV_MENU_ITEM(MICAMT053B01) KV_MENU_ITEM(MIbewerken)
                        KV_MENU_ITEM(MIconverteerValuta) KV_MENU_ITEM(MIbeheerBANKrekeningen) KV_MENU_ITEM(
                            MIafschriftnumDAG) KV_MENU_ITEM(MIanalyse) KV_MENU_ITEM(MIGrapBijAf)
                            KV_MENU_ITEM(MIGrapverloop) KV_MENU_ITEM(MIstreep2) KV_MENU_ITEM(MisanctiesPartyNM)
                                KV_MENU_ITEM(MIzoektermenDETAILS) KV_MENU_ITEM(MIzoektermen) KV_MENU_ITEM(
                                    MIDoubleTransactions) KV_MENU_ITEM(MIinvalidIBAN) KV_MENU_ITEM(MInameAndDoubeIBAN)
                                    KV_MENU_ITEM(MIdoubleUseIBAN) KV_MENU_ITEM(MIrondeBedragen)
                                        KV_MENU_ITEM(MIfeestdagen) KV_MENU_ITEM(MIdayofweek) KV_MENU_ITEM(MIbenfordLaw)
                                            KV_MENU_ITEM(MIstreep3) KV_MENU_ITEM(MIsaldoRek) KV_MENU_ITEM(
                                                MItegenrekeningPerPeriode) KV_MENU_ITEM(MItransPerPartyIBAN)
                                                KV_MENU_ITEM(MItoonTransactiesDetails) KV_MENU_ITEM(MIstreep1)
                                                    KV_MENU_ITEM(MirisoscoreMAIN) KV_MENU_ITEM(MIriscSCOREflags)
                                                        KV_MENU_ITEM(MIriscSCOREsummary) KV_MENU_ITEM(MIriscSCOREcalc)
                                                            KV_MENU_ITEM(MIsmartfilter) KV_MENU_ITEM(MIinfoBANKfile)
                                                                KV_MENU_ITEM(FileMenu) KV_MENU_ITEM(FileQuit)
                                                                    KV_MENU_ITEM(UntitledSeparator)
                                                                        KV_MENU_ITEM(MIhulpTools)
                                                                            KV_MENU_ITEM(MItoolsMergeFiles)
                                                                                KV_MENU_ITEM(MimportDatabase)
                                                                                    KV_MENU_ITEM(MexportDatabase)
#undef KV_MENU_ITEM

        // ---- start-up, status line, drop
        // The start-up sequence; runs once, right after the window is built.
        void Event_Open();
    // Brings the status line, the main filter's account list, period and currency in line with
    // data.sqlite (upgrading its schema first).
    void updateFileOpen();
    // After the data set changed (store/DataSetChange.h): the status line as above, and no filter
    // label once the main filter was reset.
    void showChangedDataSet(const DataSetChange::Outcome& change);
    // Registers the window as drop target for the bank-statement file type.
    void AcceptFileDrop(const QString& types);
    // Imports the first dropped file (when it exists) and refreshes the status line.
    void Event_DropObject(const std::vector<std::filesystem::path>& files);

    // Opens the statement files given to the program (its command line, as a file manager or a
    // terminal passes them) as the open button opens picked files: one import run of all of them, a
    // folder standing for the statement files in it. A name that is neither a file nor a folder is
    // named in a message and left out. Relative names are taken from the working folder.
    void openGivenFiles(const std::vector<std::filesystem::path>& given);

    // ---- menu dispatch
    // Runs the handler bound to the item name; answers false when no handler is bound.
    bool dispatchMenuItem(const QString& name);
    // The names that have a handler, in binding order.
    QStringList boundMenuNames() const { return bindingOrder_; }

    // ---- control handlers
    void PBopen_Action();
    void PBexport_Action();
    void BBtaal_Action();
    void TimerUpdate_Action();
    // The update check's thread body (UpdateCheck::startInBackground runs it): asks `host` and
    // publishes the answer in bUpdate, bUpdateklaar and sUpdate. Touches no window.
    static void ThreadUpdate_Run(const std::string& host, std::stop_token stop);
    void PBdeleteDB_Action();
    void PBswap_Action();
    void BevelBfilter_Action();
    void CBspecialTekens_Action();
    void PBchat_Action();

    // ---- seams for tests
    // Told the item name before its handler runs (the handler always runs).
    void setMenuDispatchObserver(std::function<void(const QString&)> observer) {
        dispatchObserver_ = std::move(observer);
    }
    // The import entry the open button and a drop call (the import driver's OpenBank by default).
    void setImportEntry(std::function<void()> entry) { importEntry_ = std::move(entry); }
    // How many times the update notice was shown in this run, and the window that shows it.
    int updateNoticeShownCount() const { return updateNoticeShown_; }
    QWidget* updateNoticeWindow() const { return updateNotice_; }
    // Starts the update check when it waits for the first paint, and waits for its thread to end (tests).
    void joinUpdateCheck();

protected:
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _Layout();
    void CreateControls();
    void AddMenuHandlers();
    void installLanguageTarget();
    void applyStartupSettings();
    void setLanguageFlag(const QString& flag);
    // The language button's tooltip in the current language.
    void showLanguageTip();
    void fitControlWidths();
    void showUpdateNotice(const QString& text);
    void startUpdateCheck();
    void reportUnexpected(const std::string& routine, const std::string& message);
    void openGivenFilesNow(const std::vector<std::filesystem::path>& given);

    template <typename T>
    T* control(const char* name) const {
        return findChild<T*>(QString::fromLatin1(name));
    }

    QPointer<QMenuBar> menuBar_;
    std::map<QString, std::function<bool()>> handlers_;
    QStringList bindingOrder_;
    std::function<void(const QString&)> dispatchObserver_;
    std::function<void()> importEntry_;
    std::vector<std::filesystem::path> givenFiles_;  // for the next import entry (openGivenFiles)
    QString flag_;
    QButtonGroup* exportGroup_ = nullptr;
    QTimer* timerUpdate_ = nullptr;
    // Notices a data set that another program put in place (app/DataSetWatch.h).
    app::DataSetWatch* dataSetWatch_ = nullptr;
    int updateNoticeShown_ = 0;
    QPointer<QWidget> updateNotice_;
    // The update check of this start waits for the window's first paint (Event_Open): the host to ask.
    bool updateCheckPending_ = false;
    std::string pendingUpdateHost_;
    bool opened_ = false;
};
