// The picture of a batch: keys produced per hour, stacked by station, the
// failures by result code, for the records a filter names, and the batch's
// progress when it has a size.
#pragma once

#include "production/journal.h"

#include <QStringList>

#include <vector>

class QChart;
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

// The batch's progress k/N as shown, when stats carry it; else empty.
[[nodiscard]] QString batchProgressText(const production::JournalStats& stats);

// Draws production in chart, stacked by station, in place of what it showed.
void drawHourlyProduction(QChart& chart, const HourlyProduction& production);

// Shows the picture of stats in a modal window owned by owner.
void showJournalChart(QWidget* owner, const production::JournalStats& stats);

} // namespace lx730::console
