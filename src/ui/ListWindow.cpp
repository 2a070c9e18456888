/*
 * Builds the list, buttons and name field of a fixed-size dialog and returns pointers to them, for
 * the caller to fill and connect. The controls are children of the window and go with it. Column
 * widths are set after the build, because they are worked out from the list's width.
 */
#include "ui/ListWindow.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/Window.h"

namespace ui {

namespace {

constexpr int kWidth = 686;
constexpr int kHeight = 542;
constexpr int kListWidth = 630;
constexpr int kScrollBarWidth = 20;

}  // namespace

ListWindowControls buildListWindow(QDialog* window, const ListWindowNames& names) {
    window->setObjectName(QString::fromLatin1(names.window));
    // Closing deletes the window, so it must be made with new, and the returned pointers end with
    // it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    setupFixedDialog(window, QString::fromUtf8(names.title), kWidth, kHeight);

    ListWindowControls c;
    c.list = new QTreeWidget(window);
    c.list->setObjectName(QString::fromLatin1(names.list));
    c.list->setGeometry(29, 30, kListWidth, 305);
    c.list->setRootIsDecorated(false);
    c.list->setSelectionMode(QAbstractItemView::SingleSelection);
    c.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.list->setColumnCount(1);
    c.list->setHeaderHidden(true);
    c.list->header()->setSectionResizeMode(QHeaderView::Fixed);
    c.list->header()->setSectionsMovable(false);
    c.list->header()->setSectionsClickable(false);

    // The buttons share one row and size; only the left edge differs.
    auto button = [window](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(QString::fromUtf8(caption), window);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 365, 116, 32);
        return b;
    };
    c.add = button(names.add, "Toevoegen", 198);
    c.choose = button(names.choose, "Kiezen", 24);
    c.remove = button(names.remove, "Verwijderen", 383);

    c.nameLabel = new QLabel(QString::fromUtf8(names.nameCaption), window);
    c.nameLabel->setObjectName(QStringLiteral("LBnaam"));
    c.nameLabel->setGeometry(37, 425, 264, 20);
    c.nameLabel->setTextFormat(Qt::PlainText);
    c.name = new QLineEdit(window);
    c.name->setObjectName(QStringLiteral("TFnaam"));
    c.name->setGeometry(313, 423, 346, 22);
    c.cancel = button("PBannuleren", "Annuleren", 544);

    // Each call places its second control after its first, so the calls follow the chain in order.
    QWidget::setTabOrder(c.list, c.add);
    QWidget::setTabOrder(c.add, c.choose);
    QWidget::setTabOrder(c.choose, c.remove);
    QWidget::setTabOrder(c.remove, c.name);
    QWidget::setTabOrder(c.name, c.cancel);
    disableDefaultKeys(window);
    return c;
}

void setListColumnWidths(QTreeWidget* list, std::initializer_list<int> percent) {
    list->setColumnCount(static_cast<int>(percent.size()));
    list->setHeaderHidden(false);
    // The scroll bar is always shown, so its width is taken off first: 630 - 20 = 610, and a share
    // of 25 gives 152, rounded down.
    const int inner = list->width() - kScrollBarWidth;
    int column = 0;
    for (int share : percent) list->setColumnWidth(column++, inner * share / 100);
}

// The first column's text of the selected row, or an empty string when none is selected.
QString selectedCode(const QTreeWidget* list) {
    const QList<QTreeWidgetItem*> chosen = list->selectedItems();
    return chosen.isEmpty() ? QString() : chosen.first()->text(0);
}

void clearListSelection(QTreeWidget* list) {
    list->clearSelection();
    // The current item is separate from the selection and would otherwise stay on its row.
    list->setCurrentItem(nullptr);
}

// With owner as context the connection ends when owner is destroyed. Only the pointer routine is
// kept, so its text must outlive the connection, as a literal does.
void connectGuarded(QPushButton* button, QWidget* owner, const char* routine, std::function<void()> handler) {
    QObject::connect(button, &QPushButton::clicked, owner,
                     [owner, routine, handler = std::move(handler)] { runGuarded(owner, routine, handler); });
}

}  // namespace ui
