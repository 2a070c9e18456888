#pragma once
// Test helpers for windows that are shown modally: a QApplication for the offscreen tests, and a
// script that answers the modal windows that open one after the other (each step gets the window
// in front and answers whether it handled it).

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>

namespace testsupport {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "korvalis-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Processes events for a while (timers, deferred deletes).
inline void pump(int milliseconds = 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (std::chrono::steady_clock::now() < end);
}

// The longest time the GUI thread was kept from its events while the watch lives: a timer on that
// thread notes each time it runs, and the longest gap between two runs (up to the moment longest() is
// asked) is the longest a person would have found the windows frozen. A call the test makes on that
// thread itself counts too.
class BusyWatch {
public:
    BusyWatch() : last_(std::chrono::steady_clock::now()) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    std::chrono::milliseconds longest() {
        tick();
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest_);
    }

private:
    void tick() {
        const auto now = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    std::chrono::steady_clock::duration longest_{};
};

class ModalScript {
public:
    using Step = std::function<bool(QWidget* modal)>;

    ModalScript() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    void add(Step step) { steps_.push_back(std::move(step)); }
    bool done() const { return steps_.empty(); }

private:
    void tick() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || steps_.empty() || !w->isVisible()) return;
        if (steps_.front()(w)) steps_.pop_front();
    }
    QTimer timer_;
    std::deque<Step> steps_;
};

}  // namespace testsupport
