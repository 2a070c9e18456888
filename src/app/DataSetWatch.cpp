#include "app/DataSetWatch.h"

#include <sys/stat.h>

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "core/Platform.h"
#include "importexport/StatusBANK.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"

namespace app {

int DataSetWatch::periodMs = 1000;

namespace {
// What the user is told of a data set another program changed: one list text of the language table.
constexpr const char* kChangeTexts =
    "Een ander Korvalis-venster of een conversie heeft het geopende bankbestand vervangen; dit venster toont nu "
    "het bankbestand dat er nu staat.\nEen ander Korvalis-venster of een conversie heeft het geopende bankbestand "
    "verwijderd; er is geen bankbestand geopend.\nEen ander Korvalis-venster of een conversie heeft een "
    "bankbestand geopend; dit venster toont het nu.";
}  // namespace

FileIdentity fileIdentity(const std::filesystem::path& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino};
}

DataSetWatch::DataSetWatch(QWidget* window, std::function<std::filesystem::path()> dataFile,
                           std::function<void()> replaced)
    : QObject(window), window_(window), dataFile_(std::move(dataFile)), replaced_(std::move(replaced)) {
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
    const FileIdentity before = shown_;
    if (fileIdentity(dataFile_()) == before) return;
    inReplaced_ = true;
    remember();  // once per replacement, whatever the refresh manages
    try {
        replaced_();
        // The user of this window is told: the set it worked on (its own import, perhaps) is no
        // longer the one in place. A box that does not wait, so that nothing this window does is
        // held up by it.
        if (window_ && window_->isVisible()) {
            enum Change { Replaced, Removed, Opened };
            const Change change = before == FileIdentity{} ? Opened : shown_ == FileIdentity{} ? Removed : Replaced;
            ui::dialogs().notify(window_, ui::MessageIcon::Information, QStringLiteral("Korvalis"),
                                 qtekstRegel(TextId::AnotherKorvalisWindowOr, change, kChangeTexts));
        }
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
