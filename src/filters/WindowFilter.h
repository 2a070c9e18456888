#pragma once
// The main filter window: the accounts of the data set with a tick each and an optional range of
// booking dates. OK stores the choice (core/MainFilterChoice.h: sMainFilter, sFilteroptionDATE,
// sStartDATE, sEndDATE) and writes its description into the main window's filter label; every
// analysis, chart and export then reads the filter through sGetFilter. Cancel keeps the filter in
// force, but a tick changed before it stays in sFILTERoptionsIBAN for the next opening.
//
// Each row i of the list stands for element i of sFILTERoptionsIBAN ("1|IBAN" chosen, "0|IBAN"
// not); a tick flips its element's flag at once. Rows are never sorted. The date fields are enabled
// exactly while the date check box is ticked. OK and cancel are the only ways out: no close box,
// Return and Escape press nothing.

#include <QDialog>
#include <QLabel>
#include <QPointer>

class DatepickField;
class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class WindowFilter : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 626;
    static constexpr int kHeight = 328;

    // Shows the window modally, centred on the main window, and returns when it has closed. OK
    // writes the filter's description into `activeFilterLabel` (when given).
    static void showModal(QWidget* parent, QLabel* activeFilterLabel);
    // The open window, or a new one (built and opened, not yet shown).
    static WindowFilter* instance(QWidget* parent, QLabel* activeFilterLabel);

    QPushButton* PBok() const { return pbOk_; }
    QPushButton* PBannuleren() const { return pbAnnuleren_; }
    DatepickField* DatepickFieldStart() const { return dateStart_; }
    QTreeWidget* LBiban() const { return lbIban_; }
    QLabel* LBfilterIBAN() const { return lbFilterIban_; }
    QCheckBox* CBdatum() const { return cbDatum_; }
    QLabel* LBstartdd() const { return lbStart_; }
    DatepickField* DatepickFieldEind() const { return dateEind_; }
    QLabel* LBeinddd() const { return lbEind_; }

    void PBok_Action();
    void PBannuleren_Action();
    void CBdatum_Action();
    // Fills the account list and the date controls from the globals.
    void FilterUpdate();

    void reject() override;  // nothing but OK and cancel leaves the window

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WindowFilter(QWidget* parent, QLabel* activeFilterLabel);
    void Event_Open();
    void LBiban_Changed(QTreeWidgetItem* item, int column);

    QPointer<QLabel> activeFilterLabel_;
    bool leaving_ = false;
    bool filling_ = false;
    QPushButton* pbOk_;
    QPushButton* pbAnnuleren_;
    DatepickField* dateStart_;
    QTreeWidget* lbIban_;
    QLabel* lbFilterIban_;
    QCheckBox* cbDatum_;
    QLabel* lbStart_;
    DatepickField* dateEind_;
    QLabel* lbEind_;
};
