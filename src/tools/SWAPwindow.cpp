#include "tools/SWAPwindow.h"
#include "ui/Tekst.h"

#include <QHeaderView>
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
#include "ui/Window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 686;
constexpr int kHeight = 542;

QString qs(const std::string& s) { return QString::fromStdString(s); }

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
    setObjectName(QStringLiteral("SWAPwindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    ui::setupFixedDialog(this, QStringLiteral("SWAP database"), kWidth, kHeight);

    lbSwapFiles_ = new QTreeWidget(this);
    lbSwapFiles_->setObjectName(QStringLiteral("LBswapFiles"));
    lbSwapFiles_->setGeometry(29, 30, 630, 305);
    lbSwapFiles_->setRootIsDecorated(false);
    lbSwapFiles_->setSelectionMode(QAbstractItemView::SingleSelection);
    lbSwapFiles_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lbSwapFiles_->setColumnCount(1);
    lbSwapFiles_->setHeaderHidden(true);
    lbSwapFiles_->header()->setSectionResizeMode(QHeaderView::Fixed);
    lbSwapFiles_->header()->setSectionsMovable(false);

    auto button = [this](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 365, 116, 32);
        return b;
    };
    pbAdd_ = button("PBaddSWAP", "Toevoegen", 198);
    pbChoose_ = button("PBchooseSWAP", "Kiezen", 24);
    pbDelete_ = button("PBdeleteSWAP", "Verwijderen", 383);

    lbNaam_ = new QLabel(QStringLiteral("Naam huidig bankbestand:"), this);
    lbNaam_->setObjectName(QStringLiteral("LBnaam"));
    lbNaam_->setGeometry(37, 425, 264, 20);
    lbNaam_->setTextFormat(Qt::PlainText);
    tfNaam_ = new QLineEdit(this);
    tfNaam_->setObjectName(QStringLiteral("TFnaam"));
    tfNaam_->setGeometry(313, 423, 346, 22);
    pbAnnuleren_ = button("PBannuleren", "Annuleren", 544);

    setTabOrder(lbSwapFiles_, pbAdd_);
    setTabOrder(pbAdd_, pbChoose_);
    setTabOrder(pbChoose_, pbDelete_);
    setTabOrder(pbDelete_, tfNaam_);
    setTabOrder(tfNaam_, pbAnnuleren_);
    ui::disableDefaultKeys(this);

    const struct {
        QPushButton* button;
        const char* routine;
        void (SWAPwindow::*handler)();
    } presses[] = {
        {pbAdd_, "PBaddSWAP_Action", &SWAPwindow::PBaddSWAP_Action},
        {pbChoose_, "PBchooseSWAP_Action", &SWAPwindow::PBchooseSWAP_Action},
        {pbDelete_, "PBdeleteSWAP_Action", &SWAPwindow::PBdeleteSWAP_Action},
    };
    for (const auto& p : presses)
        connect(p.button, &QPushButton::clicked, this,
                [this, p] { tools::runGuarded(this, p.routine, [this, p] { (this->*p.handler)(); }); });
    connect(pbAnnuleren_, &QPushButton::clicked, this, &SWAPwindow::PBannuleren_Action);

    Event_Open();
}

void SWAPwindow::Event_Open() {
    tools::placeOnMainWindow(this, true);
    lbSwapFiles_->setColumnCount(4);
    lbSwapFiles_->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("IBAN"), qtekst(TextId::Period, "Periode"),
                                   qtekst(TextId::Date, "Datum")});
    lbSwapFiles_->setHeaderHidden(false);
    const int inner = 630 - 20;  // the list less its vertical scroll bar
    const int widths[4] = {10, 45, 25, 20};
    for (int c = 0; c < 4; ++c) lbSwapFiles_->setColumnWidth(c, inner * widths[c] / 100);

    setWindowTitle(qtekst(TextId::SwapDatabase, "SWAP database"));
    pbAdd_->setText(qtekst(TextId::Add, "Toevoegen"));
    pbAnnuleren_->setText(qtekst(TextId::Cancel, "Annuleren"));
    pbChoose_->setText(qtekst(TextId::Choose, "Kiezen"));
    pbDelete_->setText(qtekst(TextId::Delete, "Verwijderen"));
    lbNaam_->setText(qtekst(TextId::NameOfCurrentBank, "Naam huidig bankbestand:"));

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
    if (!listed.error.empty()) Platform::logDatabaseError("UpdateLBswapFiles", listed.error);
    for (const auto& row : listed.rows)
        new QTreeWidgetItem(lbSwapFiles_, {qs(row.code), qs(row.name), qs(row.period), qs(row.date)});
}

QString SWAPwindow::selectedCode() const {
    const QList<QTreeWidgetItem*> chosen = lbSwapFiles_->selectedItems();
    return chosen.isEmpty() ? QString() : chosen.first()->text(0);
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
        default:  // no general database, no data set: nothing to park, nothing to say
            if (!r.message.empty()) Platform::logDatabaseError("PBaddSWAP_Action", r.message);
            break;
    }
}

void SWAPwindow::PBchooseSWAP_Action() {
    using ParkedDataSets::Outcome;
    const QString code = selectedCode();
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
        default:
            if (!r.message.empty()) Platform::logDatabaseError("PBchooseSWAP_Action", r.message);
            break;
    }
}

void SWAPwindow::PBdeleteSWAP_Action() {
    using ParkedDataSets::Outcome;
    const QString code = selectedCode();
    if (code.isEmpty()) return;
    const ParkedDataSets::Result r = ParkedDataSets::remove(ParkedDataSets::currentPlace(), code.toStdString());
    if (r.outcome == Outcome::RefusedCode)
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                              qtekst(TextId::DeleteRefusedInvalidCode, "Verwijderen geweigerd: ongeldige code \"%1\".",
                                     {code.toStdString()}));
    else if (r.outcome == Outcome::Failed)
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                              qtekst(TextId::CouldNotDeleteThe, "Verwijderen mislukt: %1", {r.message}));
    else if (r.outcome == Outcome::NoGeneralDb)
        return;
    UpdateLBswapFiles();
    lbSwapFiles_->clearSelection();
    lbSwapFiles_->setCurrentItem(nullptr);
}

void SWAPwindow::PBannuleren_Action() { close(); }
