// Pictures of the import progress window as the screen shows it while a large MT940 file is read
// (about half-way), in the four interface languages; the import is then cancelled. The picture is
// taken from the display (what the window has painted there), not drawn again for it.
// Run under Xvfb by scripts/screenshot-runs; skipped unless KV_SCREENSHOT_DIR names the folder.
// Files: run-import-large-<LANGUAGE>.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "EndToEndSupport.h"
#include "app/Hoofdscherm.h"
#include "core/Globals.h"
#include "importexport/LargeStatementFiles.h"
#include "importexport/StatusBANK.h"

namespace fs = std::filesystem;

TEST(RunWindowScreenshots, ALargeImportHalfWayInFourLanguages) {
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    const fs::path home = e2e::startInFreshHome("importshots");
    const long entries = 300000;
    const fs::path file = home / "statements" / "rekening-2024.sta";
    largefiles::write(largefiles::Kind::Mt940, file, entries);
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    main->show();
    testsupport::pump(200);

    for (const std::string language : {"NL", "EN", "DE", "FR"}) {
        for (int i = 0; i < 4 && DECLenFUNCT::sTaal != language; ++i) main->BBtaal()->click();
        ASSERT_EQ(DECLenFUNCT::sTaal, language);
        bool saved = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            StatusBANK* w = StatusBANK::openInstance();
            if (saved || !w || !w->isVisible()) return;
            // The window has shown a count of this file at least once since it opened.
            const std::int64_t shown = w->LBvantot()->text().section(QLatin1Char(' '), 0, 0).toLongLong();
            if (shown < entries * 2 / 5 || CAMTMT940::sBANKstatus.get() != "TRAN") return;
            saved = true;
            const QPixmap picture = w->screen()->grabWindow(w->winId());
            const QString name = dir + "/run-import-large-" + QString::fromStdString(language) + ".png";
            EXPECT_TRUE(picture.save(name, "PNG")) << name.toStdString();
            w->PBannuleren()->click();
        });
        poll.start();
        main->openGivenFiles({file});
        poll.stop();
        EXPECT_TRUE(saved) << language;
    }
    e2e::endMainWindow();
}
