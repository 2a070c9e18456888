/*
 * Lets the user park, restore and delete copies of the open data set through one list window.
 * Building the window fills the list and the name field; the button handlers then call
 * ParkedDataSets, with the selected row's code where a copy is meant, and turn its outcome into a
 * message, a fresh list or both. Restoring has an extra gate, mayReplaceCurrent, which may itself
 * park the current set through the same parkCurrent the Add button uses. The place of the files is
 * asked for anew in each operation, not kept in the window.
 */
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
#include "store/DataSetChange.h"
#include "store/DataSetGuard.h"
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
    // An empty return stands for success, so a failure without detail gets a fixed text; otherwise
    // it would pass for a finished copy.
    const KvsTransfer::Result r = KvsTransfer::importDataDatabase(source, dataFile);
    if (r.ok()) return {};
    return r.detail.empty() ? std::string("copy failed") : r.detail;
}

}  // namespace

SWAPwindow* SWAPwindow::instance(QWidget* parent) {
    return ui::singleInstance<SWAPwindow>([parent] { return new SWAPwindow(parent); });
}

SWAPwindow::SWAPwindow(QWidget* parent) : QDialog(parent) {
    c_ = ui::buildListWindow(this, {"SWAPwindow", "SWAP database", "LBswapFiles", "PBaddSWAP", "PBchooseSWAP",
                                    "PBdeleteSWAP", "Naam huidig bankbestand:"});
    ui::connectGuarded(c_.add, this, "PBaddSWAP_Action", [this] { PBaddSWAP_Action(); });
    ui::connectGuarded(c_.choose, this, "PBchooseSWAP_Action", [this] { PBchooseSWAP_Action(); });
    ui::connectGuarded(c_.remove, this, "PBdeleteSWAP_Action", [this] { PBdeleteSWAP_Action(); });
    ui::connectGuarded(c_.cancel, this, "PBannuleren_Action", [this] { PBannuleren_Action(); });

    Event_Open();
}

void SWAPwindow::Event_Open() {
    tools::placeOnMainWindow(this, true);
    // Four columns sharing 100: ID, IBAN, period, date. UpdateLBswapFiles fills them in this
    // order, and the choose and delete handlers read column 1 as the name.
    ui::setListColumnWidths(c_.list, {10, 45, 25, 20});
    c_.list->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("IBAN"), qtekst(TextId::Period, "Periode"),
                              qtekst(TextId::Date, "Datum")});

    setWindowTitle(qtekst(TextId::SwapDatabase, "SWAP database"));
    c_.add->setText(qtekst(TextId::Add, "Toevoegen"));
    c_.cancel->setText(qtekst(TextId::Cancel, "Annuleren"));
    c_.choose->setText(qtekst(TextId::Choose, "Kiezen"));
    c_.remove->setText(qtekst(TextId::Delete, "Verwijderen"));
    c_.nameLabel->setText(qtekst(TextId::NameOfCurrentBank, "Naam huidig bankbestand:"));

    UpdateLBswapFiles();

    const ParkedDataSets::Place place = ParkedDataSets::currentPlace();
    std::error_code ec;
    // The error_code overload does not throw: a path that cannot be examined counts as no open
    // file. The name put in the field here is also what parking uses unless the user edits it.
    if (!DECLenFUNCT::fappDATA.empty() && fs::exists(place.dataFile, ec))
        c_.name->setText(qs(CAMTMT940::sGetBANKalgemeen("IBAN", place.dataFile)));
    else
        c_.name->setText(qtekst(TextId::NoBankFileOpened, "geen bankbestand geopend"));
}

void SWAPwindow::UpdateLBswapFiles() {
    c_.list->clear();
    const ParkedDataSets::ListResult listed = ParkedDataSets::list(ParkedDataSets::currentPlace());
    // NoGeneralDb is only shown to the user; another error is logged as well. Rows that came along
    // with an error are still listed below.
    if (listed.outcome == ParkedDataSets::Outcome::NoGeneralDb) {
        warn(this, qs(listed.error));  // why the list is empty
    } else if (!listed.error.empty()) {
        Platform::logDatabaseError("UpdateLBswapFiles", listed.error);
        warn(this, qtekst(TextId::ErrorWhileReading, "Fout bij het lezen") + QStringLiteral(": ") + qs(listed.error));
    }
    // Each item is created with the list as its parent, so the list owns it and clear() above
    // deletes it on the next refill.
    for (const auto& row : listed.rows)
        new QTreeWidgetItem(c_.list, {qs(row.code), qs(row.name), qs(row.period), qs(row.date)});
}

void SWAPwindow::PBaddSWAP_Action() { parkCurrent(); }

bool SWAPwindow::parkCurrent() {
    using ParkedDataSets::Outcome;
    // The name is read from the field at this moment, so an edit made just before counts, also
    // when parking is started from the question in mayReplaceCurrent.
    const ParkedDataSets::Result r = ParkedDataSets::park(ParkedDataSets::currentPlace(), c_.name->text().toStdString(),
                                                          ParkedDataSets::localDate());
    // Only Done gives true. mayReplaceCurrent relies on this: any other outcome stops the
    // replacement that was waiting for the copy.
    switch (r.outcome) {
        case Outcome::Done: UpdateLBswapFiles(); return true;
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
    return false;
}

bool SWAPwindow::mayReplaceCurrent(const QString& code, const QString& name) {
    const ParkedDataSets::Place place = ParkedDataSets::currentPlace();
    std::error_code ec;
    // A copy that is gone replaces nothing (the restore says so), and a parked set loses nothing.
    if (!ParkedDataSets::isSafeCode(code.toStdString()) ||
        !fs::is_regular_file(ParkedDataSets::parkedFile(place, code.toStdString()), ec))
        return true;
    // A set that cannot be opened is kept under another name first; another user's is never replaced.
    const DataSetGuard::Clearance cleared = DataSetGuard::clearForReplacement(place.dataFile);
    // A message can come with either verdict: as information when the replacement may go on, as a
    // warning when it stops here.
    if (!cleared.message.empty())
        ui::dialogs().message(this, cleared.mayReplace ? ui::MessageIcon::Information : ui::MessageIcon::Warning,
                              QString(), qs(cleared.message));
    if (!cleared.mayReplace) return false;
    // Only NotParked leads to the question; any other state lets the restore go ahead unasked.
    if (ParkedDataSets::currentState(place) != ParkedDataSets::CurrentState::NotParked) return true;
    std::string current = CAMTMT940::sGetBANKalgemeen("IBAN", place.dataFile);
    if (current.empty()) current = place.dataFile.filename().string();
    // Code 12 with the name NL01 reads "12 (NL01)" in the question.
    const std::string incoming = code.toStdString() + " (" + name.toStdString() + ")";
    const ui::Answer answer = ui::dialogs().choose(
        this, ui::MessageIcon::Warning, qtekst(TextId::SwapDatabase, "SWAP database"),
        qtekst(TextId::TheOpenBankFile,
               "Het geopende bankbestand \"%1\" is niet geparkeerd, of is gewijzigd sinds het parkeren. Wat moet ermee "
               "gebeuren voordat \"%2\" het vervangt?",
               {ParkedDataSets::namedAccounts(current), incoming}),
        qtekst(TextId::ParkFirstKeepsIt,
               "Eerst parkeren bewaart het onder de naam uit het veld \"Naam huidig bankbestand\". Vervangen zonder "
               "parkeren verwijdert het definitief."),
        {qtekst(TextId::ParkFirst, "Eerst parkeren"), qtekst(TextId::Cancel, "Annuleren"),
         qtekst(TextId::ReplaceWithoutParking, "Vervangen zonder parkeren")});
    // Yes is the park-first button and No is replacing without parking. Cancel, or any other
    // answer, makes the comparison below false, so the restore does not start.
    if (answer == ui::Answer::Yes) return parkCurrent();  // a copy that failed: nothing is replaced
    return answer == ui::Answer::No;
}

void SWAPwindow::PBchooseSWAP_Action() {
    using ParkedDataSets::Outcome;
    const QString code = ui::selectedCode(c_.list);
    if (code.isEmpty()) return;
    if (!mayReplaceCurrent(code, c_.list->selectedItems().first()->text(1))) return;
    // Reached only when the current set may go. restore is given replaceDataDatabase as the step
    // that puts the copy in place, so the file itself is replaced by KvsTransfer's import.
    const ParkedDataSets::Result r =
        ParkedDataSets::restore(ParkedDataSets::currentPlace(), code.toStdString(), replaceDataDatabase);
    switch (r.outcome) {
        case Outcome::Done:
            // Announced only after Done and before close(), so the change is reported before the
            // caller of this modal window goes on.
            DataSetChange::dataSetChanged(ParkedDataSets::currentPlace().dataFile);
            close();
            break;
        case Outcome::Missing:
            ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                                  qtekst(TextId::FileNoLongerPresent, "Bestand is niet meer aanwezig!"));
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
    const QString code = ui::selectedCode(c_.list);
    if (code.isEmpty()) return;
    const std::string name = c_.list->selectedItems().first()->text(1).toStdString();
    // Only Yes goes on; any other answer leaves the copy in place.
    if (ui::dialogs().confirm(this, ui::MessageIcon::Warning, qtekst(TextId::SwapDatabase, "SWAP database"),
                              qtekst(TextId::DeleteParkedBankFile, "Geparkeerd bankbestand %1 (%2) definitief verwijderen?",
                                     {code.toStdString(), name}),
                              qtekst(TextId::ThisCopyCanNo, "Deze kopie kan daarna niet meer worden teruggezet."),
                              {qtekst(TextId::Delete, "Verwijderen"), qtekst(TextId::Cancel, "Annuleren")}) !=
        ui::Answer::Yes)
        return;
    const ParkedDataSets::Result r = ParkedDataSets::remove(ParkedDataSets::currentPlace(), code.toStdString());
    if (r.outcome == Outcome::RefusedCode)
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                              qtekst(TextId::DeleteRefusedInvalidCode, "Verwijderen geweigerd: ongeldige code \"%1\".",
                                     {code.toStdString()}));
    else if (r.outcome == Outcome::Failed)
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                              qtekst(TextId::CouldNotDeleteThe, "Verwijderen mislukt: %1", {r.message}));
    else if (r.outcome == Outcome::NoGeneralDb) {
        // Returns before the refill, which could meet the same outcome and warn a second time.
        warn(this, qs(r.message));  // nothing was deleted
        return;
    }
    UpdateLBswapFiles();
    // With no row selected, Choose and Delete return early, so a second press cannot hit another
    // copy.
    ui::clearListSelection(c_.list);
}

void SWAPwindow::PBannuleren_Action() { close(); }
