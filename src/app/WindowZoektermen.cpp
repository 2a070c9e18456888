/*
 * Lets the user edit search-term groups and their terms, kept in the tables Zoekgroep and
 * Zoektermen of the settings database. Selecting a group on the left fills the term list on the
 * right; check boxes, double clicks and context menus make the changes. A change is written at
 * once, so OK only closes the window, and after an addition, rename or deletion the list is read
 * again from the database. Rows are found by their displayed text, not by an id. Built-in groups
 * can be switched on and off, but their names and terms are kept.
 */
#include "app/WindowZoektermen.h"

#include <QCursor>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <optional>

#include "analyses/Screening.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "results/ADFtextInputWindow.h"
#include "store/DatasetCache.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace {

// The editor's texts: list texts of the language table, one item per line, in the order of these enums.
enum Caption { kGroupsBox, kActive, kGroupName, kYes, kCancel };
// The enum value is the line number, counted from 0: kYes is 3 and picks "Ja". A line added or
// moved here needs the same change in the enum.
constexpr const char* kCaptions = "Zoektermgroepen\nActief\nGroepsnaam\nJa\nAnnuleer";
// In the order of SearchTermAction's values, which addItem uses as line numbers.
constexpr const char* kMenuItems =
    "Nieuwe groep toevoegen\nGroep verwijderen\nZoekterm toevoegen\nZoekterm verwijderen";
enum Message {
    kNoConnection,
    kNoConnectionNewGroup,
    kGroupKept,
    kDeleteGroup,
    kNewGroupName,
    kGroupExists,
    kBuiltInGroupKept,
    kRenameGroup,
    kBuiltInTermsKept,
    kNewTerm,
    kTermExists,
    kDeleteTerm,
    kBuiltInTermKept,
    kChangeTerm,
    kTermExistsHere
};
constexpr const char* kMessages =
    "Kan geen verbinding maken met de database.\nKon geen verbinding maken met de database.\nDeze groep mag niet "
    "worden verwijderd.\nWeet je zeker dat je de groep '%1' wilt verwijderen?\nVoer de naam van de nieuwe groep "
    "in:\nDeze groep bestaat al.\nStandaardgroepen mogen niet worden aangepast.\nVoer een nieuwe naam in voor de "
    "groep:\nStandaardgroepen kunnen niet worden aangepast.\nVoer de zoekterm in die je wilt toevoegen:\nDeze "
    "zoekterm bestaat al in de groep.\nWeet je zeker dat je deze zoekterm wilt verwijderen: %1\nZoektermen in "
    "standaardgroepen mogen niet worden aangepast.\nVoer een nieuwe zoekterm in:\nDeze zoekterm bestaat al in deze "
    "groep.";
enum Failure {
    kReadGroups,
    kReadTerms,
    kSwitchGroup,
    kAddGroup,
    kRenameGroupFailed,
    kDeleteGroupFailed,
    kAddTerm,
    kDeleteTermFailed,
    kChangeTermFailed
};
constexpr const char* kFailures =
    "Fout bij ophalen van groepen: %1\nFout bij ophalen van zoektermen: %1\nFout bij updaten van GroepAanUit: "
    "%1\nFout bij toevoegen van groep: %1\nFout bij aanpassen van groep: %1\nFout bij verwijderen van groep: "
    "%1\nFout bij toevoegen van zoekterm: %1\nFout bij verwijderen van zoekterm: %1\nFout bij aanpassen van "
    "zoekterm: %1";

QString caption(Caption which) { return qtekstRegel(TextId::SearchTermGroupsActive, which, kCaptions); }

std::string text(Message which, std::string_view arg = {}) {
    return tekstRegel(TextId::CannotConnectToThe, which, kMessages, {arg});
}

// Builds the sentence shown for a database error. A failed read, or a failed change without a
// recognised cause, gives the line of kFailures with the database's own text in place of %1; a
// change refused for a recognised cause gives a sentence with the settings file and that cause.
std::string failure(Failure which, const DbError& e) {
    const std::string reason = DECLenFUNCT::generalDbWriteReason(e);
    // A cause counts as recognised when the reason differs from the catch-all sentence, so the
    // text id and wording here must match the sentence generalDbWriteReason falls back on. If they
    // drift apart, every failed change would be reported as an unwritable file.
    const bool refused = reason != tekst(TextId::AnUnexpectedDatabaseError, "een onverwachte fout van de database");
    if (which == kReadGroups || which == kReadTerms || !refused)
        return tekstRegel(TextId::ErrorWhileReadingThe, which, kFailures, {e.what()});
    // A change the settings file did not take (it or its folder may only be read, a full disk): one
    // sentence that says so in our own words.
    Platform::logDatabaseError("WindowZoektermen", e.what());
    return tekst(TextId::TheSearchTermsWere,
                 "De zoektermen zijn niet gewijzigd: het instellingenbestand %1 kan niet worden beschreven (%2); ze "
                 "blijven zoals ze waren.",
                 {DECLenFUNCT::DBfolderALG.string(), reason});
}

// A context-menu item: its caption in the current language, its action in the item's data.
void addItem(QMenu& menu, SearchTermAction action) {
    QAction* item =
        menu.addAction(qtekstRegel(TextId::AddNewGroupDelete, static_cast<std::size_t>(action), kMenuItems));
    // The number travels with the item and actionOf turns it back into the action, so the handlers
    // do not depend on the caption's language.
    item->setData(static_cast<int>(action));
}

SearchTermAction actionOf(const QAction* item) { return static_cast<SearchTermAction>(item->data().toInt()); }

QString qs(const std::string& s) { return QString::fromStdString(s); }

// This thread's keyed connection of the settings store (deriving the key per action is slow);
// nullptr when the general database does not open.
Db* openGeneral() { return DECLenFUNCT::settingsConnection().db; }

// The cached search-term results were found with the terms as they were: after a change they would
// show hits of a term list that no longer holds, so they go (the next choice scans again).
void forgetSearchTermResults() { DatasetCACHE::DatasetCacheRemove({DatasetCACHE::kZOEKT, DatasetCACHE::kZOEKTD}); }

// A list box as the editor lays it out: single-row selection, no horizontal scroll bar, fixed
// columns, a context menu of our own.
QTableWidget* makeList(QWidget* parent) {
    auto* list = new QTableWidget(parent);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setDragEnabled(false);
    list->setShowGrid(false);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setSectionsMovable(false);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One column without a header is what the term list keeps; Event_Open gives the group list its
    // second column and shows its header.
    list->setColumnCount(1);
    list->horizontalHeader()->setStretchLastSection(true);
    list->horizontalHeader()->hide();
    return list;
}

}  // namespace

WindowZoektermen* WindowZoektermen::instance(QWidget* parent) {
    return ui::singleInstance<WindowZoektermen>([parent] { return new WindowZoektermen(parent); });
}

void WindowZoektermen::showEditor(QWidget* parent) {
    WindowZoektermen* w = instance(parent);
    // The window has WA_DeleteOnClose, so w may already be destroyed when exec returns and must
    // not be used after it.
    w->exec();
}

WindowZoektermen::WindowZoektermen(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("WindowZoektermen"));
    setWindowTitle(qtekst(TextId::EditSearchTerms, "Zoektermen bewerken"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    // The controls keep their places when the window grows; at its design size, the smallest it
    // takes, the lists and the OK button are whole.
    setMinimumSize(690, 550);
    setMaximumSize(32000, 32000);
    resize(690, 550);
    setModal(true);

    gbGroepen_ = new QGroupBox(caption(kGroupsBox), this);
    gbGroepen_->setGeometry(20, 20, 296, 475);
    lbGroup_ = makeList(gbGroepen_);
    lbGroup_->setObjectName(QStringLiteral("LBgroup"));
    // A child's position is relative to its group box, so the box's origin is taken off the window
    // position: 31 - 20 = 11 and 56 - 20 = 36. The term list is placed the same way from its own
    // box at 340, 20.
    lbGroup_->setGeometry(31 - 20, 56 - 20, 273, 419);
    gbTermen_ = new QGroupBox(qtekst(TextId::SearchTerms, "Zoektermen"), this);
    gbTermen_->setGeometry(340, 20, 330, 475);
    lbZoekterm_ = makeList(gbTermen_);
    lbZoekterm_->setObjectName(QStringLiteral("LBzoekterm"));
    lbZoekterm_->setGeometry(352 - 340, 56 - 20, 298, 412);
    pbOk_ = new QPushButton(qtekst(TextId::OK, "OK"), this);
    pbOk_->setGeometry(537, 507, 120, 30);
    setTabOrder(lbGroup_, lbZoekterm_);
    setTabOrder(lbZoekterm_, pbOk_);
    ui::disableDefaultKeys(this);

    connect(lbGroup_, &QTableWidget::itemSelectionChanged, this, [this] { LBgroup_Change(); });
    connect(lbGroup_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // itemChanged is raised for items set by the program as well as for a user's click;
        // filling_ tells the two apart.
        if (!filling_ && item) LBgroup_CellAction(item->row(), item->column());
    });
    connect(lbGroup_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { LBgroup_DoubleClick(); });
    connect(lbGroup_, &QWidget::customContextMenuRequested, this, [this](const QPoint&) {
        QMenu menu(this);
        if (!LBgroup_ConstructContextualMenu(menu)) return;
        // A menu closed without a choice answers a null action, and nothing happens.
        if (QAction* chosen = menu.exec(QCursor::pos())) LBgroup_ContextualMenuAction(actionOf(chosen));
    });
    connect(lbZoekterm_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { LBzoekterm_DoubleClick(); });
    connect(lbZoekterm_, &QWidget::customContextMenuRequested, this, [this](const QPoint&) {
        QMenu menu(this);
        if (!LBzoekterm_ConstructContextualMenu(menu)) return;
        if (QAction* chosen = menu.exec(QCursor::pos())) LBzoekterm_ContextualMenuAction(actionOf(chosen));
    });
    connect(pbOk_, &QPushButton::clicked, this, [this] { PBok_Action(); });
    // Comes after the connections, so the first fill already raises the list's signals and relies
    // on the same guards as later ones.
    Event_Open();
}

void WindowZoektermen::Event_Open() {
    ui::centerOnScreen(this);
    lbGroup_->setColumnCount(2);
    lbGroup_->horizontalHeader()->show();
    lbGroup_->setHorizontalHeaderLabels({caption(kActive), caption(kGroupName)});
    lbGroup_->horizontalHeader()->setStretchLastSection(true);
    lbGroup_->setColumnWidth(0, 60);
    VulLBgroupMetZoekgroepen();
}

// ------------------------------------------------------------------ fill routines

void WindowZoektermen::VulLBgroupMetZoekgroepen() {
    Db* db = openGeneral();
    if (!db) {
        message(text(kNoConnection));
        return;
    }
    // Prepared before the list is emptied, so when the query cannot be prepared the rows on screen
    // stay as they are. The optional keeps the statement alive beyond this try block for the loop
    // below.
    std::optional<Statement> st;
    try {
        st.emplace(db->prepare("SELECT Zoektgroep, GroepAanUit FROM Zoekgroep ORDER BY Zoektgroep"));
    } catch (const DbError& e) {
        message(failure(kReadGroups, e));
        return;
    }
    // Setting the items below raises itemChanged. Without this flag each check box would be taken
    // for a user's click, written back to the database, and the cached scan results would be
    // dropped just by opening the window.
    filling_ = true;
    lbGroup_->clearSelection();
    lbGroup_->setRowCount(0);
    try {
        while (st->step()) {
            const int row = lbGroup_->rowCount();
            lbGroup_->insertRow(row);
            auto* box = new QTableWidgetItem(QString());
            box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // Only the exact text "aan" ticks the box; any other stored value shows as off, and a
            // later click replaces it with "aan" or "uit".
            box->setCheckState(st->getText(1) == "aan" ? Qt::Checked : Qt::Unchecked);
            lbGroup_->setItem(row, 0, box);
            auto* name = new QTableWidgetItem(qs(st->getText(0)));
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            lbGroup_->setItem(row, 1, name);
        }
    } catch (const DbError& e) {
        // Reset on this way out too, or later clicks on the check boxes would be ignored and never
        // stored. The rows read before the error stay in the list.
        filling_ = false;
        message(failure(kReadGroups, e));
        return;
    }
    filling_ = false;
}

void WindowZoektermen::ToonZoektermenVoorGroep(const std::string& group) {
    // Emptied before the database is opened, so a failure leaves an empty list and not the terms
    // of the group selected before.
    lbZoekterm_->clearSelection();
    lbZoekterm_->setRowCount(0);
    Db* db = openGeneral();
    if (!db) {
        message(text(kNoConnection));
        return;
    }
    try {
        Statement st = db->prepare("SELECT Zoekterm FROM Zoektermen WHERE Zoekgroep = ? ORDER BY Zoekterm");
        st.bind(1, group);
        while (st.step()) {
            const int row = lbZoekterm_->rowCount();
            lbZoekterm_->insertRow(row);
            auto* item = new QTableWidgetItem(qs(st.getText(0)));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            lbZoekterm_->setItem(row, 0, item);
        }
    } catch (const DbError& e) {
        message(failure(kReadTerms, e));
    }
}

void WindowZoektermen::PBok_Action() { close(); }

// ------------------------------------------------------------------ helpers

std::string WindowZoektermen::selectedGroup() const {
    // The name comes from column 1, as column 0 holds the check box. An empty answer can mean no
    // selection or a row with an empty name, so callers test the selection itself where the
    // difference matters.
    const auto rows = lbGroup_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    const QTableWidgetItem* item = lbGroup_->item(rows.first().row(), 1);
    return item ? item->text().toStdString() : std::string();
}

std::string WindowZoektermen::selectedTerm() const {
    const auto rows = lbZoekterm_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    const QTableWidgetItem* item = lbZoekterm_->item(rows.first().row(), 0);
    return item ? item->text().toStdString() : std::string();
}

// Asks for one line of text through two globals: sSHARE carries the question in and the answer
// out, sVALUE the text to start with. Both are cleared afterwards so that nothing lingers for
// their next user. An answer of blanks only becomes empty, which callers treat as "do nothing";
// any other answer keeps its outer blanks, so " abc " comes back as " abc " and a caller that
// wants it trimmed must do so.
std::string WindowZoektermen::prompt(const std::string& text, const std::string& start) {
    DECLenFUNCT::sSHARE = text;
    DECLenFUNCT::sVALUE = start;
    ADFtextInputWindow::ask(this);
    std::string answer = DECLenFUNCT::sSHARE;
    DECLenFUNCT::sSHARE.clear();
    DECLenFUNCT::sVALUE.clear();
    return trim(answer).empty() ? std::string() : answer;
}

void WindowZoektermen::message(const std::string& text) {
    ui::dialogs().message(this, ui::MessageIcon::Information, QString(), qs(text));
}

// Any answer other than Yes counts as a refusal, so a deletion needs an explicit yes.
bool WindowZoektermen::confirm(const std::string& text) {
    // Not attached to the editor: a free-standing question.
    return ui::dialogs().confirm(nullptr, ui::MessageIcon::Question, QString(), qs(text), QString(),
                                 {caption(kYes), caption(kCancel)}) == ui::Answer::Yes;
}

// ------------------------------------------------------------------ group list

void WindowZoektermen::LBgroup_Change() {
    const std::string group = selectedGroup();
    // Refilling the group list clears its selection and may raise this signal too. Then there is
    // no group to show and the term list is left alone, which is why code that refills the groups
    // empties the term list itself where needed.
    if (lbGroup_->selectionModel()->selectedRows().isEmpty()) return;
    ToonZoektermenVoorGroep(group);
}

// Stores the check box of a row as "aan" or "uit". It runs after the change, so the box already
// has its new state and is simply read. Changes in the name column are ignored, and built-in
// groups are accepted here, unlike in the rename and delete handlers.
void WindowZoektermen::LBgroup_CellAction(int row, int column) {
    if (column != 0 || row < 0 || row >= lbGroup_->rowCount()) return;
    Db* db = openGeneral();
    if (!db) {
        message(text(kNoConnection));
        return;
    }
    const QTableWidgetItem* name = lbGroup_->item(row, 1);
    const QTableWidgetItem* box = lbGroup_->item(row, 0);
    const std::string value = box && box->checkState() == Qt::Checked ? "aan" : "uit";
    try {
        Statement st = db->prepare("UPDATE Zoekgroep SET GroepAanUit = ? WHERE Zoektgroep = ?");
        st.bind(1, value).bind(2, name ? name->text().toStdString() : std::string());
        st.run();
        // Which groups are on is part of what a scan was based on, so cached results go; when the
        // update throws, this line is skipped and they stay.
        forgetSearchTermResults();
    } catch (const DbError& e) {
        message(failure(kSwitchGroup, e));
        // The box shows what is stored, not the change that was not kept.
        VulLBgroupMetZoekgroepen();
    }
}

bool WindowZoektermen::LBgroup_ConstructContextualMenu(QMenu& menu) {
    addItem(menu, SearchTermAction::AddGroup);
    addItem(menu, SearchTermAction::DeleteGroup);
    return true;
}

bool WindowZoektermen::LBgroup_ContextualMenuAction(SearchTermAction action) {
    if (action == SearchTermAction::DeleteGroup) {
        // Without a selected group there is nothing to delete; the item still counts as handled.
        if (lbGroup_->selectionModel()->selectedRows().isEmpty()) return true;
        const std::string name = selectedGroup();
        if (DECLenFUNCT::isBuiltInSearchGroup(name)) {
            message(text(kGroupKept));
            return true;
        }
        if (!confirm(text(kDeleteGroup, name))) return true;
        VerwijderGroepEnZoektermen(name);
        VulLBgroupMetZoekgroepen();
        // The refill leaves no group selected and LBgroup_Change does nothing then, so the deleted
        // group's terms have to be cleared here.
        lbZoekterm_->setRowCount(0);
    } else if (action == SearchTermAction::AddGroup) {
        const std::string name = prompt(text(kNewGroupName), std::string());
        if (name.empty()) return true;
        Db* db = openGeneral();
        if (!db) {
            message(text(kNoConnectionNewGroup));
            return true;
        }
        try {
            Statement exists = db->prepare("SELECT 1 FROM Zoekgroep WHERE Zoektgroep = ?");
            exists.bind(1, name);
            // A built-in name is refused even when the table has no row for it: a group created
            // under it would count as built in from then on and could no longer be renamed,
            // deleted or given terms.
            if (exists.step() || DECLenFUNCT::isBuiltInSearchGroup(name)) {
                message(text(kGroupExists));
            } else {
                Statement insert =
                    db->prepare("INSERT INTO Zoekgroep (Zoektgroep, GroepAanUit, versie) VALUES (?, ?, ?)");
                // A new group starts switched on and without terms; those are added afterwards
                // through the term list's menu.
                insert.bind(1, name).bind(2, "aan").bind(3, "1");
                insert.run();
            }
        } catch (const DbError& e) {
            message(failure(kAddGroup, e));
        }
        VulLBgroupMetZoekgroepen();
    }
    return true;
}

void WindowZoektermen::LBgroup_DoubleClick() {
    if (lbGroup_->selectionModel()->selectedRows().isEmpty()) return;
    const std::string old = selectedGroup();
    // Checked before the prompt, so the user is not asked for a name that would then be refused.
    if (DECLenFUNCT::isBuiltInSearchGroup(old)) {
        message(text(kBuiltInGroupKept));
        return;
    }
    const std::string name = prompt(text(kRenameGroup), old);
    // An empty answer or an unchanged name ends here. Without the second test the old name would
    // be found in the table below and reported as already existing.
    if (name.empty() || textEquals(name, old)) return;
    Db* db = openGeneral();
    if (!db) {
        message(text(kNoConnection));
        return;
    }
    try {
        // A name that exists (or is a built-in group's) would merge two groups: refused.
        Statement exists = db->prepare("SELECT 1 FROM Zoekgroep WHERE Zoektgroep = ?");
        exists.bind(1, name);
        if (exists.step() || DECLenFUNCT::isBuiltInSearchGroup(name)) {
            message(text(kGroupExists));
            return;
        }
        // Lets go of the lookup statement before the transaction starts, so no read is left open
        // across the updates.
        exists = Statement();
        // Terms refer to their group by name, so both tables change in one transaction. Renaming
        // "A" to "B" in Zoekgroep alone would leave the terms under "A", a name no group has, and
        // "B" would show an empty list. The commit comes only after both updates have run.
        Transaction tx(*db);
        Statement group = db->prepare("UPDATE Zoekgroep SET Zoektgroep = ? WHERE Zoektgroep = ?");
        group.bind(1, name).bind(2, old);
        group.run();
        Statement terms = db->prepare("UPDATE Zoektermen SET Zoekgroep = ? WHERE Zoekgroep = ?");
        terms.bind(1, name).bind(2, old);
        terms.run();
        tx.commit();
    } catch (const DbError& e) {
        message(failure(kRenameGroupFailed, e));
    }
    // Reached after a failed rename as well, so the list shows the stored names. The refill drops
    // the selection, hence the emptied term list.
    VulLBgroupMetZoekgroepen();
    lbZoekterm_->setRowCount(0);
}

// Removes the group's terms and then its row in one transaction, so a failure between the two
// cannot be committed as half a deletion. Asking for confirmation and refusing built-in groups is
// left to the caller. A database error is shown here and not passed on, so the caller refreshes
// its lists in either case.
void WindowZoektermen::VerwijderGroepEnZoektermen(const std::string& group) {
    Db* db = openGeneral();
    if (!db) {
        message(text(kNoConnection));
        return;
    }
    try {
        Transaction tx(*db);
        Statement terms = db->prepare("DELETE FROM Zoektermen WHERE Zoekgroep = ?");
        terms.bind(1, group);
        terms.run();
        Statement row = db->prepare("DELETE FROM Zoekgroep WHERE Zoektgroep = ?");
        row.bind(1, group);
        row.run();
        tx.commit();
        // Only after the commit: when a statement or the commit throws, the terms are taken as
        // unchanged and the cached results stay.
        forgetSearchTermResults();
    } catch (const DbError& e) {
        message(failure(kDeleteGroupFailed, e));
    }
}

// ------------------------------------------------------------------ term list

bool WindowZoektermen::LBzoekterm_ConstructContextualMenu(QMenu& menu) {
    addItem(menu, SearchTermAction::AddTerm);
    addItem(menu, SearchTermAction::DeleteTerm);
    return true;
}

bool WindowZoektermen::LBzoekterm_ContextualMenuAction(SearchTermAction action) {
    // False means the action is not one of this list's; true means it was dealt with, even if that
    // was only a message or an early return.
    if (action != SearchTermAction::AddTerm && action != SearchTermAction::DeleteTerm) return false;
    // A term belongs to a group, so adding needs a selected group just as deleting does.
    if (lbGroup_->selectionModel()->selectedRows().isEmpty()) return true;
    const std::string group = selectedGroup();
    if (DECLenFUNCT::isBuiltInSearchGroup(group)) {
        message(text(kBuiltInTermsKept));
        return true;
    }
    Db* db = openGeneral();
    if (!db) {
        message(text(kNoConnection));
        return true;
    }
    if (action == SearchTermAction::AddTerm) {
        const std::string answer = prompt(text(kNewTerm), std::string());
        if (answer.empty()) return true;
        // prompt keeps outer blanks, so they are removed here, before both the lookup and the
        // insert: " abc " is found as a duplicate of "abc" and not stored beside it.
        const std::string term = trim(answer);
        try {
            // Duplicates are judged within one group; the same term may stand in two groups.
            Statement exists = db->prepare("SELECT 1 FROM Zoektermen WHERE Zoekterm = ? AND Zoekgroep = ?");
            exists.bind(1, term).bind(2, group);
            if (exists.step()) {
                message(text(kTermExists));
            } else {
                Statement insert = db->prepare("INSERT INTO Zoektermen (Zoekterm, Zoekgroep) VALUES (?, ?)");
                insert.bind(1, term).bind(2, group);
                insert.run();
                // Reached only when a term was really added; a duplicate or an error leaves the
                // cached results in place.
                forgetSearchTermResults();
            }
        } catch (const DbError& e) {
            message(failure(kAddTerm, e));
        }
        // Read again after a duplicate or an error too, so the list shows what is stored, in the
        // query's order.
        ToonZoektermenVoorGroep(group);
    } else {
        if (lbZoekterm_->selectionModel()->selectedRows().isEmpty()) return true;
        const std::string term = selectedTerm();
        if (!confirm(text(kDeleteTerm, term))) return true;
        try {
            // The group is part of the condition, so the same term in another group stays.
            Statement del = db->prepare("DELETE FROM Zoektermen WHERE Zoekterm = ? AND Zoekgroep = ?");
            del.bind(1, term).bind(2, group);
            del.run();
            forgetSearchTermResults();
        } catch (const DbError& e) {
            message(failure(kDeleteTermFailed, e));
        }
        ToonZoektermenVoorGroep(group);
    }
    return true;
}

void WindowZoektermen::LBzoekterm_DoubleClick() {
    // Both lists need a selection: the term list gives the old text and the group list says which
    // group's row to change.
    if (lbZoekterm_->selectionModel()->selectedRows().isEmpty() || lbGroup_->selectionModel()->selectedRows().isEmpty())
        return;
    const std::string group = selectedGroup();
    if (DECLenFUNCT::isBuiltInSearchGroup(group)) {
        message(text(kBuiltInTermKept));
        return;
    }
    const std::string old = selectedTerm();
    const std::string term = prompt(text(kChangeTerm), old);
    // An unchanged term stops here, as the lookup below would find the term itself and report it
    // as a duplicate.
    if (term.empty() || textEquals(term, old)) return;
    Db* db = openGeneral();
    if (!db) {
        message(text(kNoConnection));
        return;
    }
    try {
        Statement exists = db->prepare("SELECT 1 FROM Zoektermen WHERE Zoekterm = ? AND Zoekgroep = ?");
        exists.bind(1, term).bind(2, group);
        if (exists.step()) {
            message(text(kTermExistsHere));
        } else {
            // The old text and the group together pick the row, so a term of the same text in
            // another group keeps its spelling.
            Statement update = db->prepare("UPDATE Zoektermen SET Zoekterm = ? WHERE Zoekterm = ? AND Zoekgroep = ?");
            update.bind(1, term).bind(2, old).bind(3, group);
            update.run();
            forgetSearchTermResults();
        }
    } catch (const DbError& e) {
        message(failure(kChangeTermFailed, e));
    }
    ToonZoektermenVoorGroep(group);
}
