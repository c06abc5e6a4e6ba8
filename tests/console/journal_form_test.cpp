// TJournalForm over a journal file of its own: newest first, a page at a time
// as the view scrolls, the filters with Enter and "no match", a record stored
// by another connection shown without a click, and the times in local time.
#include "console/journal_form.h"
#include "console/journal_model.h"
#include "production/journal.h"
#include "support/console_test.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <ctime>

namespace lx730::console::testing {

namespace {

constexpr int kRecords = 450; // two whole pages and part of a third

// Record n: minute n of a day, serial ending in n, every tenth failed.
production::JournalRecord recordNumber(int n) {
    char time[32];
    std::snprintf(time, sizeof time, "2026-12-13T%02d:%02d:00Z", n / 60, n % 60);
    char serial[33];
    std::snprintf(serial, sizeof serial, "%032x", 0xab0000 + n);
    const bool failed = n % 10 == 9;
    return {time,
            n % 2 == 0 ? "station-even" : "station-odd",
            "operator",
            std::string(32, 'b'),
            serial,
            failed ? 3 : 8,
            failed ? 79 : 0,
            failed ? production::kFailed : production::kProduced,
            production::kNotChecked,
            0,
            production::newRowId()};
}

} // namespace

class JournalFormTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheNewestPageFirstAndMoreAsTheViewScrolls();
    void filtersApplyOnEnterAndSayWhenNothingMatches();
    void aRecordStoredElsewhereShowsWithinTwoSeconds();
    void timesShowInLocalTime();

  private:
    QString cell(int row, int column) const {
        return view()->model()->index(row, column).data().toString();
    }
    QTableView* view() const { return child<QTableView>(form.get(), "tbljournal"); }
    int rows() const { return view()->model()->rowCount(); }

    QTemporaryDir filled; // the journal every test starts from, written once
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<production::Journal> writer;
    std::unique_ptr<TJournalForm> form;
};

void JournalFormTest::initTestCase() {
    const auto journal = production::openJournal((filled.path() + "/journal.sqlite").toStdString());
    for (int n = 0; n < kRecords; ++n)
        journal->store(recordNumber(n));
}

void JournalFormTest::init() {
    folder = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", folder->path().toLocal8Bit());
    const QString path = folder->path() + "/lx730/journal.sqlite";
    QVERIFY(QDir().mkpath(folder->path() + "/lx730"));
    QVERIFY(QFile::copy(filled.path() + "/journal.sqlite", path));
    writer = production::openJournal(path.toStdString());
    form = std::make_unique<TJournalForm>(nullptr);
    form->show();
    QTRY_VERIFY(view()->model() != nullptr); // opens on the newest records without a click
}

void JournalFormTest::cleanup() {
    form.reset();
    writer.reset();
    folder.reset();
}

void JournalFormTest::showsTheNewestPageFirstAndMoreAsTheViewScrolls() {
    QCOMPARE(rows(), JournalModel::kPageSize);
    QCOMPARE(cell(0, JournalModel::Serial), QString::fromStdString(recordNumber(449).serial));
    QCOMPARE(cell(1, JournalModel::Serial), QString::fromStdString(recordNumber(448).serial));
    QCOMPARE(cell(0, JournalModel::Station), QStringLiteral("station-odd"));
    QCOMPARE(cell(0, JournalModel::Result), QStringLiteral("失败"));
    QCOMPARE(cell(0, JournalModel::Code), QStringLiteral("79 密钥拒绝了命令，状态 0x05"));
    // The view asks for the next page when it reaches the end of what it has.
    for (int expected : {2 * JournalModel::kPageSize, kRecords}) {
        view()->scrollToBottom();
        QTRY_COMPARE(rows(), expected);
    }
    QCOMPARE(cell(kRecords - 1, JournalModel::Serial),
             QString::fromStdString(recordNumber(0).serial));
    QVERIFY(!view()->model()->canFetchMore({}));
}

void JournalFormTest::filtersApplyOnEnterAndSayWhenNothingMatches() {
    auto* serial = child<QLineEdit>(form.get(), "edtserial");
    auto* noMatch = child<QLabel>(form.get(), "lblnomatch");
    QVERIFY(noMatch->isHidden());
    // Any case, a prefix: records 0x10 to 0x1f match.
    serial->setText(QString(26, u'0') + QStringLiteral("AB001"));
    QTest::keyClick(serial, Qt::Key_Return);
    QCOMPARE(rows(), 16);
    QCOMPARE(cell(0, JournalModel::Serial), QString::fromStdString(recordNumber(0x1f).serial));
    auto* result = child<QComboBox>(form.get(), "cbresult");
    result->setCurrentIndex(result->findText(QStringLiteral("失败")));
    child<QPushButton>(form.get(), "btnfilter")->click();
    QCOMPARE(rows(), 2);
    QCOMPARE(cell(0, JournalModel::Serial), QString::fromStdString(recordNumber(29).serial));
    QCOMPARE(cell(1, JournalModel::Serial), QString::fromStdString(recordNumber(19).serial));
    QVERIFY(noMatch->isHidden());
    serial->setText(QStringLiteral("ff"));
    QTest::keyClick(serial, Qt::Key_Return);
    QCOMPARE(rows(), 0);
    QVERIFY(!noMatch->isHidden());
}

void JournalFormTest::aRecordStoredElsewhereShowsWithinTwoSeconds() {
    view()->scrollToBottom();
    QTRY_COMPARE(rows(), 2 * JournalModel::kPageSize);
    production::JournalRecord latest = recordNumber(kRecords);
    latest.station = QStringLiteral("另一工位").toStdString();
    writer->store(latest);
    QTRY_COMPARE_WITH_TIMEOUT(rows(), 2 * JournalModel::kPageSize + 1, 2000);
    QCOMPARE(cell(0, JournalModel::Station), QStringLiteral("另一工位"));
    QCOMPARE(cell(1, JournalModel::Serial), QString::fromStdString(recordNumber(449).serial));
}

// A fixed zone without summer time, so that the local time is known here.
void JournalFormTest::timesShowInLocalTime() {
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "CST-8");
    ::tzset();
    const QString shown = localTimeText("2026-12-13T20:30:00Z");
    // The production window's records: the time of day alone.
    const QString timeOfDay = localTimeOfDayText("2026-12-13T20:30:05Z");
    const QString expected =
        QLocale().toString(QDateTime(QDate(2026, 12, 14), QTime(4, 30)), QLocale::ShortFormat);
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    ::tzset();
    QCOMPARE(shown, expected);
    QCOMPARE(timeOfDay, QStringLiteral("04:30:05"));
}

} // namespace lx730::console::testing

QTEST_MAIN(lx730::console::testing::JournalFormTest)
#include "journal_form_test.moc"
