/*
 * Lets the user collect files in a list, order them and join them into one file. The tree widget
 * is the only store of that list: addRow shows name and folder and puts the full path under
 * kTagRole, and rowFile reads it back. The duplicate check, sorting and merging go through
 * rowFile, not the visible columns. instance() hands out one window until it is closed and
 * deleted.
 */
#include "tools/WindowMergeText.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <string_view>
#include <vector>

#include "core/FileMerge.h"
#include "core/NaturalOrder.h"
#include "core/Platform.h"
#include "tools/ToolWindowSupport.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace fs = std::filesystem;

namespace {

// Roles from Qt::UserRole upward are free for applications. Code that moves a row's content must
// take this value along with the two texts, or the row would show one file and merge another.
constexpr int kTagRole = Qt::UserRole + 1;
QPointer<WindowMergeText> gMergeWindow;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// The tool's texts: one list text of the language table, in the order of this enum.
enum Text { kExplanation, kFile, kPath, kSelectFiles, kNoFiles, kMergeError, kMerged };
// The enum value picks the line: kSelectFiles is 3, the fourth line of the fallback, "Selecteer
// tekstbestanden". An extra line break within one text would shift the lines after it.
QString text(Text which) {
    return qtekstRegel(TextId::AToolToJoin, which,
                       "Tool om tekstbestanden aan elkaar te lijmen. Kies tekstbestanden (txt, xml, xaf, csv etc). "
                       "Bepaal de volgorde en kies voor samenvoegen. \nBestand\nPad\nSelecteer tekstbestanden\nEr zijn "
                       "geen bestanden geselecteerd.\nFout bij samenvoegen:\nBestanden zijn samengevoegd.");
}

// The captions of the tool's buttons: one list text, in the order of this enum.
enum Button { kAdd, kRemove, kUp, kDown, kSort, kMerge };
QString buttonText(Button which) {
    return qtekstRegel(TextId::AddRemoveMoveUp, which, "Toevoegen\nVerwijderen\nOmhoog\nOmlaag\nSorteren\nSamenvoegen");
}

}  // namespace

WindowMergeText* WindowMergeText::instance(QWidget* parent) {
    // Null before the first call and again once a closed window has been deleted, since QPointer
    // follows the object's lifetime.
    if (!gMergeWindow) gMergeWindow = new WindowMergeText(parent);
    return gMergeWindow.data();
}

WindowMergeText* WindowMergeText::existing() { return gMergeWindow.data(); }

WindowMergeText::WindowMergeText(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("WindowMergeText"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qtekst(TextId::MergeTextFiles, "Samenvoegen tekstbestanden"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(798, 598);

    label_ = new QLabel(text(kExplanation), this);
    label_->setObjectName(QStringLiteral("Label1LBuitleg"));
    label_->setGeometry(20, 20, 758, 60);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setTextFormat(Qt::PlainText);

    lbFiles_ = new QTreeWidget(this);
    lbFiles_->setObjectName(QStringLiteral("LBfiles"));
    lbFiles_->setGeometry(20, 103, 758, 289);
    lbFiles_->setRootIsDecorated(false);
    lbFiles_->setSelectionMode(QAbstractItemView::SingleSelection);
    lbFiles_->setDragDropMode(QAbstractItemView::NoDragDrop);
    lbFiles_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lbFiles_->header()->setSectionsMovable(false);
    lbFiles_->header()->setSectionsClickable(false);

    // Gives the buttons their shared size and behaviour. The window is their parent, so Qt deletes
    // them with it.
    auto button = [this](const char* name, const QString& caption, int left, int top) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, top, 179, 20);
        b->setAutoDefault(false);
        return b;
    };
    pbAdd_ = button("PBadd", buttonText(kAdd), 73, 429);
    pbRemove_ = button("PBremove", buttonText(kRemove), 73, 461);
    pbUp_ = button("PBup", buttonText(kUp), 304, 429);
    pbDown_ = button("PBdown", buttonText(kDown), 304, 461);
    pbSort_ = button("PBsort", buttonText(kSort), 532, 429);
    pbMerge_ = button("PBmerge", buttonText(kMerge), 113, 538);
    pbClose_ = button("PBclose", qtekst(TextId::OKCancel, "Ok / annuleren"), 517, 538);
    setTabOrder(lbFiles_, pbAdd_);
    setTabOrder(pbAdd_, pbRemove_);
    setTabOrder(pbRemove_, pbUp_);
    setTabOrder(pbUp_, pbDown_);
    setTabOrder(pbDown_, pbSort_);
    setTabOrder(pbSort_, pbMerge_);
    setTabOrder(pbMerge_, pbClose_);

    // Pairs each button with its handler and the routine name passed to runGuarded; another
    // guarded button needs one more row here.
    const struct {
        QPushButton* button;
        const char* routine;
        void (WindowMergeText::*handler)();
    } presses[] = {
        {pbAdd_, "PBadd_Pressed", &WindowMergeText::PBadd_Pressed},
        {pbRemove_, "PBremove_Pressed", &WindowMergeText::PBremove_Pressed},
        {pbUp_, "PBup_Pressed", &WindowMergeText::PBup_Pressed},
        {pbDown_, "PBdown_Pressed", &WindowMergeText::PBdown_Pressed},
        {pbSort_, "PBsort_Pressed", &WindowMergeText::PBsort_Pressed},
        {pbMerge_, "PBmerge_Pressed", &WindowMergeText::PBmerge_Pressed},
    };
    // p is captured by value in both lambdas because the table is a local array, gone by the time
    // a click arrives.
    for (const auto& p : presses)
        connect(p.button, &QPushButton::clicked, this,
                [this, p] { ui::runGuarded(this, p.routine, [this, p] { (this->*p.handler)(); }); });
    connect(pbClose_, &QPushButton::clicked, this, &WindowMergeText::PBclose_Pressed);

    Event_Opening();
}

void WindowMergeText::Event_Opening() {
    // Column 0 is the file name and column 1 the folder, the order in which addRow and WisselRijen
    // write them.
    lbFiles_->setColumnCount(2);
    lbFiles_->setHeaderLabels({text(kFile), text(kPath)});
}

// Gives -1 without a selection. SingleSelection mode allows one item at most, so the first is the
// whole selection.
int WindowMergeText::selectedRow() const {
    const QList<QTreeWidgetItem*> chosen = lbFiles_->selectedItems();
    return chosen.isEmpty() ? -1 : lbFiles_->indexOfTopLevelItem(chosen.first());
}

// topLevelItem gives null for a row out of range, hence the empty path; a row without a tag also
// ends as an empty path, because an invalid QVariant converts to an empty string.
fs::path WindowMergeText::rowFile(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item) return {};
    return fs::path(item->data(0, kTagRole).toString().toStdString());
}

void WindowMergeText::addRow(const fs::path& file) {
    // Passing the tree to the constructor appends the item at the end and makes the tree its
    // owner.
    auto* item = new QTreeWidgetItem(lbFiles_);
    item->setText(0, qpath(file.filename()));
    item->setText(1, file.has_parent_path() ? qpath(file.parent_path()) : QString());
    item->setData(0, kTagRole, qpath(file));
}

void WindowMergeText::PBadd_Pressed() {
    const std::vector<fs::path> files = ui::dialogs().openFiles(this, text(kSelectFiles), fs::path(), QString(), true);
    for (const fs::path& file : files) {
        bool duplicate = false;
        for (int row = 0; row < lbFiles_->topLevelItemCount() && !duplicate; ++row) {
            const fs::path listed = rowFile(lbFiles_, row);
            // Paths are compared as text, case included and without resolving them. Files chosen
            // together are also checked against each other, as each accepted one is in the list
            // before the next is compared.
            duplicate = !listed.empty() && listed.string() == file.string();
        }
        if (!duplicate) addRow(file);
    }
}

void WindowMergeText::PBremove_Pressed() {
    if (selectedRow() < 0) return;
    // Runs from the bottom up so that taking out a row does not renumber those still to be
    // visited. takeTopLevelItem gives up the tree's ownership, so the item must be deleted here.
    for (int row = lbFiles_->topLevelItemCount() - 1; row >= 0; --row)
        if (lbFiles_->topLevelItem(row)->isSelected()) delete lbFiles_->takeTopLevelItem(row);
}

void WindowMergeText::PBup_Pressed() {
    const int s = selectedRow();
    // Stops both for no selection (-1) and for the top row (0), which has nothing above it.
    if (s <= 0) return;
    WisselRijen(lbFiles_, s, s - 1);
    // The rows traded contents and not places, so the selection has to follow to s - 1; repeated
    // presses then keep moving the same file.
    lbFiles_->setCurrentItem(lbFiles_->topLevelItem(s - 1));
}

void WindowMergeText::PBdown_Pressed() {
    const int s = selectedRow();
    // With three rows the last index is 2: s = 2 stops here, while s = 1 swaps with row 2.
    if (s < 0 || s >= lbFiles_->topLevelItemCount() - 1) return;
    WisselRijen(lbFiles_, s, s + 1);
    lbFiles_->setCurrentItem(lbFiles_->topLevelItem(s + 1));
}

void WindowMergeText::WisselRijen(QTreeWidget* list, std::int64_t a, std::int64_t b) {
    const std::int64_t last = list->topLevelItemCount() - 1;
    // The check is done on the 64-bit values, before the casts to int, so a huge number cannot
    // wrap round to an existing row.
    if (a < 0 || b < 0 || a > last || b > last) return;
    QTreeWidgetItem* ra = list->topLevelItem(static_cast<int>(a));
    QTreeWidgetItem* rb = list->topLevelItem(static_cast<int>(b));
    // Row a's three values are saved first because the next lines overwrite them. With a equal to
    // b the row ends up unchanged.
    const QString a0 = ra->text(0), a1 = ra->text(1);
    const QVariant aTag = ra->data(0, kTagRole);
    ra->setText(0, rb->text(0));
    ra->setText(1, rb->text(1));
    ra->setData(0, kTagRole, rb->data(0, kTagRole));
    rb->setText(0, a0);
    rb->setText(1, a1);
    rb->setData(0, kTagRole, aTag);
}

void WindowMergeText::PBsort_Pressed() {
    // The list is rebuilt from these paths, so a row that carries no file disappears on sorting.
    std::vector<fs::path> files;
    for (int row = 0; row < lbFiles_->topLevelItemCount(); ++row) {
        fs::path file = rowFile(lbFiles_, row);
        if (!file.empty()) files.push_back(std::move(file));
    }
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const fs::path& file : files) names.push_back(file.filename().string());
    // The views point into the strings of names, which must stay alive and unchanged until the
    // order has been computed.
    const std::vector<std::string_view> views(names.begin(), names.end());
    const std::vector<std::size_t> order = NaturalOrder::exchangeSortOrder(views);
    // files holds its own copies of the paths, so the rows can go first. An order of 2, 0, 1 then
    // lists files[2], files[0], files[1].
    lbFiles_->clear();
    for (std::size_t index : order) addRow(files[index]);
    // After sorting nothing is selected, so remove, up and down do nothing until the user picks a
    // row again.
    lbFiles_->clearSelection();
    lbFiles_->setCurrentItem(nullptr);
}

void WindowMergeText::PBmerge_Pressed() {
    // Tested before the save dialog, so that no target is asked for when there is nothing to join.
    if (lbFiles_->topLevelItemCount() == 0) {
        ui::dialogs().message(this, ui::MessageIcon::Information, QString(), text(kNoFiles));
        return;
    }
    const fs::path target = ui::dialogs().saveFile(this, qtekst(TextId::MergeTextFiles, "Samenvoegen tekstbestanden"),
                                                   fs::path("samengevoegd.txt"), QString());
    // Without a target the merge ends silently and the list stays as it was.
    if (target.empty()) return;
    // Row order is merge order: the paths are collected from top to bottom.
    std::vector<fs::path> inputs;
    for (int row = 0; row < lbFiles_->topLevelItemCount(); ++row) {
        fs::path file = rowFile(lbFiles_, row);
        if (!file.empty()) inputs.push_back(std::move(file));
    }
    const FileMerge::Result r = FileMerge::mergeFiles(inputs, target);
    // Tested ahead of the general failure so that the message can name the target and say that it
    // is in the list.
    if (r.outcome == FileMerge::Outcome::TargetIsInput) {
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                              text(kMergeError) + QStringLiteral("\n") +
                                  qtekst(TextId::TheTargetFileIs, "Het doelbestand staat zelf in de lijst: %1",
                                         {qpath(target).toStdString()}));
        return;
    }
    if (!r.ok()) {
        // The merge writes beside the target and puts the result in place only when it is whole.
        ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                              text(kMergeError) + QStringLiteral("\n") + QString::fromStdString(r.message) +
                                  QStringLiteral("\n") +
                                  qtekst(TextId::TheTargetFileHas, "Het doelbestand is niet gewijzigd."));
        return;
    }
    // The list is left filled, so the same files can be reordered and merged again.
    ui::dialogs().message(this, ui::MessageIcon::Information, QString(),
                          text(kMerged) + QStringLiteral("\n\n") + qpath(target));
}

// Closing deletes the window and its list with it; a window built later starts empty.
void WindowMergeText::PBclose_Pressed() { close(); }
