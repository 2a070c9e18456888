#include "results/ResultTableModel.h"

#include <QTimer>

#include "core/NumberText.h"
#include "core/UnicodeText.h"
#include "store/PagedRows.h"

namespace results {

namespace {
const QColor kDrillFill(240, 251, 254);
const QColor kDrillText(255, 255, 0);
}  // namespace

NumberSigns localeNumberSigns() {
    // The interface language's signs (not the system's locale), as the charts and result texts use.
    const numbertext::Signs language = numbertext::interfaceSigns();
    NumberSigns s;
    // Only single-byte signs are used; French's no-break space becomes a blank.
    s.thousands = language.thousands.size() == 1 ? language.thousands[0] : ' ';
    s.decimal = language.decimal.size() == 1 ? language.decimal[0] : '.';
    return s;
}

ResultTableModel::ResultTableModel(QObject* parent) : QAbstractTableModel(parent), signs_(localeNumberSigns()) {}

void ResultTableModel::setTable(std::shared_ptr<Dataset> table) {
    beginResetModel();
    table_ = std::move(table);
    goneTold_ = false;
    columns_ = table_ ? table_->colcount : 0;
    shown_ = 0;
    marked_.assign(static_cast<std::size_t>(columns_), false);
    endResetModel();
}

void ResultTableModel::clearTable() { setTable(nullptr); }

std::int64_t ResultTableModel::totalRows() const { return table_ ? tableRows(*table_) : 0; }

std::int64_t ResultTableModel::addRows(std::int64_t n) {
    std::int64_t total = totalRows();
    std::int64_t add = std::min<std::int64_t>(n, total - shown_);
    if (add <= 0) return 0;
    beginInsertRows(QModelIndex(), static_cast<int>(shown_), static_cast<int>(shown_ + add - 1));
    shown_ += add;
    endInsertRows();
    return add;
}

std::string ResultTableModel::storedText(std::int64_t row, std::int64_t col) const {
    if (!table_ || row < 0 || col < 0 || col >= columns_) return {};
    return std::string(table_->cellAt(static_cast<std::size_t>(row * columns_ + col)));
}

std::string ResultTableModel::shownText(std::int64_t row, std::int64_t col) const {
    if (!table_ || row < 0 || row >= shown_ || col < 0 || col >= columns_) return {};
    return cellDisplayText(table_->cellAt(static_cast<std::size_t>(row * columns_ + col)), columnType(col), signs_);
}

namespace {

// The start of a text longer than kDrawnCellBytes, cut before a UTF-8 continuation byte.
std::string_view drawnStart(std::string_view text) {
    std::size_t cut = ResultTableModel::kDrawnCellBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace

std::string ResultTableModel::drawnText(std::int64_t row, std::int64_t col) const {
    if (!table_ || row < 0 || row >= shown_ || col < 0 || col >= columns_) return {};
    std::string_view stored = table_->cellAt(static_cast<std::size_t>(row * columns_ + col));
    if (stored.size() <= kDrawnCellBytes) return cellDisplayText(stored, columnType(col), signs_);
    return cellDisplayText(drawnStart(stored), columnType(col), signs_) + "\u2026";
}

std::string ResultTableModel::drawnHeading(std::int64_t col) const {
    std::string text = heading(col);
    if (text.size() <= kDrawnCellBytes) return text;
    return std::string(drawnStart(text)) + "\u2026";
}

std::string ResultTableModel::heading(std::int64_t col) const {
    return table_ ? table_->GetHead(col + 1) : std::string();
}

std::int64_t ResultTableModel::columnType(std::int64_t col) const { return table_ ? table_->GetType(col + 1) : 0; }

std::string ResultTableModel::tag(std::int64_t row) const { return table_ ? rowTag(*table_, row) : std::string(); }

void ResultTableModel::setMarkedColumns(std::vector<bool> marked, bool dark) {
    marked_ = std::move(marked);
    marked_.resize(static_cast<std::size_t>(columns_), false);
    dark_ = dark;
    if (shown_ > 0 && columns_ > 0)
        emit dataChanged(index(0, 0), index(static_cast<int>(shown_ - 1), static_cast<int>(columns_ - 1)));
}

void ResultTableModel::setTooltipProvider(std::function<QString(int, int)> provider) { tooltip_ = std::move(provider); }

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_);
}

bool ResultTableModel::rowsGone() const { return table_ && table_->paged && table_->paged->source()->stale(); }

void ResultTableModel::noticeGone() const {
    if (!unreadTold_ && table_ && table_->paged) {
        if (const std::string& why = table_->paged->source()->unreadReason(); !why.empty()) {
            unreadTold_ = true;
            auto* self = const_cast<ResultTableModel*>(this);
            const QString reason = QString::fromStdString(why);
            QTimer::singleShot(0, self, [self, reason] { emit self->rowsUnread(reason); });
        }
    }
    if (goneTold_ || !rowsGone()) return;
    goneTold_ = true;
    // Not from inside the drawing: the window answers with a message box.
    auto* self = const_cast<ResultTableModel*>(this);
    QTimer::singleShot(0, self, [self] { emit self->rowsChanged(); });
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !table_) return {};
    const int row = index.row();
    const int col = index.column();
    if (row >= shown_ || col >= columns_) return {};
    const std::int64_t type = columnType(col);
    switch (role) {
        case Qt::DisplayRole: {
            if (type == kTypeBool) return {};
            // Hidden characters drawn as marked codes, each cell in a direction of its own.
            const std::string text = unicodetext::shownCell(drawnText(row, col));
            if (table_->paged) noticeGone();
            return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
        }
        case Qt::CheckStateRole:
            if (type != kTypeBool) return {};
            return cellChecked(storedText(row, col)) ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return isRightAligned(type) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                        : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            if (!dark_ && static_cast<std::size_t>(col) < marked_.size() && marked_[static_cast<std::size_t>(col)])
                return kDrillFill;
            return {};
        case Qt::ForegroundRole:
            if (dark_ && static_cast<std::size_t>(col) < marked_.size() && marked_[static_cast<std::size_t>(col)])
                return kDrillText;
            return {};
        case Qt::ToolTipRole:
            if (tooltip_) {
                QString tip = tooltip_(row, col);
                if (!tip.isEmpty()) return tip;
            }
            return {};
        default: return {};
    }
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QString::fromStdString(drawnHeading(section));
    return {};
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace results
