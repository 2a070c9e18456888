#include "filters/FILTERwindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

#include "core/Globals.h"
#include "core/Platform.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/Placement.h"
#include "store/ParkedDataSets.h"
#include "store/SavedFilters.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace {

constexpr int kWidth = 686;
constexpr int kHeight = 542;
constexpr int kListWidth = 630;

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
    setObjectName(QStringLiteral("FILTERwindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    ui::setupFixedDialog(this, QStringLiteral("Filters beheer"), kWidth, kHeight);

    lbFilters_ = new QTreeWidget(this);
    lbFilters_->setObjectName(QStringLiteral("LBfilters"));
    lbFilters_->setGeometry(29, 30, kListWidth, 305);
    lbFilters_->setRootIsDecorated(false);
    lbFilters_->setSelectionMode(QAbstractItemView::SingleSelection);
    lbFilters_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbFilters_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lbFilters_->setColumnCount(1);
    lbFilters_->setHeaderHidden(true);
    lbFilters_->header()->setSectionResizeMode(QHeaderView::Fixed);
    lbFilters_->header()->setSectionsMovable(false);
    lbFilters_->header()->setSectionsClickable(false);

    auto button = [this](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 365, 116, 32);
        return b;
    };
    pbAdd_ = button("PBaddFILTER", "Toevoegen", 198);
    pbChoose_ = button("PBchooseFILTER", "Kiezen", 24);
    pbDelete_ = button("PBdeleteFILTER", "Verwijderen", 383);

    lbNaam_ = new QLabel(QStringLiteral("Naam filter:"), this);
    lbNaam_->setObjectName(QStringLiteral("LBnaam"));
    lbNaam_->setGeometry(37, 425, 264, 20);
    lbNaam_->setTextFormat(Qt::PlainText);
    tfNaam_ = new QLineEdit(this);
    tfNaam_->setObjectName(QStringLiteral("TFnaam"));
    tfNaam_->setGeometry(313, 423, 346, 22);
    tfNaam_->setMaxLength(1 << 20);  // no practical limit on the name
    pbAnnuleren_ = button("PBannuleren", "Annuleren", 544);

    setTabOrder(lbFilters_, pbAdd_);
    setTabOrder(pbAdd_, pbChoose_);
    setTabOrder(pbChoose_, pbDelete_);
    setTabOrder(pbDelete_, tfNaam_);
    setTabOrder(tfNaam_, pbAnnuleren_);
    ui::disableDefaultKeys(this);

    // No exception leaves a press handler: it is logged and shown in a message box.
    const struct {
        QPushButton* button;
        const char* routine;
        void (FILTERwindow::*handler)();
    } presses[] = {
        {pbAdd_, "PBaddFILTER_Action", &FILTERwindow::PBaddFILTER_Action},
        {pbChoose_, "PBchooseFILTER_Action", &FILTERwindow::PBchooseFILTER_Action},
        {pbDelete_, "PBdeleteFILTER_Action", &FILTERwindow::PBdeleteFILTER_Action},
        {pbAnnuleren_, "PBannuleren_Action", &FILTERwindow::PBannuleren_Action},
    };
    for (const auto& p : presses)
        connect(p.button, &QPushButton::clicked, this, [this, p] {
            try {
                (this->*p.handler)();
            } catch (const std::exception& e) {
                Platform::logUnexpectedError(p.routine, e.what());
                warn(this, qtekst(TextId::AnUnexpectedErrorOccurred, "Onverwachte fout: %1", {e.what()}));
            }
        });

    Event_Open();
}

void FILTERwindow::Event_Open() {
    // Centred on the main window (whoever opened the list), never above or left of the screen.
    const QRect main = dialogs::mainWindowBounds(nullptr);
    if (main.isValid()) {
        const QPoint at = dialogs::centredOn(main, size());
        move(std::max(at.x(), 0), std::max(at.y(), 0));
    } else {
        dialogs::centreOnMainScreen(this);
    }

    lbFilters_->setColumnCount(3);
    lbFilters_->setHeaderLabels({QStringLiteral("ID"), qtekst(TextId::Name, "Naam"), qtekst(TextId::Date, "Datum")});
    lbFilters_->setHeaderHidden(false);
    const int inner = kListWidth - 20;  // the list less its vertical scroll bar
    const int widths[3] = {10, 70, 20};
    for (int c = 0; c < 3; ++c) lbFilters_->setColumnWidth(c, inner * widths[c] / 100);

    const bool storing = !DECLenFUNCT::sSHARE.empty();
    pbAdd_->setEnabled(storing);
    pbChoose_->setEnabled(!storing);

    pbAnnuleren_->setText(qtekst(TextId::Cancel, "Annuleren"));
    pbDelete_->setText(qtekst(TextId::Delete, "Verwijderen"));
    pbAdd_->setText(qtekst(TextId::Add, "Toevoegen"));
    pbChoose_->setText(qtekst(TextId::Choose, "Kiezen"));
    lbNaam_->setText(qtekst(TextId::FilterName, "Naam filter:"));
    setWindowTitle(qtekst(TextId::ManageFilters, "Filters beheer"));

    UpdateLBfilters();
}

void FILTERwindow::UpdateLBfilters() {
    lbFilters_->clear();
    const SavedFilters::ListResult listed = SavedFilters::list();
    if (listed.outcome == SavedFilters::Outcome::Failed) {
        // The table is there but cannot be read: say so; the window stays usable.
        Platform::logDatabaseError("UpdateLBfilters", listed.message);
        warn(this, qtekst(TextId::ErrorWhileReading, "Fout bij het lezen") + QStringLiteral(": ") + qs(listed.message));
        return;
    }
    for (const SavedFilters::Row& row : listed.rows)
        new QTreeWidgetItem(lbFilters_, {qs(row.code), qs(row.name), qs(row.date)});
}

QString FILTERwindow::selectedCode() const {
    const QList<QTreeWidgetItem*> chosen = lbFilters_->selectedItems();
    return chosen.isEmpty() ? QString() : chosen.first()->text(0);
}

void FILTERwindow::PBaddFILTER_Action() {
    if (!pbAdd_->isEnabled()) return;
    const std::string name = tfNaam_->text().toStdString();
    if (name.empty()) {  // a name of blanks counts as a name
        warn(this, qtekst(TextId::PleaseGiveTheFilter, "Geef de filter eerst een naam."));
        return;
    }
    const SavedFilters::AddResult r = SavedFilters::add(name, DECLenFUNCT::sSHARE, ParkedDataSets::localDate());
    if (r.outcome != SavedFilters::Outcome::Done) {
        // Nothing was stored: say so rather than close as if it had been.
        Platform::logDatabaseError("PBaddFILTER_Action", r.message);
        warn(this, qtekst(TextId::ErrorWhileStoring1, "Fout bij het opslaan: %1", {r.message}));
    }
    DECLenFUNCT::sSHARE.clear();
    close();
}

void FILTERwindow::PBchooseFILTER_Action() {
    if (!pbChoose_->isEnabled()) return;
    if (lbFilters_->selectedItems().isEmpty()) return;
    const SavedFilters::JsonResult r = SavedFilters::json(selectedCode().toStdString());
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
        case SavedFilters::Outcome::NoDatabase: break;
    }
}

void FILTERwindow::PBdeleteFILTER_Action() {
    if (lbFilters_->selectedItems().isEmpty()) return;
    const SavedFilters::RemoveResult r = SavedFilters::remove(selectedCode().toStdString());
    if (r.outcome == SavedFilters::Outcome::NoDatabase) return;
    if (r.outcome == SavedFilters::Outcome::Failed) Platform::logDatabaseError("PBdeleteFILTER_Action", r.message);
    UpdateLBfilters();
    lbFilters_->clearSelection();
    lbFilters_->setCurrentItem(nullptr);
}

void FILTERwindow::PBannuleren_Action() {
    DECLenFUNCT::sSHARE.clear();
    close();
}
