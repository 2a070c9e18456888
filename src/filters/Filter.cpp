/*
 * Builds and runs the smart filter window, whose controls are the working copy of one query
 * definition. The constructor creates the controls, then Event_Open fills them from the
 * CAMTMT940::filter globals. Choosing a table reads its columns from the data database and
 * rebuilds the field lists, popups and condition table, so the table has to be set before anything
 * that depends on it, both when opening and when loading. Executing writes the controls back to
 * the globals, calls the query service and closes, while closing in another way stores just the
 * table, conditions and output fields. Saving and loading pass the definition as JSON text through
 * the shared string DECLenFUNCT::sSHARE, which FILTERwindow reads or fills.
 */
#include "filters/Filter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <algorithm>
#include <filesystem>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "dialogs/Placement.h"
#include "filters/FILTERwindow.h"
#include "filters/FilterServices.h"
#include "filters/SavedFilterJson.h"
#include "filters/WindowFilterSelWaarde.h"
#include "store/DataDb.h"
#include "store/Dataset.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace {

// Holds the one open window. QPointer turns null by itself when the window is destroyed on close,
// so the next instance() call builds a new one instead of returning a dangling pointer.
QPointer<Filter>& current() {
    static QPointer<Filter> window;
    return window;
}

// Both directions convert through UTF-8, so accented field names and values survive the round trip
// between controls and std::string.
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// Controls of the page panel are placed in window coordinates; the panel lies at (20, 343).
constexpr int kPanelLeft = 20;
constexpr int kPanelTop = 343;

// Takes a position in window coordinates and subtracts the origin of the parent. A control at (40,
// 384) on a panel page is placed at (40 - 20, 384 - 343) = (20, 41) inside that page; controls
// lying directly on the window keep the zero origin.
template <class W>
W* make(QWidget* parent, const char* name, int left, int top, int width, int height, int xOrigin = 0, int yOrigin = 0) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left - xOrigin, top - yOrigin, width, height);
    return w;
}

QLabel* label(QWidget* parent, const char* name, const char* text, int left, int top, int width, int height,
              int xOrigin = 0, int yOrigin = 0) {
    auto* l = make<QLabel>(parent, name, left, top, width, height, xOrigin, yOrigin);
    l->setText(QString::fromUtf8(text));
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const char* text, int left, int top, int width, int height,
                    int xOrigin = 0, int yOrigin = 0) {
    auto* b = make<QPushButton>(parent, name, left, top, width, height, xOrigin, yOrigin);
    b->setText(QString::fromUtf8(text));
    // QDialog makes its push buttons auto-default, which would let Return press one of them; both
    // flags are cleared to prevent that.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// The panel origin is always subtracted here, so the parent has to be a page of the panel and not
// the window itself.
QListWidget* fieldList(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* l = make<QListWidget>(parent, name, left, top, width, height, kPanelLeft, kPanelTop);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return l;
}

std::vector<std::string> rowsOf(const QListWidget* list) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) out.push_back(ss(list->item(i)->text()));
    return out;
}

void fill(QListWidget* list, const std::vector<std::string>& names) {
    list->clear();
    for (const auto& n : names) list->addItem(qs(n));
}

// Moves the selected rows (or all rows) of `from` to the end of `to`, keeping their order.
void moveRows(QListWidget* from, QListWidget* to, bool all) {
    // Copies first and removes afterwards, so the order is kept. `from` and `to` have to be
    // different lists: with `all` set, appending to the list being counted would never end.
    for (int i = 0; i < from->count(); ++i)
        if (all || from->item(i)->isSelected()) to->addItem(from->item(i)->text());
    if (all) {
        from->clear();
        return;
    }
    // Runs from the last row up, because taking a row shifts the ones below it. takeItem hands the
    // item over to the caller, hence the delete.
    for (int i = from->count() - 1; i >= 0; --i)
        if (from->item(i)->isSelected()) delete from->takeItem(i);
}

// Selects a popup row by its list index; an index outside the rows leaves no row selected.
void selectRow(QComboBox* popup, std::int64_t index) {
    popup->setCurrentIndex(index >= 0 && index < popup->count() ? static_cast<int>(index) : -1);
}

}  // namespace

// `parent` counts only when a new window is built; an open window keeps the parent it has. The
// pointer is stored after the constructor returns, so openInstance() still gives nullptr while
// Event_Open is running.
Filter* Filter::instance(QWidget* parent) {
    if (!current()) current() = new Filter(parent);
    return current();
}

Filter* Filter::openInstance() { return current(); }

// The order matters: the default keys are disabled once the buttons exist, and Event_Open writes
// to nearly every control, so it comes last.
Filter::Filter(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Filter"));
    _Layout();
    CreateControls();
    ui::disableDefaultKeys(this);
    Event_Open();
}

void Filter::_Layout() {
    ui::setupFixedDialog(this, qtekst(TextId::KorvalisFilter, "Korvalis - Filter"), 920, 602);
    setModal(true);
}

void Filter::CreateControls() {
    _CreateControls0();
    _CreateControls1();
}

void Filter::_CreateControls0() {
    POPMtabel_ = make<QComboBox>(this, "POPMtabel", 215, 20, 161, 22);
    // Connected while the popup is still empty. The handler uses controls that are created further
    // on, so no row may be added or chosen here before all of them exist.
    connect(POPMtabel_, &QComboBox::currentIndexChanged, this, [this] { POPMtabel_Change(); });
    LBtabel_ = label(this, "LBtabel", "Selecteer tabel", 33, 21, 162, 20);

    LBfilter_ = make<QTableWidget>(this, "LBfilter", 33, 136, 687, 195);
    LBfilter_->setColumnCount(1);
    LBfilter_->horizontalHeader()->setVisible(false);
    LBfilter_->verticalHeader()->setVisible(false);
    LBfilter_->setSelectionMode(QAbstractItemView::SingleSelection);
    LBfilter_->setSelectionBehavior(QAbstractItemView::SelectRows);
    LBfilter_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LBfilter_->setShowGrid(false);
    LBfilter_->setWordWrap(false);
    LBfilter_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(LBfilter_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { LBfilter_DoubleClick(row); });

    POPMveld_ = make<QComboBox>(this, "POPMveld", 33, 86, 170, 22);
    LBveld_ = label(this, "LBveld", "Veld:", 33, 60, 100, 20);
    POPMbewerking_ = make<QComboBox>(this, "POPMbewerking", 253, 86, 170, 22);
    TFfilterwaarde_ = make<QLineEdit>(this, "TFfilterwaarde", 457, 86, 239, 22);
    LBsoort_ = label(this, "LBsoort", "Operator:", 253, 60, 100, 20);
    LBfilters_ = label(this, "LBfilters", "Filter:", 457, 60, 100, 20);
    PBtoevoegen_ = button(this, "PBtoevoegen", "Toevoegen", 739, 136, 149, 33);
    connect(PBtoevoegen_, &QPushButton::clicked, this, &Filter::PBtoevoegen_Action);
    PBremove_ = button(this, "PBremove", "Verwijderen", 739, 188, 149, 33);
    connect(PBremove_, &QPushButton::clicked, this, &Filter::PBremove_Action);
    PBuitvoeren_ = button(this, "PBuitvoeren", "Uitvoeren", 682, 480, 158, 37);
    connect(PBuitvoeren_, &QPushButton::clicked, this, &Filter::PBuitvoeren_Action);
    PBannuleren_ = button(this, "PBannuleren", "Annuleren", 682, 529, 158, 34);
    connect(PBannuleren_, &QPushButton::clicked, this, &Filter::PBannuleren_Action);
    PBselWaarde_ = button(this, "PBselWaarde", "Selecteer waarden", 708, 86, 180, 22);
    connect(PBselWaarde_, &QPushButton::clicked, this, &Filter::PBselWaarde_Action);

    // Created checked and hidden; its state still goes into a saved definition and is set again by
    // a load.
    CBamt2saldo_ = make<QCheckBox>(this, "CBamt2saldo", 658, 352, 200, 20);
    CBamt2saldo_->setText(QStringLiteral("amnt naar Saldo"));
    CBamt2saldo_->setChecked(true);
    CBamt2saldo_->setVisible(false);

    // The page order is fixed: index 0 holds the output fields and index 1 the pivot popups.
    // _CreateControls1 and the two mode handlers address the pages by these numbers.
    PPFilterDraai_ = make<QStackedWidget>(this, "PPFilterDraai", kPanelLeft, kPanelTop, 626, 252);
    auto* fieldsPage = new QWidget(PPFilterDraai_);
    auto* pivotPage = new QWidget(PPFilterDraai_);
    PPFilterDraai_->addWidget(fieldsPage);
    PPFilterDraai_->addWidget(pivotPage);
    PPFilterDraai_->setCurrentIndex(0);

    ListBveldenAAN_ = fieldList(fieldsPage, "ListBveldenAAN", 40, 384, 225, 190);
    // The order of the chosen fields is the order of the result's columns; the user may drag it.
    ListBveldenAAN_->setDragDropMode(QAbstractItemView::InternalMove);
    ListBveldenAAN_->setDefaultDropAction(Qt::MoveAction);
    LBveldaan_ = label(fieldsPage, "LBveldaan", "Geselecteerde velden:", 40, 352, 225, 20, kPanelLeft, kPanelTop);
    // The chosen fields stand on the left and the others on the right, so ">>" takes a field out
    // of the result and "<<" puts it in.
    PBremoveField_ = button(fieldsPage, "PBremoveField", ">>", 283, 398, 80, 22, kPanelLeft, kPanelTop);
    connect(PBremoveField_, &QPushButton::clicked, this, &Filter::PBremoveField_Action);
    PBaddField_ = button(fieldsPage, "PBaddField", "<<", 283, 435, 80, 22, kPanelLeft, kPanelTop);
    connect(PBaddField_, &QPushButton::clicked, this, &Filter::PBaddField_Action);
    PBremoveall_ = button(fieldsPage, "PBremoveall", ">>>>", 283, 471, 80, 22, kPanelLeft, kPanelTop);
    connect(PBremoveall_, &QPushButton::clicked, this, &Filter::PBremoveall_Action);
    PBaddAll_ = button(fieldsPage, "PBaddAll", "<<<<", 284, 508, 80, 22, kPanelLeft, kPanelTop);
    connect(PBaddAll_, &QPushButton::clicked, this, &Filter::PBaddAll_Action);
    LBvelduit_ = label(fieldsPage, "LBvelduit", "Niet geselecteerde velden:", 375, 352, 243, 20, kPanelLeft, kPanelTop);
    ListBveldenUIT_ = fieldList(fieldsPage, "ListBveldenUIT", 379, 384, 226, 191);
    ListBveldenUIT_->setDragDropMode(QAbstractItemView::NoDragDrop);

    LBkolom_ = label(pivotPage, "LBkolom", "Selecteer kolomveld", 40, 378, 222, 20, kPanelLeft, kPanelTop);
    LBrij_ = label(pivotPage, "LBrij", "Selecteer rijveld", 40, 422, 222, 20, kPanelLeft, kPanelTop);
    LBwaarde_ = label(pivotPage, "LBwaarde", "Selecteer waarde", 40, 474, 222, 20, kPanelLeft, kPanelTop);
    LBberwerking_ = label(pivotPage, "LBberwerking", "Selecteer bewerking", 40, 517, 222, 20, kPanelLeft, kPanelTop);
    PMdraaiCOL_ = make<QComboBox>(pivotPage, "PMdraaiCOL", 274, 377, 200, 20, kPanelLeft, kPanelTop);
    PMdraaiROW_ = make<QComboBox>(pivotPage, "PMdraaiROW", 274, 424, 200, 20, kPanelLeft, kPanelTop);
}

void Filter::_CreateControls1() {
    QWidget* pivotPage = PPFilterDraai_->widget(1);
    PMdraaiVALUE_ = make<QComboBox>(pivotPage, "PMdraaiVALUE", 274, 473, 200, 20, kPanelLeft, kPanelTop);
    PMdraaiBEWERKING_ = make<QComboBox>(pivotPage, "PMdraaiBEWERKING", 274, 519, 200, 20, kPanelLeft, kPanelTop);
    // Each aggregate shows its caption in the interface language and carries the query's own word
    // (the same in every language) as its data: the query, the saved filter and the title take the word.
    const char* const aggregates[] = {"Som", "Aantal", "Gemiddeld", "Laagste", "Hoogste"};
    for (std::size_t i = 0; i < std::size(aggregates); ++i)
        PMdraaiBEWERKING_->addItem(qtekstRegel(TextId::SumCountAverageLowest, i, "Som\nAantal\nGemiddeld\nLaagste\nHoogste"),
                                   QString::fromLatin1(aggregates[i]));
    PMdraaiBEWERKING_->setCurrentIndex(0);

    QFont bold = font();
    bold.setBold(true);
    RBfilter_ = make<QRadioButton>(this, "RBfilter", 471, 21, 199, 20);
    RBfilter_->setText(QStringLiteral("Filtermodus"));
    RBfilter_->setFont(bold);
    // Checked before the signal is connected, so no handler runs; the panel already shows page 0,
    // which fits this mode.
    RBfilter_->setChecked(true);
    RBdraaitabel_ = make<QRadioButton>(this, "RBdraaitabel", 689, 21, 151, 20);
    RBdraaitabel_->setText(QStringLiteral("Draaitabelmodus"));
    RBdraaitabel_->setFont(bold);
    // Both lie on the window and form one group; each runs its handler when it becomes the chosen one.
    connect(RBfilter_, &QRadioButton::toggled, this, [this](bool on) {
        // A switch of mode fires toggled on both buttons, once with false and once with true.
        // Without this test the button being switched off would also turn the page.
        if (on) RBfilter_Action();
    });
    connect(RBdraaitabel_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RBdraaitabel_Action();
    });

    PBsaveFILTER_ = button(this, "PBsaveFILTER", "Filter opslaan", 739, 251, 149, 33);
    connect(PBsaveFILTER_, &QPushButton::clicked, this, &Filter::PBsaveFILTER_Action);
    PBloadFILTER_ = button(this, "PBloadFILTER", "Filter laden", 740, 296, 148, 33);
    connect(PBloadFILTER_, &QPushButton::clicked, this, &Filter::PBloadFILTER_Action);
}

// ------------------------------------------------------------------------------------------ opening

void Filter::Event_Open() {
    using namespace CAMTMT940;
    // Centred on the main window; a position above or left of the screen becomes 50.
    const QRect main = dialogs::mainWindowBounds(nullptr);
    // Without main window bounds there is nothing to centre on, so the screen is used instead.
    if (main.isEmpty()) {
        ui::centerOnScreen(this);
    } else {
        QPoint p = dialogs::centredOn(main, size());
        if (p.x() < 0) p.setX(50);
        if (p.y() < 0) p.setY(50);
        setGeometry(p.x(), p.y(), width(), height());
    }

    // The condition list: field, operator, value, and a fourth column that holds nothing.
    LBfilter_->setColumnCount(4);
    LBfilter_->horizontalHeader()->setVisible(true);
    LBfilter_->setHorizontalHeaderLabels(
        {qtekst(TextId::Column), qtekst(TextId::Operator), qtekst(TextId::Value), QString()});
    LBfilter_->horizontalHeader()->setStretchLastSection(false);
    // The columns share the width inside the frame. With a frame of 1 pixel, 687 leaves 685: twice
    // 137 for field and operator, and 685 - 274 - 1 = 410 for the value. The value column takes up
    // the rounding, and the spare pixel keeps the total below the available width.
    const int inner = LBfilter_->width() - 2 * LBfilter_->frameWidth();
    LBfilter_->setColumnWidth(0, inner * 20 / 100);
    LBfilter_->setColumnWidth(1, inner * 20 / 100);
    LBfilter_->setColumnWidth(2, inner - 2 * (inner * 20 / 100) - 1);
    LBfilter_->setColumnHidden(3, true);

    // These rows carry a caption and no separate data, unlike the aggregates. A condition
    // therefore holds the operator as text in the language in which it was picked.
    for (TextId id : {TextId::EqualTo, TextId::NotEqualTo, TextId::Contains, TextId::DoesNotContain,
                      TextId::GreaterThan, TextId::LessThan})
        POPMbewerking_->addItem(qtekst(id));

    {
        // The rows arrive without a change; choosing the stored row below runs the table change.
        const QSignalBlocker quiet(POPMtabel_);
        // The row numbers are what filterTABLElistindex stores between openings: 0 is empty, 1
        // Transactions, 2 Balansen. Changing this order changes the meaning of a stored index.
        POPMtabel_->addItem(QString());
        POPMtabel_->addItem(QStringLiteral("Transactions"));
        POPMtabel_->addItem(QStringLiteral("Balansen"));
        // Adding the first row would leave row 0 current. Going back to -1 makes the choice of any
        // row below a real change, so that its handler runs, even for row 0.
        POPMtabel_->setCurrentIndex(-1);
    }

    LBtabel_->setText(qtekst(TextId::SelectTable));
    PBannuleren_->setText(qtekst(TextId::Cancel));
    PBremove_->setText(qtekst(TextId::Delete));
    PBtoevoegen_->setText(qtekst(TextId::Add));
    PBuitvoeren_->setText(qtekst(TextId::Run));
    RBfilter_->setText(qtekst(TextId::FilterMode));
    RBdraaitabel_->setText(qtekst(TextId::PivotTableMode));
    LBveld_->setText(qtekst(TextId::Column) + QStringLiteral(":"));
    LBfilters_->setText(qtekst(TextId::Filter) + QStringLiteral(":"));
    LBsoort_->setText(qtekst(TextId::Operator) + QStringLiteral(":"));
    PBselWaarde_->setText(qtekst(TextId::SelectValues));
    LBkolom_->setText(qtekst(TextId::SelectColumnField));
    LBrij_->setText(qtekst(TextId::SelectRowField));
    LBwaarde_->setText(qtekst(TextId::SelectValueField));
    LBberwerking_->setText(qtekst(TextId::SelectAggregate));
    LBveldaan_->setText(qtekst(TextId::SelectedFields));
    LBvelduit_->setText(qtekst(TextId::FieldsNotSelected));
    PBsaveFILTER_->setText(qtekst(TextId::SaveFilter));
    PBloadFILTER_->setText(qtekst(TextId::LoadFilter));

    // The run's last definition: table (refills the field lists), conditions, pivot and mode.
    selectRow(POPMtabel_, filterTABLElistindex);
    // A stored index outside the rows, such as 3, has left nothing selected. The empty row is then
    // chosen silently, since the field lists are still empty as created.
    if (POPMtabel_->currentIndex() < 0) {
        const QSignalBlocker quiet(POPMtabel_);
        POPMtabel_->setCurrentIndex(0);
    }
    // The three lists run in parallel, one index per condition. Should their lengths differ, say
    // 3, 3 and 2, only the 2 complete conditions are shown. They are added after the table choice
    // because its handler empties the condition table.
    const std::size_t n = std::min({filterVELD.size(), filterOPERATOR.size(), filterWAARDE.size()});
    // Numbers typed in another interface language (the language was switched since) are shown as the
    // language of now writes them, so that they keep selecting the same rows.
    for (std::size_t i = 0; i < n; ++i)
        addConditionRow(filterVELD[i], filterOPERATOR[i],
                        filterTAAL.empty()
                            ? filterWAARDE[i]
                            : savedfilter::valueInLanguage({filterVELD[i], filterOPERATOR[i], filterWAARDE[i]},
                                                           filterTAAL, DECLenFUNCT::sTaal));
    // Positions follow the order in which PBuitvoeren_Action stores them: column, row, value,
    // aggregate. With fewer than two entries the popups keep their first rows; with exactly two,
    // say {1, 4}, column and row are set and the value and aggregate popups are left without a
    // selection.
    if (filterDRAAIproperties.size() >= 2) {
        QComboBox* popups[] = {PMdraaiCOL_, PMdraaiROW_, PMdraaiVALUE_, PMdraaiBEWERKING_};
        for (std::size_t i = 0; i < 4; ++i)
            selectRow(popups[i], i < filterDRAAIproperties.size() ? filterDRAAIproperties[i] : -1);
    }
    // Filter mode is already checked, so only pivot mode needs setting; the toggled signal then
    // turns the panel to page 1.
    if (filterDRAAIaan) RBdraaitabel_->setChecked(true);
}

// ------------------------------------------------------------------------------------------ closing

void Filter::closeEvent(QCloseEvent* event) {
    // The close box, and close() on a window that is not shown, come here first.
    if (!closed_) {
        // Set before storing, so that if QDialog::closeEvent goes on to done(), the state is not
        // stored a second time.
        closed_ = true;
        Event_Close();
    }
    QDialog::closeEvent(event);
}

// accept() and reject() arrive here without passing closeEvent first, so the state has to be
// stored on this path too, while the controls still exist.
void Filter::done(int result) {
    if (!closed_) {
        closed_ = true;
        Event_Close();
    }
    QDialog::done(result);
}

// Also runs after a cancel, so edited conditions come back at the next opening. The pivot popups
// and the mode are not stored here but in PBuitvoeren_Action, so changes to them do not outlast a
// cancel.
void Filter::Event_Close() {
    // No selection is stored as 0, the empty row, so the stored index always names an existing
    // row.
    CAMTMT940::filterTABLElistindex = POPMtabel_->currentIndex() < 0 ? 0 : POPMtabel_->currentIndex();
    storeRowsAndFields();
}

void Filter::storeRowsAndFields() const {
    using namespace CAMTMT940;
    // All three lists are emptied and refilled together, which keeps index i in each of them on
    // the same condition.
    filterVELD.clear();
    filterOPERATOR.clear();
    filterWAARDE.clear();
    for (const auto& row : conditionRows()) {
        filterVELD.push_back(row[0]);
        filterOPERATOR.push_back(row[1]);
        filterWAARDE.push_back(row[2]);
    }
    // Stored with the values because numbers are written in this language; Event_Open needs it to
    // rewrite them after a switch of language.
    filterTAAL = DECLenFUNCT::sTaal;
    filterveldenAAN = rowsOf(ListBveldenAAN_);
}

// ---------------------------------------------------------------------------------- execute, cancel

void Filter::PBuitvoeren_Action() {
    using namespace CAMTMT940;
    // The globals have to be complete before runQuery is called, since the call itself passes only
    // the window and the table name.
    storeRowsAndFields();
    filterDRAAIcolField = ss(PMdraaiCOL_->currentText());
    filterDRAAIrowField = ss(PMdraaiROW_->currentText());
    filterDRAAIvalueField = ss(PMdraaiVALUE_->currentText());
    // The query's own word comes from the item data; the visible caption would vary with the
    // interface language.
    filterDRAAIbewerkingField = ss(PMdraaiBEWERKING_->currentData().toString());
    // The popup rows are kept next to the field names: the names describe the query, the rows let
    // Event_Open restore the popups.
    filterDRAAIproperties = {PMdraaiCOL_->currentIndex(), PMdraaiROW_->currentIndex(), PMdraaiVALUE_->currentIndex(),
                             PMdraaiBEWERKING_->currentIndex()};
    filterDRAAIaan = !RBfilter_->isChecked();

    DECLenFUNCT::iTaskprogressBar.store(1);
    // When no query service is installed the run is skipped, but the title is still set and the
    // window still closes.
    if (filters::services().runQuery) filters::services().runQuery(this, sTabel);

    const std::string table = ss(POPMtabel_->currentText());
    if (filterDRAAIaan) {
        // For column c, row r and value v with the sum this gives "Draaitabel op tabel:
        // Balansen|c|r|v|Som".
        DECLenFUNCT::sWindowName = "Draaitabel op tabel: " + table + "|" + filterDRAAIcolField + "|" +
                                   filterDRAAIrowField + "|" + filterDRAAIvalueField + "|" + filterDRAAIbewerkingField;
    } else {
        std::string title = "Filter op tabel: " + table + " ";
        // Each condition adds one bracketed group and a space: field a, operator b and value c on
        // Transactions give "Filter op tabel: Transactions [a|b|{c}] ".
        for (std::size_t i = 0; i < filterVELD.size(); ++i)
            title += "[" + filterVELD[i] + "|" + filterOPERATOR[i] + "|{" + filterWAARDE[i] + "}] ";
        DECLenFUNCT::sWindowName = title;
    }
    close();
}

void Filter::PBannuleren_Action() {
    // An empty Dataset rather than a null pointer, so code that reads Dshare after a cancel still
    // finds an object.
    DECLenFUNCT::Dshare = std::make_shared<Dataset>();
    close();
}

// ------------------------------------------------------------------------------------------ editing

void Filter::POPMtabel_Change() {
    // Emptied before the early returns below, so after a failed open this list is empty while the
    // controls and sTabel keep their earlier contents.
    sSelVelden.clear();
    // Without a data database, or one that does not open, nothing else changes.
    const std::filesystem::path file = CAMTMT940::dataDbPath();
    std::error_code ec;
    // The overload with an error code reports an unreadable path as "not a file" instead of
    // throwing.
    if (DECLenFUNCT::fappDATA.empty() || !std::filesystem::is_regular_file(file, ec)) return;
    Db db;
    try {
        db = Db(file.string(), std::string(), OpenMode::ReadOnly);
    } catch (const std::exception& e) {
        Platform::logDatabaseError("POPMtabel_Change", e.what());
        return;
    }
    const QString shown = POPMtabel_->currentText();
    // The popup captions of the two tables are also their names in the database. The empty row, or
    // no selection, gives an empty sTabel.
    sTabel = shown == QStringLiteral("Transactions") ? "Transactions"
             : shown == QStringLiteral("Balansen")   ? "Balansen"
                                                     : "";

    ListBveldenAAN_->clear();
    ListBveldenUIT_->clear();
    // The conditions go as well, since they name fields of the table shown before. Code that
    // restores conditions therefore sets the table first.
    LBfilter_->setRowCount(0);
    POPMveld_->clear();
    PMdraaiCOL_->clear();
    PMdraaiROW_->clear();
    PMdraaiVALUE_->clear();
    // Choosing the empty row ends here, with all field lists and popups cleared.
    if (sTabel.empty()) return;
    try {
        // Each column starts as an output field, in the table's own order; the copy in sSelVelden
        // is sorted afterwards for the popups only.
        for (const auto& name : db.columnNames(sTabel)) {
            ListBveldenAAN_->addItem(qs(name));
            sSelVelden.push_back(name);
        }
    } catch (const std::exception& e) {
        // A failure to read the columns is logged and not passed on; the popups are then filled
        // with whatever names were collected, normally none.
        Platform::logDatabaseError("POPMtabel_Change", e.what());
    }
    std::stable_sort(sSelVelden.begin(), sSelVelden.end(),
                     [](const std::string& a, const std::string& b) { return textLess(a, b); });
    // The first row added to an empty popup becomes its current one, so the four popups start on
    // the first sorted name. The pivot rows stored by an execute are positions in this sorted
    // order.
    for (const auto& name : sSelVelden)
        for (QComboBox* popup : {POPMveld_, PMdraaiCOL_, PMdraaiROW_, PMdraaiVALUE_}) popup->addItem(qs(name));
}

// Adds the texts as given, empty ones included. The table takes ownership of the items; the hidden
// fourth column gets none.
void Filter::addConditionRow(const std::string& field, const std::string& op, const std::string& value) {
    const int row = LBfilter_->rowCount();
    LBfilter_->insertRow(row);
    LBfilter_->setItem(row, 0, new QTableWidgetItem(qs(field)));
    LBfilter_->setItem(row, 1, new QTableWidgetItem(qs(op)));
    LBfilter_->setItem(row, 2, new QTableWidgetItem(qs(value)));
}

// Each row yields exactly three texts, with an empty one for a cell without an item, so callers
// can use indexes 0 to 2 without checking.
std::vector<std::vector<std::string>> Filter::conditionRows() const {
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < LBfilter_->rowCount(); ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < 3; ++c) {
            const QTableWidgetItem* item = LBfilter_->item(r, c);
            cells.push_back(item ? ss(item->text()) : std::string());
        }
        out.push_back(std::move(cells));
    }
    return out;
}

void Filter::PBtoevoegen_Action() {
    addConditionRow(ss(POPMveld_->currentText()), ss(POPMbewerking_->currentText()), ss(TFfilterwaarde_->text()));
}

void Filter::PBremove_Action() {
    // The table selects one whole row at a time, so all selected items lie in the same row and the
    // first one is enough to find it.
    const QList<QTableWidgetItem*> chosen = LBfilter_->selectedItems();
    if (chosen.isEmpty()) return;
    LBfilter_->removeRow(chosen.front()->row());
}

void Filter::LBfilter_DoubleClick(int row) {
    if (row < 0 || row >= LBfilter_->rowCount()) return;
    QTableWidgetItem* value = LBfilter_->item(row, 2);
    // A condition with an empty value is not opened for editing.
    if (!value || value->text().isEmpty()) return;
    // sSHARE serves both ways: it takes the caption to the prompt and brings the answer back,
    // while sVALUE passes the present value.
    DECLenFUNCT::sSHARE = "Pas filter waarde aan";
    DECLenFUNCT::sVALUE = ss(value->text());
    if (filters::services().prompt)
        filters::services().prompt(this);
    else
        DECLenFUNCT::sSHARE.clear();
    // An empty answer keeps the old value, so a value cannot be blanked this way.
    if (!DECLenFUNCT::sSHARE.empty()) value->setText(qs(DECLenFUNCT::sSHARE));
    DECLenFUNCT::sSHARE.clear();
}

void Filter::PBselWaarde_Action() {
    if (POPMveld_->currentText().isEmpty()) return;
    // Emptied first, so that a picker closed without an answer is not mistaken for one that
    // returned the previous choice.
    sFilter.clear();
    WindowFilterSelWaarde::instance(this)->exec();
    // The answer, such as "a|b", only fills the edit field; it becomes a condition when the user
    // presses the add button.
    if (!sFilter.empty()) TFfilterwaarde_->setText(qs(sFilter));
}

// Moved fields go to the end of the other list, so taking a field out and putting it back changes
// the column order: A, B, C becomes B, C, A after moving A twice.
void Filter::PBremoveField_Action() { moveRows(ListBveldenAAN_, ListBveldenUIT_, false); }
void Filter::PBaddField_Action() { moveRows(ListBveldenUIT_, ListBveldenAAN_, false); }
void Filter::PBremoveall_Action() { moveRows(ListBveldenAAN_, ListBveldenUIT_, true); }
void Filter::PBaddAll_Action() { moveRows(ListBveldenUIT_, ListBveldenAAN_, true); }

void Filter::RBfilter_Action() { PPFilterDraai_->setCurrentIndex(0); }
void Filter::RBdraaitabel_Action() { PPFilterDraai_->setCurrentIndex(1); }

// ------------------------------------------------------------------------------ saved definitions

void Filter::PBsaveFILTER_Action() {
    // Has to come before the list opens, because a filled sSHARE is what puts that window in store
    // mode.
    SAVEfilter();
    FILTERwindow::showModal(this);
}

void Filter::PBloadFILTER_Action() {
    // An empty sSHARE opens the list in choose mode; text left by an earlier action would open it
    // for storing instead.
    DECLenFUNCT::sSHARE.clear();
    FILTERwindow::showModal(this);
    LOADfilter();
}

void Filter::SAVEfilter() {
    savedfilter::SavedFilter d;
    // "1" is filter mode and "2" pivot mode. The settings of both modes are saved whichever is
    // active, so a load also restores the one not in use.
    d.filterModes = RBfilter_->isChecked() ? "1" : "2";
    d.amtAsSaldo = CBamt2saldo_->isChecked() ? "true" : "false";
    d.tableName = ss(POPMtabel_->currentText());
    d.colField = ss(PMdraaiCOL_->currentText());
    d.rowField = ss(PMdraaiROW_->currentText());
    d.valueField = ss(PMdraaiVALUE_->currentText());
    d.aggregate = ss(PMdraaiBEWERKING_->currentData().toString());
    // Creates the list even when there are no rows. LOADfilter empties the condition table for an
    // empty list, but leaves the table alone when the list is absent.
    d.conditions.emplace();
    for (const auto& row : conditionRows()) d.conditions->push_back({row[0], row[1], row[2]});
    d.selectedFields = rowsOf(ListBveldenAAN_);
    d.unselectedFields = rowsOf(ListBveldenUIT_);
    // Saved along with the conditions so that a load under another interface language can rewrite
    // their numbers.
    d.language = DECLenFUNCT::sTaal;
    DECLenFUNCT::sSHARE = savedfilter::toJson(d);
}

void Filter::LOADfilter() {
    // The whole text is read first: an unreadable one changes nothing.
    const savedfilter::Parsed parsed = savedfilter::parse(DECLenFUNCT::sSHARE);
    if (!parsed.ok) {
        Platform::debugLog("LOADfilter: " + parsed.error);
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(), qtekst(TextId::TheSavedFilterCannot));
        return;
    }
    const savedfilter::SavedFilter& d = parsed.def;
    // Each part of a definition is optional, and an absent one leaves its control as it is.
    // Checking a button also turns the panel page through its toggled signal.
    if (d.filterModes) (*d.filterModes == "1" ? RBfilter_ : RBdraaitabel_)->setChecked(true);
    if (d.amtAsSaldo) CBamt2saldo_->setChecked(*d.amtAsSaldo == "true");
    // A change of table rebuilds the field popups before the pivot rows are chosen in them.
    if (d.tableName) POPMtabel_->setCurrentIndex(static_cast<int>(ReturnIndexPopUP(POPMtabel_, *d.tableName)));
    const std::pair<QComboBox*, const std::optional<std::string>*> pivot[] = {
        {PMdraaiCOL_, &d.colField}, {PMdraaiROW_, &d.rowField}, {PMdraaiVALUE_, &d.valueField}};
    // `value` points to an optional: one dereference asks whether the field was saved, the second
    // gives its text. A name the popup does not have gives -1 and leaves it without a selection.
    for (const auto& [popup, value] : pivot)
        if (*value) popup->setCurrentIndex(static_cast<int>(ReturnIndexPopUP(popup, **value)));
    // The aggregate is saved as the query's word; its caption may be of any language.
    if (d.aggregate) PMdraaiBEWERKING_->setCurrentIndex(PMdraaiBEWERKING_->findData(qs(*d.aggregate)));
    if (d.conditions) {
        // Needed even after the table was set above: when the definition names the table already
        // chosen, no change is signalled and the old conditions would still be there.
        LBfilter_->setRowCount(0);
        // A number is shown as the language of now writes it; a text without its language (an earlier
        // version's) is taken as it stands.
        for (const auto& c : *d.conditions)
            addConditionRow(c.veld, c.conditie,
                            d.language ? savedfilter::valueInLanguage(c, *d.language, DECLenFUNCT::sTaal) : c.waarde);
    }
    // Replaces the full column list that a change of table has just put in, so the field lists
    // have to be filled after the table is chosen.
    if (d.selectedFields) fill(ListBveldenAAN_, *d.selectedFields);
    if (d.unselectedFields) fill(ListBveldenUIT_, *d.unselectedFields);
}

// The whole text has to match, including case: in the table popup "Balansen" gives 2, "balansen"
// gives -1 and an empty text gives 0. Callers pass -1 straight to setCurrentIndex, which clears
// the selection.
std::int64_t Filter::ReturnIndexPopUP(const QComboBox* popup, const std::string& text) {
    const QString wanted = qs(text);
    for (int i = 0; i < popup->count(); ++i)
        if (popup->itemText(i) == wanted) return i;
    return -1;
}
