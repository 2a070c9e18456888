#include "ui/QtLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

#include "core/Platform.h"
#include "core/Text.h"

namespace ui {
namespace {

struct Installed {
    std::unique_ptr<QTranslator> translator;
    std::string language;
};

Installed& installed() {
    static Installed state;
    return state;
}

void removeInstalled() {
    Installed& state = installed();
    if (state.translator) QCoreApplication::removeTranslator(state.translator.get());
    state.translator.reset();
    state.language.clear();
}

}  // namespace

bool useQtLanguage(const std::string& languageCode) {
    const std::string code = toUpperAscii(trim(languageCode));
    if (code == installed().language) return true;
    removeInstalled();
    if (code == "EN") return true;
    if (code != "NL" && code != "DE" && code != "FR") return false;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QString name = QStringLiteral("qtbase_") + QString::fromStdString(toLowerAscii(code));
    if (!translator->load(name, folder)) {
        Platform::debugLog("useQtLanguage: no Qt catalogue " + name.toStdString() + " in " + folder.toStdString());
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    installed().translator = std::move(translator);
    installed().language = code;
    return true;
}

std::string qtLanguage() { return installed().language; }

}  // namespace ui
