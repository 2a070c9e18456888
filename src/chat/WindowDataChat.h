#pragma once
// The data chat window: the transcript as bubbles on a canvas with its scroll bar, the question
// field (Ctrl+Return or Command+Return sends, Return adds a line), a busy indicator and the buttons
// new chat (a new conversation: an empty transcript and a session of its own), send, history and
// close. One instance, shown without blocking. Questions are processed
// by aichat::ChatController; closing the window drops a late answer and interrupts a running query.

#include <QWidget>
#include <memory>
#include <vector>

#include "aichat/ChatController.h"
#include "aichat/ChatTranscript.h"

class QLabel;
class QPushButton;
class QScrollBar;
class QTextEdit;

namespace chat {

class ChatCanvas;
class BusyWheel;

class WindowDataChat : public QWidget, public aichat::ChatTranscript {
    Q_OBJECT
public:
    // The open chat window, or a new one (opened: start line, history store, session).
    static WindowDataChat* instance();
    static WindowDataChat* existing();
    ~WindowDataChat() override;

    std::int64_t VoegChatRegelToe(const std::string& text, aichat::RegelType type) override;
    void WijzigChatRegel(std::int64_t index, const std::string& text, aichat::RegelType type) override;

    QLabel* LabelTitel() const { return labelTitel_; }
    ChatCanvas* CanvasChat() const { return canvas_; }
    QScrollBar* ScrollbarChat() const { return scrollbar_; }
    QTextEdit* TextAreaVraag() const { return vraag_; }
    BusyWheel* ProgressWheelAI() const { return wheel_; }
    QPushButton* ButtonWissen() const { return wissen_; }
    QPushButton* ButtonVersturen() const { return versturen_; }
    QPushButton* ButOK() const { return ok_; }
    QPushButton* btnHistorie() const { return historie_; }

    void ButtonWissen_Pressed();
    void ButtonVersturen_Pressed();
    void ButOK_Pressed();
    void btnHistorie_Pressed();
    // Ctrl+Return / Command+Return: send and consume the key.
    bool TextAreaVraag_KeyDown(int key, Qt::KeyboardModifiers modifiers);

    const std::vector<aichat::ChatRegel>& lines() const { return mChatRegels; }
    // The bubbles as the canvas last laid them out (each one once).
    const aichat::TranscriptLayouter& transcriptLayout() const { return layouter_; }
    aichat::ChatController& controller() { return *controller_; }
    const std::string& sessionId() const { return controller_->sessionId; }
    bool scrollToEndPending() const { return mScrollNaarOnder; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    WindowDataChat();
    void Event_Opening();
    void setBusy(bool busy);

    friend class ChatCanvas;
    std::vector<aichat::ChatRegel> mChatRegels;
    aichat::TranscriptLayouter layouter_;
    std::int64_t mTotaleHoogte = 0;
    bool mScrollNaarOnder = false;
    std::unique_ptr<aichat::ChatController> controller_;

    QLabel* labelTitel_;
    ChatCanvas* canvas_;
    QScrollBar* scrollbar_;
    QTextEdit* vraag_;
    BusyWheel* wheel_;
    QPushButton* wissen_;
    QPushButton* versturen_;
    QPushButton* ok_;
    QPushButton* historie_;
};

// The canvas that paints the transcript (layout from aichat::TranscriptLayouter): only the bubbles
// and text lines in sight are drawn.
class ChatCanvas : public QWidget {
    Q_OBJECT
public:
    ChatCanvas(WindowDataChat* window);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WindowDataChat* window_;
};

// A small spinning busy indicator.
class BusyWheel : public QWidget {
    Q_OBJECT
public:
    explicit BusyWheel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int angle_ = 0;
    int timer_ = 0;
    void timerEvent(QTimerEvent* event) override;
};

}  // namespace chat
