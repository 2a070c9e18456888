#pragma once
// The smart filter window: defines a query over one table of the data database (Transactions or
// Balansen), either as output fields with condition rows (filter mode) or as a pivot of a column
// field, a row field, a value field and an aggregate (pivot mode).
//
// There is at most one window (instance()); closing it destroys it. Opening restores the run's last
// definition from the smart-filter globals (CAMTMT940::filter...), every close stores the table and
// the condition rows and output fields there, and execute stores the whole definition, runs it as
// task 1 through filters::services().runQuery, leaves the result title in sWindowName and closes.
// Cancel puts an empty table into Dshare and closes. Definitions are saved and loaded by name through
// the saved-filter list (FILTERwindow) as JSON text (filters/SavedFilterJson.h). Return and Escape
// press no button.

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

class Filter : public QDialog {
    Q_OBJECT
public:
    // The open smart filter window, or a new one over `parent` (opened: restored from the globals).
    static Filter* instance(QWidget* parent = nullptr);
    // The open window, or nullptr.
    static Filter* openInstance();

    // Properties.
    std::string sTabel;                   // the chosen table ("Transactions", "Balansen" or empty)
    std::vector<std::string> sSelVelden;  // the chosen table's field names, sorted
    std::string sFilter;                  // the value picker's answer ("a|b")

    // Controls, in creation order.
    QComboBox* POPMtabel() const { return POPMtabel_; }
    QLabel* LBtabel() const { return LBtabel_; }
    QTableWidget* LBfilter() const { return LBfilter_; }
    QComboBox* POPMveld() const { return POPMveld_; }
    QLabel* LBveld() const { return LBveld_; }
    QComboBox* POPMbewerking() const { return POPMbewerking_; }
    QLineEdit* TFfilterwaarde() const { return TFfilterwaarde_; }
    QLabel* LBsoort() const { return LBsoort_; }
    QLabel* LBfilters() const { return LBfilters_; }
    QPushButton* PBtoevoegen() const { return PBtoevoegen_; }
    QPushButton* PBremove() const { return PBremove_; }
    QPushButton* PBuitvoeren() const { return PBuitvoeren_; }
    QPushButton* PBannuleren() const { return PBannuleren_; }
    QPushButton* PBselWaarde() const { return PBselWaarde_; }
    QCheckBox* CBamt2saldo() const { return CBamt2saldo_; }
    QStackedWidget* PPFilterDraai() const { return PPFilterDraai_; }
    QListWidget* ListBveldenAAN() const { return ListBveldenAAN_; }
    QLabel* LBveldaan() const { return LBveldaan_; }
    QPushButton* PBremoveField() const { return PBremoveField_; }
    QPushButton* PBaddField() const { return PBaddField_; }
    QPushButton* PBremoveall() const { return PBremoveall_; }
    QPushButton* PBaddAll() const { return PBaddAll_; }
    QLabel* LBvelduit() const { return LBvelduit_; }
    QListWidget* ListBveldenUIT() const { return ListBveldenUIT_; }
    QLabel* LBkolom() const { return LBkolom_; }
    QLabel* LBrij() const { return LBrij_; }
    QLabel* LBwaarde() const { return LBwaarde_; }
    QLabel* LBberwerking() const { return LBberwerking_; }
    QComboBox* PMdraaiCOL() const { return PMdraaiCOL_; }
    QComboBox* PMdraaiROW() const { return PMdraaiROW_; }
    QComboBox* PMdraaiVALUE() const { return PMdraaiVALUE_; }
    QComboBox* PMdraaiBEWERKING() const { return PMdraaiBEWERKING_; }
    QRadioButton* RBfilter() const { return RBfilter_; }
    QRadioButton* RBdraaitabel() const { return RBdraaitabel_; }
    QPushButton* PBsaveFILTER() const { return PBsaveFILTER_; }
    QPushButton* PBloadFILTER() const { return PBloadFILTER_; }

    // Handlers.
    void POPMtabel_Change();
    void LBfilter_DoubleClick(int row);
    void PBtoevoegen_Action();
    void PBremove_Action();
    void PBuitvoeren_Action();
    void PBannuleren_Action();
    void PBselWaarde_Action();
    void PBremoveField_Action();
    void PBaddField_Action();
    void PBremoveall_Action();
    void PBaddAll_Action();
    void RBfilter_Action();
    void RBdraaitabel_Action();
    void PBsaveFILTER_Action();
    void PBloadFILTER_Action();
    void Event_Open();
    void Event_Close();

    // Puts the definition shown into DECLenFUNCT::sSHARE as JSON text.
    void SAVEfilter();
    // Applies the definition text in DECLenFUNCT::sSHARE to the controls. A text that cannot be read
    // changes nothing and is reported in a message box; an empty one changes nothing.
    void LOADfilter();
    // The first row of `popup` whose text equals `text`, or -1.
    static std::int64_t ReturnIndexPopUP(const QComboBox* popup, const std::string& text);

    // The cells of the condition rows ({field, operator, value} per row), top to bottom.
    std::vector<std::vector<std::string>> conditionRows() const;

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit Filter(QWidget* parent);
    void _Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void addConditionRow(const std::string& field, const std::string& op, const std::string& value);
    // The condition rows and the chosen output fields into the smart-filter globals.
    void storeRowsAndFields() const;

    bool closed_ = false;

    QComboBox* POPMtabel_ = nullptr;
    QLabel* LBtabel_ = nullptr;
    QTableWidget* LBfilter_ = nullptr;
    QComboBox* POPMveld_ = nullptr;
    QLabel* LBveld_ = nullptr;
    QComboBox* POPMbewerking_ = nullptr;
    QLineEdit* TFfilterwaarde_ = nullptr;
    QLabel* LBsoort_ = nullptr;
    QLabel* LBfilters_ = nullptr;
    QPushButton* PBtoevoegen_ = nullptr;
    QPushButton* PBremove_ = nullptr;
    QPushButton* PBuitvoeren_ = nullptr;
    QPushButton* PBannuleren_ = nullptr;
    QPushButton* PBselWaarde_ = nullptr;
    QCheckBox* CBamt2saldo_ = nullptr;
    QStackedWidget* PPFilterDraai_ = nullptr;
    QListWidget* ListBveldenAAN_ = nullptr;
    QLabel* LBveldaan_ = nullptr;
    QPushButton* PBremoveField_ = nullptr;
    QPushButton* PBaddField_ = nullptr;
    QPushButton* PBremoveall_ = nullptr;
    QPushButton* PBaddAll_ = nullptr;
    QLabel* LBvelduit_ = nullptr;
    QListWidget* ListBveldenUIT_ = nullptr;
    QLabel* LBkolom_ = nullptr;
    QLabel* LBrij_ = nullptr;
    QLabel* LBwaarde_ = nullptr;
    QLabel* LBberwerking_ = nullptr;
    QComboBox* PMdraaiCOL_ = nullptr;
    QComboBox* PMdraaiROW_ = nullptr;
    QComboBox* PMdraaiVALUE_ = nullptr;
    QComboBox* PMdraaiBEWERKING_ = nullptr;
    QRadioButton* RBfilter_ = nullptr;
    QRadioButton* RBdraaitabel_ = nullptr;
    QPushButton* PBsaveFILTER_ = nullptr;
    QPushButton* PBloadFILTER_ = nullptr;
};
