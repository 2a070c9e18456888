#include "tools/SWAPwindow.h"
#include "ui/Tekst.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <system_error>

#include "core/Globals.h"
#include "core/Platform.h"
#include "store/DataDb.h"
#include "store/KvsTransfer.h"
#include "store/ParkedDataSets.h"
#include "tools/ToolWindowSupport.h"
#include "ui/Dialogs.h"
#include "ui/ListWindow.h"
#include "ui/Window.h"

namespace fs = std::filesystem;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

void warn(QWidget* owner, const QString& text) {
    ui::dialogs().message(owner, ui::MessageIcon::Warning, QString(), text);
}

// Replaces data.sqlite by a checked copy of the parked file (temporary file, check, rename).
std::string replaceDataDatabase(const fs::path& source, const fs::path& dataFile) {
    const KvsTransfer::Result r = KvsTransfer::importDataDatabase(source, dataFile);
    if (r.ok()) return {};
    return r.detail.empty() ? std::string("copy failed") : r.detail;
}

}  // namespace

SWAPwindow* SWAPwindow::instance(QWidget* parent) {
    return ui::singleInstance<SWAPwindow>([parent] { return new SWAPwindow(parent); });
}

SWAPwindow::SWAPwindow(QWidget* parent) : QDialog(parent) {
    const ui::ListWindowControls c =
        ui::buildListWindow(this, {"SWAPwindow", "SWAP database", "LBswapFiles", "PBaddSWAP", "PBchooseSWAP",
                                   "PBdeleteSWAP", "Naam huidig bankbestand:"});
    lbSwapFiles_ = c.list;
    pbAdd_ = c.add;
    pbChoose_ = c.choose;
    pbDelete_ = c.remove;
    lbNaam_ = c.nameLabel;
    tfNaam_ = c.name;
    pbAnnuleren_ = c.cancel;
    ui::connectGuarded(pbAdd_, this, "PBaddSWAP_Action", [this] { PBaddSWAP_Action(); });
    ui::connectGuarded(pbChoose_, this, "PBchooseSWAP_Action", [this] { PBchooseSWAP_Action(); });
    ui::connectGuarded(pbDelete_, this, "PBdeleteSWAP_Action", [this] { PBdeleteSWAP_Action(); });
    ui::connectGuarded(pbAnnuleren_, this, "PBannuleren_Action", [this] { PBannuleren_Action(); });

    Event_Open();
}

void SWAPwindow::Event_Open() {
    tools::placeOnMainWindow(this, true);
    ui::setListColumnWidths(lbSwapFiles_, {10, 45, 25, 20});
    lbSwapFiles_->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("IBAN"), tools::text(153), tools::text(154)});

    setWindowTitle(tools::text(102));
    pbAdd_->setText(tools::text(205));
    pbAnnuleren_->setText(tools::text(207));
    pbChoose_->setText(tools::text(204));
    pbDelete_->setText(tools::text(206));
    lbNaam_->setText(tools::text(177));

    UpdateLBswapFiles();

    const ParkedDataSets::Place place = ParkedDataSets::currentPlace();
    std::error_code ec;
    if (!DECLenFUNCT::fappDATA.empty() && fs::exists(place.dataFile, ec))
        tfNaam_->setText(qs(CAMTMT940::sGetBANKalgemeen("IBAN", place.dataFile)));
    else
        tfNaam_->setText(QStringLiteral("geen bankbestand geopend"));
}

void SWAPwindow::UpdateLBswapFiles() {
    lbSwapFiles_->clear();
    const ParkedDataSets::ListResult listed = ParkedDataSets::list(ParkedDataSets::currentPlace());
    if (listed.outcome == ParkedDataSets::Outcome::NoGeneralDb) {
        warn(this, qs(listed.error));  // why the list is empty
    } else if (!listed.error.empty()) {
        Platform::logDatabaseError("UpdateLBswapFiles", listed.error);
        warn(this, qtekst(TextId::ErrorWhileReading, "Fout bij het lezen") + QStringLiteral(": ") + qs(listed.error));
    }
    for (const auto& row : listed.rows)
        new QTreeWidgetItem(lbSwapFiles_, {qs(row.code), qs(row.name), qs(row.period), qs(row.date)});
}

void SWAPwindow::PBaddSWAP_Action() {
    using ParkedDataSets::Outcome;
    const ParkedDataSets::Result r = ParkedDataSets::park(ParkedDataSets::currentPlace(), tfNaam_->text().toStdString(),
                                                          ParkedDataSets::localDate());
    switch (r.outcome) {
        case Outcome::Done: UpdateLBswapFiles(); break;
        case Outcome::NoCode:
            ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                                  qtekst(TextId::CouldNotParkNo, "Parkeren mislukt: er kon geen code worden gemaakt."));
            break;
        case Outcome::Failed:
            ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                                  qtekst(TextId::CouldNotParkThe, "Parkeren mislukt: %1", {r.message}));
            UpdateLBswapFiles();
            break;
        case Outcome::NoGeneralDb: warn(this, qs(r.message)); break;
        default: break;  // no data set: nothing to park, nothing to say
    }
}

void SWAPwindow::PBchooseSWAP_Action() {
    using ParkedDataSets::Outcome;
    const QString code = ui::selectedCode(lbSwapFiles_);
    if (code.isEmpty()) return;
    const ParkedDataSets::Result r =
        ParkedDataSets::restore(ParkedDataSets::currentPlace(), code.toStdString(), replaceDataDatabase);
    switch (r.outcome) {
        case Outcome::Done: close(); break;
        case Outcome::Missing:
            ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                                  QStringLiteral("Bestand is niet meer aanwezig!"));
            UpdateLBswapFiles();
            break;
        case Outcome::RefusedCode:
            ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                                  qtekst(TextId::RestoreRefusedInvalidCode,
                                         "Terugzetten geweigerd: ongeldige code \"%1\".", {code.toStdString()}));
            break;
        case Outcome::Failed:
            ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                                  qtekst(TextId::CouldNotRestoreThe,
                                         "Terugzetten mislukt; de huidige gegevens zijn ongewijzigd: %1", {r.message}));
            UpdateLBswapFiles();
            break;
        case Outcome::NoGeneralDb: warn(this, qs(r.message)); break;
        default: break;
    }
}

void SWAPwindow::PBdeleteSWAP_Action() {
    using ParkedDataSets::Outcome;
    const QString code = ui::selectedCode(lbSwapFiles_);
    if (code.isEmpty()) return;
    const ParkedDataSets::Result r = ParkedDataSets::remove(ParkedDataSets::currentPlace(), code.toStdString());
    if (r.outcome == Outcome::RefusedCode)
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                              qtekst(TextId::DeleteRefusedInvalidCode, "Verwijderen geweigerd: ongeldige code \"%1\".",
                                     {code.toStdString()}));
    else if (r.outcome == Outcome::Failed)
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                              qtekst(TextId::CouldNotDeleteThe, "Verwijderen mislukt: %1", {r.message}));
    else if (r.outcome == Outcome::NoGeneralDb) {
        warn(this, qs(r.message));  // nothing was deleted
        return;
    }
    UpdateLBswapFiles();
    ui::clearListSelection(lbSwapFiles_);
}

void SWAPwindow::PBannuleren_Action() { close(); }
