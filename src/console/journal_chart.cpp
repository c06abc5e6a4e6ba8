/*
 * Draws the journal's statistics as bar charts in a modal window: production per hour stacked by
 * station in the upper part, and failures per result code below. showJournalChart builds the form
 * and places each chart with placeChart. showSeries fills each chart; it first drops the chart's
 * series and axes, then scales the count axis with countTicks. drawHourlyProduction takes counts
 * already laid out per station and hour, as hourlyProduction gives them.
 */
#include "console/journal_chart.h"

#include "console/base_form.h"
#include "console/journal_form.h"
#include "console/widgets.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <vector>

namespace lx730::console {

namespace {

const QSize kClientSize{900, 600};

// Whole counts at round steps (1, 2, 5, 10, 20, 50, ...), at most five of
// them up to past the highest bar: the axis's own ticks fall between whole
// numbers when the counts are small.
void countTicks(QValueAxis& axis, qint64 highest) {
    // At least 1, so that an empty chart still gets an axis from 0 to 1 with two ticks.
    const qint64 top = std::max<qint64>(highest, 1);
    qint64 decade = 1;
    qint64 step = 1;
    // Steps grow 1, 2, 5, 10, 20, 50, … until five of them reach top. For highest 23: step 1 and
    // step 2 are too small (23 > 5 and 23 > 10), step 5 stops the loop (23 ≤ 25).
    while (top > 5 * step) {
        if (step == decade) {
            step = 2 * decade;
        } else if (step == 2 * decade) {
            step = 5 * decade;
        } else {
            decade *= 10;
            step = decade;
        }
    }
    // The number of steps, rounded up: (23 + 4) / 5 = 5. That gives a range of 0 to 25 with 6
    // ticks.
    const qint64 steps = (top + step - 1) / step;
    axis.setRange(0, static_cast<qreal>(steps * step));
    axis.setTickCount(static_cast<int>(steps) + 1);
}

// Replaces what chart shows by series over categories, counted up the left side
// to highest.
void showSeries(QChart& chart, QAbstractBarSeries* series, const QStringList& categories,
                qint64 highest) {
    // removeAxis hands the axis back to the caller, so it is deleted here. Otherwise every redraw
    // would leave the old axes behind.
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
    // The chart takes the series. Axes are attached only after both the series and the axis are in
    // the chart.
    chart.addSeries(series);
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    chart.addAxis(categoryAxis, Qt::AlignBottom);
    series->attachAxis(categoryAxis);
    auto* countAxis = new QValueAxis;
    // Counts are whole numbers, so labels show no decimals.
    countAxis->setLabelFormat(QStringLiteral("%d"));
    countTicks(*countAxis, highest);
    chart.addAxis(countAxis, Qt::AlignLeft);
    series->attachAxis(countAxis);
}

QChart* placeChart(QWidget* parent, const char* name, const QString& title, QRect place) {
    auto* chart = new QChart;
    chart->setTitle(title);
    // The view, owned by parent, takes the chart; the caller gets only the chart to fill.
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setGeometry(place);
    return chart;
}

} // namespace

void drawHourlyProduction(QChart& chart, const HourlyProduction& production) {
    auto* produced = new QStackedBarSeries;
    // The height of each hour's stack. The axis must reach the tallest stack, not the tallest
    // single station's bar.
    std::vector<qint64> perHour(static_cast<size_t>(production.hours.size()));
    for (qsizetype station = 0; station < production.stations.size(); ++station) {
        auto* set = new QBarSet(production.stations[station]);
        // Each station's counts need one entry per hour, because perHour has exactly as many
        // entries as there are hours.
        const std::vector<qint64>& counts = production.counts[static_cast<size_t>(station)];
        for (size_t hour = 0; hour < counts.size(); ++hour) {
            set->append(static_cast<qreal>(counts[hour]));
            perHour[hour] += counts[hour];
        }
        produced->append(set);
    }
    showSeries(chart, produced, production.hours,
               perHour.empty() ? 0 : *std::max_element(perHour.begin(), perHour.end()));
}

void showJournalChart(QWidget* owner, const production::JournalStats& stats) {
    TbaseForm form(owner, kClientSize, TJournalForm::tr("生产统计图"));
    form.setObjectName(QStringLiteral("JournalChartForm"));

    const QString progress = batchProgressText(stats);
    // With a progress line, the production chart moves down 34 pixels and shrinks by as much, so
    // it still ends at y = 350, just above the failures chart.
    const int chartTop = progress.isEmpty() ? 10 : 34;
    if (!progress.isEmpty())
        placeLabel(&form, "lblprogress", progress, 20, 12)
            ->setStyleSheet(QStringLiteral("font-weight: bold;"));
    drawHourlyProduction(
        *placeChart(&form, "chtproduced",
                    TJournalForm::tr("每小时生产数量（按工位，最近%1小时）").arg(kChartHours),
                    {10, chartTop, 880, 350 - chartTop}),
        hourlyProduction(stats));

    // A single bar set, with one bar per result code; each category is the code with its meaning.
    auto* failures = new QBarSeries;
    auto* failed = new QBarSet(TJournalForm::tr("失败次数"));
    QStringList codes;
    qint64 highest = 0;
    for (const production::JournalCodeCount& failure : stats.failures) {
        failed->append(static_cast<qreal>(failure.count));
        codes << resultCodeText(failure.code);
        highest = std::max<qint64>(highest, failure.count);
    }
    failures->append(failed);
    showSeries(*placeChart(&form, "chtfailures", TJournalForm::tr("失败（按错误码）"),
                           {10, 355, 880, 235}),
               failures, codes, highest);
    form.exec();
}

} // namespace lx730::console
