// The production window's small picture of its batch: the hours it reads, and
// what it shows of a journal written around the current hour, live.
#include "console/production_chart.h"
#include "production/journal.h"
#include "support/console_test.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QLabel>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QValueAxis>

namespace lx730::console::testing {

namespace {

// The batch under test; a batch of 32 q characters is stored beside it and must not count.
const std::string kBatch(32, 'p');

// The journal's text of a time hoursAgo hours before now.
std::string hoursAgo(int hours) {
    // Formatted in UTC with a trailing Z, the same form as the filter's since value, for example
    // 2026-12-13T03:00:00Z.
    return QDateTime::currentDateTimeUtc()
        .addSecs(-3600 * hours)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
        .toStdString();
}

production::JournalRecord recordOf(const std::string& time, const char* station,
                                   const std::string& batch, const char* serial, const char* result,
                                   int32_t code = 0) {
    // Every record shares the operator, the 8, the not-checked value and the 10; only time,
    // station, batch, serial, result and code vary, and each record gets a new row id.
    return {time,
            station,
            "operator",
            batch,
            serial,
            8,
            code,
            result,
            production::kNotChecked,
            10,
            production::newRowId()};
}

} // namespace

class ProductionChartTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void readsTheBatchFromTheStartOfItsFirstHour();
    void showsTheBatchsProgressAndItsLatestHoursByStation();
    void anotherStationsKeyShowsWithoutAKeyDoneHere();
    void anUnreadableJournalIsSaidInPlaceAndNotInABox();

  private:
    [[nodiscard]] QLabel* summary() const { return child<QLabel>(chart.get(), "lblbatch"); }
    // Counts per station of the picture's stacked bars, hour by hour.
    [[nodiscard]] QMap<QString, QList<qreal>> bars() const;

    // Built in init and reset in cleanup, the chart first and the journal folder last.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<production::Journal> writer;
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<TProductionChart> chart;
};

void ProductionChartTest::init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    // The chart finds the journal at its default place under XDG_DATA_HOME; pointing that at the
    // temporary folder makes it the file the writer opens on the next line.
    qputenv("XDG_DATA_HOME", folder->path().toLocal8Bit());
    writer = production::openJournal((folder->path() + "/lx730/journal.sqlite").toStdString());
    boxes = std::make_unique<MessageBoxRecorder>();
    chart = std::make_unique<TProductionChart>(nullptr, QRect(0, 0, 460, 204));
    chart->show();
}

void ProductionChartTest::cleanup() {
    chart.reset();
    // The chart is destroyed before this check, so any box it shows during a test, teardown
    // included, fails the test.
    QCOMPARE(boxes->boxes.size(), 0);
    boxes.reset();
    writer.reset();
    folder.reset();
}

QMap<QString, QList<qreal>> ProductionChartTest::bars() const {
    QMap<QString, QList<qreal>> counts;
    // Only the first series is looked at; when it is not a stacked bar series, or there is none,
    // the map stays empty.
    const auto* stacked = qobject_cast<QStackedBarSeries*>(
        child<QChartView>(chart.get(), "chtbatch")->chart()->series().value(0));
    // Each bar set is one station, and its values by index are the counts of the hours shown,
    // oldest first.
    if (stacked != nullptr)
        for (const QBarSet* set : stacked->barSets())
            for (int hour = 0; hour < set->count(); ++hour)
                counts[set->label()] << set->at(hour);
    return counts;
}

// 16:25 at +08:00 is 08:25 UTC: the six hours are 03:00 to 08:59 UTC.
void ProductionChartTest::readsTheBatchFromTheStartOfItsFirstHour() {
    const QDateTime now(QDate(2026, 12, 13), QTime(16, 25, 31), QTimeZone(8 * 3600));
    // The filter starts at the full hour five hours before the current one, here 03:00 UTC, and
    // has no end.
    const production::JournalFilter filter = productionChartFilter(kBatch, now);
    QCOMPARE(filter.batch, std::optional(kBatch));
    QCOMPARE(filter.since, std::optional<std::string>("2026-12-13T03:00:00Z"));
    QCOMPARE(filter.until, std::nullopt);
}

// Two stations this hour and two hours ago; a key seven hours ago counts for
// the progress only; another batch's key not at all.
void ProductionChartTest::showsTheBatchsProgressAndItsLatestHoursByStation() {
    QCOMPARE(summary()->text(), QStringLiteral("生产开始后，这里显示本批次的进度"));
    const std::string now = hoursAgo(0), earlier = hoursAgo(2), old = hoursAgo(7);
    // Of the batch, k1 to k4 are produced and k5 failed, so progress is 4; within six hours k2, k3
    // and k4 make 3 produced and k5 one failure, while k1, seven hours old, counts for progress
    // only.
    for (const production::JournalRecord& record : {
             recordOf(old, "station-a", kBatch, "k1", production::kProduced),
             recordOf(earlier, "station-b", kBatch, "k2", production::kProduced),
             recordOf(now, "station-a", kBatch, "k3", production::kProduced),
             recordOf(now, "station-a", kBatch, "k4", production::kProduced),
             recordOf(now, "station-b", kBatch, "k5", production::kFailed, 79),
             recordOf(now, "station-c", std::string(32, 'q'), "k6", production::kProduced),
         })
        writer->store(record);
    chart->showBatch(kBatch);
    QCOMPARE(summary()->text(), QStringLiteral("本批次进度：4/10\n最近6小时：生产3只，失败1次"));
    // Only hours with records get a column, two hours ago and now: station-a has 0 then 2,
    // station-b has k2 then 0, since its failed key is not counted in the bars.
    QCOMPARE(bars(), (QMap<QString, QList<qreal>>{{"station-a", {0, 2}}, {"station-b", {1, 0}}}));
    // Whole counts up the side: 0, 1, 2.
    const auto axes = child<QChartView>(chart.get(), "chtbatch")->chart()->axes(Qt::Vertical);
    const auto* counts = qobject_cast<QValueAxis*>(axes.value(0));
    QVERIFY(counts != nullptr);
    // The tallest bar is 2, so the axis ends at 2 with three ticks.
    QCOMPARE(counts->max(), 2.0);
    QCOMPARE(counts->tickCount(), 3);
}

void ProductionChartTest::anotherStationsKeyShowsWithoutAKeyDoneHere() {
    writer->store(recordOf(hoursAgo(0), "station-a", kBatch, "k1", production::kProduced));
    chart->showBatch(kBatch);
    QCOMPARE(summary()->text(), QStringLiteral("本批次进度：1/10\n最近6小时：生产1只，失败0次"));
    // The writer's connection is not the picture's, as another station's is not.
    writer->store(recordOf(hoursAgo(0), "station-b", kBatch, "k2", production::kProduced));
    // The chart is not told about the second record; it picks up the change by itself, so the
    // check retries until the summary follows.
    QTRY_COMPARE(summary()->text(),
                 QStringLiteral("本批次进度：2/10\n最近6小时：生产2只，失败0次"));
    // Both records fall in the current hour, so each station has a single column with 1.
    QCOMPARE(bars(), (QMap<QString, QList<qreal>>{{"station-a", {1}}, {"station-b", {1}}}));
}

void ProductionChartTest::anUnreadableJournalIsSaidInPlaceAndNotInABox() {
    // The writer is closed before the file is overwritten with 4096 x bytes, which no longer make
    // a readable journal.
    writer.reset();
    QFile journal(folder->path() + "/lx730/journal.sqlite");
    QVERIFY(journal.open(QIODevice::WriteOnly | QIODevice::Truncate));
    journal.write(QByteArray(4096, 'x'));
    journal.close();
    chart->showBatch(kBatch);
    // The error text takes the summary's place, and cleanup's check proves that no box was shown
    // for it.
    QVERIFY2(summary()->text().startsWith(QStringLiteral("无法读取生产记录：")),
             qPrintable(summary()->text()));
}

} // namespace lx730::console::testing

QTEST_MAIN(lx730::console::testing::ProductionChartTest)
#include "production_chart_test.moc"
