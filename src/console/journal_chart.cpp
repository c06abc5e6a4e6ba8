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

namespace lx730::console {

namespace {

const QSize kClientSize{900, 600};

// Replaces what chart shows by series over categories, counted up the left side.
void showSeries(QChart& chart, QAbstractBarSeries* series, const QStringList& categories) {
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
    chart.addSeries(series);
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    chart.addAxis(categoryAxis, Qt::AlignBottom);
    series->attachAxis(categoryAxis);
    auto* countAxis = new QValueAxis;
    countAxis->setLabelFormat(QStringLiteral("%d"));
    chart.addAxis(countAxis, Qt::AlignLeft);
    series->attachAxis(countAxis);
}

QChart* placeChart(QWidget* parent, const char* name, const QString& title, QRect place) {
    auto* chart = new QChart;
    chart->setTitle(title);
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setGeometry(place);
    return chart;
}

} // namespace

void drawHourlyProduction(QChart& chart, const HourlyProduction& production) {
    auto* produced = new QStackedBarSeries;
    for (qsizetype station = 0; station < production.stations.size(); ++station) {
        auto* set = new QBarSet(production.stations[station]);
        for (const qint64 count : production.counts[static_cast<size_t>(station)])
            set->append(static_cast<qreal>(count));
        produced->append(set);
    }
    showSeries(chart, produced, production.hours);
}

void showJournalChart(QWidget* owner, const production::JournalStats& stats) {
    TbaseForm form(owner, kClientSize, TJournalForm::tr("生产统计图"));
    form.setObjectName(QStringLiteral("JournalChartForm"));

    const QString progress = batchProgressText(stats);
    const int chartTop = progress.isEmpty() ? 10 : 34;
    if (!progress.isEmpty())
        placeLabel(&form, "lblprogress", progress, 20, 12)->setStyleSheet(
            QStringLiteral("font-weight: bold;"));
    drawHourlyProduction(
        *placeChart(&form, "chtproduced",
                    TJournalForm::tr("每小时生产数量（按工位，最近%1小时）").arg(kChartHours),
                    {10, chartTop, 880, 350 - chartTop}),
        hourlyProduction(stats));

    auto* failures = new QBarSeries;
    auto* failed = new QBarSet(TJournalForm::tr("失败次数"));
    QStringList codes;
    for (const production::JournalCodeCount& failure : stats.failures) {
        failed->append(static_cast<qreal>(failure.count));
        codes << resultCodeText(failure.code);
    }
    failures->append(failed);
    showSeries(*placeChart(&form, "chtfailures", TJournalForm::tr("失败（按错误码）"),
                           {10, 355, 880, 235}),
               failures, codes);
    form.exec();
}

} // namespace lx730::console
