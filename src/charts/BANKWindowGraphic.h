#pragma once
// The chart window: one chart view (running balance for the instructions "1" and "2", monthly
// credits and debits for "3") in its page panel, the remembered size shared with the result window
// (WDETwidth/WDETheight), and the chart saved as a PNG picture. Each opening makes a new window,
// shown modally.

#include <QDialog>
#include <QString>
#include <string>

class QLabel;
class QPushButton;
class QStackedWidget;
class RapportBijAF;
class RapportSaldoVerloop;
namespace results {
class RoundPanel;
}

class BANKWindowGraphic : public QDialog {
    Q_OBJECT
public:
    // A chart window of one instruction ("1" or "2": running balance, "3": monthly credits and
    // debits; anything else shows no chart) under the title windowName.
    BANKWindowGraphic(const std::string& instruct, const std::string& windowName, QWidget* parent = nullptr);

    // Opens a new window modally over owner and returns when it has closed (the menu items of the
    // two charts).
    static void showNew(QWidget* owner, const char* instruct, const std::string& windowName);

    QPushButton* PBok() const { return pbOk_; }
    QPushButton* PBopslaanPNG() const { return pbPng_; }
    results::RoundPanel* RoundRectangleShow() const { return roundShow_; }
    QLabel* LBshowed() const { return lbShowed_; }
    QLabel* LBnrShows() const { return lbNrShows_; }
    results::RoundPanel* RoundRecEXTRA() const { return roundExtra_; }
    QLabel* LBextra() const { return lbExtra_; }
    QStackedWidget* PagePanelStart() const { return pages_; }
    RapportSaldoVerloop* Rapport03() const { return rapport03_; }
    RapportBijAF* Rapport01() const { return rapport01_; }
    const QString& sType() const { return sType_; }

    void PBok_Action();
    void PBopslaanPNG_Action();
    // Reads the instruction, size and captions and embeds the chart view (before the window shows).
    void Event_Open();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The bottom bar counts the points the chart draws.
    void showPointCount(int shown, int total);
    void layoutControls();
    QPushButton* pbOk_;
    QPushButton* pbPng_;
    results::RoundPanel* roundShow_;
    QLabel* lbShowed_;
    QLabel* lbNrShows_;
    results::RoundPanel* roundExtra_;
    QLabel* lbExtra_;
    QStackedWidget* pages_;
    RapportSaldoVerloop* rapport03_ = nullptr;
    RapportBijAF* rapport01_ = nullptr;
    QString sType_;
    std::string windowName_;
    bool extraShown_ = true;
    bool opened_ = false;
};
