// The picture of a batch: keys produced per hour, stacked by station, and the
// failures by result code, for the records a filter names.
#pragma once

#include "production/journal.h"

#include <QStringList>

#include <vector>

class QWidget;

namespace lx730::console {

// Produced keys per hour and station, ready to draw: counts[station][hour].
struct HourlyProduction {
    QStringList hours;    // local time, oldest first
    QStringList stations; // in name order
    std::vector<std::vector<qint64>> counts;
};

// The most hours a picture shows: the latest ones.
inline constexpr int kChartHours = 48;

[[nodiscard]] HourlyProduction hourlyProduction(const production::JournalStats& stats);

// Shows the picture of stats in a modal window owned by owner.
void showJournalChart(QWidget* owner, const production::JournalStats& stats);

} // namespace lx730::console
