/*
 * Browses the shared production journal in a window: filter boxes, a table that follows the
 * journal as other stations add records, a CSV export and a statistics chart. The journal is
 * opened the first time the filter is applied, and from then on a timer asks it for changes. The
 * same file also gives production windows their record table (placeRecordTable, showRecord) and
 * the texts of stored values and result codes. The journal stores those in one fixed form; this
 * file shows them in the console's language.
 */
#include "console/journal_form.h"

#include "console/console_settings.h"
#include "console/file_dialog.h"
#include "console/journal_chart.h"
#include "console/journal_model.h"
#include "console/language.h"
#include "console/message_box.h"
#include "console/widgets.h"
#include "lx730/lx730.h"
#include "production/journal_format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace lx730::console {

namespace {

const QSize kClientSize{900, 560};

// The margins an item view leaves on each side of a cell's text.
int cellTextMargins(const QAbstractItemView& table) {
    // The focus frame's margin plus one on each side, and 2 pixels more. For a margin of 2, that
    // is 2 × 3 + 2 = 8 pixels.
    return 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1) + 2;
}

// A whole serial, 32 of the widest hexadecimal digit, so that no serial is cut short.
int serialColumnWidth(const QAbstractItemView& table) {
    const QFontMetrics metrics = table.fontMetrics();
    int serial = 0;
    // Measured whole: a digit's width is seldom a whole number of pixels.
    for (const QChar c : QStringLiteral("0123456789abcdef"))
        serial = std::max(serial, metrics.horizontalAdvance(QString(32, c)));
    return serial + cellTextMargins(table);
}

// As wide as the widest of texts in a cell, and as the column's header.
int columnWidthFor(const QTableWidget& table, int column, const QStringList& texts) {
    int width = 0;
    for (const QString& text : texts)
        width = std::max(width, table.fontMetrics().horizontalAdvance(text));
    const QHeaderView& header = *table.horizontalHeader();
    // The header text needs its own margin on both sides. The column takes whichever is wider, the
    // header or the widest cell text with its margins.
    const int headerWidth =
        header.fontMetrics().horizontalAdvance(table.horizontalHeaderItem(column)->text()) +
        2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    return std::max(width + cellTextMargins(table), headerWidth);
}

std::optional<std::string> filterText(const QLineEdit* edit) {
    // Surrounding blanks are dropped, and an empty box filters nothing.
    const QString text = edit->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
}

// Serials and batches are recorded in lower case.
std::optional<std::string> lowerCaseFilterText(const QLineEdit* edit) {
    const QString text = edit->text().trimmed().toLower();
    return text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
}

// The journal's UTC text of the start of a local day.
std::string startOfDay(QDate day) {
    // Local midnight of the day, in UTC, as ISO text. This makes the bound comparable with the
    // journal's UTC times.
    return day.startOfDay().toUTC().toString(Qt::ISODate).toStdString();
}

} // namespace

// Widths that no record changes: the serial whole, the verification and the
// time as wide as their longest text, the result what is left.
QTableWidget* placeRecordTable(QWidget* parent, const char* name, QRect place) {
    auto* table = new QTableWidget(0, 4, parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setGeometry(place);
    table->setHorizontalHeaderLabels({TJournalForm::tr("序列号"), TJournalForm::tr("结果"),
                                      TJournalForm::tr("校验"), TJournalForm::tr("时间")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows have no numbers; each row is identified by its serial.
    table->verticalHeader()->hide();
    // A result too long for its column is cut short on one line; its tooltip has it whole.
    table->setWordWrap(false);
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    // The user may still drag a column's edge; the result column takes up the difference.
    for (const int column : {0, 2, 3})
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    // Only the result column stretches, so window width the fixed columns don't use goes to it.
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setColumnWidth(0, serialColumnWidth(*table));
    QStringList verifications;
    for (const char* value :
         {production::kVerified, production::kMismatch, production::kNotChecked})
        verifications << shownJournalValue(value);
    table->setColumnWidth(2, columnWidthFor(*table, 2, verifications));
    // The time column is measured on one sample time of day. A time of day shown in the same
    // format takes the same number of characters.
    table->setColumnWidth(3,
                          columnWidthFor(*table, 3, {localTimeOfDayText("2000-01-01T00:00:00Z")}));
    return table;
}

// The journal keeps its values alike for every station, whatever its
// language; the console shows them in its own.
QString shownJournalValue(const std::string& stored) {
    // QT_TRANSLATE_NOOP only marks each text for translation under TJournalForm's context, which
    // lets tr(shown) find it when the program runs.
    static const std::pair<const char*, const char*> kShown[] = {
        {production::kProduced, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "成功")},
        {production::kFailed, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "失败")},
        {production::kAlreadyProduced,
         QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "已生产过")},
        {production::kResumed, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "续产成功")},
        {production::kStarted, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "已开始")},
        {production::kInterrupted, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "已中断")},
        {production::kVerified, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "校验通过")},
        {production::kMismatch, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "校验不符")},
        {production::kNotChecked, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "未校验")},
    };
    for (const auto& [value, shown] : kShown)
        if (stored == value)
            return TJournalForm::tr(shown);
    // A value not in the table, such as one written by another version of the journal format, is
    // shown as stored.
    return QString::fromStdString(stored);
}

QString resultCodeText(int32_t code) {
    // 0 shows just as "0", without a meaning.
    if (code == 0)
        return QString::number(code);
    // The verification mismatch code has the console's own meaning. Every other code is explained
    // by the key library's message, in the language the library was set to.
    const QString meaning = code == production::kVerificationMismatch
                                ? TJournalForm::tr("读回的数据与写入的不一致")
                                : QString::fromUtf8(KeyResultMessage(code, libraryLanguage()));
    return QString::number(code) + QLatin1Char(' ') + meaning;
}

int showRecord(QTableWidget& table, const production::JournalRecord& record) {
    const QString serial = QString::fromStdString(record.serial);
    int row = table.rowCount();
    // findItems searches every column; only a match in the serial column counts. A record for a
    // serial already listed replaces that row instead of adding another. An empty serial always
    // gets a new row.
    for (const QTableWidgetItem* item : table.findItems(serial, Qt::MatchExactly))
        if (!serial.isEmpty() && item->column() == 0)
            row = item->row();
    if (row == table.rowCount())
        table.insertRow(row);
    QString result = shownJournalValue(record.result);
    // A nonzero result code follows the result's text, for example "失败 5" before translation.
    if (record.resultCode != 0)
        result += QLatin1Char(' ') + QString::number(record.resultCode);
    const QString texts[] = {serial, result, shownJournalValue(record.verification),
                             localTimeOfDayText(record.time)};
    for (int column = 0; column < 4; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        // What a narrow column cuts short, and the day of the time.
        item->setToolTip(column == 3 ? localTimeText(record.time) : texts[column]);
        table.setItem(row, column, item);
    }
    return row;
}

TJournalForm::TJournalForm(QWidget* owner) : TbaseForm(owner, kClientSize, tr("生产记录")) {
    setObjectName(QStringLiteral("JournalForm"));
    placeFilters();
    // Sits just above the table, at y = 92. It shows only while the filter matches nothing.
    lblnomatch = placeLabel(this, "lblnomatch", tr("没有匹配的记录"), 10, 92);
    lblnomatch->hide();
    tbljournal = new QTableView(this);
    tbljournal->setObjectName(QStringLiteral("tbljournal"));
    tbljournal->setGeometry(10, 112, 880, 438);
    tbljournal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbljournal->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbljournal->verticalHeader()->hide();
    tbljournal->horizontalHeader()->setStretchLastSection(true);
    watch_ = new QTimer(this);
    // The journal is not told about records; it is polled at this interval while the window is
    // open.
    watch_->setInterval(kWatchIntervalMs);
    connect(watch_, &QTimer::timeout, this, &TJournalForm::watchJournal);
    // The newest records without a click, once the window is up to own any box.
    QTimer::singleShot(0, this, &TJournalForm::btnfilterClick);
}

TJournalForm::~TJournalForm() = default;

void TJournalForm::placeFilters() {
    const QLabel* serialLabel = placeLabel(this, "Label1", tr("序列号："), 10, 14);
    edtserial = placeEdit(this, "edtserial", 80, 10, 240);
    // A translated label longer than its place pushes the edit's left edge right, keeping the
    // edit's right edge.
    startAfter(edtserial, serialLabel);
    edtserial->setPlaceholderText(tr("开头几位即可"));
    const QLabel* batchLabel = placeLabel(this, "Label2", tr("批次："), 330, 14);
    edtbatch = placeEdit(this, "edtbatch", 380, 10, 240);
    startAfter(edtbatch, batchLabel);
    const QLabel* stationLabel = placeLabel(this, "Label3", tr("工位："), 630, 14);
    edtstation = placeEdit(this, "edtstation", 680, 10, 210);
    startAfter(edtstation, stationLabel);

    const QLabel* resultLabel = placeLabel(this, "Label4", tr("结果："), 10, 46);
    cbresult = new QComboBox(this);
    cbresult->setObjectName(QStringLiteral("cbresult"));
    cbresult->setGeometry(80, 42, 130, 22);
    cbresult->addItem(tr("全部"));
    for (const char* result : production::kJournalResults)
        cbresult->addItem(shownJournalValue(result));
    startAfter(cbresult, resultLabel);
    cbsince = new QCheckBox(tr("起始日期"), this);
    cbsince->setObjectName(QStringLiteral("cbsince"));
    cbsince->setGeometry(230, 44, 110, 20);
    dtsince = new QDateEdit(QDate::currentDate(), this);
    dtsince->setObjectName(QStringLiteral("dtsince"));
    dtsince->setGeometry(345, 42, 120, 22);
    dtsince->setCalendarPopup(true);
    cbuntil = new QCheckBox(tr("截止日期"), this);
    cbuntil->setObjectName(QStringLiteral("cbuntil"));
    cbuntil->setGeometry(480, 44, 110, 20);
    dtuntil = new QDateEdit(QDate::currentDate(), this);
    dtuntil->setObjectName(QStringLiteral("dtuntil"));
    dtuntil->setGeometry(595, 42, 120, 22);
    dtuntil->setCalendarPopup(true);
    auto* btnfilter = placeButton(this, "btnfilter", tr("查询"), 730, 40, 75, 25);
    auto* btnexport = placeButton(this, "btnexport", tr("导出CSV"), 815, 40, 75, 25);
    connect(btnfilter, &QPushButton::clicked, this, &TJournalForm::btnfilterClick);
    connect(btnexport, &QPushButton::clicked, this, &TJournalForm::btnexportClick);
    auto* btnchart = placeButton(this, "btnchart", tr("统计图"), 815, 72, 75, 25);
    connect(btnchart, &QPushButton::clicked, this, &TJournalForm::btnchartClick);
    // Enter in any filter box applies the filters.
    for (QLineEdit* edit : {edtserial, edtbatch, edtstation})
        connect(edit, &QLineEdit::returnPressed, this, &TJournalForm::btnfilterClick);
}

production::JournalFilter TJournalForm::filterOfBoxes() const {
    production::JournalFilter filter;
    filter.serial = lowerCaseFilterText(edtserial);
    filter.batch = lowerCaseFilterText(edtbatch);
    filter.station = filterText(edtstation);
    // The first item is any result.
    if (const int chosen = cbresult->currentIndex(); chosen > 0)
        filter.result = production::kJournalResults[chosen - 1];
    if (cbsince->isChecked())
        filter.since = startOfDay(dtsince->date());
    if (cbuntil->isChecked())
        filter.until = startOfDay(dtuntil->date().addDays(1));
    return filter;
}

void TJournalForm::btnfilterClick() {
    // The journal is opened on the first query only. If opening fails, model_ stays null, so the
    // next click tries again.
    if (model_ == nullptr) {
        std::unique_ptr<production::Journal> journal;
        try {
            journal = production::openJournal(journalLocation().toStdString(),
                                              production::JournalAccess::Read);
        } catch (const production::JournalError& error) {
            showError(this, QString::fromStdString(error.what()));
            return;
        }
        model_ = new JournalModel(
            std::move(journal),
            [this](const QString& reason) {
                watch_->stop();
                showError(this, reason);
            },
            this);
        tbljournal->setModel(model_);
        tbljournal->setColumnWidth(JournalModel::Time, 130);
        // Serial and batch columns get the width of a whole 32-digit serial; the last column
        // stretches to the rest.
        tbljournal->setColumnWidth(JournalModel::Serial, serialColumnWidth(*tbljournal));
        tbljournal->setColumnWidth(JournalModel::Batch, serialColumnWidth(*tbljournal));
        (void)model_->journal().changedSinceLastAsked(); // starts watching
    }
    // Each click applies the boxes as they are now, then restarts the timer.
    model_->setFilter(filterOfBoxes());
    showMatchCount();
    watch_->start();
}

void TJournalForm::showMatchCount() {
    // The "no matching records" line shows exactly when the model has no rows.
    lblnomatch->setVisible(model_->rowCount() == 0);
}

void TJournalForm::watchJournal() {
    try {
        // Nothing is read unless the journal reports a change since the last question. A failure
        // to ask stops the timer, so the error shows once.
        if (!model_->journal().changedSinceLastAsked())
            return;
    } catch (const production::JournalError& error) {
        watch_->stop();
        showError(this, QString::fromStdString(error.what()));
        return;
    }
    model_->takeNewRecords();
    showMatchCount();
}

void TJournalForm::btnchartClick() {
    // The chart can be asked for before any query, so the journal is opened first. If that fails,
    // its error has already been shown and nothing more happens.
    if (model_ == nullptr)
        btnfilterClick();
    if (model_ == nullptr)
        return;
    production::JournalStats stats;
    try {
        // The statistics follow the boxes as they are now, even if the table was filtered
        // differently before they were edited.
        stats = model_->journal().stats(filterOfBoxes());
    } catch (const production::JournalError& error) {
        showError(this, QString::fromStdString(error.what()));
        return;
    }
    showJournalChart(this, stats);
}

void TJournalForm::btnexportClick() {
    const QString fileName =
        chooseSaveFile(this, QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv"));
    // An empty name means the user cancelled the dialog.
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    // True only when every byte of text was written.
    const auto write = [&file](const std::string& text) {
        return file.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size());
    };
    // If the file cannot be opened or the header fails, written starts false. The first record
    // then returns false to the reader, which stops the reading.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   write(production::journalCsvHeader());
    try {
        production::JournalQuery query;
        query.filter = filterOfBoxes();
        // The export opens a journal of its own, so it works whether or not the table has been
        // queried. It writes every record that matches the boxes, not only what the table holds.
        const auto journal = production::openJournal(journalLocation().toStdString(),
                                                     production::JournalAccess::Read);
        journal->read(query, [&](const production::JournalRecord& record,
                                 const production::JournalPosition&) {
            written = written && write(production::journalCsvLine(record));
            return written;
        });
    } catch (const production::JournalError& error) {
        // A journal error keeps its own message, and whatever was written to the file so far stays
        // in it.
        showError(this, QString::fromStdString(error.what()));
        return;
    }
    if (!written) {
        // A write failure names the file and gives QFile's reason for it.
        showError(this, tr("%1：%2").arg(fileName, file.errorString()));
        return;
    }
    file.close();
}

} // namespace lx730::console
