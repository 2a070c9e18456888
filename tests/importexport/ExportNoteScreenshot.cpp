// A real CODA export that had to shorten values, through SaveBank, the progress window and the Qt
// message box: the note of the finished export, once offscreen (its text) and, with
// KV_SCREENSHOT_DIR set (scripts/screenshot-export-note under Xvfb), as a picture.

#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>

#include "convert/DriverTestSupport.h"
#include "importexport/ImportExport.h"
#include "importexport/StatusBANK.h"
#include "results/ModalHelper.h"
#include "ui/Dialogs.h"

using namespace drivertest;

namespace {

// The Qt dialogs, with the save dialog answered.
class SaveAnswered : public ui::QtDialogs {
public:
    explicit SaveAnswered(fs::path target) : target_(std::move(target)) {}
    // Whatever name is suggested, the answer is the target. The other dialogs stay those of
    // QtDialogs, so the note at the end is a real QMessageBox that the script can find.
    fs::path saveFile(QWidget*, const QString&, const fs::path&, const QString&) override { return target_; }

private:
    fs::path target_;
};

class ExportNoteTest : public DriverTest {};

TEST_F(ExportNoteTest, ACodaExportThatShortenedValuesEndsWithANote) {
    testsupport::app();
    // Both settings are static and outlive this test, which is why they are put back right after
    // SaveBank.
    StatusBANK::endWaitMs = 0;
    StatusBANK::timerPeriodMs = 10;
    ASSERT_EQ(CAMTMT940::CreateDatabase(dataDb()), "");
    {
        // The connection lives in this block only and is gone before the export runs. Each account
        // gets one entry whose text has 38 + 160 + 6 = 204 characters, so that there is something
        // to shorten.
        Db db(dataDb().string());
        for (const char* iban : {"BE68539007547034", "NL91ABNA0417164300"})
            db.prepare(
                  "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, StmtCcy, BookgDt, ValDt, Amt, CdtDbtInd, "
                  "Details, PartyNm, Ustrd) VALUES (?, '1', 'EUR', '2024-05-02', '2024-05-02', 25, 'CRDT', 'false', "
                  "'Vereniging van Eigenaren Residentie De Vier Jaargetijden', ?)")
                .bind(1, iban)
                .bind(2, "Bijdrage reservefonds tweede kwartaal " + std::string(160, '.') + " einde")
                .run();
    }
    fs::create_directories(root / "exports");
    SaveAnswered dialogs(root / "exports" / "kwartaal.cod");
    ui::ScopedDialogs installed(dialogs);

    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    QString shown;
    bool saved = false;
    testsupport::ModalScript script;
    script.add([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return false;  // the progress window
        shown = box->text();
        if (!dir.isEmpty()) {
            // grabWindow(0) copies the screen itself, so the box has to be painted before the
            // picture is taken. At 40, 40 the frame with its margin of 4 pixels starts at 36, 36,
            // inside the screen.
            box->move(40, 40);
            testsupport::pump(300);
            const QRect frame = box->frameGeometry().adjusted(-4, -4, 4, 4);
            QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                                         frame.height());
            saved = shot.save(dir + QStringLiteral("/export-note.png"));
        }
        // The text was copied to shown before this, as the box must not be used once it is closed.
        box->accept();
        return true;
    });
    int errorReports = 0;
    DriverContext ctx;
    ctx.exportCode = "30";
    // Shortened values are to end in a note and not in the error report; the counter must still be
    // 0 after the run.
    ctx.showErrorReport = [&] { ++errorReports; };
    DECLenFUNCT::SaveBank(ctx);
    StatusBANK::endWaitMs = 1000;
    StatusBANK::timerPeriodMs = StatusBANK::kDefaultTimerPeriodMs;

    EXPECT_TRUE(script.done());
    EXPECT_EQ(errorReports, 0);
    // The chosen name kwartaal.cod is not used as it is: each account gets a file of its own with
    // the IBAN in front, and the note has to name both.
    EXPECT_TRUE(shown.contains("BE68539007547034_kwartaal.cod")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("NL91ABNA0417164300_kwartaal.cod")) << shown.toStdString();
    EXPECT_TRUE(fs::exists(root / "exports" / "BE68539007547034_kwartaal.cod"));
    // Without a picture folder saved stays false, so it is checked only when a picture was asked
    // for.
    if (!dir.isEmpty()) {
        EXPECT_TRUE(saved);
    }
}

}  // namespace
