#pragma once
// The risk settings window "Risicoclassificatie berekenen": switches and weights of the eleven risk
// tests, the amount threshold and the date basis of the weekend and holiday tests, carried as the
// risk instruction string (analyses/RiskClassification.h reads it).
//
// "OK" stores the string as the setting "riskSetting" and closes; "Risico analyse uitvoeren" runs
// the classification with the settings on screen as task 60 (nothing stored) and stays open. The
// close box closes without storing. Return and Escape press nothing. One shared instance; every
// opening after a close makes a fresh one that loads the stored setting again.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class WindowRiskScore : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 848;
    static constexpr int kHeight = 542;

    // The open instance, or a new one (placed and loaded) when none is open.
    static WindowRiskScore* instance(QWidget* parent = nullptr);
    // The menu command: shows the shared instance modally and waits until it has closed.
    static void showModal(QWidget* parent = nullptr);

    // How a run is started: task 60 with the instruction string in DECLenFUNCT::sSHARE, modal over
    // the window, returning when the task window has closed. Tests and the task window replace it;
    // an empty function restores the default.
    using TaskStarter = std::function<void(QWidget* owner)>;
    static void setTaskStarter(TaskStarter starter);

    std::string sInstructies;

    QLabel* LBtest() const { return lbTest_; }
    QLabel* LBscore() const { return lbScore_; }
    QLabel* LBscore2() const { return lbScore2_; }
    QLabel* LBscore3() const { return lbScore3_; }
    QCheckBox* CBzscore() const { return cbZscore_; }
    QLineEdit* TFzscore1() const { return tfZscore1_; }
    QLineEdit* TFzscore2() const { return tfZscore2_; }
    QLineEdit* TFzscore3() const { return tfZscore3_; }
    QLabel* LBscore1() const { return lbScore1_; }
    QCheckBox* CBzeldzaam() const { return cbZeldzaam_; }
    QLineEdit* TFzeldzaam() const { return tfZeldzaam_; }
    QCheckBox* CBamount() const { return cbAmount_; }
    QLineEdit* TFamount() const { return tfAmount_; }
    QLabel* LBbedrag() const { return lbBedrag_; }
    QLineEdit* TFamnthigher() const { return tfAmntHigher_; }
    QCheckBox* CBround() const { return cbRound_; }
    QLineEdit* TFround() const { return tfRound_; }
    QCheckBox* CBzoektermen() const { return cbZoektermen_; }
    QLineEdit* TFzoekterm() const { return tfZoekterm_; }
    QCheckBox* CBForeignIBAN() const { return cbForeignIban_; }
    QLineEdit* TFnietIBAN() const { return tfNietIban_; }
    QCheckBox* CBweekend() const { return cbWeekend_; }
    QLineEdit* TFweekend() const { return tfWeekend_; }
    QGroupBox* GBweekendenfeestdag() const { return gbDates_; }
    QRadioButton* RBBookgDt() const { return rbBook_; }
    QRadioButton* RBValDt() const { return rbValue_; }
    QRadioButton* RBbeidedates() const { return rbBoth_; }
    QCheckBox* CBfeestdag() const { return cbFeestdag_; }
    QLineEdit* TFfeestdag() const { return tfFeestdag_; }
    QCheckBox* CBCurrency() const { return cbCurrency_; }
    QLineEdit* TFothCUR() const { return tfOthCur_; }
    QCheckBox* CBBatch() const { return cbBatch_; }
    QLineEdit* TFbatch() const { return tfBatch_; }
    QCheckBox* CBmissingParty() const { return cbMissingParty_; }
    QLineEdit* TFmissingCP() const { return tfMissingCp_; }
    QPushButton* PBuitvoeren() const { return pbUitvoeren_; }
    QPushButton* PBok() const { return pbOk_; }

    void PBok_Action();
    void PBuitvoeren_Action();
    void ADDinstr(const std::string& key, const std::string& value);
    void LaadStartWaardes();
    void Makeinstuctions();

private:
    explicit WindowRiskScore(QWidget* parent);
    void Event_Open();

    // The controls of the instruction string's keys, in the string's order.
    struct SwitchRow {
        const char* key;
        QCheckBox* box;
    };
    struct FieldRow {
        const char* key;
        QLineEdit* field;
    };
    std::vector<SwitchRow> switchRows() const;  // the eleven switches
    std::vector<FieldRow> fieldRows() const;    // the thirteen weights and the threshold

    QLabel *lbTest_, *lbScore_, *lbScore2_, *lbScore3_, *lbScore1_, *lbBedrag_;
    QCheckBox *cbZscore_, *cbZeldzaam_, *cbAmount_, *cbRound_, *cbZoektermen_, *cbForeignIban_, *cbWeekend_,
        *cbFeestdag_, *cbCurrency_, *cbBatch_, *cbMissingParty_;
    QLineEdit *tfZscore1_, *tfZscore2_, *tfZscore3_, *tfZeldzaam_, *tfAmount_, *tfAmntHigher_, *tfRound_, *tfZoekterm_,
        *tfNietIban_, *tfWeekend_, *tfFeestdag_, *tfOthCur_, *tfBatch_, *tfMissingCp_;
    QGroupBox* gbDates_;
    QRadioButton *rbBook_, *rbValue_, *rbBoth_;
    QPushButton *pbUitvoeren_, *pbOk_;
};
