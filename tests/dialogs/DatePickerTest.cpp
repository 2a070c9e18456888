// The date picker: the calendar grid's arithmetic and hit test, the picture resampling, and the
// calendar window and date field offscreen (placement, choosing, Escape, languages).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/Text.h"
#include "dialogs/DatePickerLogic.h"
#include "dialogs/DatepickField.h"
#include "dialogs/ScalePicture.h"
#include "dialogs/WindowDatepick.h"
#include "results/ModalHelper.h"

using dialogs::CalendarDate;

namespace {

// Takes year, month, day in that order and checks nothing, so the tests can also build impossible
// dates such as date(2024, 13, 40).
CalendarDate date(int y, int m, int d) { return CalendarDate{y, m, d}; }

// Sends a left press and then a left release at the same point, given in the widget's own
// coordinates. sendEvent runs the handlers before it returns, so a dialog opened modally by the
// release keeps this call waiting until that dialog has closed.
void release(QWidget* w, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The button that changed is the left one, but the set of buttons still held is empty, as Qt
    // reports it once a button is up.
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// Sends a press and a release without text or modifiers. A key event the widget ignores is passed
// on to its parent, which lets a test aim at a child and watch the window. The widget is used
// again for the release, so it must outlive the handling of the press.
void key(QWidget* w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// A paint device that keeps the texts drawn on it, each with its baseline, in the order drawn.
class TextRecorder : public QPaintDevice {
public:
    struct Drawn {
        QString text;
        double baseline;
    };
    std::vector<Drawn> drawn;

    // The method is const but QPainter needs an engine it can change, which is why engine_ is
    // mutable.
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            // Width and height equal the 258 by 142 canvas of the calendar window, so a paint
            // routine that asks the device for its size gets the same layout as on screen.
            case PdmWidth: return 258;
            case PdmHeight: return 142;
            case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
            case PdmDepth: return 32;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default: return 0;
        }
    }

private:
    // Keeps texts and discards pixmaps and state changes. It holds no picture, so a test compares
    // words and positions and does not depend on how a font is rendered.
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder* device) : device_(device) {}
        // Has to return true: QPainter does not become active on an engine whose begin fails, and
        // nothing would be recorded.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // The y of the text item's position is its baseline, so texts on one line of the grid can
        // be picked out by comparing that number.
        void drawTextItem(const QPointF& p, const QTextItem& item) override { device_->drawn.push_back({item.text(), p.y()}); }
        Type type() const override { return User; }

    private:
        // Points back to the device that contains this engine as a member, so it is not owned here
        // and cannot dangle while the engine is in use.
        TextRecorder* device_;
    };
    // Gets this while the device is still being built, which works because the engine's
    // constructor just stores the pointer.
    mutable Engine engine_{this};
};


// Gives each test a fresh global state and a way to open the calendar. Position and date travel
// through the static fields of DatePickerModule, and the chosen day comes back in DPdate, so a
// test reads its result there and not from the window.
class DatePickerWindowTest : public ::testing::Test {
protected:
    // The application object comes first because widgets cannot exist without it. The resets clear
    // what an earlier test left in the static fields; the language is set after them so that they
    // cannot undo it.
    void SetUp() override {
        testsupport::app();
        DECLenFUNCT::resetToInitial();
        DatePickerModule::resetToInitial();
        DECLenFUNCT::sTaal = "NL";
    }
    // Runs pending events so that windows closed by the test are deleted before the next one
    // starts.
    void TearDown() override { testsupport::pump(); }

    // Opens the calendar on a date without showing it modally.
    WindowDatepick* open(CalendarDate d) {
        // These fields must be filled before instance() is called, because the window takes its
        // place and month from them when it opens.
        DatePickerModule::DPiXtop = 300;
        DatePickerModule::DPiYtop = 200;
        DatePickerModule::DPdate = d;
        return WindowDatepick::instance();
    }
};

}  // namespace

// ------------------------------------------------------------------------------ grid arithmetic

TEST(CalendarGrid, MonthsLayOutAsTheGridDraws) {
    // With cells 35 wide, column c starts at x = 15 + 35 * c and row r has its baseline at 35 + 20
    // * r, both counted from 0. The expected places below follow from that.
    const int cw = dialogs::cellWidth(258);
    EXPECT_EQ(cw, 35);
    struct Case {
        int year, month;
        // startDay is the number of empty cells before day 1, with Monday as 0. Rows follow from
        // startDay + days: February 2024 fills 3 + 29 = 32 cells and needs five rows, March 2026
        // fills 6 + 31 = 37 and needs six.
        int startDay, days, rows;
        int day;  // a day whose place is checked
        int x, baseline;
    };
    // A place is worked out from the cell index startDay + day - 1. For 29 February 2024 that is 3
    // + 28 = 31, so row 4 and column 3, which gives x = 15 + 105 = 120 and baseline 35 + 80 = 115.
    // Months with 28, 29, 30 and 31 days and with four, five and six rows are all covered.
    const Case cases[] = {
        {2024, 2, 3, 29, 5, 1, 120, 35},                                     // Thursday 1 February under "Do"
        {2024, 2, 3, 29, 5, 29, 120, 115}, {2026, 3, 6, 31, 6, 1, 225, 35},  // Sunday, alone in the first row
        {2026, 3, 6, 31, 6, 30, 15, 135},  {2026, 3, 6, 31, 6, 31, 50, 135},
        {2000, 2, 1, 29, 5, 29, 50, 115},  // divisible by 400: leap year
        {2100, 2, 0, 28, 4, 28, 225, 95},  // divisible by 100 only: 28 days in four rows
        {1980, 1, 1, 31, 5, 1, 50, 35},    {2025, 4, 1, 30, 5, 30, 85, 115},
    };
    for (const Case& c : cases) {
        // Adds the month to the message of a failing check, which otherwise would not tell which
        // case it belongs to.
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        const dialogs::MonthGrid g = dialogs::monthGrid(c.year, c.month);
        EXPECT_EQ(g.first, date(c.year, c.month, 1));
        EXPECT_EQ(g.startDay, c.startDay);
        EXPECT_EQ(g.days, c.days);
        EXPECT_EQ(dialogs::rowsUsed(g), c.rows);
        const dialogs::GridPoint p = dialogs::dayPosition(g, c.day, cw);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.baseline, c.baseline);
        // Every day is hit at the left edge of its text, 10 above its baseline and just short of
        // 10 below it.
        for (int d = 1; d <= g.days; ++d) {
            // Checks that dayAt undoes dayPosition for the whole month. For 1 February 2024 the
            // two tested corners are (120, 25) and (154.5, 44.5), so a cell is 35 wide and 20 high
            // and neighbouring cells do not overlap.
            const dialogs::GridPoint q = dialogs::dayPosition(g, d, cw);
            EXPECT_EQ(dialogs::dayAt(g, q.x, q.baseline - 10, cw), d);
            EXPECT_EQ(dialogs::dayAt(g, q.x + cw - 0.5, q.baseline + 9.5, cw), d);
        }
    }
}

// dayAt answers 0 when no day lies under the point. Days start at 1, so 0 cannot be mistaken for
// one.
TEST(CalendarGrid, ReleasesOutsideTheDaysChooseNothing) {
    const dialogs::MonthGrid feb = dialogs::monthGrid(2024, 2);
    const int cw = 35;
    // A point that does hit comes first, so that the zeros below cannot come from a hit test that
    // misses everywhere.
    EXPECT_EQ(dialogs::dayAt(feb, 125, 40, cw), 1);
    struct Case {
        double x, y;
        const char* where;
    };
    // The points near an edge catch rounding and bounds mistakes. At (10, 60) the offset from the
    // grid is -5; cutting -5 / 35 to 0 would give column 0 and day 5. At (260, 60) a column 7 let
    // through would wrap to the next row and give day 12. At (155, 120) the index is 32, which
    // would be day 30 of a month with 29.
    const Case nothing[] = {
        {125, 20, "header band"},
        {125, 0, "top of the header"},
        {20, 40, "empty cell before day 1"},
        {85, 40, "last empty cell before day 1"},
        {155, 120, "cell after day 29"},
        {240, 135, "sixth row of a five-row month"},
        {10, 60, "band left of the grid"},
        {0, 60, "left edge"},
        {-30, 60, "left of the canvas"},
        {-60, 60, "far left of the canvas"},
        {260, 60, "right of the last column"},
        {400, 60, "far right"},
        {125, -40, "above the canvas"},
        {125, 400, "below the canvas"},
    };
    for (const Case& c : nothing) EXPECT_EQ(dialogs::dayAt(feb, c.x, c.y, cw), 0) << c.where;
}

// dayOfWeek counts from Sunday = 1, while the grid's startDay counts from Monday = 0. The two
// agree through (dayOfWeek + 5) % 7: Thursday gives (5 + 5) % 7 = 3 and Sunday (1 + 5) % 7 = 6.
TEST(CalendarGrid, DatesTextsNamesAndOfferedYears) {
    EXPECT_EQ(date(2024, 2, 1).dayOfWeek(), 5);  // Thursday
    EXPECT_EQ(date(2026, 3, 1).dayOfWeek(), 1);  // Sunday
    EXPECT_EQ(date(2100, 2, 1).dayOfWeek(), 2);  // Monday
    EXPECT_EQ(date(2024, 2, 1).text(), "2024-02-01");
    struct Case {
        const char* text;
        std::optional<CalendarDate> expected;
    };
    // Parsing is strict about the first ten characters: four, two and two digits with dashes,
    // naming a day that exists. A time after the date is accepted, while a leading blank, a
    // one-digit month or the day in front is not.
    const Case cases[] = {
        {"2024-02-10", date(2024, 2, 10)},
        {"2024-03-05T10:00:00", date(2024, 3, 5)},  // a pain date-time gives its date
        {"2024-02-29", date(2024, 2, 29)},
        {"2023-02-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"2024-3-05", std::nullopt},
        {"05-03-2024", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {" 2024-02-10", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CalendarDate::fromText(c.text), c.expected) << c.text;
    // Today is read once and reused, so the round trip through text cannot fail by running across
    // midnight.
    const CalendarDate today = CalendarDate::today();
    EXPECT_EQ(CalendarDate::fromText(today.text()), today);

    // Years outside 1980 to 2100 are moved to the nearest end, since the year list has no entry
    // for them.
    EXPECT_EQ(dialogs::offeredYear(1975), 1980);
    EXPECT_EQ(dialogs::offeredYear(2024), 2024);
    EXPECT_EQ(dialogs::offeredYear(2150), 2100);
    EXPECT_STREQ(dialogs::monthNames("NL")[1], "Februari");
    EXPECT_STREQ(dialogs::monthNames("EN")[4], "May");
    // EXPECT_STREQ compares bytes, so names with accents match just when both sides use the same
    // encoding.
    EXPECT_STREQ(dialogs::monthNames("DE")[2], "März");
    EXPECT_STREQ(dialogs::monthNames("FR")[0], "Janvier");
    EXPECT_STREQ(dialogs::monthNames("FR")[11], "Décembre");
    // An unknown language code falls back to English, but an empty one to Dutch.
    EXPECT_STREQ(dialogs::monthNames("XX")[11], "December");
    EXPECT_STREQ(dialogs::monthNames("")[0], "Januari");
}

// ------------------------------------------------------------------------------ resampling

TEST(ScalePicture, HalfSizeIsTheMeanOfEachBlock) {
    // A new QImage has undefined pixels. Filling it with black first makes each mean depend on the
    // pixels set below and nothing else.
    QImage src(4, 4, QImage::Format_RGB32);
    src.fill(qRgb(0, 0, 0));
    src.setPixel(0, 0, qRgb(255, 0, 0));  // red 255 beside three red 0
    // The lower right block: four different blues.
    src.setPixel(2, 2, qRgb(0, 0, 10));
    src.setPixel(3, 2, qRgb(0, 0, 20));
    src.setPixel(2, 3, qRgb(0, 0, 30));
    src.setPixel(3, 3, qRgb(0, 0, 41));
    // The one green pixel shares its 2 by 2 block with three black ones, so the mean is 200 / 4 =
    // 50.
    src.setPixel(1, 2, qRgb(0, 200, 0));  // lower left block
    const QImage out = DECLenFUNCT::ScalePicture(src, 2, 2);
    ASSERT_EQ(out.size(), QSize(2, 2));
    // 255 / 4 is 63.75; the fraction is dropped, not rounded, which gives 63.
    EXPECT_EQ(out.pixel(0, 0), qRgb(63, 0, 0));
    EXPECT_EQ(out.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(0, 1), qRgb(0, 50, 0));
    EXPECT_EQ(out.pixel(1, 1), qRgb(0, 0, 25));  // 101 / 4, remainder dropped
}

// The third output pixel mixes both source pixels and the others copy one. Its channels are (10 +
// 51) / 2 = 30.5, (20 + 61) / 2 = 40.5 and (30 + 71) / 2 = 50.5, all cut down to the whole number.
// The odd sums are there to tell cutting from rounding up.
TEST(ScalePicture, EnlargingMixesNeighboursOnlyPastTheHalf) {
    QImage src(2, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(10, 20, 30));
    src.setPixel(1, 0, qRgb(51, 61, 71));
    const QImage out = DECLenFUNCT::ScalePicture(src, 4, 1);
    ASSERT_EQ(out.size(), QSize(4, 1));
    EXPECT_EQ(out.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(out.pixel(1, 0), qRgb(10, 20, 30));
    EXPECT_EQ(out.pixel(2, 0), qRgb(30, 40, 50));
    EXPECT_EQ(out.pixel(3, 0), qRgb(51, 61, 71));
}

// For column 0 the positions are -0.75 and 1.25, which read pixels 0 and 1; for column 1 they are
// 3.25 and 5.25, which read 3 and 5. The picture has a single row, so both vertical samples fall
// on it and each pair counts twice in the mean.
TEST(ScalePicture, ShrinkingFurtherSamplesTwoPixelsApart) {
    // Eight columns to two (ratio 0.25): source x = k * 4 - 0.75, samples at it and 2 further:
    // column 0 reads pixels 0 and 1, column 1 reads pixels 3 and 5.
    QImage src(8, 1, QImage::Format_RGB32);
    // Red is ten times the column number, so a result shows which source pixels went into it.
    for (int x = 0; x < 8; ++x) src.setPixel(x, 0, qRgb(x * 10, 0, 0));
    const QImage out = DECLenFUNCT::ScalePicture(src, 2, 1);
    ASSERT_EQ(out.size(), QSize(2, 1));
    EXPECT_EQ(qRed(out.pixel(0, 0)), 5);   // (0 + 10 + 0 + 10) / 4
    EXPECT_EQ(qRed(out.pixel(1, 0)), 40);  // (30 + 50 + 30 + 50) / 4
}

TEST(ScalePicture, LargeEnlargementStaysInsideAndNothingInGivesNothing) {
    // The source has an alpha channel and is fully transparent apart from one nearly transparent
    // corner pixel. qRgb sets alpha to 255, so the comparisons below also require an opaque
    // result.
    QImage src(3, 2, QImage::Format_ARGB32);
    src.fill(qRgba(0, 0, 0, 0));
    src.setPixel(2, 1, qRgba(200, 100, 50, 10));                // transparency is not carried over
    const QImage out = DECLenFUNCT::ScalePicture(src, 75, 50);  // 25-fold
    ASSERT_EQ(out.size(), QSize(75, 50));
    // The last output pixel lies where sampling could run over the right and lower edge. It must
    // still be the plain corner colour, without anything from outside the picture mixed in.
    EXPECT_EQ(out.pixel(74, 49), qRgb(200, 100, 50));
    EXPECT_EQ(qAlpha(out.pixel(74, 49)), 255);
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 0));
    const QImage huge = DECLenFUNCT::ScalePicture(src, 150, 100);  // 50-fold
    EXPECT_EQ(huge.pixel(149, 99), qRgb(200, 100, 50));

    // No source, no width or a negative height all give a null image, so a caller can test for
    // isNull().
    EXPECT_TRUE(DECLenFUNCT::ScalePicture(QImage(), 4, 4).isNull());
    EXPECT_TRUE(DECLenFUNCT::ScalePicture(src, 0, 4).isNull());
    EXPECT_TRUE(DECLenFUNCT::ScalePicture(src, 4, -1).isNull());
}

// ------------------------------------------------------------------------------ calendar window

TEST_F(DatePickerWindowTest, OpensOnTheMonthHandedInAndAReleaseChoosesTheDay) {
    // The day handed in decides which month is shown; the 10th itself is not checked in the grid.
    WindowDatepick* w = open(date(2024, 2, 10));
    EXPECT_EQ(w->pos(), QPoint(300, 200));
    EXPECT_EQ(w->size(), QSize(298, 206));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint) << "no close box";
    EXPECT_EQ(w->PMmaand()->count(), 12);
    EXPECT_EQ(w->PMmaand()->currentText(), "Februari");
    // 1980 to 2100 with both ends included makes 2100 - 1980 + 1 = 121 entries.
    EXPECT_EQ(w->PMjaar()->count(), 121);
    EXPECT_EQ(w->PMjaar()->itemText(0), "1980");
    EXPECT_EQ(w->PMjaar()->itemText(120), "2100");
    EXPECT_EQ(w->PMjaar()->currentText(), "2024");
    EXPECT_EQ(w->CanvasDate()->geometry(), QRect(20, 52, 258, 142));
    w->show();
    w->CanvasDate()->grab();  // a paint works the grid out
    // These values belong to the month shown, not to the date handed in, which is why CURdate is
    // the first of February and not the 10th.
    EXPECT_EQ(w->iStartDay(), 3);
    EXPECT_EQ(w->iDagenMaand(), 29);
    EXPECT_EQ(w->CURdate(), date(2024, 2, 1));

    // The window deletes itself after closing. QPointer turns null at that moment, so the test can
    // ask whether it still exists without touching freed memory.
    QPointer<WindowDatepick> alive(w);
    // One point each in the header, before day 1, after day 29, left of the grid and right of it.
    // A miss must neither close the window nor change the date.
    for (QPointF miss : {QPointF(125, 20), QPointF(20, 40), QPointF(155, 120), QPointF(10, 60), QPointF(265, 60)}) {
        release(w->CanvasDate(), miss);
        ASSERT_TRUE(alive && w->isVisible()) << miss.x() << "," << miss.y();
        EXPECT_EQ(DatePickerModule::DPdate, date(2024, 2, 10));
    }
    release(w->CanvasDate(), QPointF(125, 40));
    EXPECT_EQ(DatePickerModule::DPdate, date(2024, 2, 1));
    EXPECT_EQ(DatePickerModule::DPdate->text(), "2024-02-01");
    // The result is read before the events are run, because the closed window is gone after the
    // pump.
    EXPECT_EQ(w->result(), QDialog::Accepted);
    testsupport::pump();
    EXPECT_FALSE(alive) << "closing discards the window";
}

TEST_F(DatePickerWindowTest, ChangingMonthAndYearThenClickingGivesADateInTheNewMonth) {
    WindowDatepick* w = open(date(2024, 2, 10));
    w->show();
    // Works the grid out for February 2024 first. If the release used that grid, the point would
    // be cell 35 and day 33, so nothing would be chosen; the right answer needs the grid of the
    // new month.
    w->CanvasDate()->grab();
    w->PMmaand()->setCurrentIndex(2);  // March
    w->PMjaar()->setCurrentText("2026");
    // No paint in between: the release follows the pop-ups all the same.
    release(w->CanvasDate(), QPointF(20, 140));  // first column, sixth row: 30 March 2026
    EXPECT_EQ(DatePickerModule::DPdate, date(2026, 3, 30));
}

TEST_F(DatePickerWindowTest, EscapeClosesAndKeepsTheDateOtherKeysDoNothing) {
    WindowDatepick* w = open(date(2025, 3, 15));
    w->show();
    QPointer<WindowDatepick> alive(w);
    // Return, Enter and Space often press a button in a dialog. Here they must neither close the
    // calendar nor choose a day, whether sent to the window or to a pop-up.
    key(w, Qt::Key_Return);
    key(w->PMjaar(), Qt::Key_Enter);
    key(w, Qt::Key_Space);
    ASSERT_TRUE(alive && w->isVisible());
    key(w->PMmaand(), Qt::Key_Escape);  // from the focused pop-up it reaches the window
    EXPECT_EQ(DatePickerModule::DPdate, date(2025, 3, 15));
    // The window may be deleted already or just hidden, and both count as closed. The result can
    // be read only in the second case.
    EXPECT_TRUE(!alive || !w->isVisible());
    if (alive) {
        EXPECT_EQ(w->result(), QDialog::Rejected);
    }
}

TEST_F(DatePickerWindowTest, LanguagesNameTheMonthsAndYearsOutsideOpenOnTheNearest) {
    const std::pair<const char*, const char*> languages[] = {
        {"NL", "Januari"}, {"EN", "January"}, {"DE", "Januar"}, {"FR", "Janvier"}, {"", "Januari"}};
    for (auto [language, january] : languages) {
        // The language has to be set before the window opens, since the month list is filled from
        // it then.
        DECLenFUNCT::sTaal = language;
        WindowDatepick* w = open(date(2024, 8, 1));
        EXPECT_EQ(w->PMmaand()->itemText(0), QString::fromUtf8(january)) << language;
        if (std::string(language) == "FR") {
            EXPECT_EQ(w->PMmaand()->itemText(11), QString::fromUtf8("Décembre"));
            EXPECT_EQ(w->PMmaand()->currentText(), QString::fromUtf8("Août"));
        }
        // Close and run the events, so that the window of one language is gone before the next one
        // opens.
        w->close();
        testsupport::pump();
    }
    DECLenFUNCT::sTaal = "NL";
    // The year moves from 1975 to 1980, the nearest offered, while the month stays June.
    WindowDatepick* early = open(date(1975, 6, 15));
    EXPECT_EQ(early->PMjaar()->currentText(), "1980");
    EXPECT_EQ(early->PMmaand()->currentText(), "Juni");
    early->close();
    testsupport::pump();
    // Month 13 and day 40 name no real date, so the calendar opens on the current month.
    WindowDatepick* impossible = open(date(2024, 13, 40));
    const CalendarDate today = CalendarDate::today();
    EXPECT_EQ(impossible->PMmaand()->currentIndex(), today.month - 1);
    EXPECT_EQ(impossible->PMjaar()->currentText(), QString::number(dialogs::offeredYear(today.year)));
    impossible->close();
    testsupport::pump();
    // The list shows 2100, yet DPdate keeps the year 2150 until a day is chosen. Opening the
    // calendar alone changes nothing.
    WindowDatepick* late = open(date(2150, 1, 1));
    EXPECT_EQ(late->PMjaar()->currentText(), "2100");
    late->show();
    // x = 55 falls in column 1, which spans 50 to 85. A month starting on Friday has four empty
    // cells, so day 1 is in column 4, from 155 to 190, where the second release lands.
    release(late->CanvasDate(), QPointF(55, 40));  // 1 January 2100 is a Friday: 2nd column is empty
    EXPECT_EQ(DatePickerModule::DPdate, date(2150, 1, 1));
    release(late->CanvasDate(), QPointF(160, 40));  // fifth column
    EXPECT_EQ(DatePickerModule::DPdate, date(2100, 1, 1));
}

TEST_F(DatePickerWindowTest, TheWeekdayHeaderIsInTheInterfaceLanguage) {
    // The calendar's grid as it paints itself, Monday first, in each language of the table.
    struct Case {
        const char* language;
        std::vector<QString> header;
    };
    const std::vector<Case> cases = {
        {"NL", {"Ma", "Di", "Wo", "Do", "Vr", "Za", "Zo"}},
        {"EN", {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}},
        {"DE", {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}},
        {"FR", {"Lu", "Ma", "Me", "Je", "Ve", "Sa", "Di"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        DECLenFUNCT::sTaal = c.language;
        // Comes after the language is set and before the window opens. ASSERT stops the test here,
        // because without the language the header comparison would tell nothing.
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        WindowDatepick* w = open(date(2024, 8, 1));
        TextRecorder device;
        {
            // The inner block ends the painter before the recorded texts are read and before the
            // device goes out of scope. A paint device must not be destroyed while a painter is
            // still active on it.
            QPainter painter(&device);
            // Calls the paint routine directly with the recorder's painter, so no screen and no
            // pixel comparison are needed.
            w->CanvasDate_Paint(painter);
        }
        std::vector<QString> header;
        // The header has baseline 15, one row of 20 above the first days at 35. That number
        // separates it from the day numbers, and the drawing order gives the weekday order.
        for (const auto& d : device.drawn)
            if (d.baseline == 15) header.push_back(d.text);
        EXPECT_EQ(header, c.header);
        w->close();
        testsupport::pump();
    }
    // The text table is global, so it is emptied here to keep the last language out of other
    // tests.
    for (auto& t : DECLenFUNCT::sTeksten) t.clear();
}

// ------------------------------------------------------------------------------ date field

namespace {

// A window holding one date field, as the main filter window places it.
struct FieldHost {
    // The window is a plain member and owns the field as its child, so both go when the host
    // leaves scope.
    QWidget window;
    DatepickField* field;
    FieldHost() {
        // The window's place and the field's place within it are fixed, because the expected
        // position of the calendar is calculated from them.
        window.setGeometry(200, 150, 400, 200);
        field = new DatepickField(&window);
        field->setGeometry(30, 40, 160, 27);
        window.show();
        testsupport::pump();
    }
};

}  // namespace

TEST_F(DatePickerWindowTest, FieldOpensTheCalendarOnePixelBelowAndTakesTheChosenDay) {
    FieldHost host;
    host.field->sDatum = "2024-02-10";
    // The script must be set up before the click: the click does not return while the calendar is
    // open, so whatever is done in it has to run from here.
    testsupport::ModalScript script;
    QPoint calendarAt;
    QString monthShown;
    script.add([&](QWidget* modal) {
        auto* cal = qobject_cast<WindowDatepick*>(modal);
        // Returns false for a widget that is not the calendar, which leaves the step undone.
        if (!cal) return false;
        calendarAt = cal->geometry().topLeft();
        monthShown = cal->PMmaand()->currentText() + " " + cal->PMjaar()->currentText();
        cal->PMmaand()->setCurrentIndex(2);
        cal->PMjaar()->setCurrentText("2025");
        // x = 195 is in column 5 (190 to 225) and y = 72 in row 2 (65 to 85), so the cell index is
        // 19. With five empty cells before the 1st that is day 19 - 5 + 1 = 15.
        release(cal->CanvasDate(), QPointF(195, 72));  // sixth column, third row
        return true;
    });
    release(host.field, QPointF(10, 10));
    EXPECT_TRUE(script.done());
    EXPECT_EQ(monthShown, "Februari 2024");
    // Window position plus field position gives x = 230. Vertically the field's height of 27 and
    // one pixel are added: 150 + 40 + 27 + 1 = 218.
    EXPECT_EQ(calendarAt, QPoint(200 + 30, 150 + 40 + 27 + 1));
    EXPECT_EQ(DatePickerModule::DPiXtop, 230);
    EXPECT_EQ(DatePickerModule::DPiYtop, 218);
    // March 2025 starts on a Saturday: the sixth column of the third row is 15 March.
    EXPECT_EQ(host.field->sDatum, "2025-03-15");
}

TEST_F(DatePickerWindowTest, EscapeLeavesTheFieldsTextAsItWas) {
    FieldHost host;
    // A plain date, a date with a time, and text that is no date. Even the time part must come
    // back unchanged, so cancelling may not rewrite the text in the short form.
    for (const char* text : {"2024-02-10", "2024-03-05T10:00:00", "not a date"}) {
        host.field->sDatum = text;
        testsupport::ModalScript script;
        QString shown;
        script.add([&](QWidget* modal) {
            auto* cal = qobject_cast<WindowDatepick*>(modal);
            if (!cal) return false;
            shown = cal->PMjaar()->currentText() + "-" + QString::number(cal->PMmaand()->currentIndex() + 1);
            key(cal, Qt::Key_Escape);
            return true;
        });
        // Calls the handler directly, without mouse events. It returns after the script has closed
        // the calendar.
        host.field->Event_MouseUp();
        EXPECT_TRUE(script.done());
        EXPECT_EQ(host.field->sDatum, text);
        const CalendarDate today = CalendarDate::today();
        // Text that cannot be read opens the calendar on today, with the year limited to the
        // offered range. The month is written without a leading zero, as in the shown text above.
        const QString expected = std::string(text) == "not a date" ? QString::number(dialogs::offeredYear(today.year)) +
                                                                         "-" + QString::number(today.month)
                                 : std::string(text) == "2024-02-10" ? QStringLiteral("2024-2")
                                                                     : QStringLiteral("2024-3");
        EXPECT_EQ(shown, expected) << text;
        testsupport::pump();
    }
}

TEST_F(DatePickerWindowTest, ADisabledFieldTakesNoClicks) {
    FieldHost host;
    host.field->sDatum = "2024-02-10";
    host.field->setEnabled(false);
    int opened = 0;
    testsupport::ModalScript script;
    script.add([&](QWidget* modal) {
        ++opened;
        // Closes the calendar if it opens after all, so that a failure shows up in the counter and
        // the test does not hang.
        modal->close();
        return true;
    });
    release(host.field, QPointF(10, 10));
    testsupport::pump(30);
    EXPECT_EQ(opened, 0);
    // SetUp leaves this field at 0 and opening the calendar would set it to the field's position,
    // so 0 confirms that the click was not handled.
    EXPECT_EQ(DatePickerModule::DPiXtop, 0);
    EXPECT_EQ(host.field->sDatum, "2024-02-10");
}

TEST_F(DatePickerWindowTest, AnEmptyFieldShowsTodayAfterItsFirstPaint) {
    FieldHost host;
    host.field->sDatum.clear();
    // The grab paints the field, and it is that paint that puts today's date into the empty
    // sDatum.
    const QImage painted = host.field->grab().toImage();
    EXPECT_EQ(host.field->sDatum, CalendarDate::today().text());
    // White inside, a black frame, and the calendar picture at the right edge.
    EXPECT_EQ(painted.pixelColor(0, 0), QColor(Qt::black));
    // The field is 160 by 27, so (159, 26) is its last pixel and lies on the frame.
    EXPECT_EQ(painted.pixelColor(159, 26), QColor(Qt::black));
    EXPECT_EQ(painted.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_FALSE(DatepickField::calendarPicture().isNull());
    bool pictureDrawn = false;
    // Searches the right end inside the frame, x 130 to 157 and y 2 to 24. A single pixel that is
    // not white is enough, so the test does not depend on the picture's exact colours.
    for (int x = 130; x < 158 && !pictureDrawn; ++x)
        for (int y = 2; y < 25; ++y)
            if (painted.pixelColor(x, y) != QColor(Qt::white)) pictureDrawn = true;
    EXPECT_TRUE(pictureDrawn);
    host.field->sDatum = "2024-02-10";
    host.field->grab();
    EXPECT_EQ(host.field->sDatum, "2024-02-10") << "a set date is kept";
}

// ------------------------------------------------------------------------------ screenshots

// scripts/screenshot-dialogs asks for pictures of the calendar (February 2024), a date field and
// the two parameter dialogs through KV_DIALOG_SCREENSHOTS (a folder); without it there is nothing
// to do.
TEST_F(DatePickerWindowTest, Screenshots) {
    // Without the variable the test is reported as skipped, not as passed.
    const char* folder = std::getenv("KV_DIALOG_SCREENSHOTS");
    if (!folder) GTEST_SKIP() << "KV_DIALOG_SCREENSHOTS not set";
    const QString out = QString::fromLocal8Bit(folder);

    WindowDatepick* cal = open(date(2024, 2, 10));
    cal->show();
    testsupport::pump(300);
    // save returns false when the picture cannot be written, for example because the folder does
    // not exist, so that fails the test.
    EXPECT_TRUE(cal->grab().save(out + "/calendar-2024-02.png", "PNG"));
    cal->close();
    testsupport::pump();
    // Language first, then Taalkeuze, then a new window: an open calendar would keep the month
    // names it was filled with.
    DECLenFUNCT::sTaal = "FR";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    cal = open(date(2026, 3, 1));
    cal->show();
    testsupport::pump(300);
    EXPECT_TRUE(cal->grab().save(out + "/calendar-2026-03-fr.png", "PNG"));
    cal->close();
    testsupport::pump();
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    cal = open(date(2026, 3, 1));
    cal->show();
    testsupport::pump(300);
    EXPECT_TRUE(cal->grab().save(out + "/calendar-2026-03-en.png", "PNG"));
    cal->close();
    testsupport::pump();
    // Empties the texts of the last language before the date fields are drawn and before other
    // tests run.
    for (auto& t : DECLenFUNCT::sTeksten) t.clear();

    QWidget host;
    host.setFixedSize(380, 80);
    auto* start = new DatepickField(&host);
    start->setGeometry(20, 26, 160, 27);
    start->sDatum = "2024-02-10";
    auto* end = new DatepickField(&host);
    end->setGeometry(200, 26, 160, 27);
    host.show();
    testsupport::pump(300);
    EXPECT_TRUE(host.grab().save(out + "/date-fields.png", "PNG"));
}
