#include "console/journal_chart.h"

#include "console/base_form.h"
#include "console/journal_form.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace lx730::console {

namespace {

const QSize kClientSize{900, 600};

QChartView* placeChart(QWidget* parent, const char* name, QAbstractBarSeries* series,
                       const QStringList& categories, const QString& title, QRect place) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->addSeries(series);
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    chart->addAxis(categoryAxis, Qt::AlignBottom);
    series->attachAxis(categoryAxis);
    auto* countAxis = new QValueAxis;
    countAxis->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(countAxis, Qt::AlignLeft);
    series->attachAxis(countAxis);
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setGeometry(place);
    return view;
}

} // namespace

void showJournalChart(QWidget* owner, const production::JournalStats& stats) {
    TbaseForm form(owner, kClientSize, TJournalForm::tr("生产统计图"));
    form.setObjectName(QStringLiteral("JournalChartForm"));

    const HourlyProduction production = hourlyProduction(stats);
    auto* produced = new QStackedBarSeries;
    for (qsizetype station = 0; station < production.stations.size(); ++station) {
        auto* set = new QBarSet(production.stations[station]);
        for (const qint64 count : production.counts[static_cast<size_t>(station)])
            set->append(static_cast<qreal>(count));
        produced->append(set);
    }
    placeChart(&form, "chtproduced", produced, production.hours,
               TJournalForm::tr("每小时生产数量（按工位，最近%1小时）").arg(kChartHours),
               {10, 10, 880, 340});

    auto* failures = new QBarSeries;
    auto* failed = new QBarSet(TJournalForm::tr("失败次数"));
    QStringList codes;
    for (const production::JournalCodeCount& failure : stats.failures) {
        failed->append(static_cast<qreal>(failure.count));
        codes << resultCodeText(failure.code);
    }
    failures->append(failed);
    placeChart(&form, "chtfailures", failures, codes, TJournalForm::tr("失败（按错误码）"),
               {10, 355, 880, 235});
    form.exec();
}

} // namespace lx730::console
