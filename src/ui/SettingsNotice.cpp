#include "ui/SettingsNotice.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include "core/Settings.h"
#include "ui/Dialogs.h"
#include "ui/MainWindowRef.h"

namespace ui {

void tellSettingsNotKept() {
    DECLenFUNCT::setSettingsNotKeptNotice([] {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application,
            [] {
                const std::string text = DECLenFUNCT::settingsNotKeptText();
                if (text.empty()) return;
                dialogs().notify(mainWindow(), MessageIcon::Warning, QStringLiteral("Korvalis"),
                                 QString::fromStdString(text));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace ui
