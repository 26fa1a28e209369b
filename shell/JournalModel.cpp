/*
 * Turns the service record into a Qt table model. JournalCell formats one field of an Intervention
 * for each column. JournalModel keeps only the ids that the journal returns for the current filter
 * and order, and reads the full rows a page of PageRows at a time, when the view asks for them.
 * Show sets the journal and filter and calls Reload, which resets the model. sort changes the
 * order, reads the ids again and moves persistent indexes to their rows' new places by id. Every
 * change of ids drops the cached pages, so no page holds rows of an older order.
 */
#include "shell/JournalModel.h"

#include "journal/JournalText.h"

#include <algorithm>

namespace {

// The columns in the order of JournalOrder's.
// Whose row it is: the technician, and the laptop it was written on (a merged row's is another's).
const char* const Columns[] = {"Vreme",    "IBFM",          "PIB",    "Intervencija", "Pre",
                               "Posle",    "Ishod",         "Fajl",   "Korisnik",     "Port",
                               "Serviser", "Serijski broj", "Racunar"};
// Taken from the header array, so the names and the static_assert stay in step: with thirteen
// names ColumnCount is 13, and JournalOrder::Laptop must be 12.
constexpr int ColumnCount = static_cast<int>(std::size(Columns));
static_assert(JournalOrder::Laptop + 1 == ColumnCount);

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// An empty identity field reads as "nepoznato" rather than a blank cell.
QString Unknown(const std::string& text) {
    return text.empty() ? QStringLiteral("nepoznato") : Text(text);
}

} // namespace

QString JournalCell(const Intervention& row, int column) {
    switch (column) {
    case JournalOrder::Time:
        // Only the first 19 characters of the stored time are shown; a shorter text is kept whole.
        return Text(row.TimeLocal.substr(0, 19));
    case JournalOrder::Ibfm:
        return Unknown(row.Ibfm);
    case JournalOrder::Pib:
        return Unknown(row.Pib);
    case JournalOrder::Action:
        return Text(row.Action);
    case JournalOrder::Before:
        return Text(row.Before);
    case JournalOrder::After:
        return Text(row.After);
    case JournalOrder::Outcome:
        return Text(OutcomeText(row));
    case JournalOrder::File:
        // A row without a file shows an empty cell; otherwise path, size in bytes and hash, as in
        // "x.txt (1024 B, SHA-256 ab12…)".
        if (row.FilePath.empty())
            return {};
        return QString("%1 (%2 B, SHA-256 %3)")
            .arg(Text(row.FilePath))
            .arg(row.FileSize)
            .arg(Text(row.FileSha256));
    case JournalOrder::User:
        return Text(row.User);
    case JournalOrder::Port:
        return Text(row.Port);
    case JournalOrder::Technician:
        return Text(TechnicianText(row.Technician, row.Licence));
    case JournalOrder::Serial:
        return Text(row.Serial);
    case JournalOrder::Laptop:
        return Text(LaptopText(row.Laptop, row.LaptopHost));
    // Any column outside 0 to 12 gives an empty cell.
    default:
        return {};
    }
}

JournalModel::JournalModel(QObject* parent) : QAbstractTableModel(parent) {}

void JournalModel::Show(Journal& journal, const JournalFilter& filter) {
    journal_ = &journal;
    filter_ = filter;
    Reload();
}

// The reset brackets the change so views drop every index; the pages go too, because page numbers
// point into the old ids. Without a journal the table is empty.
void JournalModel::Reload() {
    beginResetModel();
    pages_.clear();
    read_.clear();
    ids_ = journal_ != nullptr ? journal_->Ids(filter_, order_) : std::vector<long long>();
    endResetModel();
}

// The column number is cast straight to JournalOrder::Column, so the two orders must match; the
// new order is stored even without a journal, for the next Show.
void JournalModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    order_.By = static_cast<JournalOrder::Column>(column);
    order_.Descending = order == Qt::DescendingOrder;
    if (journal_ == nullptr)
        return;
    // The rows selected stay selected where sorting puts them.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is remembered by its row's id (-1 for a row past the end), so it can
    // be found again once the ids are reordered.
    const QModelIndexList before = persistentIndexList();
    std::vector<long long> kept;
    for (const QModelIndex& index : before)
        kept.push_back(index.row() < static_cast<int>(ids_.size()) ? ids_[static_cast<size_t>(index.row())]
                                                                   : -1);
    pages_.clear();
    read_.clear();
    ids_ = journal_->Ids(filter_, order_);
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i) {
        // One linear search for each persistent index; an id that is no longer returned gives an
        // invalid index, and that selection is dropped.
        const auto found = std::find(ids_.begin(), ids_.end(), kept[static_cast<size_t>(i)]);
        after.append(found == ids_.end() ? QModelIndex()
                                         : index(static_cast<int>(found - ids_.begin()), before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

const Intervention* JournalModel::Row(int r) const {
    if (r < 0 || r >= static_cast<int>(ids_.size()) || journal_ == nullptr)
        return nullptr;
    // Row r lives on page r / PageRows at offset r % PageRows: r = 600 is page 2, offset 88.
    const int page = r / PageRows;
    auto found = pages_.find(page);
    if (found == pages_.end()) {
        const auto first = ids_.begin() + static_cast<std::ptrdiff_t>(page) * PageRows;
        // The last page is clamped to the end: with 1000 ids, page 3 covers rows 768 to 999, only
        // 232 of them.
        const auto last = std::min(first + PageRows, ids_.end());
        const std::vector<long long> ids(first, last);
        std::vector<Intervention> rows = journal_->Rows(ids);
        // Aligned with the ids: a row that is no longer there shows empty.
        std::vector<Intervention> aligned(ids.size());
        // Both lists are walked once, and rows advances only on a match, so the ids' order must be
        // the order Rows returns; a skipped id keeps a default Intervention in its slot.
        size_t next = 0;
        for (size_t i = 0; i < ids.size() && next < rows.size(); ++i)
            if (rows[next].Id == ids[i])
                aligned[i] = std::move(rows[next++]);
        // At 16 pages the page read first is dropped before the new one is added, so at most 4096
        // rows are held; eviction goes by first read, not last use.
        if (read_.size() >= PagesKept) {
            pages_.erase(read_.front());
            read_.pop_front();
        }
        read_.push_back(page);
        found = pages_.emplace(page, std::move(aligned)).first;
    }
    // The pointer is valid only until a later Row call evicts this page or the ids are read again.
    return &found->second[static_cast<size_t>(r % PageRows)];
}

int JournalModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
    // Tooltips carry the same text as the cell, so a clipped value can be read whole.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const Intervention* row = Row(index.row());
    return row != nullptr ? QVariant(JournalCell(*row, index.column())) : QVariant();
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and other roles go to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString(Columns[section]);
}
