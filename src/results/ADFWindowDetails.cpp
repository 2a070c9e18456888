/*
 * Shows one result table in a dialog and lets the user copy, search, filter, total, pivot, extend
 * or drill into it. The constructor builds the controls and connections, then LAADvenster resets
 * the state, sizes the window and hands the table to the model, which shows the rows in portions.
 * Pressing a cell, or moving the current cell, records its row and column, and the selection sum
 * and the menu actions work from that record. Actions that make a table open it in a new window
 * or, through LAADnieuweDATA, may load it into this one. Sub-dialogs take their question and
 * return their answer in shared slots such as sSHARE, so a slot is filled just before the call and
 * read just after it. Closing the window lets go of its table.
 */
#include "results/ADFWindowDetails.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <exception>

#include "analyses/ColumnEnrichment.h"
#include "analyses/CountryColumns.h"
#include "analyses/RiskClassification.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/ProcessHeap.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "dialogs/ResultServices.h"
#include "dialogs/WindowFiLTERBEREIKkeuze.h"
#include "dialogs/WindowShowExtraInfo.h"
#include "dialogs/WindowTOPBOTTOMkeuze.h"
#include "results/ADFtextInputWindow.h"
#include "results/CodeDescriptions.h"
#include "results/DrillDowns.h"
#include "results/ResultFrame.h"
#include "results/ResultTableModel.h"
#include "results/RoundPanel.h"
#include "results/WindowVeldenKiezen.h"
#include "store/DataDb.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

using namespace results;

namespace {

// The sum tip of the selected amounts and the message of an unreadable window size.
constexpr const char* kSumAndSizeTexts = "Som : %1\nVenstermaat lezen mislukt: %1\nVenstergrootte opslaan mislukt: %1";
// The range filter's messages: one list text of the language table.
constexpr const char* kRangeTexts =
    "Waarde %1 is leeg gelaten: vul een getal in om op dit bereik te filteren.\nGeen enkele rij van kolom %1 ligt in "
    "dit bereik; er is geen tabel geopend.";
// The values are line numbers in kRangeTexts (0 and 1), so the order here and the order of the
// lines there must stay the same.
enum RangeText { kRangeValueEmpty, kRangeNoRow };
const QColor kShowFill(247, 253, 213);

// The length is passed along, so a zero byte inside the string does not cut the text short. The
// bytes are read as UTF-8.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

// Wraps the work done for a Qt signal, because Qt does not support exceptions that travel through
// its event loop. The failure ends here and the window goes on working. The text in what goes to
// the log only, so it needs no translation.
template <typename F>
void ADFWindowDetails::guarded(const char* what, F&& action) {
    // The message in the user's language, as every window's handler tells an unexpected failure
    // (ui::runGuarded); the log names the step.
    try {
        action();
    } catch (const std::exception& e) {
        Platform::logUnexpectedError(what, e.what());
        services().message(this, tekst(TextId::AnUnexpectedErrorOccurred, "Onverwachte fout: %1", {failureInWords(e)}));
    } catch (...) {
        Platform::logUnexpectedError(what, "unknown error");
        services().message(this, tekst(TextId::UnexpectedError, "Onverwachte fout."));
    }
}

ADFWindowDetails::ADFWindowDetails(std::shared_ptr<Dataset> table, const std::string& title, QWidget* parent)
    : QDialog(parent), DataSetAdd(std::move(table)), sTitle(title) {
    results::setupResultWindow(this);

    model_ = new ResultTableModel(this);
    list_ = new QTableView(this);
    // setModel gives the view its selection model, which the connections further down attach to.
    // Setting another model later would replace that selection model and leave those connections
    // on the old one.
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    // One fixed height for the rows, so the view need not measure the contents of each row; the 6
    // extra pixels leave some air around the text.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list_->horizontalHeader()->setHighlightSections(false);
    // With scrolling per item the scroll bar's value counts rows, not pixels. pagingCheck relies
    // on this when it compares scroll positions.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter take the copy key before the view handles it.
    list_->installEventFilter(this);

    roundExtra_ = new RoundPanel(Qt::white, this);
    lbExtra_ = new QLabel(QStringLiteral("info"), this);
    lbExtra_->setWordWrap(true);
    lbExtra_->setTextFormat(Qt::PlainText);
    lbExtra_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    roundShow_ = new RoundPanel(kShowFill, this);
    lbShowed_ = new QLabel(QStringLiteral("Getoonde records:"), this);
    lbShowed_->setAlignment(Qt::AlignCenter);
    QFont bold = lbShowed_->font();
    bold.setBold(true);
    lbShowed_->setFont(bold);
    lbNrShows_ = new QLabel(QStringLiteral(" 0 / 0"), this);
    lbNrShows_->setAlignment(Qt::AlignCenter);
    QFont big = bold;
    big.setPointSize(15);
    lbNrShows_->setFont(big);

    pbOk_ = new QPushButton(QStringLiteral("OK"), this);
    pbExport_ = new QPushButton(QStringLiteral("Opslaan als Excel"), this);

    setTabOrder(list_, pbOk_);
    ui::disableDefaultKeys(this);

    resizeTimer_ = new QTimer(this);
    resizeTimer_->setSingleShot(true);
    resizeTimer_->setInterval(400);
    connect(resizeTimer_, &QTimer::timeout, this, [this] { saveSizeNow(); });

    connect(pbOk_, &QPushButton::clicked, this, [this] { close(); });
    connect(pbExport_, &QPushButton::clicked, this,
            [this] { guarded("Opslaan als Excel", [this] { PBopslaanODS_Action(); }); });
    // A press on the cell that is already current sends no currentChanged, so the position is
    // recorded from the press as well.
    connect(list_, &QTableView::pressed, this,
            [this](const QModelIndex& i) { LBdetails_CellClick(i.row(), i.column()); });
    connect(list_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        guarded("Doorklikken", [&] { LBdetails_DoubleClick(i.row(), i.column()); });
    });
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { guarded("Contextmenu", [&] { contextMenuAt(pos); }); });
    // A mouse press makes the pressed cell current before it changes the selection, and sends
    // "pressed" only after that: the current cell's column is the one the selection sum must use.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (i.isValid()) LBdetails_CellClick(i.row(), i.column());
    });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { guarded("Selectie", [&] { LBdetails_Change(); }); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { guarded("Rijen laden", [&] { pagingCheck(); }); });
    // A list read by page whose rows were changed in the data set itself says so once.
    connect(model_, &ResultTableModel::rowsChanged, this, [this] {
        guarded("Resultaatvenster", [this] {
            services().message(this, tekst(TextId::TheDataSetChanged,
                                           "De dataset is gewijzigd terwijl deze lijst open was: er zijn rijen in de "
                                           "dataset zelf veranderd. De lijst toont daarom geen rijen meer; sluit dit "
                                           "venster en voer de analyse opnieuw uit."));
        });
    });
    // A page of it that could not be read (the data set held by another program, damaged) says so once:
    // its rows show empty cells.
    connect(model_, &ResultTableModel::rowsUnread, this, [this](const QString& why) {
        guarded("Resultaatvenster", [this, &why] {
            services().message(this, tekst(TextId::PartOfThisList,
                                           "Een deel van deze lijst kon niet uit de dataset worden gelezen (%1): die "
                                           "rijen tonen lege cellen. Sluit dit venster en voer de analyse opnieuw uit.",
                                           {why.toStdString()}));
        });
    });
    // The model asks for a tip while the mouse merely rests on a cell, so a failure is logged and
    // gives an empty tip; a message box on each hover would make the list unusable.
    model_->setTooltipProvider([this](int row, int col) {
        QString tip;
        try {
            tip = cellTooltip(row, col);
        } catch (const std::exception& e) {
            Platform::logUnexpectedError("cellTooltip", e.what());
        } catch (...) {
            Platform::logUnexpectedError("cellTooltip", "unknown error");
        }
        return tip;
    });

    // Gives the controls their places once before loading, so they have them even when the load
    // fails before it reaches its own layout call.
    layoutControls();
    guarded("Resultaatvenster laden", [&] { LAADvenster(); });
}

ADFWindowDetails::~ADFWindowDetails() = default;

QWidget* ADFWindowDetails::RoundRecEXTRA() const { return roundExtra_; }

// Blocks until the new window is closed, because exec runs an event loop of its own. Code after a
// call to this function therefore runs with that window already gone from the screen.
void ADFWindowDetails::showNew(QWidget* parent, std::shared_ptr<Dataset> table, const std::string& title) {
    auto* w = new ADFWindowDetails(std::move(table), title, parent);
    w->exec();
}

// Unlike showNew this returns at once, with the window still open, and gives the caller the
// pointer to it.
ADFWindowDetails* ADFWindowDetails::showNewModeless(QWidget* parent, std::shared_ptr<Dataset> table,
                                                    const std::string& title) {
    auto* w = new ADFWindowDetails(std::move(table), title, parent);
    w->setModal(false);
    w->show();
    return w;
}

// Runs from the constructor, from the load and on each resize. It reads extraShown_, so that flag
// has to be set before the call.
void ADFWindowDetails::layoutControls() {
    const int w = width();
    const int h = height();
    // With the explanation the list ends just above its panel (top at height - 163); without it the
    // list ends 306 below the top of a window of the design height.
    const int listBottomGap = extraShown_ ? 163 + 8 : results::kResultWindowHeight - 306;
    // The lower limit matters for a very low window: with the explanation shown the gap is 171, so
    // a height of 150 would give the list -21 and now gives it 0.
    list_->setGeometry(0, 0, w, std::max(0, h - listBottomGap));
    layoutBottomBar({pbOk_, pbExport_, roundShow_, lbShowed_, lbNrShows_, roundExtra_, lbExtra_}, w, h);
}

// ---------------------------------------------------------------------------------------- loading

void ADFWindowDetails::LAADvenster() {
    using namespace DECLenFUNCT;
    // Set before any sizing below: resizeEvent then starts no timer and saveSizeNow writes
    // nothing, so the size applied by the load is not taken for one the user chose.
    bPause_ = true;
    setUpdatesEnabled(false);
    // Whatever fails below, the window draws again and reacts again: a failure leaves a usable
    // window and its message, never a blank one.
    struct DrawAgain {
        ADFWindowDetails* w;
        ~DrawAgain() {
            w->setUpdatesEnabled(true);
            w->bPause_ = false;
        }
    } drawAgain{this};
    // LAADnieuweDATA can call this on a window that already shows a table, so what belongs to the
    // previous one is reset first. A sumColumn_ of -1 matches no column, which keeps the old sum
    // from appearing as a tip on the new table.
    model_->clearTable();
    iLastScrollpos = 0;
    bRowtag = false;
    sumColumn_ = -1;
    sumText_.clear();
    resize(width(), results::kResultWindowHeight);
    iHead.clear();
    extraShown_ = true;
    // The explanation is used once: it is cleared as soon as the label has it, so a later load
    // does not show it with another table. Without one the panel is hidden and layoutControls uses
    // the other gap below the list.
    if (!sExtraInfo.empty()) {
        lbExtra_->setText(qs(sExtraInfo));
        sExtraInfo.clear();
    } else {
        extraShown_ = false;
    }
    roundExtra_->setVisible(extraShown_);
    lbExtra_->setVisible(extraShown_);

    // The stored window size; when it cannot be read the window keeps its design size and the
    // table is still shown.
    std::int64_t w = 0;
    std::int64_t h = 0;
    try {
        w = settingNumber(services().getSetting("WDETwidth"));
        h = settingNumber(services().getSetting("WDETheight"));
    } catch (const std::exception& e) {
        services().message(this, tekstRegel(TextId::Sum1ReadingThe, 1, kSumAndSizeTexts, {e.what()}));
    }
    results::placeResultWindow(this, w, h);
    // Called explicitly because the place of the controls also depends on extraShown_, which may
    // have changed while the size stayed the same, and then no resize event comes.
    layoutControls();

    const bool dark = services().darkMode();
    roundShow_->setFill(dark ? QColor(Qt::black) : kShowFill);
    roundExtra_->setFill(dark ? QColor(Qt::black) : QColor(Qt::white));
    pbOk_->setText(qtekst(TextId::OK, "OK"));
    pbExport_->setText(qtekst(TextId::SaveAsExcel, "Opslaan als Excel"));
    lbShowed_->setText(qtekst(TextId::RecordsShown, "Getoonde records:"));

    setWindowTitle(qs(results::windowTitle(sTitle, services().mainFilterLabel())));
    // Tables of any width are shown (a pivot of many values, many months).
    if (DataSetAdd) {
        // Taken over before the table is shown: it decides which add-column items are offered and
        // whether a tip can look up the transaction behind a row.
        bRowtag = DataSetAdd->bRowtag;
        Showdata();
    }
    // The size after loading is the one saveSizeNow compares with, so opening and closing the
    // window without resizing it writes no setting.
    lastSize_ = size();
}

// bNewWindow chooses between a second window on top of this one and replacing the table shown
// here. In the second case this window drops its hold on the old table when DataSetAdd is
// overwritten.
void ADFWindowDetails::LAADnieuweDATA(std::shared_ptr<Dataset> table, const std::string& title) {
    // The table is also left in the hand-over slots, as every table shown is.
    DECLenFUNCT::Dshare = table;
    DECLenFUNCT::sWindowName = title;
    if (DECLenFUNCT::bNewWindow) {
        // The pointer may be moved away here because the hand-over slot has already taken its own
        // copy.
        showNew(this, std::move(table), title);
    } else {
        DataSetAdd = std::move(table);
        // Callers may pass sTitle itself as the title; the assignment is then one of a string to
        // itself, which std::string allows.
        sTitle = title;
        LAADvenster();
    }
}

// Hands the table to the model and sets the type, width and marking per column. Columns of the
// data set count from 1, while iHead and the header sections count from 0, so data set column 1 is
// section 0.
void ADFWindowDetails::Showdata() {
    // Comes before the widths are set: the header has sections to resize only once the model has
    // its columns.
    model_->setTable(DataSetAdd);
    iHead.clear();
    const std::int64_t cols = DataSetAdd ? DataSetAdd->colcount : 0;
    const std::string title = sTitle;
    const TitleTexts t = titleTexts();
    std::vector<bool> marked;
    // The first heading goes into the marking test of each column; a table without columns has
    // none, and asking for heading 1 would then be out of range.
    const std::string first = cols > 0 ? DataSetAdd->GetHead(1) : std::string();
    for (std::int64_t c = 1; c <= cols; ++c) {
        std::int64_t type = DataSetAdd->GetType(c);
        iHead.push_back(type);
        // A column is at least as wide as its heading, so that no heading is cut off.
        const int section = static_cast<int>(c - 1);
        list_->horizontalHeader()->resizeSection(
            section, std::max(columnWidth(type), list_->horizontalHeader()->sectionSizeHint(section)));
        marked.push_back(isMarkedColumn(DataSetAdd->GetHead(c), first, title, t));
    }
    model_->setMarkedColumns(std::move(marked), services().darkMode());
    addrows(iRowBasicADD);
    // Starting mark for pagingCheck, which measures how far the user has scrolled since the last
    // portion of rows.
    iLastScrollpos = list_->verticalScrollBar()->value();
}

// Lets the model show n more rows and then refreshes the counter, so that the label and the list
// agree. Rows should be added through this function rather than on the model directly, or the
// counter falls behind.
void ADFWindowDetails::addrows(std::int64_t n) {
    if (!DataSetAdd || DataSetAdd->cellCount() == 0) return;
    model_->addRows(n);
    showTotalRow();
}

// Writes the shown and the total number of rows, for example "500 / 12000" when 500 of 12000 rows
// have been added so far.
void ADFWindowDetails::showTotalRow() {
    lbNrShows_->setText(QString::number(model_->shownRows()) + QStringLiteral(" / ") +
                        QString::number(model_->totalRows()));
}

std::int64_t ADFWindowDetails::iRowShowCount() const { return model_->shownRows(); }

// Adds a portion once the list has moved more than 20000 rows past the last mark. From mark 0,
// position 20000 adds nothing, while 20001 adds a portion and becomes the new mark, so the next
// one comes at 40002 or later. Scrolling up gives a negative difference and adds nothing.
void ADFWindowDetails::pagingCheck() {
    const std::int64_t pos = list_->verticalScrollBar()->value();
    if (pos - iLastScrollpos > 20000) {
        iLastScrollpos = pos;
        addrows(iRowBasicADD);
    }
}

// ---------------------------------------------------------------------------------------- events

void ADFWindowDetails::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutControls();
    // Starting a timer that already runs begins its 400 ms again, so dragging the border, with its
    // many resize events, ends in one call of saveSizeNow.
    if (!bPause_) resizeTimer_->start();
}

void ADFWindowDetails::saveSizeNow() {
    // Written once the user's resize has settled; the load's own sizing never writes.
    if (bPause_ || !isVisible() || size() == lastSize_) return;
    // Remembered before writing, so a second call at the same size returns at the test above.
    lastSize_ = size();
    services().setSetting("WDETwidth", std::to_string(width()));
    services().setSetting("WDETheight", std::to_string(height()));
}

void ADFWindowDetails::closeEvent(QCloseEvent* event) {
    // A resize may still be waiting for its timer. It is saved now, while the window is visible,
    // because saveSizeNow ignores a hidden window and the size would be lost.
    if (resizeTimer_->isActive()) {
        resizeTimer_->stop();
        saveSizeNow();
    }
    // QDialog::closeEvent rejects a visible dialog, which leads to done and so to a second
    // releaseTable. That is harmless: by then DataSetAdd is null and the model has no table.
    releaseTable();
    QDialog::closeEvent(event);
}

void ADFWindowDetails::done(int result) {
    // OK, Escape and a close by the program end here as well as the window's own close.
    releaseTable();
    QDialog::done(result);
}

void ADFWindowDetails::releaseTable() {
    // A closed window keeps no table, and neither does the hand-over slot when it holds the closed
    // window's table: a result of millions of rows goes back with its window.
    if (DataSetAdd && DECLenFUNCT::Dshare == DataSetAdd) DECLenFUNCT::Dshare.reset();
    // Comes after the comparison above, which needs this pointer to see whether the slot holds the
    // same table. A slot that holds another table is left alone.
    DataSetAdd.reset();
    model_->clearTable();
    // Stands last because only memory that the lines above have released can be given back.
    giveBackFreeMemory();
}

// Remembers the clicked cell, counted from 0. Menu actions and the selection sum use these two
// members instead of asking the view, which by then may have another current cell.
void ADFWindowDetails::LBdetails_CellClick(std::int64_t row, std::int64_t col) {
    iRowClick = row;
    iColClick = col;
}

// Read from the model on each call, so the result follows the table shown at that moment, in
// column order.
std::vector<std::string> ADFWindowDetails::headings() const {
    std::vector<std::string> h;
    for (int c = 0; c < model_->columnCount(); ++c) h.push_back(model_->heading(c));
    return h;
}

// The braces fill TitleTexts by position, so the order of the texts must follow the order of its
// members.
TitleTexts ADFWindowDetails::titleTexts() const {
    return {tekst(TextId::Weekday), tekst(TextId::FirstDigit), tekst(TextId::CounterAccountPerPeriod),
            tekst(TextId::RiskScoreSummary), tekst(TextId::SummaryPerFlag)};
}

// The same texts build the menu in buildContextMenu and recognise the chosen item in
// LBdetails_ContextualMenuAction. Both must take them from here, or an item would no longer be
// matched to its action. The members are filled by position, so the order counts.
MenuTexts ADFWindowDetails::menuTexts() const {
    return {tekst(TextId::CopyListToClipboard), tekst(TextId::CopyRowToClipboard), tekst(TextId::CopyCellToClipboard),
            tekst(TextId::QuickFilterOnThis),   tekst(TextId::SearchTheTable),     tekst(TextId::ColumnTotals),
            tekst(TextId::CheckIBAN),           tekst(TextId::FindIBANInText),     tekst(TextId::FindTaxReference),
            tekst(TextId::RangeFilter),         tekst(TextId::PivotOnThisColumn),  tekst(TextId::RemoveColumn)};
}

// Asks doubleClickCalls which drill-downs fit the cell and runs them one after another. A position
// outside the shown rows or columns does nothing.
void ADFWindowDetails::LBdetails_DoubleClick(std::int64_t row, std::int64_t col) {
    if (row < 0 || col < 0 || row >= model_->shownRows() || col >= model_->columnCount()) return;
    ListView view;
    view.headings = headings();
    // The three functions give the drill-down rules access to the list without knowing the model:
    // the text as shown, the tag of a row and the stored value. They use this window's model, so
    // they may not be kept beyond this call.
    view.cell = [this](std::int64_t r, std::int64_t c) { return model_->shownText(r, c); };
    view.tag = [this](std::int64_t r) { return model_->tag(r); };
    view.stored = [this](std::int64_t r, std::int64_t c) { return model_->storedText(r, c); };
    std::int64_t selected = row;
    const auto rows = list_->selectionModel()->selectedRows();
    // The topmost selected row counts, and selectedRows promises no order, so the lowest number is
    // searched for: rows 7, 3 and 5 give 3. Without a selected row the double-clicked one is used.
    if (!rows.isEmpty()) {
        selected = rows.first().row();
        for (const auto& i : rows) selected = std::min<std::int64_t>(selected, i.row());
    }
    for (const DrillCall& call : doubleClickCalls(view, row, col, selected, sTitle, titleTexts()))
        runDrillDown(this, call);
}

void ADFWindowDetails::LBdetails_Change() {
    const std::int64_t c = iColClick;
    // Guards the lookup in iHead: the remembered column can lie outside it, for instance after a
    // table with fewer columns was loaded.
    if (c < 0 || c >= static_cast<std::int64_t>(iHead.size())) return;
    const std::int64_t type = iHead[static_cast<std::size_t>(c)];
    if (type != kTypeAmount && type != kTypeCount) return;
    // The stored values of the selected rows are added, not their display texts.
    std::vector<char> seen(static_cast<std::size_t>(model_->shownRows()), 0);
    double sum = 0.0;
    // Walks over ranges instead of single cells, which keeps selecting a whole long list cheap.
    // Ranges can overlap, and seen makes a row count once: 2 to 4 and 4 to 6 add rows 2, 3, 4, 5
    // and 6, with row 4 taken a single time.
    for (const QItemSelectionRange& range : list_->selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            if (r < 0 || r >= static_cast<int>(seen.size()) || seen[static_cast<std::size_t>(r)]) continue;
            seen[static_cast<std::size_t>(r)] = 1;
            sum += cellNumber(model_->storedText(r, c));
        }
    }
    const NumberSigns signs = localeNumberSigns();
    // Column and text are stored together, since cellTooltip shows the text only for this column.
    // With "." and "," as the signs, a sum of 1234.5 gives "Som : 1.234,50" in the fallback text.
    sumColumn_ = static_cast<int>(c);
    sumText_ = qtekstRegel(TextId::Sum1ReadingThe, 0, kSumAndSizeTexts,
                           {formatGrouped(sum, 2, signs.thousands, signs.decimal)});
}

QString ADFWindowDetails::cellTooltip(int row, int col) const {
    // The sum goes before a tip based on the heading. Cells of the summed column that are not
    // selected get an empty tip, so the sum appears only where it applies.
    if (col == sumColumn_) {
        const QModelIndex idx = model_->index(row, col);
        return list_->selectionModel()->isSelected(idx) ? sumText_ : QString();
    }
    const std::string head = model_->heading(col);
    switch (tooltipKind(head)) {
        case TooltipKind::Country: return qs(services().countryName(model_->shownText(row, col)));
        case TooltipKind::Currency: return qs(services().currencyName(model_->shownText(row, col)));
        case TooltipKind::BankCode:
        case TooltipKind::IsoCode: {
            // Only a table with row tags knows the transaction behind a row.
            if (!bRowtag) return {};
            bool ok = false;
            // The tag holds the transaction's id as text. An empty tag, or one that is not a whole
            // number, gives no tip rather than a lookup with id 0.
            const std::int64_t id = QString::fromStdString(model_->tag(row)).trimmed().toLongLong(&ok);
            if (!ok) return {};
            return qs(tooltipKind(head) == TooltipKind::BankCode ? CAMTMT940::sGetBankCodeBank(id, false)
                                                                 : CAMTMT940::sGetISO20022Code(id, false));
        }
        case TooltipKind::None: return {};
    }
    return {};
}

// ---------------------------------------------------------------------------------------- context menu

void ADFWindowDetails::contextMenuAt(const QPoint& pos) {
    // Below the last row there is no cell under the pointer. The earlier recorded cell then stays
    // in force, and the menu actions work on that one.
    const QModelIndex idx = list_->indexAt(pos);
    if (idx.isValid()) LBdetails_CellClick(idx.row(), idx.column());
    QMenu menu(this);
    // columnAt looks at the horizontal position alone, so the column is known even below the last
    // row. To the right of the last column it gives -1, which buildContextMenu turns into type 0.
    buildContextMenu(menu, list_->columnAt(pos.x()));
    // A scrolling view reports the menu position relative to its viewport, hence the conversion
    // from the viewport and not from the list itself. exec waits for the choice and gives null
    // when the menu is dismissed.
    QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(pos));
    if (!chosen) return;
    // Both parts are needed: add-column items are recognised by their tag, the other items by
    // their caption.
    LBdetails_ContextualMenuAction(chosen->text().toStdString(), chosen->data().toString().toStdString());
}

// pointerCol is the column under the mouse, which decides the type, while the heading comes from
// the recorded cell in iColClick. The two can differ when the click was below the last row.
void ADFWindowDetails::buildContextMenu(QMenu& menu, std::int64_t pointerCol) {
    std::int64_t pointerType = 0;
    if (pointerCol >= 0 && pointerCol < static_cast<std::int64_t>(iHead.size()))
        pointerType = iHead[static_cast<std::size_t>(pointerCol)];
    const std::vector<MenuEntry> entries = contextMenuEntries(menuTexts(), pointerType, model_->heading(iColClick));
    const std::vector<MenuEntry> added = addColumnEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        // The add-column submenu stands just before the closing separator and remove-column item.
        if (i + 2 == entries.size() && !added.empty()) {
            // With 14 entries this happens at i = 12, so the submenu goes in ahead of entries 12
            // and 13. The position counts from the end, so the last two entries must stay the
            // separator and the remove-column item.
            QMenu* sub = menu.addMenu(qtekst(TextId::AddColumn));
            for (const MenuEntry& a : added) {
                // An entry with the text "-" stands for a separator line, here as well as in the
                // main menu below.
                if (a.text == "-") {
                    sub->addSeparator();
                    continue;
                }
                sub->addAction(qs(a.text))->setData(qs(a.tag));
            }
        }
        if (e.text == "-") {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(qs(e.text));
        // The tag travels with the item and is read back through data() in contextMenuAt.
        a->setData(qs(e.tag));
    }
}

namespace {

// The add-column items: captions from one list text of the language table, actions from their tags,
// so that a translated caption never changes what an item does.
enum AddColumnText { kCountry, kCountryName, kCpi, kKindBank, kKindIso, kRisk, kRiskWords, kField, kOtherFields };
constexpr const char* kAddColumnTexts =
    "Country toevoegen obv PartyIBAN\nCountryname toevoegen aan dataset\nCPI-index %1 toevoegen aan dataset\n"
    "Transactiesoort (PrtryCd)\nTransactiesoort (ISO)\nRiskScore toevoegen\nRiskScore zoektermen toevoegen\n%1 "
    "toevoegen\nOverige velden";
// Both addColumnEntries and runAddColumnEntry loop over this list, so a year added here is offered
// and also recognised when chosen.
constexpr const char* kCpiYears[] = {"2025", "2024", "2023"};
// Each name serves as heading to look for, as part of the caption and as tag, and is passed on as
// the field to fetch. A name must therefore differ from the kTag values, which are tested first.
constexpr const char* kSingleFields[] = {"RmtInfRef", "PartyNm", "PartyIBAN", "PartyBIC", "XchgRate", "BtchNbOfTxs"};

// Texts without a %1 are called without arg and get the empty default.
std::string addColumnText(AddColumnText which, std::string_view arg = {}) {
    return tekstRegel(TextId::AddCountryFromPartyIBAN, which, kAddColumnTexts, {arg});
}

}  // namespace

// Builds the submenu from the columns now shown. Country needs a PartyIBAN column; countryname and
// the CPI scores need a Country column. A table without row tags is offered just these, because
// the other additions look up the transaction behind each row.
std::vector<MenuEntry> ADFWindowDetails::addColumnEntries() const {
    std::vector<MenuEntry> e;
    const std::vector<std::string> shown = headings();
    // A column the table already shows is not offered again (the headings the additions give).
    auto has = [&shown](std::string_view heading) {
        for (const std::string& h : shown)
            if (textEquals(h, heading)) return true;
        return false;
    };
    // heading is read only during the call, so a temporary such as "CPIscore_" + year may be
    // passed; text and tag are moved into the entry.
    auto add = [&e, &has](std::string_view heading, std::string text, std::string tag) {
        if (!has(heading)) e.push_back({std::move(text), std::move(tag)});
    };
    const bool iban = has("PartyIBAN");
    const bool country = has("Country");
    auto countryEntries = [&] {
        if (iban) add("Country", addColumnText(kCountry), kTagCountry);
        if (country) {
            add("countryname", addColumnText(kCountryName), kTagCountryName);
            for (const char* year : kCpiYears)
                add("CPIscore_" + std::string(year), addColumnText(kCpi, year), kTagCpi + std::string(year));
        }
    };
    if (!bRowtag) {
        countryEntries();
        return e;
    }
    // Groups keep their separators only between groups that still offer something.
    auto separate = [&e] {
        if (!e.empty() && e.back().text != "-") e.push_back({"-", ""});
    };
    add("Transactiesoort", addColumnText(kKindBank), kTagKindBank);
    add("Transactiesoort ISO", addColumnText(kKindIso), kTagKindIso);
    // When both kinds of transaction description are already shown, the list is still empty here
    // and no line is added, so the submenu does not open with a separator.
    separate();
    add("RiskScore", addColumnText(kRisk), kTagRisk);
    add("Zoektermen", addColumnText(kRiskWords), kTagRiskWords);
    separate();
    for (const char* f : kSingleFields) add(f, addColumnText(kField, f), f);
    // Offered whatever columns are shown, since the choice is made in a dialog that receives the
    // present headings.
    e.push_back({addColumnText(kOtherFields), kTagOtherFields});
    e.push_back({"-", ""});
    countryEntries();
    return e;
}

namespace {
// Bundles what the enrich calls need: the path of the transaction database and a function for log
// lines. That function captures nothing, so it does not depend on the window.
enrich::Context enrichContext() {
    return {CAMTMT940::dataDbPath(), [](const std::string& line) { Platform::debugLog(line); }, nullptr};
}
}  // namespace

// Returns true when the tag belongs to an add-column item, even if no column came of it, such as
// after an empty answer or without a table. False tells the caller to look at the caption instead.
bool ADFWindowDetails::runAddColumnEntry(const std::string& tag) {
    using namespace DECLenFUNCT;
    // iColClick counts from 0 and the columns of the data set from 1: a click in the third column
    // has iColClick 2 and gives 3.
    const std::int64_t c = iColClick + 1;
    if (tag == kTagCountry) {
        ADDcountryFromPartyIBAN(c);
        return true;
    }
    if (tag == kTagCountryName) {
        ADDcountryname(c);
        return true;
    }
    for (const char* year : kCpiYears)
        if (tag == kTagCpi + std::string(year)) {
            ADDcpiindex(year, c);
            return true;
        }
    // What follows needs the transaction behind each row. addColumnEntries leaves these items out
    // under the same condition, so the two tests must be kept alike.
    if (!bRowtag) return false;
    std::shared_ptr<Dataset> next;
    if (tag == kTagKindBank) {
        next = ADDtransactionDescriptionBank(c, "", true);
    } else if (tag == kTagKindIso) {
        next = ADDtransactionDescriptionISO20022Code(c, "", true);
    } else if (tag == kTagRisk) {
        next = ADDriskclassificatieGEN(c, "RiskScore", "");
    } else if (tag == kTagRiskWords) {
        next = ADDriskclassificatieGEN(c, "Words", "Zoektermen");
    } else if (tag == kTagOtherFields) {
        // The slot carries the request into the dialog and the chosen fields back. An empty answer
        // means nothing was chosen; it still counts as handled.
        sSHARE = "Transactions";
        WindowVeldenKiezen::ask(this, headings());
        if (sSHARE.empty()) return true;
        next = ADDtransactionFieldsMultiGEN(c, sSHARE);
    } else {
        // Only names from kSingleFields are accepted. The tags of ordinary menu items also come
        // through here and must not be taken for a field to fetch.
        bool single = false;
        for (const char* f : kSingleFields) single = single || tag == f;
        if (!single) return false;
        next = ADDtransactionFieldsGEN(c, tag, "");
    }
    // Null means that there was no table to extend or that the addition gave none; the window
    // keeps what it shows.
    if (!next) return true;
    LAADnieuweDATA(std::move(next), sTitle);
    return true;
}

// Like the other functions here that return an extended table, this gives null when the window has
// no table, and runAddColumnEntry then changes nothing.
std::shared_ptr<Dataset> ADFWindowDetails::ADDtransactionFieldsGEN(std::int64_t column, const std::string& field,
                                                                   const std::string& heading) {
    if (!DataSetAdd) return nullptr;
    return enrich::addTransactionField(DataSetAdd, enrichContext(), column, field, heading);
}

std::shared_ptr<Dataset> ADFWindowDetails::ADDriskclassificatieGEN(std::int64_t column, const std::string& field,
                                                                   const std::string& heading) {
    if (!DataSetAdd) return nullptr;
    // Before the first calculation there are no scores to add: say where to calculate them.
    if (!risk::scoresCalculated(CAMTMT940::dataDbPath())) {
        services().message(this, risk::calculateFirstText());
        // Gives back the present table, not null, so runAddColumnEntry loads the same table again
        // under the same title after the message.
        return DataSetAdd;
    }
    bool failed = false;
    auto out = enrich::addRiskColumn(DataSetAdd, enrichContext(), column, field, heading, failed);
    // A failure is told to the user but does not decide the result: out is returned either way,
    // and the caller skips it when it is null.
    if (failed)
        services().message(
            this, tekst(TextId::AnErrorOccurredRun, enrich::kRiskFailureMessage, {risk::calculationMenuPath()}));
    return out;
}

std::shared_ptr<Dataset> ADFWindowDetails::ADDtransactionDescriptionBank(std::int64_t column,
                                                                         const std::string& heading, bool dutch) {
    if (!DataSetAdd) return nullptr;
    return enrich::addCodeDescription(DataSetAdd, enrichContext(),
                                      Platform::resourcesFolder() / "banktransactioncodes.db", column, heading, dutch,
                                      false);
}

// The same call and the same reference file as ADDtransactionDescriptionBank; the last argument,
// true here and false there, tells them apart.
std::shared_ptr<Dataset> ADFWindowDetails::ADDtransactionDescriptionISO20022Code(std::int64_t column,
                                                                                 const std::string& heading,
                                                                                 bool dutch) {
    if (!DataSetAdd) return nullptr;
    return enrich::addCodeDescription(DataSetAdd, enrichContext(),
                                      Platform::resourcesFolder() / "banktransactioncodes.db", column, heading, dutch,
                                      true);
}

bool ADFWindowDetails::IsISO2CountryCode(const std::string& text) const { return enrich::isIso2CountryCode(text); }

// When no column can be made, addCountryFromIban returns null and puts the reason in refusal,
// which is shown as it stands; the present table stays.
void ADFWindowDetails::ADDcountryFromPartyIBAN(std::int64_t column) {
    if (!DataSetAdd) return;
    std::string refusal;
    auto next = enrich::addCountryFromIban(*DataSetAdd, column, refusal);
    if (!next) {
        services().message(this, refusal);
        return;
    }
    // The suffix is added to the present title, so successive additions pile up: "X" becomes "X
    // MET COUNTRY" and after the country name "X MET COUNTRY MET COUNTRYNAME".
    LAADnieuweDATA(std::move(next), sTitle + " MET COUNTRY");
}

// Only makes the column; showCountryColumn tells a failure or shows the result. It gets the path
// as well, to name the file in its messages.
void ADFWindowDetails::ADDcountryname(std::int64_t column) {
    if (!DataSetAdd) return;
    const std::filesystem::path file = Platform::resourcesFolder() / "countryiso.db";
    showCountryColumn(enrich::addCountryName(*DataSetAdd, file, column), file, false, " MET COUNTRYNAME");
}

// Works like ADDcountryname with another file and a year. The true passed on selects the messages
// that explain how to import the scores.
void ADFWindowDetails::ADDcpiindex(const std::string& year, std::int64_t column) {
    if (!DataSetAdd) return;
    const std::filesystem::path file = Platform::resourcesFolder() / "cpiindex.db";
    showCountryColumn(enrich::addCpiScore(*DataSetAdd, file, year, column), file, true, " MET CPI-INDEX");
}

namespace {
// The import program is installed beside this program, so the user has it wherever the program came
// from (the build folder or an installed copy); it writes into the resources folder this program reads.
std::string cpiImportText(TextId id, std::string_view fallback) {
    const std::string program = (Platform::executableFolder() / "korvalis-import-cpi").string();
    const std::string resources = Platform::resourcesFolder().string();
    // In the fallback texts %1 becomes the program and %2 the resources folder. The word BESTAND
    // is no placeholder and stays in the text for the user to replace with a file.
    return tekst(id, fallback, {program, resources});
}
}  // namespace

// Common ending of ADDcountryname and ADDcpiindex. A failure leaves the present table on the
// screen; with cpi set, the message also gives the import command, since the user can make that
// file.
void ADFWindowDetails::showCountryColumn(const enrich::CountryColumnResult& r, const std::filesystem::path& file,
                                         bool cpi, const std::string& suffix) {
    using enrich::CountryFailure;
    switch (r.failure) {
        // Leaves the switch and reaches the load at the end; the failure cases return before it,
        // so r.table is used only after success.
        case CountryFailure::None: break;
        case CountryFailure::MissingFile:
            services().message(
                this, cpi ? cpiImportText(TextId::NoCPIScoresYet,
                                          "Nog geen CPI-scores: cpiindex.db ontbreekt. Importeer de "
                                          "CPI-resultaten met:\n%1 BESTAND %2")
                          : tekst(TextId::NoColumnAddedReference,
                                  "Geen kolom toegevoegd: het referentiebestand %1 ontbreekt.", {file.string()}));
            return;
        case CountryFailure::QueryFailed: {
            std::string m =
                tekst(TextId::UnreadableReferenceFileNo,
                      "Referentiebestand onleesbaar, geen kolom toegevoegd: %1 (%2).", {file.string(), r.detail});
            if (cpi)
                m += "\n" + cpiImportText(TextId::ImportTheCPIScores, "Importeer de CPI-scores opnieuw met:\n%1 BESTAND %2");
            services().message(this, m);
            return;
        }
        // No message here: the menu offers these columns only when a Country column is shown, and
        // the years come from kCpiYears.
        case CountryFailure::NoCountryColumn:
        case CountryFailure::BadYear: return;
    }
    LAADnieuweDATA(r.table, sTitle + suffix);
}

// spec is the answer of the field dialog, passed on unchanged from sSHARE.
std::shared_ptr<Dataset> ADFWindowDetails::ADDtransactionFieldsMultiGEN(std::int64_t column, const std::string& spec) {
    if (!DataSetAdd) return nullptr;
    return enrich::addTransactionFieldsMulti(DataSetAdd, enrichContext(), column, spec);
}

void ADFWindowDetails::LBdetails_ContextualMenuAction(const std::string& text, const std::string& tag) {
    using namespace DECLenFUNCT;
    // Tags come first because they do not depend on the language. Only when the tag is no
    // add-column tag is the caption compared with the menu texts.
    if (runAddColumnEntry(tag)) return;
    const std::string heading = model_->heading(iColClick);
    switch (menuAction(menuTexts(), text)) {
        case MenuAction::CopyList: copyList(); break;
        case MenuAction::CopyCell: copyCell(); break;
        case MenuAction::CopyRow: copyRow(); break;
        case MenuAction::QuickFilter:
            // sSHARE carries the question into the input window and the typed text back out. Empty
            // afterwards means there is nothing to search for, so no window opens. The option left
            // in sOPTIONS becomes the exact argument.
            sSHARE = quickFilterRequest(heading);
            sVALUE.clear();
            ADFtextInputWindow::ask(this);
            if (!sSHARE.empty()) QuickFilterdataSet(sSHARE, iColClick, bTrueFalse(sOPTIONS));
            break;
        case MenuAction::Search:
            sSHARE = tekst(TextId::SearchFor);
            sVALUE.clear();
            ADFtextInputWindow::ask(this);
            if (!sSHARE.empty()) SearchINdataSet(sSHARE);
            break;
        case MenuAction::Totals: sumCols(); break;
        case MenuAction::TopBottom: {
            WindowTOPBOTTOMkeuze::ask(this);
            TopBottomRequest req;
            // An answer that cannot be parsed, such as that of a cancelled dialog, ends the action
            // without a message.
            if (parseTopBottomAnswer(sSHARE, req)) ZoekTopBottom(iColClick, req.n, req.highest, req.lowest, heading);
            break;
        }
        case MenuAction::Range: {
            WindowFiLTERBEREIKkeuze::ask(this);
            RangeRequest req;
            // Tested before the parsing, so that a field left blank gets a message of its own. The
            // result is the number of the empty value counted from 1, and 0 when none is empty.
            if (const int empty = emptyRangeValue(sSHARE); empty > 0) {
                services().message(this, tekstRegel(TextId::Value1WasLeft, kRangeValueEmpty, kRangeTexts,
                                                    {std::to_string(empty)}));
                break;
            }
            if (!parseRangeAnswer(sSHARE, req)) break;
            if (req.notANumber > 0) {
                // A value that is no number in the language's form (nor in the stored form) is told,
                // never taken as 0.
                const auto parts = split(sSHARE, "|");
                // Value number k is part k of the answer, because part 0 comes before the values:
                // for "x|10|abc" with notANumber 2 the text is "abc". The size test covers an
                // answer with fewer parts.
                const std::string typed =
                    static_cast<std::size_t>(req.notANumber) < parts.size() ? parts[static_cast<std::size_t>(req.notANumber)] : "";
                services().message(this, tekst(TextId::Value12Is, "Waarde %1 (\"%2\") is geen getal: vul een getal in om op dit bereik te filteren.",
                                               {std::to_string(req.notANumber), typed}));
                break;
            }
            FilterOpBereik(iColClick, req.op, req.value1, req.value2, req.notBetween, heading);
            break;
        }
        case MenuAction::Pivot: MaakDraaitabel(iColClick); break;
        case MenuAction::TaxReport: taxReport(); break;
        case MenuAction::FindIBAN: findIBAN(); break;
        case MenuAction::CheckIBAN: checkIBAN(); break;
        case MenuAction::DeleteColumn: LAADnieuweDATA(DELkolom(iColClick + 1), sTitle); break;
        case MenuAction::None: break;
    }
}

// ---------------------------------------------------------------------------------------- derived tables

void ADFWindowDetails::openDerived(std::shared_ptr<Dataset> table, const std::string& title) {
    // The table is also left in the hand-over slots, as every table shown is.
    DECLenFUNCT::Dshare = table;
    DECLenFUNCT::sWindowName = title;
    // Opens a new window whatever bNewWindow says, so the table it was made from stays open behind
    // it. When that window closes, its releaseTable also empties the slot if it still holds this
    // table.
    showNew(this, std::move(table), title);
}

// Like the other derived tables this is made from the data set itself and not from the list, so it
// does not depend on how many rows have been shown so far.
void ADFWindowDetails::sumCols() {
    if (!DataSetAdd) return;
    openDerived(columnTotals(*DataSetAdd, tekst(TextId::Column), tekst(TextId::Total)), tekst(TextId::ColumnTotals));
}

void ADFWindowDetails::SearchINdataSet(const std::string& text) {
    if (!DataSetAdd) return;
    // text can be the sSHARE slot itself. Rows and title are both complete before the new window
    // opens, so later use of the slot in that window cannot change them.
    openDerived(searchRows(*DataSetAdd, text), tekst(TextId::SearchResultFor) + " " + text);
}

void ADFWindowDetails::QuickFilterdataSet(const std::string& text, std::int64_t column, bool exact) {
    if (!DataSetAdd) return;
    // A number column is matched as the list shows it, with the signs it shows them with.
    openDerived(quickFilterRows(*DataSetAdd, text, column, exact, model_->numberSigns()),
                quickFilterTitle(tekst(TextId::QuickFilterColumn), model_->heading(column), tekst(TextId::With), text));
}

// top and bottom are separate switches taken from the dialog's answer; column counts from 0, as
// iColClick does.
void ADFWindowDetails::ZoekTopBottom(std::int64_t column, std::int64_t n, bool top, bool bottom,
                                     const std::string& heading) {
    if (!DataSetAdd) return;
    openDerived(topBottomRows(*DataSetAdd, column, n, top, bottom), topBottomTitle(heading));
}

void ADFWindowDetails::FilterOpBereik(std::int64_t column, const std::string& op, double value1, double value2,
                                      bool notBetween, const std::string& heading) {
    if (!DataSetAdd) return;
    std::shared_ptr<Dataset> rows = rangeRows(*DataSetAdd, column, op, value1, value2, notBetween);
    if (tableRows(*rows) == 0) {
        // Said in words rather than shown as a table without rows.
        services().message(this, tekstRegel(TextId::Value1WasLeft, kRangeNoRow, kRangeTexts, {heading}));
        return;
    }
    openDerived(std::move(rows), rangeTitle(op, notBetween, heading));
}

// column counts from 0, and both the pivot and its title receive it that way.
void ADFWindowDetails::MaakDraaitabel(std::int64_t column) {
    if (!DataSetAdd) return;
    openDerived(pivotOnColumn(*DataSetAdd, column), pivotTitle(column));
}

// column counts from 1 here, so the caller passes iColClick + 1, unlike the derived tables, which
// take iColClick as it is.
std::shared_ptr<Dataset> ADFWindowDetails::DELkolom(std::int64_t column) {
    // An empty table instead of null, so that the caller can pass the result straight to
    // LAADnieuweDATA.
    if (!DataSetAdd) return std::make_shared<Dataset>();
    return enrich::removeColumn(DataSetAdd, column);
}

// ---------------------------------------------------------------------------------------- copy and check

void ADFWindowDetails::copyList() {
    const std::int64_t rows = model_->shownRows();
    // With no rows shown the clipboard keeps what it had. Otherwise the shown rows are copied, not
    // the whole table: at "500 / 12000" that is 500 rows.
    if (rows == 0) return;
    const int cols = model_->columnCount();
    std::vector<std::vector<std::string>> cells;
    cells.reserve(static_cast<std::size_t>(rows));
    for (std::int64_t r = 0; r < rows; ++r) {
        std::vector<std::string> line;
        line.reserve(static_cast<std::size_t>(cols));
        for (int c = 0; c < cols; ++c) line.push_back(model_->shownText(r, c));
        cells.push_back(std::move(line));
    }
    services().setClipboard(listCopyText(headings(), cells));
}

void ADFWindowDetails::copyRow() {
    // The recorded row is not reset by a load, so it can lie beyond the rows of a smaller table
    // loaded since; the action then does nothing.
    if (iRowClick < 0 || iRowClick >= model_->shownRows()) return;
    std::vector<std::string> line;
    for (int c = 0; c < model_->columnCount(); ++c) line.push_back(model_->shownText(iRowClick, c));
    services().setClipboard(rowCopyText(line));
}

void ADFWindowDetails::copyCell() {
    // The column is tested too, since removing a column can leave iColClick past the last one.
    if (iRowClick < 0 || iRowClick >= model_->shownRows() || iColClick < 0 || iColClick >= model_->columnCount())
        return;
    services().setClipboard(model_->shownText(iRowClick, iColClick));
}

bool ADFWindowDetails::eventFilter(QObject* watched, QEvent* event) {
    // The view itself would copy the text it draws, which ends in "…" for a long value.
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        try {
            // Uses the view's current cell and not the recorded click, because the key follows the
            // cell that the keyboard is on.
            const QModelIndex current = list_->currentIndex();
            if (current.isValid()) services().setClipboard(model_->shownText(current.row(), current.column()));
        } catch (const std::exception& e) {
            // Logged and not passed on, since an exception must not leave an event filter.
            Platform::logUnexpectedError("ADFWindowDetails::eventFilter", e.what());
        }
        // True also when there was no current cell or the copy failed; otherwise the view would
        // still make its own copy.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ADFWindowDetails::checkIBAN() {
    if (iRowClick < 0 || iRowClick >= model_->shownRows()) return;
    // The clicked row counts and the clicked column does not: the check looks for the column
    // headed PartyIBAN, and gives one message for each column with that heading.
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (!textEquals(model_->heading(c), "PartyIBAN")) continue;
        const std::string iban = model_->shownText(iRowClick, c);
        services().message(this, ibanCheckMessage(iban, services().ibanValid(iban)));
    }
}

// Searches the text of the clicked cell itself, whatever its column, where checkIBAN goes to the
// PartyIBAN column.
void ADFWindowDetails::findIBAN() {
    if (iRowClick < 0 || iRowClick >= model_->shownRows()) return;
    services().message(this, ibanFoundMessage(services().findIban(model_->shownText(iRowClick, iColClick))));
}

// A cell can give both kinds of number. Each is then shown in turn, and the message that nothing
// was found comes only when both are absent.
void ADFWindowDetails::taxReport() {
    if (iRowClick < 0 || iRowClick >= model_->shownRows()) return;
    const TaxSearch found = services().taxSearch(model_->shownText(iRowClick, iColClick));
    if (found.foundAanslagnummer) {
        DECLenFUNCT::sSHARE = taxReportText(found.aanslag);
        WindowShowExtraInfo::ask(this);
    }
    if (found.foundBetaalkenmerk) {
        // The same slot carries both reports, so the second text is stored only after the call
        // that shows the first.
        DECLenFUNCT::sSHARE = taxReportText(found.betaalkenmerk);
        WindowShowExtraInfo::ask(this);
    }
    if (!found.foundAanslagnummer && !found.foundBetaalkenmerk)
        services().message(this, tekst(TextId::NoTaxReferenceFound,
                                       "Geen aanslagnummer of betalingskenmerk van de Belastingdienst gevonden in deze cel."));
}
