#pragma once
// The text-file merge tool: a list of files (name, folder, and the file itself as the row's tag)
// that the user orders and joins byte for byte into one new file (a failed merge leaves the target as
// it was). Modeless, one instance; its
// texts are fixed Dutch texts. The copy itself is FileMerge (core/FileMerge.h), the sort order
// NaturalOrder (core/NaturalOrder.h).

#include <QWidget>

#include <cstdint>
#include <filesystem>

class QLabel;
class QPushButton;
class QTreeWidget;

class WindowMergeText : public QWidget {
    Q_OBJECT
public:
    // The shared window: the open one, or a new one with an empty list.
    static WindowMergeText* instance(QWidget* parent = nullptr);
    // The open window, or nullptr.
    static WindowMergeText* existing();

    QLabel* Label1LBuitleg() const { return label_; }
    QTreeWidget* LBfiles() const { return lbFiles_; }
    QPushButton* PBadd() const { return pbAdd_; }
    QPushButton* PBremove() const { return pbRemove_; }
    QPushButton* PBup() const { return pbUp_; }
    QPushButton* PBdown() const { return pbDown_; }
    QPushButton* PBsort() const { return pbSort_; }
    QPushButton* PBmerge() const { return pbMerge_; }
    QPushButton* PBclose() const { return pbClose_; }

    void PBadd_Pressed();
    void PBremove_Pressed();
    void PBup_Pressed();
    void PBdown_Pressed();
    void PBsort_Pressed();
    void PBmerge_Pressed();
    void PBclose_Pressed();

    // Exchanges the two columns and the tag of rows a and b (0-based); out-of-range rows: nothing.
    static void WisselRijen(QTreeWidget* list, std::int64_t a, std::int64_t b);
    // The file a row carries (empty when the row has none).
    static std::filesystem::path rowFile(QTreeWidget* list, int row);

private:
    explicit WindowMergeText(QWidget* parent);
    void Event_Opening();
    int selectedRow() const;
    void addRow(const std::filesystem::path& file);

    QLabel* label_;
    QTreeWidget* lbFiles_;
    QPushButton* pbAdd_;
    QPushButton* pbRemove_;
    QPushButton* pbUp_;
    QPushButton* pbDown_;
    QPushButton* pbSort_;
    QPushButton* pbMerge_;
    QPushButton* pbClose_;
};
