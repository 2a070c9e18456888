/*
 * Lets the user pick values of one field by moving them between a list of distinct values and a
 * list of chosen ones. The constructor builds the controls and Event_Open loads the values at
 * once, taking table and field from the open Filter window. The arrow buttons only shift strings
 * between the two models; nothing outside the picker changes until OK stores the result in that
 * window's sFilter. Each step looks the Filter window up afresh, and without one no values are
 * loaded and OK stores nothing.
 */
#include "filters/WindowFilterSelWaarde.h"

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QTableView>
#include <cmath>

#include "core/Globals.h"
#include "core/Platform.h"
#include "filters/DistinctValues.h"
#include "filters/Filter.h"
#include "store/DataDb.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace {

// A string list with a heading over its one column.
class HeadedList : public QStringListModel {
public:
    using QStringListModel::QStringListModel;
    // Setting this sends no signal to the view, so Event_Open fills it in before it makes the
    // header visible.
    QString heading;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole) return heading;
        return QStringListModel::headerData(section, orientation, role);
    }
};

// Both lists are built here with their header hidden; Event_Open shows it once the heading is
// known.
QTableView* valueList(QWidget* parent, const char* name, QStringListModel* model, int left, int top, int width,
                      int height) {
    auto* v = new QTableView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setGeometry(left, top, width, height);
    v->setModel(model);
    v->verticalHeader()->setVisible(false);
    v->horizontalHeader()->setVisible(false);
    // The single column fills the view, which is why the horizontal scroll bar can be switched
    // off.
    v->horizontalHeader()->setStretchLastSection(true);
    v->horizontalHeader()->setHighlightSections(false);
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 4);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setDragDropMode(QAbstractItemView::NoDragDrop);
    v->setShowGrid(false);
    v->setWordWrap(false);
    v->setSortingEnabled(false);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return v;
}

QPushButton* button(QWidget* parent, const char* name, const char* text, int left, int top, int width, int height) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(left, top, width, height);
    // Push buttons in a QDialog are auto-default, so Return would otherwise press one of them.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Returns one mark per model row. Selection order follows the user's clicks, but marks indexed by
// row let callers walk the list from top to bottom. No proxy model sits in between, so row i is
// string i.
std::vector<bool> selectedRows(const QTableView* view) {
    std::vector<bool> marks(static_cast<std::size_t>(view->model()->rowCount()), false);
    for (const QModelIndex& i : view->selectionModel()->selectedRows()) marks[static_cast<std::size_t>(i.row())] = true;
    return marks;
}

// Appends the selected rows of `from` (top to bottom) to `to` and removes them from `from`.
void moveSelected(QTableView* fromView, QStringListModel* from, QStringListModel* to) {
    const std::vector<bool> marks = selectedRows(fromView);
    const QStringList rows = from->stringList();
    QStringList kept;
    QStringList moved;
    kept.reserve(rows.size());
    // With A, B, C, D and marks on B and D, `moved` gets B, D and `kept` gets A, C, both in their
    // old order.
    for (qsizetype i = 0; i < rows.size(); ++i) (marks[static_cast<std::size_t>(i)] ? moved : kept).push_back(rows[i]);
    // Leaving here avoids resetting both models for nothing, which would disturb the views.
    if (moved.isEmpty()) return;
    fromView->selectionModel()->clearSelection();
    // setStringList resets the model and invalidates its indexes, so the marks and both result
    // lists have to be complete before this point.
    from->setStringList(kept);
    // Moved rows go to the end, so a value that is sent across and back does not return to its
    // former place.
    to->setStringList(to->stringList() + moved);
}

// The QPointer turns null by itself when the closed window is destroyed, and the next instance()
// call then builds a new one.
QPointer<WindowFilterSelWaarde>& current() {
    static QPointer<WindowFilterSelWaarde> window;
    return window;
}

}  // namespace

WindowFilterSelWaarde* WindowFilterSelWaarde::instance(QWidget* parent) {
    // `parent` counts only when a window is created; a window that still exists is returned with
    // the parent it has.
    if (!current()) current() = new WindowFilterSelWaarde(parent);
    return current();
}

WindowFilterSelWaarde::WindowFilterSelWaarde(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("WindowFilterSelWaarde"));
    ui::setupFixedDialog(this, qtekst(TextId::KorvalisFilter, "Korvalis - Filter"), 550, 548);
    setModal(true);

    distinct_ = new HeadedList(this);
    chosen_ = new HeadedList(this);
    LBuniekwaarde_ = valueList(this, "LBuniekwaarde", distinct_, 20, 56, 190, 365);
    LBfilter_ = valueList(this, "LBfilter", chosen_, 333, 56, 197, 365);
    LBwaarden_ = new QLabel(QStringLiteral("Waarden"), this);
    LBwaarden_->setObjectName(QStringLiteral("LBwaarden"));
    LBwaarden_->setGeometry(20, 34, 100, 20);
    LBfil_ = new QLabel(QStringLiteral("Filter"), this);
    LBfil_->setObjectName(QStringLiteral("LBfil"));
    LBfil_->setGeometry(333, 34, 100, 20);
    PBok_ = button(this, "PBok", "OK", 70, 463, 140, 42);
    PBannuleren_ = button(this, "PBannuleren", "Annuleren", 315, 463, 140, 42);
    // The names are seen from the left list: "remove" takes values out of the distinct list into
    // the filter, and "add" puts them back.
    PBremoveField_ = button(this, "PBremoveField", ">>", 231, 66, 80, 22);
    PBaddField_ = button(this, "PBaddField", "<<", 231, 111, 80, 22);
    ui::disableDefaultKeys(this);

    connect(PBok_, &QPushButton::clicked, this, &WindowFilterSelWaarde::PBok_Action);
    connect(PBannuleren_, &QPushButton::clicked, this, &WindowFilterSelWaarde::PBannuleren_Action);
    connect(PBremoveField_, &QPushButton::clicked, this, &WindowFilterSelWaarde::PBremoveField_Action);
    connect(PBaddField_, &QPushButton::clicked, this, &WindowFilterSelWaarde::PBaddField_Action);
    Event_Open();
}

void WindowFilterSelWaarde::Event_Open() {
    // Centred over the smart filter window; a position above or left of the screen becomes 0.
    if (QWidget* owner = Filter::openInstance()) {
        const QRect o = owner->geometry();
        // For an owner at x 100 with width 800 and a picker 550 wide, this gives 100 + 250 / 2 =
        // 225. An owner at x 0 with width 400 gives -75, which is raised to 0 below.
        int left = static_cast<int>(std::trunc(o.x() + (o.width() - width()) / 2.0));
        int top = static_cast<int>(std::trunc(o.y() + (o.height() - height()) / 2.0));
        setGeometry(std::max(left, 0), std::max(top, 0), width(), height());
    } else {
        ui::centerOnScreen(this);
    }

    // The casts hold because the constructor creates both models as HeadedList.
    static_cast<HeadedList*>(distinct_)->heading = qtekst(TextId::Column);
    static_cast<HeadedList*>(chosen_)->heading = qtekst(TextId::Column);
    LBuniekwaarde_->horizontalHeader()->setVisible(true);
    LBfilter_->horizontalHeader()->setVisible(true);
    PBannuleren_->setText(qtekst(TextId::Cancel));
    PBok_->setText(qtekst(TextId::OK));
    LBwaarden_->setText(qtekst(TextId::Values));
    LBfil_->setText(qtekst(TextId::Filter));

    Filter* filter = Filter::openInstance();
    // Without a Filter window there is no table or field to ask for; in either case both lists
    // stay empty and the picker remains usable.
    if (!filter || DECLenFUNCT::fappDATA.empty()) return;
    const std::string field = filter->POPMveld()->currentText().toStdString();
    const filterpicker::Values read = filterpicker::distinctValues(CAMTMT940::dataDbPath(), filter->sTabel, field);
    // A failed read is logged and shown to the user, while any other error only reaches the debug
    // log. Both paths go on to fill the list with whatever values came back.
    if (read.readFailed) {
        // The data is there but could not be read: say so rather than show an empty list as if the
        // field held no values. The picker stays open; the user can cancel.
        Platform::logDatabaseError("WindowFilterSelWaarde", read.error);
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                              qtekst(TextId::CouldNotReadThe, "De waarden van veld %1 konden niet worden gelezen: %2",
                                     {field, read.reason}));
    } else if (!read.error.empty()) {
        Platform::debugLog("WindowFilterSelWaarde: " + read.error);  // no data yet, or no such table or field
    }
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(read.values.size()));
    for (const auto& v : read.values) rows.push_back(QString::fromStdString(v));
    // Only the left list is filled. The chosen list starts empty on each opening, so values picked
    // earlier are not shown there.
    distinct_->setStringList(rows);
}

QStringList WindowFilterSelWaarde::distinctRows() const { return distinct_->stringList(); }
QStringList WindowFilterSelWaarde::chosenRows() const { return chosen_->stringList(); }

void WindowFilterSelWaarde::PBremoveField_Action() { moveSelected(LBuniekwaarde_, distinct_, chosen_); }
void WindowFilterSelWaarde::PBaddField_Action() { moveSelected(LBfilter_, chosen_, distinct_); }

// Hands over the chosen list together with the top-most row highlighted on the left, and leaves it
// to filterpicker::answer to form the result from the two and the field name.
void WindowFilterSelWaarde::PBok_Action() {
    std::vector<std::string> chosen;
    for (const QString& v : chosen_->stringList()) chosen.push_back(v.toStdString());
    std::vector<std::string> selected;
    const std::vector<bool> marks = selectedRows(LBuniekwaarde_);
    const QStringList rows = distinct_->stringList();
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i]) {
            selected.push_back(rows[static_cast<qsizetype>(i)].toStdString());
            // Marks on rows 1 and 2 pass on row 1 alone, so this vector holds at most one value.
            break;  // only the top-most one counts
        }
    // The Filter window may have gone since the picker opened; then the answer is dropped and the
    // picker just closes.
    if (Filter* filter = Filter::openInstance())
        filter->sFilter = filterpicker::answer(chosen, selected, filter->POPMveld()->currentText().toStdString());
    close();
}

// sFilter keeps the value it had, and WA_DeleteOnClose discards both lists with the window.
void WindowFilterSelWaarde::PBannuleren_Action() { close(); }
