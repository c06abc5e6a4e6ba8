// TProductionChart: the production window's small live picture of the batch it
// produces: the batch's progress k/N when it has a size, and the keys produced
// per hour of the latest hours, stacked by station. It follows the journal, so
// that other stations' keys of the same batch show as well.
#pragma once

#include "production/journal.h"

#include <QWidget>

#include <memory>
#include <string>

class QChartView;
class QDateTime;
class QLabel;
class QTimer;

namespace lx730::console {

// What the picture reads of batch at now: the batch over the latest hours,
// from the start of the hour kHours - 1 before now's (UTC, as recorded).
[[nodiscard]] production::JournalFilter productionChartFilter(const std::string& batch,
                                                              const QDateTime& now);

// The two lines above the picture: progress when the batch has a size, then
// the keys produced and failed in the hours shown.
[[nodiscard]] QString productionChartSummary(const production::JournalStats& stats);

class TProductionChart : public QWidget {
    Q_OBJECT
  public:
    // The hours the picture spans, the current one included.
    static constexpr int kHours = 6;

    TProductionChart(QWidget* parent, QRect place);
    ~TProductionChart() override;

    // Shows batch now and follows it in the journal from then on.
    void showBatch(const std::string& batch);

  private:
    void watchJournal();
    void draw();
    void showFailure(const production::JournalError& error);

    QLabel* lblbatch = nullptr;
    QChartView* chtbatch = nullptr;
    QTimer* watch_ = nullptr;
    std::unique_ptr<production::Journal> journal_; // open while it is watched
    std::string batch_;
};

} // namespace lx730::console
