#pragma once
// The list model of a result window: a view on one Dataset (shared, never copied) that formats only
// the cells the view asks for. Rows are added in pages (addrows); the row count of the model is the
// number of rows shown so far. A transaction list is read by page from the data set as the view asks
// (store/PagedRows.h); the model holds no cells.

#include <QAbstractTableModel>
#include <QColor>
#include <functional>
#include <memory>
#include <vector>

#include "store/Dataset.h"
#include "tables/ResultLogic.h"

namespace results {

class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultTableModel(QObject* parent = nullptr);

    // Sets the table and the columns; shows no rows yet.
    void setTable(std::shared_ptr<Dataset> table);
    // Removes every column and row.
    void clearTable();
    const std::shared_ptr<Dataset>& table() const { return table_; }

    // Appends up to n more rows of the table; answers how many were added.
    std::int64_t addRows(std::int64_t n);
    std::int64_t shownRows() const { return shown_; }
    std::int64_t totalRows() const;

    // The stored value and the shown text of a cell (list row and column counted from 0). The shown
    // text is the whole value (copies take it); the view draws drawnText: a value longer than
    // kDrawnCellBytes is drawn as its start and "…", so that one large value never freezes the window.
    std::string storedText(std::int64_t row, std::int64_t col) const;
    std::string shownText(std::int64_t row, std::int64_t col) const;
    std::string drawnText(std::int64_t row, std::int64_t col) const;
    static constexpr std::size_t kDrawnCellBytes = 4000;
    std::string heading(std::int64_t col) const;
    // The heading as the header draws it: one longer than kDrawnCellBytes (a value of the data that
    // names a cross table's column) as its start and "…", as a cell is drawn; copies take it whole.
    std::string drawnHeading(std::int64_t col) const;
    std::int64_t columnType(std::int64_t col) const;
    // The tag of list row k: the table's row tag, or k when the table has none.
    std::string tag(std::int64_t row) const;

    // Marking of drill-down columns: a predicate on the column, and dark or light appearance.
    void setMarkedColumns(std::vector<bool> marked, bool dark);
    // Tooltips of a cell (countries, currencies, transaction codes) and the selection sum.
    void setTooltipProvider(std::function<QString(int row, int col)> provider);

    void setNumberSigns(NumberSigns signs) { signs_ = signs; }
    // The signs the numbers are shown with.
    const NumberSigns& numberSigns() const { return signs_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A list read by page whose rows were changed in the data set itself (RowSource::stale).
    bool rowsGone() const;

signals:
    // Sent once, after the drawing that first met a list whose rows were changed in the data set.
    void rowsChanged();
    // Sent once, after the drawing that first met a page of the list that could not be read; why, in
    // the user's words.
    void rowsUnread(const QString& why);

private:
    std::shared_ptr<Dataset> table_;
    std::int64_t columns_ = 0;
    std::int64_t shown_ = 0;
    std::vector<bool> marked_;
    bool dark_ = false;
    NumberSigns signs_;
    std::function<QString(int, int)> tooltip_;
    mutable bool goneTold_ = false;
    mutable bool unreadTold_ = false;
    // Tells rowsChanged once when the shown list's rows were changed in the data set itself, and
    // rowsUnread once when a page of it could not be read.
    void noticeGone() const;
};

// The number signs of the interface language (core/NumberText.h), single bytes only.
NumberSigns localeNumberSigns();

}  // namespace results
