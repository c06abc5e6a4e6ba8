/*
 * Builds the help dialog from labels at fixed positions. Notes inside the group box are placed top
 * to bottom: each sits at its own top or just below the previous note's bottom, whichever is
 * lower. A font that needs taller lines therefore pushes later notes down instead of overlapping
 * them. The dialog paints its background in the button colour with blue text unless a note sets
 * its own colour. Its one button and the close box both close it by rejecting.
 */
#include "console/help_form.h"

#include "console/widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>

namespace lx730::console {

namespace {

// One label of the dialog: its object name, position, optional fixed size and colour, and text
// whose lines break at carriage returns.
struct Note {
    const char* name;
    int left;
    // The highest position the note may take; placeNote lowers it when the note above reaches past
    // it.
    int top;
    int width; // 0: as large as the text
    // Used only with a nonzero width, and only as a minimum against what the text needs.
    int height;
    const char* colour; // null: the dialog's blue
    QString text;
};

// Pixels kept between one note's bottom and the next note's top.
constexpr int kNoteGap = 4;

// Lines of a note break with a bare carriage return; continuation lines are
// indented to stand clear of the note's number.
QString noteLines(const QStringList& lines) {
    // For example, {"a", "b"} becomes "a", a carriage return, twelve blanks, then "b".
    return lines.join(QStringLiteral("\r            "));
}

// A note is as tall as its lines need (a font with more leading than SimSun
// needs more) and starts below the one before it.
QLabel* placeNote(QWidget* parent, const Note& note, int below = 0) {
    // QLabel breaks lines only at line feeds.
    QLabel* label = placeLabel(parent, note.name, QString(note.text).replace(u'\r', u'\n'),
                               note.left, std::max(note.top, below + kNoteGap));
    // Only notes with a width are resized. Their height is the larger of the given height and the
    // label's size hint. Zero-width notes keep the size placeLabel gives.
    if (note.width > 0)
        label->resize(note.width, std::max(note.height, label->sizeHint().height()));
    // The colour name goes straight into a style sheet, so "red" gives "color: red;".
    if (note.colour)
        label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(note.colour)));
    return label;
}

// A drawing compass with a pencil leg, in the 16 colours of old icons.
QPixmap compassPixmap() {
    // 32×32 at ratio 1, drawn in whole pixels without antialiasing.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::darkGray);
    painter.drawRect(15, 1, 2, 4);
    painter.setBrush(Qt::gray);
    painter.drawEllipse(QPoint(16, 7), 3, 3);
    // Each stroke is a colour, pen width and line. They are drawn in order, so later strokes cover
    // earlier ones where they meet.
    const struct {
        Qt::GlobalColor colour;
        int width;
        QLine line;
    } strokes[] = {
        {Qt::darkGray, 3, {15, 10, 7, 27}},    // needle leg
        {Qt::black, 1, {7, 27, 6, 30}},        // needle
        {Qt::darkGray, 3, {17, 10, 21, 18}},   // pencil holder
        {Qt::yellow, 3, {21, 18, 25, 26}},     // pencil
        {Qt::darkYellow, 2, {25, 26, 26, 29}}, // sharpened wood
        {Qt::black, 1, {26, 29, 26, 30}},      // lead
    };
    for (const auto& stroke : strokes) {
        painter.setPen(QPen(stroke.colour, stroke.width));
        painter.drawLine(stroke.line);
    }
    return pixmap;
}

} // namespace

THelpForm::THelpForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(tr("工具帮助"));
    setFixedSize(491, 392);
    QPalette look = palette();
    // The window background takes the button colour; autoFillBackground below makes the dialog
    // paint it.
    look.setColor(QPalette::Window, look.color(QPalette::Button));
    // Default text colour. Notes inside the group box without a colour of their own show in it.
    look.setColor(QPalette::WindowText, Qt::blue);
    setPalette(look);
    setAutoFillBackground(true);
    setFont(windowFont());

    auto* Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(24, 16, 32, 32);
    Image1->setPixmap(compassPixmap());

    // Width 0 keeps the label at the size of its text.
    placeNote(this, {"Label2", 88, 35, 0, 0, "black", tr("LX64 Setup 1.0版 ")});
    QLabel* Label7 = placeNote(
        this, {"Label7", 11, 66, 468, 24, "black",
               tr("    通过LX64管理工具可对加密锁参数进行设置，除单步修改锁中参数之外，还提供“单"
                  "\r锁生产”，将单步修改操作集成在一起执行，方便用户快速初始化加密锁")});
    // With wrapping on, the height becomes at least what heightForWidth needs at 468 pixels, so
    // wrapped lines are not cut off.
    Label7->setWordWrap(true);
    Label7->resize(Label7->width(),
                   std::max(Label7->height(), Label7->heightForWidth(Label7->width())));

    auto* Button1 = placeButton(this, "Button1", tr("确定"), 408, 16);
    Button1->setDefault(true);
    // Rejecting gives the same result as the close box.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);

    auto* GroupBox1 = new QGroupBox(tr("注意事项"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(12, 99, 465, 278);
    const Note notes[] = {
        {"Label1", 20, 32, 0, 0, nullptr,
         tr("1.请先“查找设备”，找到加密锁，验证管理密码后可修改加密锁其它参数")},
        {"Label4", 20, 57, 0, 0, nullptr,
         tr("2.管理密码：默认密码为：kavol，设置的最大长度为32位，修改后的密码请牢记")},
        {"Label3", 91, 79, 0, 0, "red",
         tr("管理密码具有最高权限，如果忘记只能邮寄我公司进行清零处理")},
        {"Label5", 20, 103, 0, 0, nullptr,
         tr("3.种子码：  计算登录密码时所用参数，最大长度为32位")},
        {"Label6", 20, 132, 426, 36, nullptr,
         noteLines({tr("4.登录密码：由【管理密码】+【种子码】计算得来，32位定长，种子码由用户自"),
                    tr("行定义，长度不能超过32位，输入不同的种子码计算的登录密码不"),
                    tr("同，若要计算出相同的登录密码，须管理密码、种子码一一对应")})},
        {"Label9", 20, 190, 438, 24, nullptr,
         noteLines({tr("5.软件名称：默认为32个F，用户可将软件名称或自定义编码写入，区分不同的软件"),
                    tr("对应不同的加密锁")})},
        {"Label10", 20, 230, 432, 24, nullptr,
         noteLines({tr("6.单锁生产：如果有多只锁做相同参数设置，可采用单锁生产，此操作将单只锁的"),
                    tr("全部参数设置集成在一起执行")})},
    };
    // Starting from 0, the first note sits at max(32, 4) = 32. If it is 17 pixels tall, its bottom
    // is 48, so the next note goes to max(57, 52) = 57.
    int below = 0;
    for (const Note& note : notes)
        below = placeNote(GroupBox1, note, below)->geometry().bottom();
}

void THelpForm::showEvent(QShowEvent* event) {
    // Centres on the owner each time the dialog is shown.
    centreOnOwner(this);
    QDialog::showEvent(event);
}

} // namespace lx730::console
