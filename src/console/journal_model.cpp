/*
 * Serves the production journal to a Qt table view, newest record first, a page at a time. Reads
 * go through rowsOf, which reports a journal failure through the failed callback and returns no
 * rows. fetchMore appends older pages after the last row held, and takeNewRecords puts newer
 * records above the first one. setFilter drops everything and starts again. All of them share
 * rows_, filter_ and complete_, and each change is wrapped in the model's reset or insert
 * notifications.
 */
#include "console/journal_model.h"

#include "console/journal_form.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace lx730::console {

JournalModel::JournalModel(std::unique_ptr<production::Journal> journal,
                           std::function<void(const QString&)> failed, QObject* parent)
    : QAbstractTableModel(parent), journal_(std::move(journal)), failed_(std::move(failed)) {}

// Collects each record the query yields together with its position, which later queries use as
// their anchor. On a JournalError the rows read before it are dropped too, so callers get the
// whole answer or none of it.
std::vector<JournalModel::Row> JournalModel::rowsOf(const production::JournalQuery& query) {
    std::vector<Row> rows;
    try {
        journal_->read(query, [&](const production::JournalRecord& record,
                                  const production::JournalPosition& position) {
            rows.push_back({record, position});
            return true;
        });
    } catch (const production::JournalError& error) {
        failed_(QString::fromStdString(error.what()));
        rows.clear();
    }
    return rows;
}

// The reset comes before the fetch, so a view never sees old rows under the new filter. fetchMore
// then loads the first page, because complete_ is false again.
void JournalModel::setFilter(const production::JournalFilter& filter) {
    beginResetModel();
    filter_ = filter;
    rows_.clear();
    // clear keeps the capacity; this also gives back the memory of a long scrolled history.
    rows_.shrink_to_fit();
    complete_ = false;
    endResetModel();
    fetchMore({});
}

bool JournalModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !complete_;
}

void JournalModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    // Pages run from newest to oldest, each one continuing after the oldest row already held.
    production::JournalQuery page;
    page.filter = filter_;
    page.newestFirst = true;
    page.last = kPageSize;
    if (!rows_.empty())
        page.after = rows_.back().position;
    std::vector<Row> rows = rowsOf(page);
    // A short page means nothing older is left. A failed read also yields no rows, so it marks the
    // model complete and no further page is asked for until setFilter. Exactly a full page leaves
    // the model open, and the next fetch may come back empty.
    complete_ = rows.size() < static_cast<size_t>(kPageSize);
    if (rows.empty())
        return;
    // New rows go below the held ones, and the insert range is inclusive: with 50 rows held and 20
    // read it is 50..69.
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    std::move(rows.begin(), rows.end(), std::back_inserter(rows_));
    endInsertRows();
}

void JournalModel::takeNewRecords() {
    // With nothing held there is no position to read after, so the first page is read again.
    if (rows_.empty()) {
        setFilter(filter_);
        return;
    }
    // No newestFirst here, so the records after the newest held row come oldest first.
    production::JournalQuery newer;
    newer.filter = filter_;
    newer.after = rows_.front().position;
    newer.last = kPageSize + 1; // more than a page: start again from the newest
    std::vector<Row> rows = rowsOf(newer);
    // A page size N with N+1 new records leaves a gap that one insert cannot close, so the model
    // restarts from the newest.
    if (rows.size() > static_cast<size_t>(kPageSize)) {
        setFilter(filter_);
        return;
    }
    if (rows.empty())
        return;
    // Reversed so the newest is on top, matching the newest-first order of the rows below.
    std::reverse(rows.begin(), rows.end());
    beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.begin(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

int JournalModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {

// Invalid when the text is no time.
QDateTime localTimeOf(const std::string& utc) {
    return QDateTime::fromString(QString::fromStdString(utc), Qt::ISODate).toLocalTime();
}

} // namespace

// Parses the journal's ISO text and shows it in the user's locale. Text that is no time is shown
// as it stands.
QString localTimeText(const std::string& utc) {
    const QDateTime time = localTimeOf(utc);
    return time.isValid() ? QLocale().toString(time, QLocale::ShortFormat)
                          : QString::fromStdString(utc);
}

// Same fallback as localTimeText, but shows only the local time of day in 24-hour form.
QString localTimeOfDayText(const std::string& utc) {
    const QDateTime time = localTimeOf(utc);
    return time.isValid() ? time.time().toString(QStringLiteral("HH:mm:ss"))
                          : QString::fromStdString(utc);
}

QString JournalModel::textOf(const production::JournalRecord& record, int column) const {
    switch (column) {
    case Time:
        return localTimeText(record.time);
    case Serial:
        return QString::fromStdString(record.serial);
    case Batch:
        return QString::fromStdString(record.batch);
    case Station:
        return QString::fromStdString(record.station);
    case Operator:
        return QString::fromStdString(record.operator_);
    case Result:
        return shownJournalValue(record.result);
    case Verification:
        return shownJournalValue(record.verification);
    case Code:
        return resultCodeText(record.resultCode);
    default:
        return {};
    }
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
    // Gives display text only. The row check stops a stale index from reading past rows_.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return textOf(rows_[static_cast<size_t>(index.row())].record, index.column());
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    // One title per column, in the order of textOf's cases. They are marked under TJournalForm's
    // context so that tr finds them among that form's translations.
    static const char* const kTitles[ColumnCount] = {
        QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "时间"),
        QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "序列号"),
        QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "批次"),
        QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "工位"),
        QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "操作员"),
        QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "结果"),
        QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "校验"),
        QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "错误码"),
    };
    return section >= 0 && section < ColumnCount ? TJournalForm::tr(kTitles[section]) : QVariant();
}

} // namespace lx730::console
