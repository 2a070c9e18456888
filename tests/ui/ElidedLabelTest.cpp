// A one-line label given a text of megabytes (a value of the data: an account fact, a name) draws
// and shows in its tool tip only a bounded start and its kept end, and keeps the whole text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "UiTestSupport.h"
#include "ui/ElidedLabel.h"

TEST(ElidedLabelTest, ATextOfMegabytesIsDrawnAndTippedFromItsStartAndKeptEnd) {
    uitest::app();
    const QString start = QStringLiteral("Geopend: IBAN: ");
    const QString end = QStringLiteral(" (1234)");
    const QString whole = start + QString(2'000'000, QLatin1Char('N')) + end;
    ui::ElidedLabel label(whole, nullptr);
    label.setKeptEnd(static_cast<int>(end.size()));
    label.resize(400, 24);
    label.show();
    QApplication::processEvents();

    EXPECT_EQ(label.text(), whole);
    const QString shown = label.shownText();
    EXPECT_TRUE(label.isElided());
    EXPECT_TRUE(shown.startsWith(start)) << shown.left(40).toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…") + end)) << shown.right(40).toStdString();
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width());
    EXPECT_FALSE(label.grab().isNull());

    QHelpEvent hover(QEvent::ToolTip, QPoint(10, 5), label.mapToGlobal(QPoint(10, 5)));
    QApplication::sendEvent(&label, &hover);
    const QString tip = label.toolTip();
    EXPECT_LT(tip.size(), 10'000);
    EXPECT_TRUE(tip.startsWith(start + QStringLiteral("NNN")));
    EXPECT_TRUE(tip.endsWith(QStringLiteral("N…") + end)) << tip.right(40).toStdString();
    QToolTip::hideText();

    // A character beyond the first plane at the cut stays whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString astral = QString(3999, QLatin1Char('x')) + emoji + QString(10'000, QLatin1Char('y'));
    label.setKeptEnd(0);
    label.setText(astral);
    QApplication::sendEvent(&label, &hover);
    EXPECT_EQ(label.toolTip(), QString(3999, QLatin1Char('x')) + QStringLiteral("…"));
    QToolTip::hideText();
}
