#include "console/journal_form.h"

#include "console/console_settings.h"
#include "console/file_dialog.h"
#include "console/message_box.h"
#include "console/widgets.h"
#include "production/journal_format.h"

#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <utility>

namespace lx730::console {

namespace {

const QSize kClientSize{640, 420};

// A whole serial, 32 of the widest hexadecimal digit, and the margins an item
// view leaves on each side of its text, so that no serial is cut short.
int serialColumnWidth(const QTableWidget& table) {
    const QFontMetrics metrics = table.fontMetrics();
    int digit = 0;
    for (const QChar c : QStringLiteral("0123456789abcdef"))
        digit = std::max(digit, metrics.horizontalAdvance(c));
    const int textMargin =
        table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    return 32 * digit + 2 * textMargin + 2;
}

std::optional<std::string> filterText(const QLineEdit* edit) {
    const QString text = edit->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
}

} // namespace

QTableWidget* placeRecordTable(QWidget* parent, const char* name, QRect place) {
    auto* table = new QTableWidget(0, 4, parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setGeometry(place);
    table->setHorizontalHeaderLabels({TJournalForm::tr("序列号"), TJournalForm::tr("结果"),
                                      TJournalForm::tr("校验"), TJournalForm::tr("时间")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    table->setColumnWidth(0, serialColumnWidth(*table));
    for (const int column : {1, 2, 3})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    return table;
}

// The journal keeps its values alike for every station, whatever its
// language; the console shows them in its own.
QString shownJournalValue(const std::string& stored) {
    static const std::pair<const char*, const char*> kShown[] = {
        {production::kProduced, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "成功")},
        {production::kFailed, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "失败")},
        {production::kAlreadyProduced,
         QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "已生产过")},
        {production::kVerified, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "校验通过")},
        {production::kMismatch, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "校验不符")},
        {production::kNotChecked, QT_TRANSLATE_NOOP("lx730::console::TJournalForm", "未校验")},
    };
    for (const auto& [value, shown] : kShown)
        if (stored == value)
            return TJournalForm::tr(shown);
    return QString::fromStdString(stored);
}

void showRecordRow(QTableWidget& table, int row, const production::JournalRecord& record) {
    QString result = shownJournalValue(record.result);
    if (record.resultCode != 0)
        result += QLatin1Char(' ') + QString::number(record.resultCode);
    const QString texts[] = {QString::fromStdString(record.serial), result,
                             shownJournalValue(record.verification),
                             QString::fromStdString(record.time)};
    for (int column = 0; column < 4; ++column)
        table.setItem(row, column, new QTableWidgetItem(texts[column]));
}

TJournalForm::TJournalForm(QWidget* owner) : TbaseForm(owner, kClientSize, tr("生产记录")) {
    setObjectName(QStringLiteral("JournalForm"));
    const QLabel* serialLabel = placeLabel(this, "Label1", tr("序列号："), 10, 14);
    edtserial = placeEdit(this, "edtserial", 70, 10, 220);
    startAfter(edtserial, serialLabel);
    const QLabel* sinceLabel = placeLabel(this, "Label2", tr("起始时间："), 300, 14);
    edtsince = placeEdit(this, "edtsince", 370, 10, 110);
    startAfter(edtsince, sinceLabel);
    edtsince->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    auto* btnfilter = placeButton(this, "btnfilter", tr("查询"), 486, 8, 70, 25);
    auto* btnexport = placeButton(this, "btnexport", tr("导出CSV"), 562, 8, 70, 25);
    tbljournal = placeRecordTable(this, "tbljournal", {10, 40, 620, 370});
    connect(btnfilter, &QPushButton::clicked, this, &TJournalForm::btnfilterClick);
    connect(btnexport, &QPushButton::clicked, this, &TJournalForm::btnexportClick);
}

void TJournalForm::btnfilterClick() {
    try {
        production::JournalFilter filter;
        filter.serial = filterText(edtserial);
        filter.since = filterText(edtsince);
        shown_ = production::openJournal(journalLocation().toStdString(),
                                         production::JournalAccess::Read)
                     ->records(filter);
    } catch (const production::JournalError& error) {
        showError(this, QString::fromStdString(error.what()));
        return;
    }
    tbljournal->setRowCount(static_cast<int>(shown_.size()));
    for (size_t row = 0; row < shown_.size(); ++row)
        showRecordRow(*tbljournal, static_cast<int>(row), shown_[row]);
}

void TJournalForm::btnexportClick() {
    const QString fileName =
        chooseSaveFile(this, QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv"));
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    std::string csv = production::journalCsvHeader();
    for (const production::JournalRecord& record : shown_)
        csv += production::journalCsvLine(record);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) !=
            static_cast<qint64>(csv.size())) {
        showError(this, tr("%1：%2").arg(fileName, file.errorString()));
        return;
    }
    file.close();
}

} // namespace lx730::console
