#pragma once

#include "journal/Journal.h"

#include <QAbstractTableModel>
#include <deque>
#include <map>
#include <vector>

// The rows of the service record for the window's table, at any length: the model holds the ids
// of the rows the filter lets through, in the order of the column sorted by (a few bytes a row),
// and reads the rows themselves a page at a time as the table shows them, keeping the last few
// pages read.
class JournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PageRows = 256;
    static constexpr size_t PagesKept = 16;

    explicit JournalModel(QObject* parent = nullptr);

    // Reads the ids again: of this journal, with this filter, in the order set last.
    void Show(Journal& journal, const JournalFilter& filter);
    const JournalFilter& Filter() const { return filter_; }

    // The row shown at r; nullptr out of range.
    const Intervention* Row(int r) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void Reload();

    Journal* journal_ = nullptr;
    JournalFilter filter_;
    JournalOrder order_;
    std::vector<long long> ids_;
    mutable std::map<int, std::vector<Intervention>> pages_;
    mutable std::deque<int> read_; // the pages kept, the oldest read first
};

// What a cell of the table shows.
QString JournalCell(const Intervention& row, int column);
