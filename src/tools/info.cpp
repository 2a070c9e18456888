/*
 * Builds the about window and the two small widgets it uses. LogoCanvas fetches and scales its
 * picture at each paint; LinkLabel switches between a hover and a resting colour and opens the
 * home page when pressed. The info constructor lays out the parts, then Event_Open places the
 * window, fills in version and texts and adapts the colours to a dark appearance.
 */
#include "tools/info.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include "core/Globals.h"
#include "tools/ToolWindowSupport.h"
#include "tools/ToolWindowsLogic.h"
#include "ui/Opener.h"
#include "ui/ShapeWidget.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace {
// Becomes null when the closed window is deleted, which is what makes instance() build a new one.
QPointer<info> gAbout;
}  // namespace

namespace tools {

LogoCanvas::LogoCanvas(QWidget* parent, QString pictureName) : QWidget(parent), picture_(std::move(pictureName)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void LogoCanvas::paintEvent(QPaintEvent*) {
    const QPixmap pm = resourcePicture(picture_);
    // Without a picture the canvas simply stays blank.
    if (pm.isNull()) return;
    const LogoRect r = logoRect(pm.width(), pm.height(), width(), height());
    if (!r.drawn) return;
    QPainter p(this);
    // The QRectF target keeps the fractional width and height of a shrunk picture; the source
    // rectangle is the whole pixmap.
    p.drawPixmap(QRectF(r.x, r.y, r.w, r.h), pm, QRectF(0, 0, pm.width(), pm.height()));
}

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent), resting_(Qt::black) {
    // Without tracking, Qt sends move events only while a mouse button is held, and the hover
    // colour would not appear on merely pointing.
    setMouseTracking(true);
    setTextFormat(Qt::PlainText);
    applyColour(resting_);
}

void LinkLabel::setRestingColour(const QColor& colour) {
    resting_ = colour;
    // Takes effect at once, even under the mouse; the next move brings the hover colour back.
    applyColour(colour);
}

void LinkLabel::applyColour(const QColor& colour) {
    // current_ and the palette are changed together here, so currentColour() matches what is
    // drawn.
    current_ = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
}

// An alpha of 91 out of 255 makes the red about 36 percent opaque.
void LinkLabel::Label2_MouseMove() { applyColour(QColor(255, 0, 0, 91)); }
void LinkLabel::Label2_MouseExit() { applyColour(resting_); }

bool LinkLabel::Label2_MouseDown() {
    ui::opener().open(QUrl(QString::fromStdString(webAddress(kHomePageSetting, kHomePageDefault)), QUrl::StrictMode));
    return false;
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event) {
    Label2_MouseMove();
    QLabel::mouseMoveEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    Label2_MouseExit();
    QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    // Label2_MouseDown answers false, so the event is ignored and Qt offers the press to the
    // parent widget.
    if (!Label2_MouseDown()) event->ignore();
}

}  // namespace tools

info* info::instance(QWidget* parent) {
    if (!gAbout) gAbout = new info(parent);
    return gAbout.data();
}

info* info::existing() { return gAbout.data(); }

info::info(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("info"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(576, 350);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    rectangle_ = new app::ShapeWidget(this, 0, QColor(192, 0, 0));
    rectangle_->setObjectName(QStringLiteral("Rectangle1"));
    rectangle_->setGeometry(0, 0, 576, 53);

    // A child of the band, so its position is relative to the band and it is drawn on top of it.
    head_ = new QLabel(rectangle_);
    head_->setObjectName(QStringLiteral("LBhead"));
    head_->setGeometry(11, 4, 565, 36);
    QFont big = head_->font();
    big.setBold(true);
    big.setPointSize(25);
    head_->setFont(big);
    head_->setAlignment(Qt::AlignCenter);
    head_->setTextFormat(Qt::PlainText);
    head_->setStyleSheet(QStringLiteral("QLabel { color: rgb(255, 255, 128); background: transparent; }"));

    canvas1_ = new tools::LogoCanvas(this, QStringLiteral("LogoDunmere300"));
    canvas1_->setObjectName(QStringLiteral("Canvas1"));
    canvas1_->setGeometry(0, 51, 289, 297);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OKknop"));
    ok_->setGeometry(357, 310, 152, 22);
    ok_->setAutoDefault(false);

    label2_ = new tools::LinkLabel(this);
    label2_->setObjectName(QStringLiteral("Label2"));
    label2_->setGeometry(317, 198, 226, 92);
    label2_->setAlignment(Qt::AlignCenter);
    label2_->setWordWrap(true);
    label2_->setText(QStringLiteral("Meer weten over de maker en zijn andere programma's? Kijk op onze website."));

    canvas2_ = new tools::LogoCanvas(this, QStringLiteral("Velloran.jpg"));
    canvas2_->setObjectName(QStringLiteral("Canvas2"));
    canvas2_->setGeometry(384, 62, 98, 79);

    connect(ok_, &QPushButton::clicked, this, &info::OKknop_Action);
    Event_Open();
}

void info::Event_Open() {
    tools::placeOnMainWindow(this, false);
    head_->setText(QStringLiteral("Korvalis ") + QString::fromStdString(DECLenFUNCT::sProgvers));
    // The title is copied from the heading, so the heading must be set first.
    setWindowTitle(head_->text());
    label2_->setText(
        qtekst(TextId::WantToKnowMore, "Meer weten over de maker en zijn andere programma's? Kijk op onze website."));
    ok_->setText(qtekst(TextId::OK, "OK"));
    // The constructor has already made the background white, so only the dark case needs a change.
    if (ui::isDarkAppearance()) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
        // Black link text would vanish on the black background: it rests in the light text colour.
        label2_->setRestingColour(QColor(255, 255, 255));
    }
    canvas1_->update();
    canvas2_->update();
}

// Closing deletes the window, so one opened later reads the version, the texts and the appearance
// afresh.
void info::OKknop_Action() { close(); }
