#pragma once
// The search-term editor: the groups of the general database with their on/off check box on the
// left, the terms of the selected group on the right. Every change is written at once; OK only
// closes. At most one editor exists: instance() answers the open one or makes a new one.
//
// The built-in groups (StandaardNL, StandaardEN) can be switched on and off but not renamed,
// deleted or changed. Group renames and deletes run as one transaction each; a rename to a name
// that exists is refused ("Deze groep bestaat al.").

#include <QDialog>
#include <QString>

#include <string>

class QGroupBox;
class QMenu;
class QPushButton;
class QTableWidget;

// The items of the two context menus; an item carries its action in its data, so a translated
// caption never changes what it does.
enum class SearchTermAction { AddGroup, DeleteGroup, AddTerm, DeleteTerm };

class WindowZoektermen : public QDialog {
    Q_OBJECT
public:
    static WindowZoektermen* instance(QWidget* parent = nullptr);
    // Shows the shared editor modally; returns when it closes.
    static void showEditor(QWidget* parent = nullptr);

    QGroupBox* GBgroepen() const { return gbGroepen_; }
    QTableWidget* LBgroup() const { return lbGroup_; }
    QGroupBox* GBtermen() const { return gbTermen_; }
    QTableWidget* LBzoekterm() const { return lbZoekterm_; }
    QPushButton* PBok() const { return pbOk_; }

    // Event handlers (public so tests drive them as the toolkit would).
    void LBgroup_Change();
    void LBgroup_CellAction(int row, int column);
    bool LBgroup_ConstructContextualMenu(QMenu& menu);
    bool LBgroup_ContextualMenuAction(SearchTermAction action);
    void LBgroup_DoubleClick();
    bool LBzoekterm_ConstructContextualMenu(QMenu& menu);
    bool LBzoekterm_ContextualMenuAction(SearchTermAction action);
    void LBzoekterm_DoubleClick();
    void PBok_Action();

    void VulLBgroupMetZoekgroepen();
    void ToonZoektermenVoorGroep(const std::string& group);
    void VerwijderGroepEnZoektermen(const std::string& group);

private:
    explicit WindowZoektermen(QWidget* parent);
    void Event_Open();
    // The selected group's name, or empty when none is selected.
    std::string selectedGroup() const;
    std::string selectedTerm() const;
    // Shows the one-line prompt; the answer (empty: cancelled or blank).
    std::string prompt(const std::string& text, const std::string& start);
    void message(const std::string& text);
    bool confirm(const std::string& text);

    QGroupBox* gbGroepen_;
    QTableWidget* lbGroup_;
    QGroupBox* gbTermen_;
    QTableWidget* lbZoekterm_;
    QPushButton* pbOk_;
    bool filling_ = false;
};
