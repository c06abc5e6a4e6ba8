/*
 * Turns journal statistics into what the charts show. hourlyProduction keeps the latest
 * kChartHours hours and gives each station one count per kept hour, with zero where that station
 * produced nothing, labelled in local time. batchProgressText gives the progress line, or nothing
 * when the batch has no size.
 */
#include "console/journal_chart.h"

#include "console/journal_form.h"

#include <QDateTime>
#include <QLocale>

#include <map>
#include <set>

namespace lx730::console {

namespace {

// "YYYY-MM-DDTHH" in UTC, as the journal counts hours, in local time.
QString localHour(const std::string& utcHour) {
    // The hour text gains minutes, seconds and "Z" so that it parses as a full ISO time in UTC.
    // Text that still fails to parse is shown as stored.
    const QDateTime hour = QDateTime::fromString(
        QString::fromStdString(utcHour) + QStringLiteral(":00:00Z"), Qt::ISODate);
    return hour.isValid() ? QLocale().toString(hour.toLocalTime(), QStringLiteral("MM-dd HH:00"))
                          : QString::fromStdString(utcHour);
}

} // namespace

HourlyProduction hourlyProduction(const production::JournalStats& stats) {
    // A sorted set: hour texts in this fixed-width form sort by time. Erasing from the front
    // therefore drops the oldest hours first.
    std::set<std::string> hours;
    for (const production::JournalHourCount& count : stats.producedPerHour)
        hours.insert(count.hour);
    while (hours.size() > static_cast<size_t>(kChartHours))
        hours.erase(hours.begin());
    // Station, then hour, then count. Repeated entries for the same station and hour add up, and
    // the map orders the stations by name.
    std::map<std::string, std::map<std::string, qint64>> byStation;
    for (const production::JournalHourCount& count : stats.producedPerHour)
        if (hours.contains(count.hour))
            byStation[count.station][count.hour] += count.produced;

    HourlyProduction production;
    for (const std::string& hour : hours)
        production.hours << localHour(hour);
    for (const auto& [station, perHour] : byStation) {
        production.stations << QString::fromStdString(station);
        std::vector<qint64>& counts = production.counts.emplace_back();
        for (const std::string& hour : hours) {
            const auto found = perHour.find(hour);
            // A station with no record in an hour gets 0 there, so every station's list lines up
            // with production.hours.
            counts.push_back(found == perHour.end() ? 0 : found->second);
        }
    }
    return production;
}

QString batchProgressText(const production::JournalStats& stats) {
    // No progress when the statistics carry no batch size; showJournalChart then leaves out the
    // progress line.
    if (!stats.batchProgress)
        return {};
    return TJournalForm::tr("本批次进度：%1/%2")
        .arg(stats.batchProgress->done)
        .arg(stats.batchProgress->size);
}

} // namespace lx730::console
