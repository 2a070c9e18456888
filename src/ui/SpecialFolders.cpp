#include "ui/SpecialFolders.h"

#include <QDir>
#include <QStandardPaths>
#include <mutex>

#include "core/Platform.h"

namespace ui {
namespace {

std::mutex& mutex() {
    static std::mutex m;
    return m;
}
std::filesystem::path& applicationDataOverride() {
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path toPath(const QString& text) { return std::filesystem::path(text.toStdString()); }

}  // namespace

std::filesystem::path applicationDataFolder() {
    {
        std::lock_guard lock(mutex());
        if (!applicationDataOverride().empty()) return applicationDataOverride();
    }
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
    return toPath(base) / "Korvalis";
}

std::filesystem::path documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Many a Linux home has no documents folder: the dialogs then start in the home folder.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return toPath(folder);
}

std::filesystem::path resourcesFolder() { return Platform::resourcesFolder(); }

void setApplicationDataOverride(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex());
    applicationDataOverride() = folder;
}

void setResourcesOverride(const std::filesystem::path& folder) { Platform::setResourcesFolder(folder); }

}  // namespace ui
