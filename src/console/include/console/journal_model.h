// JournalModel: the production journal as a table, newest record first, read a
// page at a time as the view scrolls down, so that a journal of any size opens
// at once and holds in memory only the pages looked at.
#pragma once

#include "production/journal.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <vector>

namespace lx730::console {

class JournalModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Time, Serial, Batch, Station, Operator, Result, Verification, Code, ColumnCount };
    static constexpr int kPageSize = 200;

    // failed: told what went wrong when the journal cannot be read.
    JournalModel(std::unique_ptr<production::Journal> journal,
                 std::function<void(const QString&)> failed, QObject* parent = nullptr);

    // Reads the first page of the records the filter names.
    void setFilter(const production::JournalFilter& filter);
    [[nodiscard]] const production::JournalFilter& filter() const { return filter_; }
    // Puts records stored since the newest one shown at the top, when the
    // journal says anything changed.
    void takeNewRecords();

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    [[nodiscard]] production::Journal& journal() { return *journal_; }

  private:
    struct Row {
        production::JournalRecord record;
        production::JournalPosition position;
    };

    // The rows a query reads; nothing (and failed_ told) when the journal cannot be read.
    std::vector<Row> rowsOf(const production::JournalQuery& query);
    [[nodiscard]] QString textOf(const production::JournalRecord& record, int column) const;

    std::unique_ptr<production::Journal> journal_;
    std::function<void(const QString&)> failed_;
    production::JournalFilter filter_;
    std::vector<Row> rows_;
    bool complete_ = false; // every matching record is in rows_
};

// A UTC time as the journal records it, in the user's time zone and locale format.
[[nodiscard]] QString localTimeText(const std::string& utc);
// The same time of day alone, "HH:mm:ss".
[[nodiscard]] QString localTimeOfDayText(const std::string& utc);

} // namespace lx730::console
