// The picture of a batch: what it counts of a small fixed journal, and the
// series the journal window's chart draws of it.
#include "console/journal_chart.h"
#include "console/journal_form.h"
#include "production/journal.h"
#include "support/console_test.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QTest>

namespace lx730::console::testing {

// Each test starts from a fresh temporary folder whose journal init fills with 450 records, with
// the journal window already shown over it.
class JournalChartTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void theChartStacksEachHoursKeysByStation();
    void aBatchWithASizeShowsItsProgress_data();
    void aBatchWithASizeShowsItsProgress();

  private:
    // init points XDG_DATA_HOME here, and the writer's journal lies under it at
    // lx730/journal.sqlite.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<production::Journal> writer;
    std::unique_ptr<TJournalForm> form;
};

// Record n: minute n from midnight UTC, stations taking turns, every tenth failed.
void JournalChartTest::init() {
    folder = std::make_unique<QTemporaryDir>();
    // Set before the form is built at the end of init, so the form made later sees this folder as
    // its data home.
    qputenv("XDG_DATA_HOME", folder->path().toLocal8Bit());
    writer = production::openJournal((folder->path() + "/lx730/journal.sqlite").toStdString());
    for (int n = 0; n < 450; ++n) {
        char time[32];
        // For example, n = 125 gives hour 2, minute 5: "2026-12-13T02:05:00Z"; n runs to 449, so
        // the last hour is 7.
        std::snprintf(time, sizeof time, "2026-12-13T%02d:%02d:00Z", n / 60, n % 60);
        // n % 10 == 9 only holds for odd n, so every failure belongs to station-odd: 45 of the 450
        // records.
        const bool failed = n % 10 == 9;
        writer->store({time, n % 2 == 0 ? "station-even" : "station-odd", "operator",
                       std::string(32, 'b'), std::to_string(n), failed ? 3 : 8, failed ? 79 : 0,
                       failed ? production::kFailed : production::kProduced,
                       production::kNotChecked, 0, production::newRowId()});
    }
    form = std::make_unique<TJournalForm>(nullptr);
    form->show();
}

// Released in the reverse order of creation, so the temporary folder is removed only after the
// form and the writer have let go of the journal.
void JournalChartTest::cleanup() {
    form.reset();
    writer.reset();
    folder.reset();
}

// Hours 0 to 6 whole, hour 7 half; 45 failed with 79.
void JournalChartTest::theChartStacksEachHoursKeysByStation() {
    production::JournalStats stats = writer->stats({});
    const HourlyProduction production = hourlyProduction(stats);
    // Minutes 0 to 449 span hours 0 through 7.
    QCOMPARE(production.hours.size(), 8);
    QCOMPARE(production.stations, (QStringList{"station-even", "station-odd"}));
    // Hour 0: minutes 0..59; the odd ones ending in 9 failed (9, 19, ..., 59).
    QCOMPARE(production.counts[0][0], 30);
    // Station-odd has 30 minutes in hour 0, and 6 of them failed, leaving 24.
    QCOMPARE(production.counts[1][0], 24);
    QCOMPARE(production.counts[1][7], 12); // minutes 421..449: 15 odd, 3 failed

    QList<qreal> evenCounts;
    QStringList codes;
    // The handler is set up before the click at the end, which opens the chart dialog.
    onNextModalDialog([&](QDialog& chart) {
        auto* produced = child<QChartView>(&chart, "chtproduced")->chart();
        const auto* stacked = qobject_cast<QStackedBarSeries*>(produced->series().value(0));
        // If the series is missing, evenCounts stays empty and the comparison below fails instead
        // of dereferencing null.
        if (stacked != nullptr && !stacked->barSets().isEmpty())
            for (int hour = 0; hour < stacked->barSets()[0]->count(); ++hour)
                evenCounts << stacked->barSets()[0]->at(hour);
        const auto* failures = qobject_cast<QBarSeries*>(
            child<QChartView>(&chart, "chtfailures")->chart()->series().value(0));
        // The first failure bar counts code 79, which all 45 failures carry.
        if (failures != nullptr)
            codes << QString::number(failures->barSets()[0]->at(0));
    });
    child<QPushButton>(form.get(), "btnchart")->click();
    // Even minutes never fail: 30 per whole hour, and 15 in hour 7 (minutes 420 to 448).
    QCOMPARE(evenCounts, (QList<qreal>{30, 30, 30, 30, 30, 30, 30, 15}));
    QCOMPARE(codes, QStringList{QStringLiteral("45")});
}

void JournalChartTest::aBatchWithASizeShowsItsProgress_data() {
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("progress"); // empty: no progress shown
    // The 'c' batch is stored with size 5 by the test itself; two distinct serials end produced,
    // giving 2/5.
    QTest::newRow("a batch with a size") << QString(32, u'c') << QStringLiteral("本批次进度：2/5");
    // Init stores the 'b' batch with size 0, so it shows no progress.
    QTest::newRow("a batch without one") << QString(32, u'b') << QString();
    QTest::newRow("no batch named") << QString() << QString();
}

// Of a batch of five: two keys produced, one after a failure; a third failed.
void JournalChartTest::aBatchWithASizeShowsItsProgress() {
    QFETCH(QString, batch);
    QFETCH(QString, progress);
    const std::string sized(32, 'c');
    // c2 fails and then is produced, and it counts once; c3 only failed.
    for (const auto& [serial, result] : {std::pair{"c1", production::kProduced},
                                         {"c2", production::kFailed},
                                         {"c2", production::kProduced},
                                         {"c3", production::kFailed}})
        writer->store({"2026-12-14T08:00:00Z", "station-even", "operator", sized, serial, 8, 0,
                       result, production::kNotChecked, 5, production::newRowId()});
    child<QLineEdit>(form.get(), "edtbatch")->setText(batch);
    QString shown;
    bool labelled = false;
    onNextModalDialog([&](QDialog& chart) {
        if (const auto* label = chart.findChild<QLabel*>(QStringLiteral("lblprogress"))) {
            labelled = true;
            shown = label->text();
        }
    });
    child<QPushButton>(form.get(), "btnchart")->click();
    // A progress label exists exactly when a progress text is expected.
    QCOMPARE(labelled, !progress.isEmpty());
    QCOMPARE(shown, progress);
}

} // namespace lx730::console::testing

QTEST_MAIN(lx730::console::testing::JournalChartTest)
#include "journal_chart_test.moc"
