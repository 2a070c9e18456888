#pragma once
// The field picker: lists the columns of the tables named in DECLenFUNCT::sSHARE (names separated by
// ",", "|" or ";"), each with a check box, narrowed by a search text, and answers the ticked fields in
// sSHARE as "table|field" pairs joined by ","; the empty text means cancelled. A field whose name is
// one of the shown columns (the headings of the table it adds to; case ignored) is not offered.

#include <QDialog>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class WindowVeldenKiezen : public QDialog {
    Q_OBJECT
public:
    explicit WindowVeldenKiezen(QWidget* parent = nullptr);
    // Creates the picker on the request in sSHARE and shows it modally; the answer is in sSHARE.
    // shownColumns: the headings of the table the fields are for, which are not offered again.
    static void ask(QWidget* parent = nullptr, std::vector<std::string> shownColumns = {});
    void setShownColumns(std::vector<std::string> headings) { mShown = std::move(headings); }

    QTableWidget* LBvelden() const { return lbVelden_; }
    QLabel* LBuitleg() const { return lbUitleg_; }
    QLineEdit* TFzoek() const { return tfZoek_; }
    QPushButton* PBok() const { return pbOk_; }
    QPushButton* PBannuleren() const { return pbAnnuleren_; }

    void TFzoek_TextChanged(const QString& text);
    void PBok_Pressed();
    void PBannuleren_Pressed();
    // Reads the request and loads the fields; false when the request is empty (the window closes).
    bool Event_Opening();

private:
    void LBvelden_CellAction(QTableWidgetItem* item);
    void LaadVelden();
    void ToonVelden(const std::string& search);

    QTableWidget* lbVelden_;
    QLabel* lbUitleg_;
    QLineEdit* tfZoek_;
    QPushButton* pbOk_;
    QPushButton* pbAnnuleren_;
    std::vector<std::string> mTabellen, mAlleTabellen, mAlleVelden, mAlleTypes;
    std::vector<std::string> mShown;
    std::map<std::string, bool> mGeselecteerd;
    bool filling_ = false;
};
