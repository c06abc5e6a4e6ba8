/*
 * Builds the fixed-size dialog that shows the found key's details, filled from a ConsoleState by
 * showState. Five captions run down the left; on the right are three framed value labels and two
 * read-only boxes. The captions are laid out first against the shared value column, which also
 * fixes where every value starts.
 */
#include "console/lx_info_form.h"

#include "console/console_state.h"
#include "console/widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace lx730::console {

namespace {

// Where the values start; the captions end before.
constexpr int kValueLeft = 127;

// One caption's object name, text, designed position and horizontal alignment.
struct Caption {
    const char* name;
    QString text;
    int left;
    int top;
    Qt::Alignment alignment;
};

// 240 pixels, or as wide as a whole serial (32 hexadecimal digits) needs in a
// font with wider digits.
int valueWidth(const QWidget& parent) {
    // Two frame widths plus a margin. With a frame width of 1 and digits 9 pixels wide this gives
    // 288 + 8 = 296, wider than 240. With 7-pixel digits it gives 232, so 240 stays.
    const int frames = 2 * parent.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 6;
    return std::max(240, parent.fontMetrics().horizontalAdvance(QString(32, u'0')) + frames);
}

QLabel* placeValuePanel(QWidget* parent, const char* name, int top) {
    auto* panel = placeLabel(parent, name, TlxinfoForm::tr("未知"), kValueLeft, top);
    panel->resize(valueWidth(*parent), 19);
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setAlignment(Qt::AlignCenter);
    panel->setStyleSheet(QStringLiteral("color: navy;"));
    return panel;
}

// Selectable and copyable, but out of the Tab chain: the dialog only shows.
QLineEdit* placeValueEdit(QWidget* parent, const char* name, int top) {
    QLineEdit* edit = placeEdit(parent, name, kValueLeft, top, valueWidth(*parent));
    // Read-only, and given the button colour as background so it reads as a value rather than an
    // input.
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
    return edit;
}

} // namespace

TlxinfoForm::TlxinfoForm(QWidget* owner) : TbaseForm(owner, QSize(439, 271), tr("加密锁信息")) {
    setObjectName(QStringLiteral("lxinfoForm"));
    auto* GroupBox2 = new QGroupBox(tr("加密锁信息"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(11, 11, 417, 221);

    const Caption captions[] = {
        {"Label8", tr("加密锁型号："), 44, 39, Qt::AlignLeft},
        {"Label9", tr("存储区大小："), 44, 73, Qt::AlignLeft},
        {"Label11", tr("生产日期："), 56, 108, Qt::AlignLeft},
        {"Label4", tr("加密锁序列号："), 32, 142, Qt::AlignRight},
        {"Label13", tr("加密锁识别码："), 32, 177, Qt::AlignRight},
    };
    std::vector<QLabel*> labels;
    bool moved = false;
    for (const Caption& caption : captions) {
        QLabel* label =
            placeLabel(GroupBox2, caption.name, caption.text, caption.left, caption.top);
        label->setAlignment(caption.alignment | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("color: black;"));
        endBefore(label, kValueLeft);
        // A caption that ends up anywhere but its designed left was pushed by a longer text.
        moved = moved || label->x() != caption.left;
        labels.push_back(label);
    }
    // When a longer translation moved one caption, all end at the values, not ragged.
    if (moved) {
        // Each caption moves to the value column and is then drawn back by endBefore, so their
        // right ends line up.
        for (QLabel* label : labels) {
            label->move(kValueLeft, label->y());
            endBefore(label, kValueLeft);
        }
    }
    p1 = placeValuePanel(GroupBox2, "p1", 35);
    p2 = placeValuePanel(GroupBox2, "p2", 69);
    p5 = placeValuePanel(GroupBox2, "p5", 104);
    edtguid = placeValueEdit(GroupBox2, "edtguid", 138);
    edtGetappid = placeValueEdit(GroupBox2, "edtGetappid", 173);

    auto* btnok = placeButton(this, "btnok", tr("确  定"), 353, 239);
    btnok->setDefault(true);
    // The single button only closes the dialog, so exec reports a rejection.
    connect(btnok, &QPushButton::clicked, this, &QDialog::reject);
}

void TlxinfoForm::showState(const ConsoleState& state) {
    p1->setText(state.modelText);
    p2->setText(state.zoneSizeText);
    p5->setText(state.productionDateText);
    edtguid->setText(state.serialText);
    edtGetappid->setText(state.idCodeText);
}

} // namespace lx730::console
