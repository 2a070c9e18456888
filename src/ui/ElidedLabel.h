#pragma once
// A one-line label that keeps its whole text (text() answers it unchanged) and draws what does not
// fit shortened with "…", the whole text in its tool tip.
//
//   auto* status = new ui::ElidedLabel(panel);
//   status->setText("Geopend IBAN: NL01... | NL02... | ... (1234)");
//   status->setKeptEnd(7);     // " (1234)" stays visible: the middle part is shortened instead
//
// The kept end is the number of characters at the end of the text that are always drawn; the
// shortening then falls just before them. Without one the text is shortened at its end. A text of
// more than a few thousand characters (a value of the data can be megabytes) is drawn and shown in
// the tool tip from its first few thousand, "…" and its kept end: it is never measured whole.

#include <QLabel>

namespace ui {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    ElidedLabel(const QString& text, QWidget* parent);

    void setKeptEnd(int characters);
    int keptEnd() const { return keptEnd_; }

    // What the label draws at its present width and font.
    QString shownText() const;
    // Whether the text is drawn shortened.
    bool isElided() const { return shownText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncToolTip();

    int keptEnd_ = 0;
};

// `text` shortened to `width` pixels of `metrics` with "…", keeping its first characters and its
// last `keptEnd` characters whole where they fit together with the ellipsis.
QString elideKeepingEnd(const QString& text, const QFontMetrics& metrics, int width, int keptEnd);

}  // namespace ui
