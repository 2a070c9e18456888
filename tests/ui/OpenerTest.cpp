#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/Opener.h"

TEST(Opener, RecordingOpenerSeesWhatWouldBeOpened) {
    uitest::app();
    ui::Opener* real = &ui::opener();
    EXPECT_NE(dynamic_cast<ui::DesktopOpener*>(real), nullptr);
    ui::RecordingOpener recorder;
    {
        ui::ScopedOpener installed(recorder);
        EXPECT_TRUE(ui::opener().open(QUrl("mailto:support@example.org?SUBJECT=Error: Korvalis&BODY=a b")));
        EXPECT_TRUE(ui::opener().openFile("/tmp/report 1.html"));
        recorder.result = false;
        EXPECT_FALSE(ui::opener().open(QUrl("https://www.example.org/")));
    }
    EXPECT_EQ(&ui::opener(), real);
    ASSERT_EQ(recorder.urls.size(), 3u);
    EXPECT_EQ(recorder.urls[0].scheme(), "mailto");
    EXPECT_TRUE(recorder.urls[1].isLocalFile());
    EXPECT_EQ(recorder.urls[1].toLocalFile(), "/tmp/report 1.html");
    EXPECT_EQ(recorder.urls[2].host(), "www.example.org");
}

TEST(Opener, TheDesktopOpenerRefusesAnInvalidAddress) {
    uitest::app();
    ui::DesktopOpener desktop;
    EXPECT_FALSE(desktop.open(QUrl()));
}
