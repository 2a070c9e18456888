/*
 * Builds the chat window and carries a question from the text field to the controller, which gets
 * the window itself as its transcript. Adding or changing a line only edits the list, sets the
 * scroll-to-end flag and asks for a repaint; layout, scroll range and the jump to the end are all
 * worked out in ChatCanvas::paintEvent. The controller's busy callback switches the buttons and
 * the wheel. Closing cancels the controller first, and the window then deletes itself.
 */
#include "chat/WindowDataChat.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

#include "aichat/AIHistory.h"
#include "aichat/SqlAnswer.h"
#include "chat/ChatSupport.h"
#include "chat/WindowAIHistorie.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace chat {

namespace {

// The QPointer turns null by itself when the window is deleted after closing, so the next
// instance() call builds a new window instead of returning a dead one.
QPointer<WindowDataChat>& openChat() {
    static QPointer<WindowDataChat> window;
    return window;
}

QColor colour(const aichat::Rgb& c) { return QColor(c[0], c[1], c[2]); }
// The length is passed along, so a null byte inside the text does not end it early.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QFont chatFont() {
    QFont font;  // the toolkit's interface font
    font.setPointSizeF(13);
    return font;
}

}  // namespace

// Null when no chat window is open; unlike instance(), it creates nothing.
WindowDataChat* WindowDataChat::existing() { return openChat(); }

WindowDataChat* WindowDataChat::instance() {
    if (!openChat()) {
        auto* w = new WindowDataChat();
        // Stored before Event_Opening runs, so a call to existing() or instance() during the
        // opening finds this window and no second one is made.
        openChat() = w;
        w->Event_Opening();
    }
    return openChat();
}

WindowDataChat::WindowDataChat() : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // A pointer obtained from instance() dangles once the window has closed; ask existing() again
    // instead of keeping it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("DataChat"));
    setFixedSize(1072, 642);

    labelTitel_ = new QLabel(qtekst(TextId::DataChatAIAssistant, "DataChat AI assistent"), this);
    labelTitel_->setObjectName(QStringLiteral("LabelTitel"));
    QFont titleFont = labelTitel_->font();
    titleFont.setPointSize(16);
    titleFont.setBold(true);
    labelTitel_->setFont(titleFont);
    labelTitel_->setStyleSheet(QStringLiteral("color: black;"));
    labelTitel_->setGeometry(47, 20, 420, 24);  // wider than the design: this font runs wider

    canvas_ = new ChatCanvas(this);
    // The scroll bar lies inside the chat panel, along its right edge and as high as the panel.
    constexpr int kPanelLeft = 47, kPanelTop = 60, kPanelWidth = 966, kPanelHeight = 385, kBarWidth = 17;
    // The canvas gives up the bar's width: 966 - 17 = 949 wide. The bar then starts at 47 + 966 -
    // 17 = 996 and ends at 1013, level with the right edge of the send button (866 + 147).
    canvas_->setGeometry(kPanelLeft, kPanelTop, kPanelWidth - kBarWidth, kPanelHeight);
    scrollbar_ = new QScrollBar(Qt::Vertical, this);
    scrollbar_->setObjectName(QStringLiteral("ScrollbarChat"));
    scrollbar_->setGeometry(kPanelLeft + kPanelWidth - kBarWidth, kPanelTop, kBarWidth, kPanelHeight);
    scrollbar_->setRange(0, 0);
    scrollbar_->setSingleStep(25);
    scrollbar_->setPageStep(200);
    // Without tracking, valueChanged comes when the slider is released, so dragging does not lay
    // out the transcript at every step.
    scrollbar_->setTracking(false);
    // Nothing is passed on, because paintEvent reads the bar's value itself.
    connect(scrollbar_, &QScrollBar::valueChanged, canvas_, [this] { canvas_->update(); });

    vraag_ = new QTextEdit(this);
    vraag_->setObjectName(QStringLiteral("TextAreaVraag"));
    vraag_->setGeometry(47, 457, 807, 100);
    vraag_->setTabChangesFocus(true);
    vraag_->setAcceptRichText(false);
    vraag_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vraag_->setStyleSheet(QStringLiteral("QTextEdit { color: black; background: white; }"));
    // The filter sees a key before the text field does; otherwise the field would handle
    // Ctrl+Return itself.
    vraag_->installEventFilter(this);

    wheel_ = new BusyWheel(this);
    wheel_->setGeometry(499, 20, 16, 16);
    wheel_->hide();

    wissen_ = new QPushButton(qtekst(TextId::NewChat, "Nieuwe chat"), this);
    wissen_->setObjectName(QStringLiteral("ButtonWissen"));
    wissen_->setGeometry(812, 20, 138, 28);
    versturen_ = new QPushButton(qtekst(TextId::AskTheQuestion, "Vraag stellen"), this);
    versturen_->setObjectName(QStringLiteral("ButtonVersturen"));
    versturen_->setGeometry(866, 457, 147, 100);
    QFont bold = versturen_->font();
    bold.setBold(true);
    versturen_->setFont(bold);
    ok_ = new QPushButton(qtekst(TextId::OKCancel, "OK / Annuleren"), this);
    ok_->setObjectName(QStringLiteral("ButOK"));
    ok_->setGeometry(877, 594, 136, 24);
    historie_ = new QPushButton(qtekst(TextId::History, "Geschiedenis"), this);
    historie_->setObjectName(QStringLiteral("btnHistorie"));
    historie_->setGeometry(105, 594, 134, 24);
    for (QPushButton* b : {wissen_, versturen_, ok_, historie_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(wissen_, &QPushButton::clicked, this, [this] { ButtonWissen_Pressed(); });
    connect(versturen_, &QPushButton::clicked, this, [this] { ButtonVersturen_Pressed(); });
    connect(ok_, &QPushButton::clicked, this, [this] { ButOK_Pressed(); });
    connect(historie_, &QPushButton::clicked, this, [this] { btnHistorie_Pressed(); });

    aichat::ChatEnvironment env;
    env.serviceKey = serviceKey;
    env.serviceOptions = serviceOptions;
    env.queryLimits = queryLimits;
    env.whereToSetAddress = whereToSetAddress;
    env.runAsync = runAsync;
    env.openResult = OpenDataSet;
    // Made after the widgets, because setBusy, which the callback runs, touches the buttons, the
    // wheel and the question field.
    controller_ = std::make_unique<aichat::ChatController>(*this, env);
    controller_->onBusyChanged = [this](bool busy) { setBusy(busy); };
}

// Covers deletion without a close event too. The child widgets still exist here, as QWidget's
// destructor removes them later, so a busy callback during cancel() can still reach them.
WindowDataChat::~WindowDataChat() { controller_->cancel(); }

// Runs once per window. The history store is opened before it is cleaned up and before the session
// id is asked from it.
void WindowDataChat::Event_Opening() {
    scrollbar_->setRange(0, 0);
    scrollbar_->setValue(0);
    wheel_->hide();
    versturen_->setEnabled(true);
    VoegChatRegelToe(DatachatPoperties::sCHATstartVraag, aichat::RegelType::Antwoord);
    installHistoryMessages();
    ModuleAIHistorie::OpenDatabase();
    ModuleAIHistorie::OudeHistorieOpschonen(30);
    controller_->sessionId = ModuleAIHistorie::NieuweSessionID();
    controller_->historyId = 0;
}

std::int64_t WindowDataChat::VoegChatRegelToe(const std::string& text, aichat::RegelType type) {
    mChatRegels.emplace_back(text, type);
    mScrollNaarOnder = true;
    canvas_->update();
    return static_cast<std::int64_t>(mChatRegels.size()) - 1;
}

void WindowDataChat::WijzigChatRegel(std::int64_t index, const std::string& text, aichat::RegelType type) {
    // An index outside the list changes nothing: with three lines, 3 and -1 are both ignored.
    if (index < 0 || index >= static_cast<std::int64_t>(mChatRegels.size())) return;
    auto& line = mChatRegels[static_cast<std::size_t>(index)];
    line.Tekst = text;
    line.Type = type;
    mScrollNaarOnder = true;
    canvas_->update();
}

void WindowDataChat::setBusy(bool busy) {
    versturen_->setEnabled(!busy);
    // New chat is barred while a question runs, so the list cannot be emptied from the button
    // while the controller may still hold line indexes.
    wissen_->setEnabled(!busy);
    wheel_->setVisible(busy);
    if (!busy) vraag_->setFocus();
}

void WindowDataChat::ButtonWissen_Pressed() {
    // A new conversation: what is saved from now on belongs to a session of its own.
    controller_->sessionId = ModuleAIHistorie::NieuweSessionID();
    controller_->historyId = 0;
    mChatRegels.clear();
    scrollbar_->setValue(0);
    scrollbar_->setMaximum(0);
    // Puts the start line back at index 0, the state Event_Opening leaves.
    VoegChatRegelToe(DatachatPoperties::sCHATstartVraag, aichat::RegelType::Antwoord);
    vraag_->clear();
    vraag_->setFocus();
}

void WindowDataChat::ButtonVersturen_Pressed() {
    const std::string question = vraag_->toPlainText().toStdString();
    // The disabled button does not cover Ctrl+Return, which arrives through the event filter, so
    // busy is tested here as well.
    if (controller_->busy()) return;
    // A question that is not accepted stays in the field, ready to be edited and sent again.
    if (controller_->VerwerkVraag(question))
        vraag_->clear();
    else
        vraag_->setFocus();
}

void WindowDataChat::ButOK_Pressed() { close(); }

void WindowDataChat::btnHistorie_Pressed() {
    auto* history = new WindowAIHistorie(this);
    history->show();
}

bool WindowDataChat::TextAreaVraag_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Key_Enter is the keypad's key. On macOS Qt reports Command as ControlModifier and Control as
    // MetaModifier, so both work there.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        ButtonVersturen_Pressed();
        // Consumed even when nothing was sent, so the field never adds a line break for this
        // combination.
        return true;
    }
    return false;
}

bool WindowDataChat::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vraag_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (TextAreaVraag_KeyDown(key->key(), key->modifiers())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

// WA_DeleteOnClose deletes the window later, from the event loop; cancelling here stops the work
// at once. The destructor then calls cancel() a second time.
void WindowDataChat::closeEvent(QCloseEvent* event) {
    controller_->cancel();  // a late answer is dropped; a running query stops
    QWidget::closeEvent(event);
}

// ------------------------------------------------------------------------------------ ChatCanvas

ChatCanvas::ChatCanvas(WindowDataChat* window) : QWidget(window), window_(window) {
    setObjectName(QStringLiteral("CanvasChat"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before painting, so paintEvent must fill the whole canvas
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChatCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), colour(aichat::kCanvasBackground));
    const QFont font = chatFont();
    p.setFont(font);
    const QFontMetricsF metrics(font);
    QScrollBar* bar = window_->scrollbar_;
    // Wrapping is measured with the font used for drawing, so lines fit their bubbles. The bar's
    // value goes in, and the tops that come back are used directly as canvas coordinates.
    const aichat::TranscriptLayout& layout =
        window_->layouter_.layout(window_->mChatRegels, width(), bar->value(), DatachatPoperties::sCHATprefix,
                                  [&metrics](const std::string& s) { return metrics.horizontalAdvance(qs(s)); });
    for (const aichat::Bubble& b : layout.bubbles) {
        if (b.top + b.height < 0 || b.top > height()) continue;
        const QRectF box(b.left, b.top, b.width, b.height);
        p.setPen(QPen(colour(b.style.border), 1));
        p.setBrush(colour(b.style.fill));
        // The half-pixel inset centres the one-pixel border on whole pixels, which keeps it sharp.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), aichat::kArc / 2.0, aichat::kArc / 2.0);
        p.setPen(colour(b.style.text));
        // The lines above the canvas are skipped, the drawing stops below it.
        const int firstTop = b.top + aichat::kInner;
        const std::size_t first =
            firstTop >= 0 ? 0 : static_cast<std::size_t>(std::max(0, (-firstTop) / aichat::kLineHeight - 1));
        int baseline = static_cast<int>(firstTop + static_cast<int>(first) * aichat::kLineHeight + metrics.ascent());
        for (std::size_t i = first; i < b.lines.size() && baseline - aichat::kLineHeight <= height(); ++i) {
            p.drawText(QPointF(b.left + aichat::kInner, baseline), qs(b.lines[i]));
            baseline += aichat::kLineHeight;
        }
    }
    window_->mTotaleHoogte = layout.totalHeight;
    // A transcript 900 high on a canvas of 385 scrolls up to 515; one that fits gives 0.
    const int maximum = std::max<std::int64_t>(0, layout.totalHeight - height());
    // Changing the bar would otherwise emit valueChanged and request a repaint from within this
    // one.
    const QSignalBlocker block(bar);
    bar->setMaximum(maximum);
    bar->setPageStep(height());
    if (window_->mScrollNaarOnder) {
        // Cleared before the repaint below, so the jump costs one extra pass and does not loop.
        // This pass was drawn at the old position; the next one shows the end.
        window_->mScrollNaarOnder = false;
        if (bar->value() != bar->maximum()) {
            bar->setValue(bar->maximum());
            update();
        }
    }
}

// ------------------------------------------------------------------------------------- BusyWheel

BusyWheel::BusyWheel(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("ProgressWheelAI")); }

void BusyWheel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    // Qt counts arc angles in sixteenths of a degree, so this is three quarters of a circle.
    p.drawArc(rect().adjusted(2, 2, -2, -2), angle_ * 16, 270 * 16);
}

void BusyWheel::showEvent(QShowEvent*) {
    // Timer id 0 means no timer is running; the test keeps a repeated show event from starting a
    // second one.
    if (!timer_) timer_ = startTimer(50);
}
void BusyWheel::hideEvent(QHideEvent*) {
    if (timer_) killTimer(timer_);
    timer_ = 0;
}
void BusyWheel::timerEvent(QTimerEvent*) {
    // Twelve steps of 30 degrees at 50 ms make a turn in about 0.6 seconds; 330 wraps to 0.
    angle_ = (angle_ + 30) % 360;
    update();
}

}  // namespace chat
