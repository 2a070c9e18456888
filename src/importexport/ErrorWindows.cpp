/*
 * Builds and runs two modal dialogs over text that a run left in shared globals: a report window
 * with mail, copy and close buttons, and a smaller one for a single error text. ShowModal creates
 * the dialog on the stack and blocks in exec(); the first show event then calls Event_Open, which
 * registers the dialog, positions it and fills its text area. The button handlers work from the
 * text on display, not from the globals. Leaving ShowModal destroys the dialog, and its destructor
 * clears the registration.
 */
#include "importexport/ErrorWindows.h"

#include "ui/Window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>

#include "convert/BatchRun.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "importexport/MaitoLink.h"
#include "ui/Opener.h"
#include "ui/Tekst.h"

namespace {

// Neither pointer owns its window. Each is set in Event_Open, so it stays nullptr between
// construction and the first show.
WindowSHOWerror* gReport = nullptr;
WindowError* gError = nullptr;

importexport::Bounds mainWindowBounds() {
    return {CAMTMT940::iBANKSCRxtop, CAMTMT940::iBANKSCRytop, CAMTMT940::iBANKSCRwidth, CAMTMT940::iBANKSCRheight};
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // A caption longer in one language than the design width widens its button.
    b->setGeometry(x, y, std::max(w, b->sizeHint().width()), h);
    // A push button inside a QDialog is auto-default unless told otherwise, and Return would then
    // press it.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Key_Return is the main key, Key_Enter the one on the keypad; both need testing.
bool isDialogKey(const QKeyEvent* event) {
    const int key = event->key();
    return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
}

void toClipboard(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

// The captions of the two windows in the interface language: one list text each, in the order of
// these enums.
enum ReportCaption { kReportTitle, kReportExplanation, kReportMail, kReportClipboard, kReportOk };
// The enumerator serves as the line index into the list text, counting from 0: kReportClipboard is
// 3 and picks "naar klembord". A new caption must take the same place in the enum and in the text.
QString reportCaption(ReportCaption which) {
    return qtekstRegel(TextId::ErrorDetailsAnError, which,
                       "Foutdetails\nEr is een fout opgetreden. Hieronder vindt u de details van de "
                       "foutmelding(en):\ne-mail naar Velloran\nnaar klembord\nOK");
}
enum ErrorCaption { kErrorTitle, kErrorClipboard, kErrorOk };
QString errorCaption(ErrorCaption which) {
    return qtekstRegel(TextId::ErrorMessageToClipboard, which, "Foutmelding\nNaar klembord\nOK");
}

}  // namespace

std::string supportMailAddress() {
    // Trimming makes a setting of nothing but blanks count as not set.
    const std::string address = trim(DECLenFUNCT::settingOr(kSupportMailSetting));
    return address.empty() ? std::string(kDefaultSupportMail) : address;
}

// ---- WindowSHOWerror ------------------------------------------------------------------------

WindowSHOWerror::WindowSHOWerror(QWidget* parent) : QDialog(parent) {
    setObjectName("WindowSHOWerror");
    ui::setupFixedDialog(this, reportCaption(kReportTitle), 680, 558);
    setModal(true);

    LBerror_ = new QLabel(reportCaption(kReportExplanation), this);
    LBerror_->setObjectName("LBerror");
    // Two lines of room: the explanation runs longer in some languages.
    LBerror_->setGeometry(31, 14, 622, 40);
    LBerror_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LBerror_->setWordWrap(true);
    LBerror_->setTextFormat(Qt::PlainText);
    TAerrorMessage_ = new QPlainTextEdit(this);
    TAerrorMessage_->setObjectName("TAerrorMessage");
    TAerrorMessage_->setGeometry(29, 57, 622, 433);
    // The report as the run wrote it: selectable with mouse and keys, copied with the usual keys or
    // the button, never changed.
    TAerrorMessage_->setReadOnly(true);
    // Must follow setReadOnly, which resets the interaction flags itself and would drop selection
    // by keyboard.
    TAerrorMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    TAerrorMessage_->setTabChangesFocus(true);
    TAerrorMessage_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TAerrorMessage_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Room for longer captions: this button ends at 39 + 163 = 202 and the next starts at 262, so
    // it can grow 60 pixels before they overlap. The second has 54 to spare, the third 42 up to
    // the window edge.
    PBemail_ = makeButton(this, "PBemail", reportCaption(kReportMail), 39, 506, 163, 28);
    PBklembord_ = makeButton(this, "PBklembord", reportCaption(kReportClipboard), 262, 506, 163, 28);
    PBok_ = makeButton(this, "PBok", reportCaption(kReportOk), 479, 506, 159, 28);

    connect(PBemail_, &QPushButton::clicked, this, [this] { PBemail_Action(); });
    connect(PBklembord_, &QPushButton::clicked, this, [this] { PBklembord_Action(); });
    connect(PBok_, &QPushButton::clicked, this, [this] { PBok_Action(); });
}

WindowSHOWerror::~WindowSHOWerror() {
    // An instance that is not the registered one leaves the registration alone.
    if (gReport == this) gReport = nullptr;
}

WindowSHOWerror* WindowSHOWerror::openInstance() { return gReport; }

// The call that creates the window waits until it closes; a call that finds one open returns at
// once.
void WindowSHOWerror::ShowModal(QWidget* parent) {
    if (gReport) {  // at most one: bring the open one forward
        gReport->raise();
        return;
    }
    WindowSHOWerror window(parent);
    window.exec();
}

void WindowSHOWerror::showEvent(QShowEvent* event) {
    // The base class may place the dialog itself here, so the move in Event_Open has to come
    // afterwards.
    QDialog::showEvent(event);
    // A window can be shown more than once; position and text are set the first time only.
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
}

void WindowSHOWerror::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject on Escape and click a default button on Return; accepting the event
    // here keeps it from getting that far.
    if (isDialogKey(event))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

void WindowSHOWerror::Event_Open() {
    gReport = this;
    const auto [left, top] = importexport::errorWindowPosition(mainWindowBounds(), width(), height(), true);
    move(left, top);
    TAerrorMessage_->setPlainText(QString());
    // The report holds UTF-8 (file names, texts of the files); bytes that are no UTF-8 are read as Latin-1.
    const std::string report = importexport::errorReportText(ErrorModule::sErrorData.get());
    // Stateless makes a multi-byte character cut off at the end count as an error instead of
    // waiting for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is assigned to the QString, so hasError() means
    // something only after this line.
    QString shown = utf8.decode(QByteArrayView(report.data(), static_cast<qsizetype>(report.size())));
    // One bad byte switches the whole report to Latin-1, where every byte has a character: a lone
    // E9 shows as é, but a valid C3 A9 elsewhere then shows as two characters.
    if (utf8.hasError()) shown = QString::fromLatin1(report.data(), static_cast<qsizetype>(report.size()));
    TAerrorMessage_->setPlainText(shown);
}

std::string WindowSHOWerror::mailLink() const {
    MaitoLink link;
    link.email = supportMailAddress();
    link.subject = "Error: " + DECLenFUNCT::sProgname;
    // Taken from the text area, so the body is valid UTF-8 even when the report's own bytes were
    // not.
    link.body = TAerrorMessage_->toPlainText().toStdString();
    return link.Create();
}

void WindowSHOWerror::PBemail_Action() {
    // The link is parsed as already percent-encoded text; tolerant mode corrects small encoding
    // mistakes instead of rejecting the link.
    ui::opener().open(QUrl::fromEncoded(QByteArray::fromStdString(mailLink()), QUrl::TolerantMode));
}

void WindowSHOWerror::PBklembord_Action() { toClipboard(TAerrorMessage_->toPlainText()); }

// Ends exec() in ShowModal, which then destroys the window.
void WindowSHOWerror::PBok_Action() { accept(); }

// ---- WindowError ----------------------------------------------------------------------------

WindowError::WindowError(QWidget* parent) : QDialog(parent) {
    setObjectName("WindowError");
    ui::setupFixedDialog(this, errorCaption(kErrorTitle), 472, 298);
    setModal(true);

    TFerror_ = new QTextEdit(this);
    TFerror_->setObjectName("TFerror");
    TFerror_->setGeometry(20, 20, 432, 188);
    TFerror_->setReadOnly(true);
    TFerror_->setAcceptRichText(false);
    TFerror_->setTabChangesFocus(true);
    TFerror_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TFerror_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PBklembord_ = makeButton(this, "PBklembord", errorCaption(kErrorClipboard), 45, 236, 130, 34);
    PBok_ = makeButton(this, "PBok", errorCaption(kErrorOk), 297, 236, 130, 34);

    connect(PBok_, &QPushButton::clicked, this, [this] { PBok_Action(); });
    connect(PBklembord_, &QPushButton::clicked, this, [this] { PBklembord_Action(); });
}

WindowError::~WindowError() {
    if (gError == this) gError = nullptr;
}

WindowError* WindowError::openInstance() { return gError; }

// Same pattern as the report window, with its own pointer: one window of each kind can be
// registered at the same time.
void WindowError::ShowModal(QWidget* parent) {
    if (gError) {
        gError->raise();
        return;
    }
    WindowError window(parent);
    window.exec();
}

void WindowError::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
}

void WindowError::keyPressEvent(QKeyEvent* event) {
    if (isDialogKey(event))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

void WindowError::Event_Open() {
    gError = this;
    const auto [left, top] = importexport::errorWindowPosition(mainWindowBounds(), width(), height(), false);
    move(left, top);
    // Set as plain text, so characters such as "<" in the message appear literally.
    TFerror_->setPlainText(QString::fromStdString(CAMTMT940::sERROR.get()));
}

void WindowError::PBok_Action() { accept(); }

void WindowError::PBklembord_Action() { toClipboard(TFerror_->toPlainText()); }
