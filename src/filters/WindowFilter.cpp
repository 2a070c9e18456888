/*
 * Runs the modal dialog in which the user ticks accounts and sets a date range, working on the
 * filter globals in DECLenFUNCT. The constructor builds and connects the controls, then Event_Open
 * sets captions and language and FilterUpdate loads the globals. Ticks go straight back into
 * sFILTERoptionsIBAN through LBiban_Changed, whereas the dates are read from their fields only at
 * OK, which passes everything to confirmMainFilter. Both buttons must set leaving_ before close(),
 * because reject and closeEvent refuse to leave without it.
 */
#include "filters/WindowFilter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include "core/Globals.h"
#include "core/MainFilterChoice.h"
#include "core/Text.h"
#include "dialogs/DatePickerLogic.h"
#include "dialogs/DatepickField.h"
#include "dialogs/Placement.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace {

// Used for both the list's geometry and its column widths, so that the two stay in step.
constexpr int kListWidth = 267;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The date a field stands for: its date as "YYYY-MM-DD" (a date-time gives its date); an empty or
// unreadable field shows today, so it stands for today.
std::string fieldDate(const DatepickField* field) {
    const auto date = dialogs::CalendarDate::fromText(field->sDatum);
    return date ? date->text() : dialogs::CalendarDate::today().text();
}

}  // namespace

// The window deletes itself on closing, so the pointer from instance() must not be used once
// exec() has returned.
void WindowFilter::showModal(QWidget* parent, QLabel* activeFilterLabel) {
    instance(parent, activeFilterLabel)->exec();
}

// The arguments matter only when a window is built; one that is already open keeps its own parent
// and label.
WindowFilter* WindowFilter::instance(QWidget* parent, QLabel* activeFilterLabel) {
    return ui::singleInstance<WindowFilter>(
        [parent, activeFilterLabel] { return new WindowFilter(parent, activeFilterLabel); });
}

WindowFilter::WindowFilter(QWidget* parent, QLabel* activeFilterLabel)
    : QDialog(parent), activeFilterLabel_(activeFilterLabel) {
    setObjectName(QStringLiteral("WindowFilter"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Filter"));
    // A title bar without close, minimise or maximise buttons; fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kWidth, kHeight);

    auto button = [this](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 278, 121, 30);
        return b;
    };
    auto label = [this](const char* name, const char* caption, int left, int top, int width) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(left, top, width, 20);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    // The empty date, Dutch language and disabled state are only starting values: Event_Open and
    // FilterUpdate replace them before the window is shown.
    auto dateField = [this](const char* name, int top) {
        auto* d = new DatepickField(this);
        d->setObjectName(QString::fromLatin1(name));
        d->setGeometry(444, top, 160, 27);
        d->setEnabled(false);
        d->sDatum.clear();
        d->sTaal = "NL";
        return d;
    };

    pbOk_ = button("PBok", "OK", 485);
    pbAnnuleren_ = button("PBannuleren", "Annuleren", 325);
    dateStart_ = dateField("DatepickFieldStart", 70);

    lbIban_ = new QTreeWidget(this);
    lbIban_->setObjectName(QStringLiteral("LBiban"));
    lbIban_->setGeometry(29, 51, kListWidth, 215);
    lbIban_->setRootIsDecorated(false);
    lbIban_->setSelectionMode(QAbstractItemView::SingleSelection);
    // This rules out editing the text in place; ticking still works, because it depends on the
    // check flag of each row.
    lbIban_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbIban_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lbIban_->setSortingEnabled(false);
    lbIban_->setColumnCount(1);
    lbIban_->setHeaderHidden(true);
    // A click on a heading never reorders the rows: row i stays element i of the account list.
    lbIban_->header()->setSectionsClickable(false);
    lbIban_->header()->setSectionsMovable(false);
    lbIban_->header()->setSectionResizeMode(QHeaderView::Fixed);

    lbFilterIban_ = label("LBfilterIBAN", "Geselecteerde rekeningen:", 29, 19, 176);
    cbDatum_ = new QCheckBox(QStringLiteral("datumfilter"), this);
    cbDatum_->setObjectName(QStringLiteral("CBdatum"));
    cbDatum_->setGeometry(325, 19, 257, 20);
    lbStart_ = label("LBstartdd", "Startdatum", 332, 70, 100);
    dateEind_ = dateField("DatepickFieldEind", 124);
    lbEind_ = label("LBeinddd", "Einddatum", 332, 124, 100);

    setTabOrder(pbOk_, pbAnnuleren_);
    setTabOrder(pbAnnuleren_, dateStart_);
    setTabOrder(dateStart_, lbIban_);
    setTabOrder(lbIban_, cbDatum_);
    setTabOrder(cbDatum_, dateEind_);
    ui::disableDefaultKeys(this);

    // No exception leaves a handler: it is logged and shown in a message box.
    auto guarded = [this](const char* routine, void (WindowFilter::*handler)()) {
        // The returned closure keeps the routine's name and the member pointer by value, so it
        // stays valid after the constructor's locals are gone.
        return [this, routine, handler] { ui::runGuarded(this, routine, [this, handler] { (this->*handler)(); }); };
    };
    connect(pbOk_, &QPushButton::clicked, this, guarded("PBok_Action", &WindowFilter::PBok_Action));
    connect(pbAnnuleren_, &QPushButton::clicked, this,
            guarded("PBannuleren_Action", &WindowFilter::PBannuleren_Action));
    connect(cbDatum_, &QCheckBox::toggled, this, guarded("CBdatum_Action", &WindowFilter::CBdatum_Action));
    // Connected directly because `guarded` takes only handlers without arguments, and this one
    // needs the item and column.
    connect(lbIban_, &QTreeWidget::itemChanged, this, &WindowFilter::LBiban_Changed);

    // Must come last: it writes to every control created above, and its call to FilterUpdate
    // relies on the tick handler being connected or held off by filling_.
    Event_Open();
}

void WindowFilter::Event_Open() {
    dialogs::centreOnMainWindow(this);

    setWindowTitle(qtekst(TextId::Filter, "Filter"));
    lbFilterIban_->setText(qtekst(TextId::SelectedAccounts, "Geselecteerde rekeningen") + QStringLiteral(":"));
    cbDatum_->setText(qtekst(TextId::DateFilter, "datumfilter"));
    lbStart_->setText(qtekst(TextId::StartDate, "Startdatum"));
    lbEind_->setText(qtekst(TextId::EndDate, "Einddatum"));
    pbAnnuleren_->setText(qtekst(TextId::Cancel, "Annuleren"));
    pbOk_->setText(qtekst(TextId::OK, "OK"));

    dateEind_->sTaal = DECLenFUNCT::sTaal;
    dateStart_->sTaal = DECLenFUNCT::sTaal;

    FilterUpdate();
}

void WindowFilter::FilterUpdate() {
    // Setting a row's check state emits itemChanged. Without this flag LBiban_Changed would write
    // into sFILTERoptionsIBAN while the loop below is walking through it.
    filling_ = true;
    lbIban_->clear();
    lbIban_->setColumnCount(2);
    lbIban_->setHeaderLabels({QStringLiteral("C"), QStringLiteral("BankAccount")});
    lbIban_->setHeaderHidden(false);
    const int inner = kListWidth - 20;  // the list less its vertical scroll bar
    // With a list width of 267 the inner width is 247, and integer division gives columns of 24
    // and 222, which together fit without horizontal scrolling.
    lbIban_->setColumnWidth(0, inner * 10 / 100);
    lbIban_->setColumnWidth(1, inner * 90 / 100);

    for (const std::string& option : DECLenFUNCT::sFILTERoptionsIBAN) {
        // "1|ABC" gives flag "1" and account "ABC". An entry without a bar becomes the flag as a
        // whole and leaves the account blank, but still gets a row, so that row and element
        // numbers keep matching.
        const std::size_t bar = option.find('|');
        const std::string flag = option.substr(0, bar);
        const std::string account = bar == std::string::npos ? std::string() : option.substr(bar + 1);
        auto* row = new QTreeWidgetItem(lbIban_, {QString(), qs(account)});
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(0, flag == "1" ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;

    std::vector<std::string> dates = split(DECLenFUNCT::sFilteroptionDATE, "|");
    // Pads a short or empty setting with empty strings so that indexes 0 to 2 exist.
    // "true|2024-01-01|2024-01-31" yields the switch, the start and the end.
    dates.resize(3);
    if (dates[0] == "true") {
        cbDatum_->setChecked(true);
        dateStart_->sDatum = dates[1];
        dateEind_->sDatum = dates[2];
    } else {
        dateStart_->sDatum = DECLenFUNCT::sStartDATE;
        dateEind_->sDatum = DECLenFUNCT::sEndDATE;
    }
    // setChecked emits toggled only when the state changes, so this call is needed to set the date
    // fields when the box was already in the right state.
    CBdatum_Action();
    dateStart_->update();
    dateEind_->update();
}

void WindowFilter::CBdatum_Action() {
    const bool on = cbDatum_->isChecked();
    dateStart_->setEnabled(on);
    dateEind_->setEnabled(on);
}

void WindowFilter::LBiban_Changed(QTreeWidgetItem* item, int column) {
    // The tick and the flag of its element stay in step, whatever changed the tick.
    if (filling_ || column != 0 || !item) return;
    const int row = lbIban_->indexOfTopLevelItem(item);
    auto& options = DECLenFUNCT::sFILTERoptionsIBAN;
    // The global list can be changed outside this window, so the row is checked against its
    // present size before it is used as an index.
    if (row < 0 || row >= static_cast<int>(options.size())) return;
    std::string& option = options[static_cast<std::size_t>(row)];
    // Just the first character is replaced, so unticking "1|ABC" gives "0|ABC". The empty check
    // keeps substr(1) from throwing; such an element becomes the bare flag.
    const std::string rest = option.empty() ? std::string() : option.substr(1);
    option = (item->checkState(0) == Qt::Checked ? "1" : "0") + rest;
}

void WindowFilter::PBok_Action() {
    DECLenFUNCT::MainFilterChoice choice;
    choice.accountOptions = DECLenFUNCT::sFILTERoptionsIBAN;
    choice.dateFilter = cbDatum_->isChecked();
    // With the box off the choice keeps its default dates, and whatever the disabled fields hold
    // is not passed on.
    if (choice.dateFilter) {
        choice.startDate = fieldDate(dateStart_);
        choice.endDate = fieldDate(dateEind_);
    }
    const std::string label = DECLenFUNCT::confirmMainFilter(choice);
    // The QPointer is null when no label was given or when the label has been destroyed in the
    // meantime.
    if (activeFilterLabel_) activeFilterLabel_->setText(qs(label));
    // Reached only after the choice has been confirmed: an exception above skips these two lines,
    // so the window stays open for another try.
    leaving_ = true;
    close();
}

void WindowFilter::PBannuleren_Action() {
    leaving_ = true;
    close();
}

// Escape arrives here, and so does QDialog::closeEvent, which calls reject() itself. The flag must
// therefore be set for the buttons' own close() to succeed as well.
void WindowFilter::reject() {
    if (leaving_) QDialog::reject();
}

// Close requests from the window system, such as a keyboard shortcut, end here and are ignored
// until a button has set the flag.
void WindowFilter::closeEvent(QCloseEvent* event) {
    if (leaving_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
