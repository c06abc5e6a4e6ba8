#include "console/message_box.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace lx730::console {

namespace {

// The sources are marked where used, for lupdate.
QString boxText(const char* source) {
    return QCoreApplication::translate("lx730::console::MessageBox", source);
}

MessageBoxHandler& installedHandler() {
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::NoIcon:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

// Room the window frame needs besides the caption text: the icon, the close
// box and margins, generously, as the window system draws them.
constexpr int kTitleBarRoom = 120;

// A box sizes itself to its text; a short text would cut the caption short.
void keepCaptionWhole(QMessageBox& box, const QString& caption) {
    // Title bars commonly use a bold face of the window's font.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int width = metrics.horizontalAdvance(caption) + kTitleBarRoom;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

// True when the box was answered Yes.
bool present(const MessageBoxRequest& request) {
    if (const auto& handler = installedHandler())
        return handler(request);
    const bool yesNo = request.buttons == MessageButtons::YesNo;
    // The texts break lines with bare carriage returns, which some styles show as spaces.
    QMessageBox box(boxIcon(request.icon), request.caption,
                    QString(request.text).replace(QChar('\r'), QChar('\n')),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, request.owner);
    keepCaptionWhole(box, request.caption);
    if (yesNo) {
        // The console's language, whatever the system's.
        box.button(QMessageBox::Yes)->setText(request.answers.value(0));
        box.button(QMessageBox::No)->setText(request.answers.value(1));
    }
    return box.exec() == QMessageBox::Yes;
}

} // namespace

void showMessage(const MessageBoxRequest& request) {
    present(request);
}

void showSuccess(QWidget* owner, const QString& text) {
    showMessage({owner, text, boxText(QT_TRANSLATE_NOOP("lx730::console::MessageBox", "操作提示")),
                 MessageIcon::Information});
}

void showError(QWidget* owner, const QString& text) {
    showMessage({owner, text, boxText(QT_TRANSLATE_NOOP("lx730::console::MessageBox", "错误提示")),
                 MessageIcon::Error});
}

void showFailure(QWidget* owner, const QString& text) {
    showMessage({owner, withFullStop(text), applicationTitle(), MessageIcon::Error});
}

QString applicationTitle() {
    return QCoreApplication::translate("lx730::console::TMainForm", "LX730管理工具");
}

void showIfFailed(QWidget* owner, const Status& status) {
    if (!status)
        showFailure(owner, QString::fromStdString(status.message()));
}

bool succeeded(QWidget* owner, const Status& status) {
    showIfFailed(owner, status);
    return status.ok();
}

QString withFullStop(const QString& text) {
    static const QString kChinesePunctuation = QStringLiteral("。！？，；：）");
    if (text.isEmpty() || text.back() <= u'.' || kChinesePunctuation.contains(text.back()))
        return text;
    // The stop of the sentence's own script, whatever the console's language.
    return text + (text.back().script() == QChar::Script_Han ? u'。' : u'.');
}

bool askYesNo(QWidget* owner, const QString& text, const QString& caption) {
    return present({owner,
                    text,
                    caption,
                    MessageIcon::Question,
                    MessageButtons::YesNo,
                    {boxText(QT_TRANSLATE_NOOP("lx730::console::MessageBox", "是(&Y)")),
                     boxText(QT_TRANSLATE_NOOP("lx730::console::MessageBox", "否(&N)"))}});
}

void setMessageBoxHandler(MessageBoxHandler handler) {
    installedHandler() = std::move(handler);
}

} // namespace lx730::console
