// The main window's pictures: the language flags, the filter picture, the status panel's shapes and
// the file type that can be dropped on the window.
#include "app/Hoofdscherm.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>
#include <system_error>

#include "app/AnalysisMenu.h"
#include "app/GeneralDb.h"
#include "app/MainMenuBar.h"
#include "app/MainSettings.h"
#include "app/UpdateCheck.h"
#include "convert/FileKinds.h"
#include "core/Globals.h"
#include "core/ISOloader.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "dialogs/ResultServices.h"
#include "importexport/ImportExport.h"
#include "store/BICloader.h"
#include "store/DataDb.h"
#include "store/KvsTransfer.h"
#include "store/Statements.h"
#include "ui/Dialogs.h"
#include "ui/SpecialFolders.h"
#include "ui/Window.h"

namespace fs = std::filesystem;

// ===================================================================== pictures and file type

namespace app {

// A PNG that exists but cannot be decoded gives a null pixmap and falls through to the drawing. A
// name without a branch below gives a transparent picture with only the frame.
QIcon pictureIcon(const QString& name) {
    // A picture shipped in the resources folder wins; otherwise it is drawn.
    const fs::path file = ui::resourcesFolder() / (name.toStdString() + ".png");
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
        QPixmap pm(QString::fromStdString(file.string()));
        if (!pm.isNull()) return QIcon(pm);
    }
    const int w = 60, h = 40;
    QPixmap pm(w, h);
    // A new QPixmap holds undefined pixels, so it is cleared before anything is painted.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Divides the canvas evenly over the colours. Three vertical stripes on a width of 60 start at
    // 0, 20 and 40 and are 20.5 wide; the extra half pixel is painted over by the next stripe,
    // which hides seams where edges fall between pixels, as at 13.33 for horizontal ones.
    auto stripes = [&](std::initializer_list<QColor> colours, bool vertical) {
        const int n = static_cast<int>(colours.size());
        int i = 0;
        for (const QColor& c : colours) {
            if (vertical)
                p.fillRect(QRectF(w * i / double(n), 0, w / double(n) + 0.5, h), c);
            else
                p.fillRect(QRectF(0, h * i / double(n), w, h / double(n) + 0.5), c);
            ++i;
        }
    };
    if (name == QLatin1String("Netherlands_flat")) {
        stripes({QColor(174, 28, 40), Qt::white, QColor(33, 70, 139)}, false);
    } else if (name == QLatin1String("Germany_flat")) {
        stripes({Qt::black, QColor(221, 0, 0), QColor(255, 206, 0)}, false);
    } else if (name == QLatin1String("France_flat")) {
        stripes({QColor(0, 35, 149), Qt::white, QColor(237, 41, 57)}, true);
    } else if (name == QLatin1String("UnitedKingdom_flat")) {
        // Painted from back to front, so the order matters: the diagonals first, then the upright
        // cross over them. The white bar runs from x = 24 to 36 and the red one from 26.5 to 33.5,
        // leaving 2.5 of white on either side.
        p.fillRect(pm.rect(), QColor(1, 33, 105));
        p.setPen(QPen(Qt::white, 8));
        p.drawLine(0, 0, w, h);
        p.drawLine(0, h, w, 0);
        p.setPen(QPen(QColor(200, 16, 46), 3));
        p.drawLine(0, 0, w, h);
        p.drawLine(0, h, w, 0);
        p.fillRect(QRectF(w / 2.0 - 6, 0, 12, h), Qt::white);
        p.fillRect(QRectF(0, h / 2.0 - 6, w, 12), Qt::white);
        p.fillRect(QRectF(w / 2.0 - 3.5, 0, 7, h), QColor(200, 16, 46));
        p.fillRect(QRectF(0, h / 2.0 - 3.5, w, 7), QColor(200, 16, 46));
    } else if (name == QLatin1String("filter")) {
        // The funnel has its own square pixmap and returns early, so it does not get the frame
        // drawn around the flags.
        QPixmap fp(40, 40);
        fp.fill(Qt::transparent);
        QPainter f(&fp);
        f.setRenderHint(QPainter::Antialiasing);
        // The rim runs from x = 4 to 36 and narrows to a spout 6 wide, between 17 and 23, with a
        // slanted end.
        QPainterPath funnel;
        funnel.moveTo(4, 6);
        funnel.lineTo(36, 6);
        funnel.lineTo(23, 21);
        funnel.lineTo(23, 34);
        funnel.lineTo(17, 37);
        funnel.lineTo(17, 21);
        funnel.closeSubpath();
        f.setPen(QPen(QColor(40, 40, 40), 1.5));
        f.setBrush(QColor(90, 140, 200));
        f.drawPath(funnel);
        return QIcon(fp);
    }
    // A translucent outline gives white stripes a visible edge. The half-pixel offset centres the
    // one-pixel pen on the outermost pixels: from 0.5 to 59.5 across.
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return QIcon(pm);
}

// The codes are compared exactly, so "nl" finds nothing. An unknown code gives an empty string, on
// which Event_Open leaves the flag as it is. The names returned must match the branches in
// pictureIcon.
QString flagForLanguage(const std::string& code) {
    if (code == "NL") return QStringLiteral("Netherlands_flat");
    if (code == "EN") return QStringLiteral("UnitedKingdom_flat");
    if (code == "DE") return QStringLiteral("Germany_flat");
    if (code == "FR") return QStringLiteral("France_flat");
    return {};
}

namespace KorvalisFTgroup {

QString All() { return QString::fromLatin1(kName); }

// Judges by the name alone, not the content. The extension is the part from the last dot, dot
// included, so "a.b.xml" is compared as ".xml" and the entries of kExtensions need their dot too.
// A file without an extension never matches.
bool matches(const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext.empty()) return false;
    for (const auto& allowed : split(kExtensions, ";"))
        if (textEquals(allowed, ext)) return true;
    return false;
}

}  // namespace KorvalisFTgroup

}  // namespace app
