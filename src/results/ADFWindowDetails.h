#pragma once
// The result window: shows one result table (a Dataset given when it opens, with its title) in pages,
// marks the drill-down columns, drills down on a double-click, and derives further tables (search,
// quick filter, top and bottom N, range filter, pivot, totals, a removed column) from its context
// menu. Result windows are shown modally over the window that opened them, so drill-downs nest.

#include <QDialog>
#include <QSize>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "analyses/CountryColumns.h"
#include "store/Dataset.h"
#include "tables/ResultLogic.h"

class QLabel;
class QPushButton;
class QTableView;
class QTimer;
class QMenu;

namespace results {
class ResultTableModel;
class RoundPanel;
}  // namespace results

class ADFWindowDetails : public QDialog {
    Q_OBJECT
public:
    // Shows table (none: an empty window) under title; an analysis's explanation waiting in
    // DECLenFUNCT::sExtraInfo is shown below the list and taken out of it.
    ADFWindowDetails(std::shared_ptr<Dataset> table, const std::string& title, QWidget* parent = nullptr);
    ~ADFWindowDetails() override;

    // Creates a new result window on table and shows it modally over parent.
    static void showNew(QWidget* parent, std::shared_ptr<Dataset> table, const std::string& title);
    // The same without blocking (the window deletes itself when closed).
    static ADFWindowDetails* showNewModeless(QWidget* parent, std::shared_ptr<Dataset> table, const std::string& title);

    // Controls.
    QTableView* LBdetails() const { return list_; }
    QPushButton* PBok() const { return pbOk_; }
    QPushButton* PBopslaanODS() const { return pbExport_; }
    QLabel* LBshowed() const { return lbShowed_; }
    QLabel* LBnrShows() const { return lbNrShows_; }
    QLabel* LBextra() const { return lbExtra_; }
    QWidget* RoundRecEXTRA() const;
    results::ResultTableModel* model() const { return model_; }

    // State.
    std::shared_ptr<Dataset> DataSetAdd;
    std::int64_t iRowClick = 0;
    std::int64_t iColClick = 0;
    std::vector<std::int64_t> iHead;
    std::int64_t iRowBasicADD = 30000;
    std::int64_t iLastScrollpos = 0;
    std::string sTitle;
    std::shared_ptr<Dataset> DSbron;
    bool bDSbron = false;
    bool bRowtag = false;

    // Loading. LAADvenster loads the window again with DataSetAdd under sTitle; LAADnieuweDATA
    // shows a derived table: in a new window when DECLenFUNCT::bNewWindow is on, else in this one.
    void LAADvenster();
    void LAADnieuweDATA(std::shared_ptr<Dataset> table, const std::string& title);
    void Showdata();
    void addrows(std::int64_t n);
    void showTotalRow();
    std::int64_t iRowShowCount() const;
    // The paging check: appends a page when the list has scrolled far enough.
    void pagingCheck();

    // List events (list row and column counted from 0).
    void LBdetails_CellClick(std::int64_t row, std::int64_t col);
    void LBdetails_DoubleClick(std::int64_t row, std::int64_t col);
    void LBdetails_Change();
    // Builds the context menu for a click on (row, col) with the column under the pointer.
    void buildContextMenu(QMenu& menu, std::int64_t pointerCol);
    // Runs the chosen entry of the context menu.
    void LBdetails_ContextualMenuAction(const std::string& text, const std::string& tag);
    // The tags of the add-column items (a single field's item has the field's name as its tag). The
    // add-column items act on their tag alone; the other items on their caption.
    static constexpr const char* kTagCountry = "AddCountry";
    static constexpr const char* kTagCountryName = "AddCountryname";
    static constexpr const char* kTagCpi = "AddCPI";  // + the year
    static constexpr const char* kTagKindBank = "AddKindPrtryCd";
    static constexpr const char* kTagKindIso = "AddKindISO";
    static constexpr const char* kTagRisk = "AddRiskScore";
    static constexpr const char* kTagRiskWords = "AddRiskScoreWords";
    static constexpr const char* kTagOtherFields = "OtherAddField";
    // The tooltip of a cell (code and country columns, selection sum).
    QString cellTooltip(int row, int col) const;

    // Derived tables and actions.
    void sumCols();
    void SearchINdataSet(const std::string& text);
    void QuickFilterdataSet(const std::string& text, std::int64_t column, bool exact);
    void ZoekTopBottom(std::int64_t column, std::int64_t n, bool top, bool bottom, const std::string& heading);
    void FilterOpBereik(std::int64_t column, const std::string& op, double value1, double value2, bool notBetween,
                        const std::string& heading);
    void MaakDraaitabel(std::int64_t column);
    std::shared_ptr<Dataset> DELkolom(std::int64_t column);
    // Column enrichment from the data database, matched by the rows' transaction ids (tags).
    std::shared_ptr<Dataset> ADDtransactionFieldsGEN(std::int64_t column, const std::string& field,
                                                     const std::string& heading);
    std::shared_ptr<Dataset> ADDriskclassificatieGEN(std::int64_t column, const std::string& field,
                                                     const std::string& heading);
    std::shared_ptr<Dataset> ADDtransactionDescriptionBank(std::int64_t column, const std::string& heading, bool dutch);
    std::shared_ptr<Dataset> ADDtransactionDescriptionISO20022Code(std::int64_t column, const std::string& heading,
                                                                   bool dutch);
    // Adds "Country" from the PartyIBAN column and shows the result itself (title + " MET COUNTRY").
    void ADDcountryFromPartyIBAN(std::int64_t column);
    bool IsISO2CountryCode(const std::string& text) const;
    // Add the country's name or its corruption-perception score of one year ("2023", "2024", "2025")
    // from the reference databases, by the rows' "Country" cells, and show the result themselves
    // (title + " MET COUNTRYNAME" / " MET CPI-INDEX"). A missing or unreadable reference file adds
    // nothing and is reported.
    void ADDcountryname(std::int64_t column);
    void ADDcpiindex(const std::string& year, std::int64_t column);
    std::shared_ptr<Dataset> ADDtransactionFieldsMultiGEN(std::int64_t column, const std::string& spec);
    // The export button: a save dialog, then task 2 writes the shown table (ResultExport.cpp).
    void PBopslaanODS_Action();
    void copyList();
    void copyRow();
    void copyCell();
    void checkIBAN();
    void findIBAN();
    void taxReport();

    // Texts of the shown list (for copies and the dispatch).
    std::vector<std::string> headings() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    // The copy keys (Ctrl+C) on the list copy the current cell whole, as Copy cell does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutControls();
    // Lets go of the shown table (the window closes).
    void releaseTable();
    void saveSizeNow();
    void openDerived(std::shared_ptr<Dataset> table, const std::string& title);
    void contextMenuAt(const QPoint& pos);
    results::TitleTexts titleTexts() const;
    results::MenuTexts menuTexts() const;
    // Runs an action and reports its failure in a message box instead of letting it escape.
    // The add-column submenu's entries (empty when none applies); runs one when chosen (true).
    std::vector<results::MenuEntry> addColumnEntries() const;
    bool runAddColumnEntry(const std::string& tag);
    // Shows the table of a country column with the title suffix, or reports why there is none.
    void showCountryColumn(const enrich::CountryColumnResult& result, const std::filesystem::path& file, bool cpi,
                           const std::string& suffix);
    template <typename F>
    void guarded(const char* what, F&& action);

    results::ResultTableModel* model_;
    QTableView* list_;
    QPushButton* pbOk_;
    QPushButton* pbExport_;
    results::RoundPanel* roundShow_;
    QLabel* lbShowed_;
    QLabel* lbNrShows_;
    results::RoundPanel* roundExtra_;
    QLabel* lbExtra_;
    QTimer* resizeTimer_;
    bool bPause_ = false;
    QSize lastSize_;
    bool extraShown_ = false;
    // Selection sum shown as tooltip of the selected cells of one column.
    int sumColumn_ = -1;
    QString sumText_;
};
