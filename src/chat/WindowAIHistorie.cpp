/*
 * Builds the history window and lets the user search, read, rerun, pin, delete and copy the kept
 * queries. LaadHistorie fills the list from ModuleAIHistorie, with the entry id stored in each
 * row; a change of selection hands that id to LaadHistorieDetails, which fills the mSelected
 * members and the three text pages. The action buttons work from those members and not from the
 * list, so the details must be loaded before an action can do anything. A rerun works on copies in
 * the background and shares only its cancel handle with the window, through running_, so that
 * closing the window can stop it.
 */
#include "chat/WindowAIHistorie.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include "aichat/AIHistory.h"
#include "aichat/ChatController.h"
#include "chat/ChatSupport.h"
#include "core/Db.h"
#include "core/Text.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"

namespace chat {

namespace {

// The length comes from the string itself, so text with a zero byte in it is not cut off there.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The button belongs to its parent, which deletes it; the position counts from the parent's top
// left corner. The object name is what findChild can look it up by.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, w, h);
    b->setAutoDefault(false);
    return b;
}

// With the horizontal scroll bar off, long lines have to wrap to stay readable. Black on white is
// fixed here, so a dark desktop theme does not change it.
QTextEdit* area(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* t = new QTextEdit(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setGeometry(x, y, w, h);
    t->setReadOnly(true);
    t->setAcceptRichText(false);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setStyleSheet(QStringLiteral("QTextEdit { color: black; background: white; }"));
    return t;
}

QString windowTitle() { return qtekst(TextId::DataChatHistory, "DataChat geschiedenis"); }

void message(QWidget* parent, const std::string& text) {
    ui::dialogs().message(parent, ui::MessageIcon::Warning, windowTitle(), qs(text));
}

// The two captions of the pin button and the two headings of the explanation page.
constexpr const char* kPinCaptions = "Vastzetten\nLosmaken";
// Picked by position: 0 heads the warning, 1 the error. A translated text needs the same order of
// lines.
constexpr const char* kExplanationHeadings = "Waarschuwing:\nUitvoeringsfout:";

}  // namespace

// The base class gets no parent, so the chat window does not delete this one; WA_DeleteOnClose
// makes it delete itself when it closes. That calls for an object made with new, to which the
// creator keeps no plain pointer after closing. All children exist before the first LaadHistorie,
// which reads the search field and the check box.
WindowAIHistorie::WindowAIHistorie(QWidget* chatWindow)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), mParentWindow(chatWindow) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("DataChat geschiedenis"));
    setFixedSize(890, 536);

    chkPinned_ = new QCheckBox(qtekst(TextId::PinnedOnly, "Alleen vastgezet"), this);
    chkPinned_->setObjectName(QStringLiteral("chkAlleenVastgezet"));
    chkPinned_->setGeometry(307, 11, 217, 20);
    btnRefresh_ = button(this, "btnVernieuwen", qtekst(TextId::Refresh, "Vernieuwen"), 28, 11, 151, 26);
    txtSearch_ = new QLineEdit(this);
    txtSearch_->setObjectName(QStringLiteral("txtZoeken"));
    txtSearch_->setPlaceholderText(qtekst(TextId::SearchTitleQuestionOr, "Zoek in titel, vraag of SQL"));
    txtSearch_->setClearButtonEnabled(true);
    txtSearch_->setGeometry(579, 11, 271, 26);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("lstHistorie"));
    list_->setGeometry(20, 60, 850, 162);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHeaderLabels(qtekstRegels(TextId::PinnedDateTypeTitle, "Vast\nDatum\nType\nTitel\nStatus"));
    // Together 720 of the list's 850 pixels. The sections are fixed and the list has no horizontal
    // scroll bar, so columns made wider than the list could not be scrolled into view.
    const int widths[] = {50, 140, 130, 300, 100};
    for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, widths[c]);
    list_->header()->setSectionResizeMode(QHeaderView::Fixed);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("pgDetails"));
    pages_->setGeometry(20, 277, 662, 228);
    const std::pair<const char*, const char*> pageSpecs[] = {
        {"LBvraag", "txtHistorieVraag"}, {"LBsql", "txtHistorieSQL"}, {"LBuitleg", "txtHistorieUitleg"}};
    QTextEdit* areas[3];
    int i = 0;
    // The counter ties three things together: the line of the heading text, the place in areas and
    // the page number in the stack. The order question, SQL, explanation is therefore relied on
    // below, where areas is taken apart, and by the tab buttons, which jump to pages 0, 1 and 2.
    for (const auto& [labelName, areaName] : pageSpecs) {
        auto* page = new QWidget(pages_);
        auto* label = new QLabel(
            qtekstRegel(TextId::QuestionSQLExplanation, static_cast<std::size_t>(i), "Vraag:\nSQL:\nUitleg:"), page);
        label->setObjectName(QString::fromLatin1(labelName));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setStyleSheet(QStringLiteral("color: black;"));
        label->setGeometry(20, 12, 175, 20);  // window coordinates less the panel's position
        areas[i++] = area(page, areaName, 20, 44, 622, 155);
        pages_->addWidget(page);
    }
    txtQuestion_ = areas[0];
    txtSql_ = areas[1];
    txtExplanation_ = areas[2];
    // Without this policy the text area would put up its own menu and the signal connected below
    // would not be sent.
    txtSql_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(txtSql_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = sqlContextMenu();
        // The position arrives in the coordinates of the visible text area and is turned into
        // screen coordinates. exec waits until the menu closes, after which the menu made for this
        // one click is released.
        menu->exec(txtSql_->viewport()->mapToGlobal(at));
        menu->deleteLater();
    });

    const QStringList tabs = qtekstRegels(TextId::ShowQuestionShowSQL, "Toon vraag\nToon SQL\nToon uitleg");
    btnTabQuestion_ = button(this, "btnTabVraag", tabs.value(0), 711, 287, 159, 31);
    btnTabSql_ = button(this, "btnTabSQL", tabs.value(1), 711, 330, 159, 31);
    btnTabExplanation_ = button(this, "btnTabUitleg", tabs.value(2), 711, 373, 159, 31);
    btnRun_ = button(this, "btnUitvoeren", qtekst(TextId::Run, "Uitvoeren"), 123, 234, 159, 31);
    btnPin_ = button(this, "btnVastzetten", qtekstRegel(TextId::PinUnpin, 0, kPinCaptions), 350, 234, 159, 31);
    btnDelete_ = button(this, "btnVerwijderen", qtekst(TextId::Delete, "Verwijderen"), 579, 234, 159, 31);
    btnClose_ = button(this, "btnSluiten", qtekst(TextId::OKCancel, "OK / Annuleren"), 711, 474, 159, 31);

    connect(chkPinned_, &QCheckBox::toggled, this, [this] { LaadHistorie(); });
    connect(btnRefresh_, &QPushButton::clicked, this, [this] { LaadHistorie(); });
    // Each change of the search text queries the store again, so the list follows the typing
    // letter by letter.
    connect(txtSearch_, &QLineEdit::textChanged, this, [this] { LaadHistorie(); });
    // Losing the selection counts as id 0, which empties the details and makes the action buttons
    // ask for a selection.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto selected = list_->selectedItems();
        LaadHistorieDetails(selected.isEmpty() ? 0 : selected.front()->data(0, Qt::UserRole).toLongLong());
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { lstHistorie_DoublePressed(); });
    connect(btnTabQuestion_, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(0); });
    connect(btnTabSql_, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(1); });
    connect(btnTabExplanation_, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(2); });
    connect(btnRun_, &QPushButton::clicked, this, [this] { btnUitvoeren_Pressed(); });
    connect(btnPin_, &QPushButton::clicked, this, [this] { btnVastzetten_Pressed(); });
    connect(btnDelete_, &QPushButton::clicked, this, [this] { btnVerwijderen_Pressed(); });
    connect(btnClose_, &QPushButton::clicked, this, [this] { close(); });

    mSelectedHistorieID = 0;
    LaadHistorie();
}

WindowAIHistorie::~WindowAIHistorie() {
    // Covers deletion without a close event. After a normal close this is a second interrupt on
    // the same handle, if the run has not been cleared yet.
    if (running_) running_->interrupt();
}

void WindowAIHistorie::closeEvent(QCloseEvent* event) {
    if (running_) running_->interrupt();  // a runaway query stops with the window
    QWidget::closeEvent(event);
}

// Puts the reason from the exception on its own line below the sentence that says what went wrong.
void WindowAIHistorie::failed(const std::string& what, const std::exception& e) {
    message(this, what + "\n" + e.what());
}

// Rebuilds the list from the search text and the pinned filter. The database is opened on first
// use; when it cannot be opened the method returns without a message and leaves the list as it
// was.
void WindowAIHistorie::LaadHistorie() {
    if (!ModuleAIHistorie::DB) ModuleAIHistorie::OpenDatabase();
    if (!ModuleAIHistorie::DB) return;
    // Rebuilding the list must not report a changed selection, which would reload or empty the
    // details halfway. The loaded entry therefore outlives a reload, and a method that changes or
    // deletes it has to call LaadHistorieDetails itself.
    const QSignalBlocker block(list_);
    list_->clear();
    try {
        for (const auto& row :
             ModuleAIHistorie::listEntries(txtSearch_->text().toStdString(), chkPinned_->isChecked())) {
            // A title the service wrote, perhaps kept by an earlier release whole: in a size a person reads.
            auto* item = new QTreeWidgetItem(
                list_, {row.pinned ? QStringLiteral("\u2605") : QString(), qs(row.createdAt), qs(row.auditfileType),
                        qs(aichat::readableText(row.title)), qs(row.status)});
            // The id travels with the row in column 0, where the selection handler reads it back;
            // the visible texts do not identify an entry.
            item->setData(0, Qt::UserRole, static_cast<qlonglong>(row.id));
        }
    } catch (const std::exception& e) {
        failed(tekst(TextId::TheHistoryCouldNot, "De historie kon niet worden geladen."), e);
    }
}

// Loads one entry by id, whether or not the list shows it. Everything is emptied before the
// lookup, so an id of 0 or less, an entry that no longer exists or a failing lookup leaves no id
// behind for the buttons to act on.
void WindowAIHistorie::LaadHistorieDetails(std::int64_t id) {
    mSelectedHistorieID = 0;
    mSelectedSQL.clear();
    mSelectedColumnTypes.clear();
    mSelectedTitle.clear();
    mSelectedQuestion.clear();
    mSelectedExplanation.clear();
    mSelectedIsPinned = false;
    txtQuestion_->clear();
    txtSql_->clear();
    txtExplanation_->clear();
    if (id <= 0) return;
    try {
        const auto e = ModuleAIHistorie::entry(id);
        if (!e) return;
        mSelectedHistorieID = e->id;
        mSelectedQuestion = e->question;
        mSelectedTitle = aichat::readableText(e->title);
        // Kept whole together with its column types, because btnUitvoeren_Pressed and copySql use
        // this copy and not the text on the page.
        mSelectedSQL = e->sql;
        mSelectedColumnTypes = e->columnTypes;
        mSelectedExplanation = e->explanation;
        mSelectedIsPinned = e->pinned;
        txtQuestion_->setPlainText(qs(e->question));
        // The page shows the query cut to a readable size; running and copying take it whole.
        txtSql_->setPlainText(qs(aichat::readableText(e->sql)));
        std::string explanation = aichat::readableText(e->explanation);
        // Warning and error are added below the explanation, each after a blank line and its
        // heading. Explanation "A" with warning "B" and no error gives "A", a blank line,
        // "Waarschuwing:" and "B"; an empty part gets no heading.
        if (!e->warning.empty())
            explanation += "\n\n" + tekstRegel(TextId::WarningExecutionError, 0, kExplanationHeadings) + "\n" +
                           aichat::readableText(e->warning);
        if (!e->errorMessage.empty())
            explanation += "\n\n" + tekstRegel(TextId::WarningExecutionError, 1, kExplanationHeadings) + "\n" +
                           aichat::readableText(e->errorMessage);
        txtExplanation_->setPlainText(qs(explanation));
        btnPin_->setText(qtekstRegel(TextId::PinUnpin, e->pinned ? 1 : 0, kPinCaptions));
    } catch (const std::exception& ex) {
        failed(tekst(TextId::TheDetailsOfThe, "De details konden niet worden geladen."), ex);
    }
}

// Runs the loaded query again in the background and opens its result in a data window. The
// refusals come first; only when a turn has been obtained are running_ set and the button
// disabled, so a refused press leaves nothing to undo.
void WindowAIHistorie::btnUitvoeren_Pressed() {
    if (running_) return;  // one run at a time; the button is disabled meanwhile
    if (mSelectedHistorieID <= 0) return message(this, tekst(TextId::SelectAQueryFirst, "Selecteer eerst een query."));
    if (trim(mSelectedSQL).empty())
        return message(this, tekst(TextId::NoSQLQueryWas, "Bij deze historie is geen SQL-query opgeslagen."));
    // One query at a time in the whole program: the chat or another history window may run one.
    std::shared_ptr<aichat::QueryTurn> turn = aichat::QueryTurn::take();
    // An empty turn means that another query holds it. Nothing has been changed yet, so returning
    // is enough.
    if (!turn)
        return message(this, tekst(TextId::AQueryIsRunning,
                                   "Er loopt al een query; wacht tot die klaar is of sluit het venster ervan."));
    // The kept query runs again off the GUI thread, read-only and within the query limits; closing
    // the window interrupts it.
    auto cancel = std::make_shared<aichat::QueryCancel>();
    // The window and the worker share this handle: closeEvent and the destructor interrupt through
    // it while the query runs.
    running_ = cancel;
    btnRun_->setEnabled(false);
    auto answer = std::make_shared<aichat::SqlAnswer>();
    // Turns null when the window is deleted, which can happen before the answer arrives. The
    // answer, the handle and the title are therefore captured apart from the window.
    QPointer<WindowAIHistorie> self(this);
    runAsync(
        [answer, cancel, turn, sql = mSelectedSQL, types = mSelectedColumnTypes, limits = queryLimits()]() mutable {
            *answer = aichat::runSqlAnswer(sql, types, false, cancel.get(), limits);
            // Released as soon as the query ends; otherwise the turn would stay taken as long as
            // this lambda exists.
            turn.reset();  // the next query may start
        },
        [self, answer, cancel, title = mSelectedTitle] {
            // The null test must come first. An interrupted run ends without a message, since its
            // window was closed or is going away.
            if (!self || cancel->interrupted()) return;
            // Clears the handle only if it is still the one of this run.
            if (self->running_ == cancel) {
                self->running_.reset();
                self->btnRun_->setEnabled(true);
            }
            if (!answer->ok)
                return message(self, tekst(TextId::RunningTheQueryFailed, "De query kon niet worden uitgevoerd: %1",
                                           {answer->error}));
            // A result that was cut short is still shown; the notice about the cut follows it.
            OpenDataSet(answer->table, title);
            if (answer->cut) message(self, aichat::cutNotice(*answer));
        });
}

// Flips the pin of the loaded entry. The details are loaded again afterwards to refresh
// mSelectedIsPinned and the caption; without that a second press would send the same value again.
// With the pinned filter on, an entry just unpinned leaves the list while its details stay on the
// page.
void WindowAIHistorie::btnVastzetten_Pressed() {
    if (mSelectedHistorieID <= 0) return message(this, tekst(TextId::SelectAQueryFirst, "Selecteer eerst een query."));
    const std::int64_t id = mSelectedHistorieID;
    try {
        ModuleAIHistorie::setPinned(id, !mSelectedIsPinned);
    } catch (const std::exception& e) {
        return failed(tekst(TextId::PinningTheQueryFailed, "De query kon niet worden vastgezet."), e);
    }
    LaadHistorie();
    LaadHistorieDetails(id);
}

void WindowAIHistorie::btnVerwijderen_Pressed() {
    if (mSelectedHistorieID <= 0) return message(this, tekst(TextId::SelectAQueryFirst, "Selecteer eerst een query."));
    // Any answer but Yes, such as closing the question, leaves the entry in place.
    if (ui::dialogs().confirm(
            this, ui::MessageIcon::Warning, QString(),
            qtekst(TextId::DeleteTheQueryFrom, "Query uit de historie verwijderen?"), qs(mSelectedTitle),
            {qtekst(TextId::Delete, "Verwijderen"), qtekst(TextId::Cancel, "Annuleren")}) != ui::Answer::Yes)
        return;
    try {
        ModuleAIHistorie::deleteEntry(mSelectedHistorieID);
    } catch (const std::exception& e) {
        return failed(tekst(TextId::DeletingTheQueryFailed, "De query kon niet worden verwijderd."), e);
    }
    // The list reload keeps the loaded details, so those of the deleted entry are emptied
    // explicitly.
    mSelectedHistorieID = 0;
    LaadHistorie();
    LaadHistorieDetails(0);
}

// Goes through the button, because click does nothing on a disabled one: a double click during a
// run is ignored.
void WindowAIHistorie::lstHistorie_DoublePressed() { btnRun_->click(); }

// Builds a new menu on each call and leaves its deletion to the caller.
QMenu* WindowAIHistorie::sqlContextMenu() {
    QMenu* menu = txtSql_->createStandardContextMenu();
    menu->addSeparator();
    QAction* copy = menu->addAction(qtekst(TextId::CopySQLToClipboard, "SQL kopi\u00EBren naar klembord"));
    copy->setData(QStringLiteral("COPY_SQL"));
    // Follows the stored SQL and not the page, the same text copySql takes.
    copy->setEnabled(!trim(mSelectedSQL).empty());
    connect(copy, &QAction::triggered, this, [this, copy] { copySql(copy->data().toString()); });
    return menu;
}

// Acts on its own tag only; another one leaves the clipboard alone and answers false. The SQL is
// copied whole, even where the page shows it shortened.
bool WindowAIHistorie::copySql(const QString& tag) {
    if (tag != QLatin1String("COPY_SQL")) return false;
    QApplication::clipboard()->setText(qs(mSelectedSQL));
    return true;
}

}  // namespace chat
