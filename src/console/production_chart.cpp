/*
 * Shows a batch's recent production from the production journal, as a summary label above an
 * hourly chart. showBatch stores the batch and calls draw. draw opens the journal on first need,
 * reads statistics limited to the last kHours hours, fills the label and chart, and then starts
 * the watch timer. On each tick, watchJournal redraws only if the journal reports a change. A
 * journal error stops the timer and drops the journal, so the next draw opens it again.
 */
#include "console/production_chart.h"

#include "console/console_settings.h"
#include "console/journal_chart.h"
#include "console/journal_form.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QLabel>
#include <QLegend>
#include <QTimer>

namespace lx730::console {

// The start is the top of the current UTC hour, moved back kHours−1 hours, so the window spans
// kHours hours counting the current partial one. For example, with a kHours of 3 at 14:37Z, the
// hour is 14:00 and since becomes 12:00:00Z.
production::JournalFilter productionChartFilter(const std::string& batch, const QDateTime& now) {
    QDateTime hour = now.toUTC();
    hour.setTime(QTime(hour.time().hour(), 0));
    production::JournalFilter filter;
    filter.batch = batch;
    filter.since = hour.addSecs(-3600 * (TProductionChart::kHours - 1))
                       .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
                       .toStdString();
    return filter;
}

// Adds up the produced counts over all hours and the failure counts over all codes. When
// batchProgressText returns text, it goes on the line above the recent totals.
QString productionChartSummary(const production::JournalStats& stats) {
    qint64 produced = 0;
    for (const production::JournalHourCount& hour : stats.producedPerHour)
        produced += hour.produced;
    qint64 failed = 0;
    for (const production::JournalCodeCount& failure : stats.failures)
        failed += failure.count;
    const QString recent = TProductionChart::tr("最近%1小时：生产%2只，失败%3次")
                               .arg(TProductionChart::kHours)
                               .arg(produced)
                               .arg(failed);
    const QString progress = batchProgressText(stats);
    return progress.isEmpty() ? recent : progress + u'\n' + recent;
}

TProductionChart::TProductionChart(QWidget* parent, QRect place) : QWidget(parent) {
    setObjectName(QStringLiteral("ProductionChart"));
    setGeometry(place);
    lblbatch = new QLabel(tr("生产开始后，这里显示本批次的进度"), this);
    lblbatch->setObjectName(QStringLiteral("lblbatch"));
    lblbatch->setWordWrap(true);
    lblbatch->setStyleSheet(QStringLiteral("font-weight: bold;"));
    // Two lines always, so that the picture keeps its place.
    const int labelHeight = 2 * lblbatch->fontMetrics().lineSpacing() + 4;
    lblbatch->setGeometry(0, 0, place.width(), labelHeight);

    auto* chart = new QChart;
    chart->setMargins({2, 2, 2, 2});
    chart->setBackgroundRoundness(0);
    QFont small = chart->legend()->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    chart->legend()->setFont(small);
    chart->legend()->setAlignment(Qt::AlignRight);
    chtbatch = new QChartView(chart, this);
    chtbatch->setObjectName(QStringLiteral("chtbatch"));
    chtbatch->setGeometry(0, labelHeight + 2, place.width(), place.height() - labelHeight - 2);

    watch_ = new QTimer(this);
    watch_->setInterval(TJournalForm::kWatchIntervalMs);
    connect(watch_, &QTimer::timeout, this, &TProductionChart::watchJournal);
}

TProductionChart::~TProductionChart() = default;

void TProductionChart::showBatch(const std::string& batch) {
    batch_ = batch;
    draw();
}

// Other stations' keys of the batch, and this one's between two keys done.
void TProductionChart::watchJournal() {
    try {
        // Asking also resets the journal's change mark, so a change seen here does not make the
        // next tick draw again.
        if (!journal_->changedSinceLastAsked())
            return;
    } catch (const production::JournalError& error) {
        return showFailure(error);
    }
    draw();
}

void TProductionChart::draw() {
    try {
        if (!journal_)
            journal_ = production::openJournal(journalLocation().toStdString(),
                                               production::JournalAccess::Read);
        // What follows shows every change so far.
        (void)journal_->changedSinceLastAsked();
        const production::JournalStats stats =
            journal_->stats(productionChartFilter(batch_, QDateTime::currentDateTimeUtc()));
        lblbatch->setText(productionChartSummary(stats));
        drawHourlyProduction(*chtbatch->chart(), hourlyProduction(stats));
    } catch (const production::JournalError& error) {
        return showFailure(error);
    }
    // The timer runs only after a draw succeeds, so watching begins with the first showBatch and
    // starts again after each successful draw.
    watch_->start();
}

// Said in the picture's place, not in a box that would stop the run; the next
// key done tries again, and a journal that hangs is not asked every second.
void TProductionChart::showFailure(const production::JournalError& error) {
    watch_->stop();
    // With journal_ empty, the next draw opens the journal again before reading it.
    journal_.reset();
    lblbatch->setText(tr("无法读取生产记录：%1").arg(QString::fromStdString(error.what())));
}

} // namespace lx730::console
