/*
 * Gives the tool windows their shared helpers: texts by number, placement over the main window,
 * and pictures. A picture comes from a cache, else from the resources folder, else from one of two
 * logos drawn in code. A name with neither file nor drawing gives a null pixmap, and a number
 * outside the text list gives an empty string.
 */
#include "tools/ToolWindowSupport.h"

#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <system_error>

#include <QMainWindow>

#include "core/Globals.h"
#include "tools/ToolWindowsLogic.h"
#include "ui/MainWindowRef.h"
#include "ui/SpecialFolders.h"
#include "ui/Window.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

// The product logo: a magnifying glass over a statement sheet.
QPixmap drawProductLogo() {
    QPixmap pm(300, 300);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The statement sheet.
    p.setPen(QPen(QColor(60, 60, 60), 3));
    p.setBrush(QColor(250, 250, 245));
    p.drawRoundedRect(QRectF(50, 30, 170, 220), 10, 10);
    p.setPen(QPen(QColor(150, 150, 150), 6, Qt::SolidLine, Qt::RoundCap));
    // Seven lines, 24 apart, at y 70 to 214. Every third one is shorter: i = 2 and i = 5 end at x
    // 150, the others at 195.
    for (int i = 0; i < 7; ++i) p.drawLine(QPointF(75, 70 + i * 24), QPointF(i % 3 == 2 ? 150 : 195, 70 + i * 24));
    // A red line marks the unusual payment.
    p.setPen(QPen(QColor(192, 0, 0), 7, Qt::SolidLine, Qt::RoundCap));
    // y 142 is 70 + 3 * 24, so the red stroke lies on the fourth grey line and, being wider,
    // covers it.
    p.drawLine(QPointF(75, 142), QPointF(195, 142));
    // The glass.
    QLinearGradient glass(130, 120, 250, 240);
    // Alpha 150 and 110 out of 255 keep the sheet visible through the glass, so the sheet has to
    // be drawn first.
    glass.setColorAt(0, QColor(180, 220, 255, 150));
    glass.setColorAt(1, QColor(90, 150, 220, 110));
    p.setBrush(glass);
    p.setPen(QPen(QColor(30, 30, 30), 12));
    p.drawEllipse(QPointF(185, 170), 62, 62);
    p.setPen(QPen(QColor(30, 30, 30), 22, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(232, 218), QPointF(280, 268));
    return pm;
}

// The maker's logo: a red V in a circle over the name.
QPixmap drawMakerLogo() {
    QPixmap pm(200, 160);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(192, 0, 0), 8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(100, 62), 52, 52);
    QPainterPath v;
    v.moveTo(70, 35);
    v.lineTo(100, 95);
    v.lineTo(130, 35);
    p.setPen(QPen(QColor(40, 40, 40), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(v);
    QFont f;
    f.setBold(true);
    f.setPixelSize(24);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRectF(0, 122, 200, 34), Qt::AlignCenter, QStringLiteral("Velloran"));
    return pm;
}

QPixmap loadPicture(const QString& name) {
    const fs::path folder = ui::resourcesFolder();
    // The plain name goes first, then the name with .png added. A file that exists but does not
    // decode gives a null pixmap, and the loop moves on.
    for (const QString& candidate : {name, name + QStringLiteral(".png")}) {
        const fs::path file = folder / candidate.toStdString();
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) continue;
        QPixmap pm(QString::fromStdString(file.string()));
        if (!pm.isNull()) return pm;
    }
    if (name == QLatin1String("LogoDunmere300")) return drawProductLogo();
    if (name == QLatin1String("Velloran.jpg")) return drawMakerLogo();
    return {};
}

}  // namespace

QString text(int number) {
    const auto& t = DECLenFUNCT::sTeksten;
    return number >= 0 && number < static_cast<int>(t.size()) ? QString::fromStdString(t[number]) : QString();
}

void placeOnMainWindow(QWidget* window, bool clampToZero) {
    auto* main = qobject_cast<QMainWindow*>(ui::mainWindow());
    // qobject_cast also gives null for a null pointer, so no main window and one of another type
    // both end in centring on the screen.
    if (!main) {
        ui::centerOnScreen(window);
        return;
    }
    // The main window's content area (below its menu bar), in screen coordinates.
    const QWidget* body = main->centralWidget() ? main->centralWidget() : main;
    const QPoint origin = body->mapToGlobal(QPoint(0, 0));
    const Point p = centredOn(origin.x(), origin.y(), body->width(), body->height(), window->width(), window->height(),
                              clampToZero);
    window->setGeometry(p.left, p.top, window->width(), window->height());
}

QPixmap resourcePicture(const QString& name) {
    // Lives until the program ends. Drawn logos are stored too, so a file added later under such a
    // name is not picked up in the same run.
    static QHash<QString, QPixmap> loaded;
    auto it = loaded.find(name);
    if (it != loaded.end()) return it.value();
    QPixmap pm = loadPicture(name);
    if (!pm.isNull()) loaded.insert(name, pm);  // a failed load is tried again next time
    return pm;
}

}  // namespace tools
