/*
 * Shows the accounts stored in data.sqlite and renames the selected one. showbanks alone fills the
 * list: the constructor reaches it through Event_Open, and PBhernoem_Action calls it again after a
 * rename attempt. The prompt exchanges its text through the globals sSHARE and sVALUE, which must
 * be set before it is asked.
 */
#include "tools/WindowSHOWbankacc.h"
#include "ui/Tekst.h"

#include <QListWidget>
#include <QPushButton>

#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "results/ADFtextInputWindow.h"
#include "store/AccountRename.h"
#include "store/DataSetChange.h"
#include "tools/ToolWindowSupport.h"
#include "ui/Dialogs.h"
#include "ui/Window.h"

namespace {
// Built anew at each call, so it follows the current value of fappDATA.
std::filesystem::path dataFile() { return DECLenFUNCT::fappDATA / "data.sqlite"; }
}  // namespace

WindowSHOWbankacc* WindowSHOWbankacc::instance(QWidget* parent) {
    return ui::singleInstance<WindowSHOWbankacc>([parent] { return new WindowSHOWbankacc(parent); });
}

WindowSHOWbankacc::WindowSHOWbankacc(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("WindowSHOWbankacc"));
    setAttribute(Qt::WA_DeleteOnClose);
    ui::setupFixedDialog(this, QStringLiteral("Bankrekeningen beheer"), 550, 272);

    lbBankrekening_ = new QListWidget(this);
    lbBankrekening_->setObjectName(QStringLiteral("LBbankrekening"));
    lbBankrekening_->setGeometry(27, 20, 340, 232);
    lbBankrekening_->setSelectionMode(QAbstractItemView::SingleSelection);
    lbBankrekening_->setDragDropMode(QAbstractItemView::NoDragDrop);
    lbBankrekening_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    pbOk_ = new QPushButton(QStringLiteral("OK"), this);
    pbOk_->setObjectName(QStringLiteral("PBok"));
    pbOk_->setGeometry(396, 217, 134, 28);
    pbHernoem_ = new QPushButton(QStringLiteral("Hernoemen"), this);
    pbHernoem_->setObjectName(QStringLiteral("PBhernoem"));
    pbHernoem_->setGeometry(396, 80, 134, 28);
    setTabOrder(lbBankrekening_, pbOk_);
    setTabOrder(pbOk_, pbHernoem_);
    ui::disableDefaultKeys(this);

    connect(pbOk_, &QPushButton::clicked, this, &WindowSHOWbankacc::PBok_Action);
    connect(pbHernoem_, &QPushButton::clicked, this,
            [this] { ui::runGuarded(this, "PBhernoem_Action", [this] { PBhernoem_Action(); }); });
    // Comes last because it sets captions and fills the list, for which the controls must exist.
    Event_Open();
}

void WindowSHOWbankacc::Event_Open() {
    tools::placeOnMainWindow(this, true);
    setWindowTitle(qtekst(TextId::ManageBankAccounts, "Bankrekeningen beheer"));
    pbHernoem_->setText(qtekst(TextId::Rename, "Hernoemen"));
    pbOk_->setText(qtekst(TextId::OK, "OK"));
    showbanks();
}

void WindowSHOWbankacc::showbanks() {
    lbBankrekening_->clear();
    const AccountRename::Accounts accounts = AccountRename::listAccounts(dataFile());
    // An error goes to the log and not to the user; identifiers returned along with it are still
    // listed.
    if (!accounts.error.empty()) Platform::logDatabaseError("showbanks", accounts.error);
    for (const auto& id : accounts.ids) lbBankrekening_->addItem(QString::fromStdString(id));
}

void WindowSHOWbankacc::PBhernoem_Action() {
    using namespace DECLenFUNCT;
    QListWidgetItem* chosen = nullptr;
    for (int i = 0; i < lbBankrekening_->count(); ++i)
        if (lbBankrekening_->item(i)->isSelected()) {
            chosen = lbBankrekening_->item(i);
            break;
        }
    if (!chosen) return;
    // The identifier is copied out of the item, since showbanks() clears the list, which deletes
    // its items and leaves chosen dangling.
    const std::string oldId = chosen->text().toStdString();
    // sSHARE takes the question in and brings the answer back, so it has to be read straight after
    // the prompt.
    sSHARE = tekst(TextId::EnterTheNewName, "Geef de nieuwe naam van de rekening:");
    sVALUE = oldId;
    ADFtextInputWindow::ask(this);
    const std::string newId = trim(sSHARE);
    sSHARE = newId;
    // With "Main" as the old name, "Main " is trimmed to the same text and stops here, while
    // "main" goes on to the rename.
    if (newId == oldId) return;  // letter for letter: a change of case is a rename
    if (newId.empty()) {
        showbanks();
        return;
    }
    // dataSetChanged is called only after a successful rename; a failure shows the reason from
    // r.message instead.
    const AccountRename::Result r = AccountRename::renameAccount(dataFile(), oldId, newId);
    if (!r.ok)
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                              qtekst(TextId::CouldNotRenameThe, "Hernoemen mislukt: %1", {r.message}));
    else
        DataSetChange::dataSetChanged(dataFile());
    // Runs after success and failure alike, so the list shows what is stored and no row stays
    // selected.
    showbanks();
}

void WindowSHOWbankacc::PBok_Action() { close(); }
