#include "ui/Opener.h"

#include <QDesktopServices>

namespace ui {
namespace {

DesktopOpener& desktopOpener() {
    static DesktopOpener real;
    return real;
}
Opener*& installed() {
    static Opener* current = nullptr;
    return current;
}

}  // namespace

bool Opener::openFile(const std::filesystem::path& file) {
    return open(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

Opener& opener() {
    Opener* current = installed();
    return current ? *current : desktopOpener();
}

void setOpener(Opener* implementation) { installed() = implementation; }

bool DesktopOpener::open(const QUrl& url) {
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

bool RecordingOpener::open(const QUrl& url) {
    urls.push_back(url);
    return result;
}

ScopedOpener::ScopedOpener(Opener& implementation) : previous_(installed()) { setOpener(&implementation); }
ScopedOpener::~ScopedOpener() { setOpener(previous_); }

}  // namespace ui
