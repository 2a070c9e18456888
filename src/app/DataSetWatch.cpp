#include "app/DataSetWatch.h"

#include <sys/stat.h>

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "core/Platform.h"
#include "importexport/StatusBANK.h"

namespace app {

int DataSetWatch::periodMs = 1000;

FileIdentity fileIdentity(const std::filesystem::path& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino};
}

DataSetWatch::DataSetWatch(QWidget* window, std::function<std::filesystem::path()> dataFile,
                           std::function<void()> replaced)
    : QObject(window), dataFile_(std::move(dataFile)), replaced_(std::move(replaced)) {
    timer_ = new QTimer(this);
    timer_->setInterval(periodMs);
    connect(timer_, &QTimer::timeout, this, [this] { check(); });
    timer_->start();
    window->installEventFilter(this);
}

void DataSetWatch::remember() {
    shown_ = fileIdentity(dataFile_());
    known_ = true;
}

void DataSetWatch::check() {
    // Nothing shown yet, a refresh under way, or this program's own run putting its set in place.
    if (!known_ || inReplaced_ || StatusBANK::openInstance()) return;
    if (fileIdentity(dataFile_()) == shown_) return;
    inReplaced_ = true;
    remember();  // once per replacement, whatever the refresh manages
    try {
        replaced_();
    } catch (const std::exception& e) {
        Platform::logUnexpectedError("DataSetWatch", e.what());
    } catch (...) {
        Platform::logUnexpectedError("DataSetWatch", "unknown error");
    }
    inReplaced_ = false;
}

bool DataSetWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate) check();
    return QObject::eventFilter(watched, event);
}

}  // namespace app
