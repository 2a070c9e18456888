#include "filters/FILTERwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "core/Globals.h"
#include "core/Platform.h"
#include "dialogs/Placement.h"
#include "store/ParkedDataSets.h"
#include "store/SavedFilters.h"
#include "ui/Dialogs.h"
#include "ui/ListWindow.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

void warn(QWidget* owner, const QString& text) {
    ui::dialogs().message(owner, ui::MessageIcon::Warning, QString(), text);
}

}  // namespace

void FILTERwindow::showModal(QWidget* parent) { instance(parent)->exec(); }

FILTERwindow* FILTERwindow::instance(QWidget* parent) {
    return ui::singleInstance<FILTERwindow>([parent] { return new FILTERwindow(parent); });
}

FILTERwindow::FILTERwindow(QWidget* parent) : QDialog(parent) {
    c_ = ui::buildListWindow(this, {"FILTERwindow", "Filters beheer", "LBfilters", "PBaddFILTER", "PBchooseFILTER",
                                    "PBdeleteFILTER", "Naam filter:"});
    c_.name->setMaxLength(1 << 20);  // no practical limit on the name

    // No exception leaves a press handler: it is logged and shown in a message box.
    ui::connectGuarded(c_.add, this, "PBaddFILTER_Action", [this] { PBaddFILTER_Action(); });
    ui::connectGuarded(c_.choose, this, "PBchooseFILTER_Action", [this] { PBchooseFILTER_Action(); });
    ui::connectGuarded(c_.remove, this, "PBdeleteFILTER_Action", [this] { PBdeleteFILTER_Action(); });
    ui::connectGuarded(c_.cancel, this, "PBannuleren_Action", [this] { PBannuleren_Action(); });

    Event_Open();
}

void FILTERwindow::Event_Open() {
    // Centred on the main window (whoever opened the list), never above or left of the screen.
    dialogs::centreOnMainWindow(this);
    ui::setListColumnWidths(c_.list, {10, 70, 20});
    c_.list->setHeaderLabels({QStringLiteral("ID"), qtekst(TextId::Name, "Naam"), qtekst(TextId::Date, "Datum")});

    storing_ = !DECLenFUNCT::sSHARE.empty();
    c_.add->setEnabled(storing_);
    c_.choose->setEnabled(!storing_);

    c_.cancel->setText(qtekst(TextId::Cancel, "Annuleren"));
    c_.remove->setText(qtekst(TextId::Delete, "Verwijderen"));
    c_.add->setText(qtekst(TextId::Add, "Toevoegen"));
    c_.choose->setText(qtekst(TextId::Choose, "Kiezen"));
    c_.nameLabel->setText(qtekst(TextId::FilterName, "Naam filter:"));
    setWindowTitle(qtekst(TextId::ManageFilters, "Filters beheer"));

    UpdateLBfilters();
}

void FILTERwindow::UpdateLBfilters() {
    c_.list->clear();
    const SavedFilters::ListResult listed = SavedFilters::list();
    switch (listed.outcome) {
        case SavedFilters::Outcome::Done: break;
        case SavedFilters::Outcome::NoDatabase:
            // Choosing needs the list: say why it is empty. Storing says it once, when the store fails.
            if (!storing_) warn(this, qs(listed.message));
            return;
        default:
            // The table is there but cannot be read: say so; the window stays usable.
            Platform::logDatabaseError("UpdateLBfilters", listed.message);
            warn(this,
                 qtekst(TextId::ErrorWhileReading, "Fout bij het lezen") + QStringLiteral(": ") + qs(listed.message));
            return;
    }
    for (const SavedFilters::Row& row : listed.rows)
        new QTreeWidgetItem(c_.list, {qs(row.code), qs(row.name), qs(row.date)});
}

void FILTERwindow::PBaddFILTER_Action() {
    if (!c_.add->isEnabled()) return;
    const std::string name = c_.name->text().toStdString();
    if (name.empty()) {  // a name of blanks counts as a name
        warn(this, qtekst(TextId::PleaseGiveTheFilter, "Geef de filter eerst een naam."));
        return;
    }
    const SavedFilters::AddResult r = SavedFilters::add(name, DECLenFUNCT::sSHARE, ParkedDataSets::localDate());
    if (r.outcome == SavedFilters::Outcome::NoDatabase) {
        // The settings file did not open: its sentence says which and why.
        warn(this, qtekst(TextId::ErrorWhileStoring1, "Fout bij het opslaan: %1", {r.message}));
    } else if (r.outcome != SavedFilters::Outcome::Done) {
        // Nothing was stored: say so rather than close as if it had been, and what stays.
        warn(this, qtekst(TextId::TheFilter1Was,
                          "Het filter '%1' is niet bewaard: het instellingenbestand %2 kan niet worden beschreven "
                          "(%3); het filter blijft zoals het is in het slimme filter, maar staat niet in de lijst van "
                          "bewaarde filters.",
                          {name, DECLenFUNCT::DBfolderALG.string(), r.message}));
    }
    DECLenFUNCT::sSHARE.clear();
    close();
}

void FILTERwindow::PBchooseFILTER_Action() {
    if (!c_.choose->isEnabled()) return;
    if (c_.list->selectedItems().isEmpty()) return;
    const SavedFilters::JsonResult r = SavedFilters::json(ui::selectedCode(c_.list).toStdString());
    switch (r.outcome) {
        case SavedFilters::Outcome::Done:
            DECLenFUNCT::sSHARE = r.json;
            close();
            break;
        case SavedFilters::Outcome::NotFound:  // gone meanwhile: show what is there now
            UpdateLBfilters();
            break;
        case SavedFilters::Outcome::Failed:
            Platform::logDatabaseError("PBchooseFILTER_Action", r.message);
            warn(this, qtekst(TextId::ErrorWhileReading, "Fout bij het lezen") + QStringLiteral(": ") + qs(r.message));
            break;
        case SavedFilters::Outcome::NoDatabase: warn(this, qs(r.message)); break;
    }
}

void FILTERwindow::PBdeleteFILTER_Action() {
    if (c_.list->selectedItems().isEmpty()) return;
    const QString name = c_.list->selectedItems().front()->text(1);
    const SavedFilters::RemoveResult r = SavedFilters::remove(ui::selectedCode(c_.list).toStdString());
    if (r.outcome == SavedFilters::Outcome::NoDatabase) {
        warn(this, qs(r.message));  // nothing was deleted
        return;
    }
    if (r.outcome == SavedFilters::Outcome::Failed)
        warn(this, qtekst(TextId::TheSavedFilter1,
                          "Het bewaarde filter '%1' is niet verwijderd: het instellingenbestand %2 kan niet worden "
                          "beschreven (%3); het blijft in de lijst.",
                          {name.toStdString(), DECLenFUNCT::DBfolderALG.string(), r.message}));
    UpdateLBfilters();
    ui::clearListSelection(c_.list);
}

void FILTERwindow::PBannuleren_Action() {
    DECLenFUNCT::sSHARE.clear();
    close();
}
