/*
 * Main window of the management tool. It finds the one key, verifies its management password and
 * opens a dialog for each key operation, all working on the shared ConsoleState in state_.
 * UpdateControls unlocks the buttons in stages: nothing at first, verification once a key is
 * found, then the five operations once the password is verified. shownSerial_ and idCodeLine_
 * remember what the tree shows, so a later unplug or a changed identification code can be matched
 * against it. Unplug notices from the device controller wait through whenKeysIdle until no key
 * call or flow is running.
 */
#include "console/main_form.h"

#include "console/artwork.h"
#include "console/console_settings.h"
#include "console/des_form.h"
#include "console/help_form.h"
#include "console/key_text_input.h"
#include "console/key_thread.h"
#include "console/language.h"
#include "console/lx_info_form.h"
#include "console/message_box.h"
#include "console/production_form.h"
#include "console/set_app_name_form.h"
#include "console/set_spin_form.h"
#include "console/set_storage_form.h"
#include "console/set_upin_form.h"
#include "console/widgets.h"
#include "monitor/hid_device_controller.h"

#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTreeWidget>

namespace lx730::console {

namespace {

// The fixed client area. The banner, group box and bottom buttons are placed in it by absolute
// coordinates.
const QSize kClientSize{592, 472};
// Room enough for a password of the usual length, beside its label.
constexpr int kPasswordBoxWidth = 120;

QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, const QIcon& icon) {
    auto* item = new QTreeWidgetItem(parent, QStringList{text});
    item->setIcon(0, icon);
    return item;
}

// Opens a dialog for one modal showing and destroys it afterwards.
template <typename Dialog, typename... Args> int showModal(Args&&... args) {
    // Lives on the stack, so the dialog is destroyed as soon as exec returns.
    Dialog dialog(std::forward<Args>(args)...);
    return dialog.exec();
}

// The key gone: said after the code instead of nothing.
QString removalNotice(int32_t code) {
    // Empty for every other code, so an ordinary failure shows only its code.
    return meansKeyRemoved(code) ? QStringLiteral("\r\r") + failureAdvice(code) : QString();
}

} // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(tr("LX730管理工具"));
    setFixedSize(kClientSize);
    centreOnScreen();
    applyConsoleLook(this);
    buildBanner();
    buildControls();
    setTabOrder();
    showInitialTree();
    // Every key button starts disabled until a search finds a key.
    UpdateControls(LockAll);

    HidDeviceController1 = new THidDeviceController(this);
    HidDeviceController1->setObjectName(QStringLiteral("HidDeviceController1"));
    // Registered after the controls exist, because the handler's search redraws the tree and sets
    // the buttons.
    HidDeviceController1->setOnDeviceUnplug(
        [this](THidDevice& device) { HidDeviceController1DeviceUnplug(device); });
    TreeView->setFocus();
}

TMainForm::~TMainForm() = default;

// Where it opens, with or without a window manager.
void TMainForm::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Offsets by the window's own centre so that its middle sits on the middle of the available
    // area.
    move(screen->availableGeometry().center() - rect().center());
}

void TMainForm::buildBanner() {
    auto* pnlBanner = new QFrame(this);
    pnlBanner->setObjectName(QStringLiteral("pnlBanner"));
    pnlBanner->setFrameStyle(QFrame::Box | QFrame::Sunken);
    pnlBanner->setGeometry(0, 0, kClientSize.width(), 72);
    auto* Image1 = new QLabel(pnlBanner);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(pnlBanner->contentsRect());
    // Drawn for the label's size and the screen's pixel ratio, so the banner stays sharp on scaled
    // displays.
    Image1->setPixmap(bannerPixmap(Image1->size(), devicePixelRatioF()));
    auto* Label1 = placeLabel(pnlBanner, "Label1", tr("LX730管理工具 2.2版"), 466, 51);
    Label1->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    // Keeps a longer translated version text inside the banner frame.
    endBefore(Label1, pnlBanner->contentsRect().right());
}

void TMainForm::buildControls() {
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(0, 72, kClientSize.width(), 361);

    btnfind = placeButton(GroupBox1, "btnfind", tr("查找设备"), 8, 13, 100);
    QLabel* Label3 = placeLabel(GroupBox1, "Label3", tr("输入管理密码："), 145, 21);
    edtspin = placeEdit(GroupBox1, "edtspin", 230, 17, 220);
    edtspin->setEchoMode(QLineEdit::Password);
    limitToKeyText(edtspin);
    edtspin->setText(defaultManagementPassword());
    btncheckspin = placeButton(GroupBox1, "btncheckspin", tr("验证管理密码"), 461, 14, 120);
    btnsetspin = placeButton(GroupBox1, "btnsetspin", tr("1.修改管理密码"), 461, 49, 120);
    btnsetappname = placeButton(GroupBox1, "btnsetappname", tr("2.修改  识别码"), 461, 83, 120);
    btnsetUPin = placeButton(GroupBox1, "btnsetUPin", tr("3.修改登录密码"), 461, 117, 120);
    btnstorage = placeButton(GroupBox1, "btnstorage", tr("4.存储区 读 写"), 461, 151, 120);
    btn3des = placeButton(GroupBox1, "btn3des", tr("5.3DES算法设置"), 461, 185, 120);

    TreeView = new QTreeWidget(GroupBox1);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setGeometry(9, 49, 440, 302);
    TreeView->setHeaderHidden(true);
    TreeView->setIndentation(19);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    TreeView->setExpandsOnDoubleClick(false);
    // The viewport is filtered rather than the tree, because mouse events arrive there;
    // eventFilter handles them.
    TreeView->viewport()->installEventFilter(this);
    fitButtonColumn();
    // A column widened for longer captions leaves the password box less room:
    // its label moves left towards the find button before the box narrows.
    const int shortfall =
        Label3->geometry().right() + kPasswordBoxWidth - edtspin->geometry().right();
    // Say Label3 ends at 229. If the password box still ends at 428, the shortfall is 229 + 120 −
    // 428 = −79 and nothing moves. If the box was cut to end at 330, the label moves 19 pixels
    // left, but never nearer than 12 pixels past the find button's right edge.
    if (shortfall > 0)
        Label3->move(std::max(Label3->x() - shortfall, btnfind->geometry().right() + 12),
                     Label3->y());
    startAfter(edtspin, Label3);

    btnhelp = placeButton(this, "btnhelp", tr("帮  助"), 270, 440);
    btnhelp->hide();
    btnproduce = placeButton(this, "btnproduce", tr("单锁生产"), 425, 440);
    btnexit = placeButton(this, "btnexit", tr("退  出"), 508, 440);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape goes through the exit button's click, so it takes exactly the same path as clicking
    // the button.
    connect(escape, &QShortcut::activated, btnexit, &QPushButton::click);

    const std::pair<QPushButton*, void (TMainForm::*)()> handlers[] = {
        {btnfind, &TMainForm::btnfindClick},       {btncheckspin, &TMainForm::btncheckspinClick},
        {btnsetspin, &TMainForm::btnsetspinClick}, {btnsetappname, &TMainForm::btnsetappnameClick},
        {btnsetUPin, &TMainForm::btnsetUPinClick}, {btnstorage, &TMainForm::btnstorageClick},
        {btn3des, &TMainForm::btn3desClick},       {btnhelp, &TMainForm::btnhelpClick},
        {btnproduce, &TMainForm::btnproduceClick}, {btnexit, &TMainForm::btnexitClick},
    };
    for (const auto& [button, handler] : handlers)
        connect(button, &QPushButton::clicked, this, handler);
    // Enter verifies even while the verify button is disabled.
    connect(edtspin, &QLineEdit::returnPressed, this, &TMainForm::btncheckspinClick);
}

// Captions wider than the column widen it leftwards, every button to the
// widest (placeButton may have grown some already); the tree and the password
// box give way, keeping their gap to the column.
void TMainForm::fitButtonColumn() {
    QPushButton* const column[] = {btncheckspin, btnsetspin, btnsetappname,
                                   btnsetUPin,   btnstorage, btn3des};
    // With the buttons as designed, right is 461 + 120 − 1 = 580 and the gap is 461 − 449 = 12. If
    // the widest caption needs 140, every button becomes 140 wide from x 441 and reach is 581 −
    // 140 − 12 = 429. The tree then narrows to 420 and the password box to 199.
    const int right = btncheckspin->geometry().right();
    const int gap = btncheckspin->x() - (TreeView->geometry().right() + 1);
    int width = 0;
    for (QPushButton* button : column)
        width = std::max({width, button->width(), button->sizeHint().width()});
    for (QPushButton* button : column)
        button->setGeometry(right + 1 - width, button->y(), width, button->height());
    const int reach = right + 1 - width - gap;
    for (QWidget* neighbour : {static_cast<QWidget*>(TreeView), static_cast<QWidget*>(edtspin)})
        if (neighbour->geometry().right() + 1 > reach)
            neighbour->resize(reach - neighbour->x(), neighbour->height());
}

void TMainForm::setTabOrder() {
    QWidget* const order[] = {btnsetspin, btnsetappname, btnsetUPin,   btnstorage,
                              btn3des,    TreeView,      btncheckspin, edtspin,
                              btnfind,    btnexit,       btnhelp,      btnproduce};
    // Links each widget to the next, giving one chain from the operation buttons through the tree
    // and password controls to the bottom row.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

// Every change of the tree starts here: what it showed is gone.
void TMainForm::clearTree() {
    TreeView->clear();
    shownSerial_.clear();
    // clear deletes the items, so a kept pointer to the identification line would dangle.
    idCodeLine_ = nullptr;
}

void TMainForm::showInitialTree() {
    clearTree();
    addNode(TreeView->invisibleRootItem(), tr("请查找设备，只支持单锁设置"), boxIcon());
}

void TMainForm::showFoundTree() {
    clearTree();
    // The root shows the identification code and the last line repeats it, so a changed code must
    // update both.
    QTreeWidgetItem* root = addNode(TreeView->invisibleRootItem(), state_.idCodeText, boxIcon());
    const QString lines[] = {
        tr("加密锁型号：    ") + state_.modelText,
        tr("存储区大小：    ") + state_.zoneSizeText,
        tr("生产日期：      ") + state_.productionDateText,
        tr("加密锁序列号：  ") + state_.serialText,
    };
    for (const QString& line : lines)
        addNode(root, line, checkIcon());
    // Kept so btnsetappnameClick can rewrite this line and its parent after the code changes.
    idCodeLine_ = addNode(root, idCodeLineText(), checkIcon());
    root->setExpanded(true);
    TreeView->setCurrentItem(root->child(0));
    // Set only here, so an unplug is compared only against a key the tree actually shows.
    shownSerial_ = state_.serialText;
}

QString TMainForm::idCodeLineText() const {
    return tr("加密锁识别码：  ") + state_.idCodeText;
}

// Another key may now be current, perhaps with the same identification code:
// the user searches again to see it rather than have it slipped in.
void TMainForm::showKeyRemoved() {
    clearTree();
    addNode(TreeView->invisibleRootItem(), tr("加密锁已被拔出，请重新查找设备！"), boxIcon());
    UpdateControls(LockAll);
}

void TMainForm::searchAfterUnplug() {
    // Copied first, because btnfindClick clears the tree and shownSerial_ on both success and
    // failure.
    const QString shownSerial = shownSerial_;
    btnfindClick();
    // The shown key counts as still present only if the search succeeded with the same serial. A
    // different key, even one with the same identification code, counts as a removal.
    const bool shownKeyRemains = state_.lastResult == 0 && state_.serialText == shownSerial;
    // When no key was shown, the search's own result stays on screen: the found tree or the
    // not-found line.
    if (!shownSerial.isEmpty() && !shownKeyRemains)
        showKeyRemoved();
}

void TMainForm::UpdateControls(UpdateMode mode) {
    QPushButton* const operations[] = {btnsetspin, btnsetUPin, btnsetappname, btnstorage, btn3des};
    // Each mode switches on or off only what it names, so callers combine them: LockAll first,
    // then AllowLogin, as btnfindClick does.
    switch (mode) {
    case LockAll:
        btncheckspin->setEnabled(false);
        for (QPushButton* button : operations)
            button->setEnabled(false);
        break;
    case AllowLogin:
        btncheckspin->setEnabled(true);
        break;
    case AllowOperations:
        for (QPushButton* button : operations)
            button->setEnabled(true);
        break;
    case ShowNotFound: {
        clearTree();
        QTreeWidgetItem* notFound =
            addNode(TreeView->invisibleRootItem(), tr("未找到请插锁重试！"), boxIcon());
        // Retrying helps only once the program holding the lock lets go: the lock is named.
        if (state_.searchLockTrouble != LockTrouble::None) {
            // The lock trouble becomes a child line under the not-found node, in the language the
            // library was told.
            addNode(notFound,
                    QString::fromStdString(
                        lockTroubleMessage(state_.searchLockTrouble, libraryLanguage())),
                    QIcon());
            notFound->setExpanded(true);
        }
        break;
    }
    }
}

void TMainForm::ReportResult(const QString& successText, const QString& failureText) {
    // On failure the text carries the code. Removal advice is added only for codes that mean the
    // key is gone.
    if (state_.lastResult == 0)
        showSuccess(this, successText);
    else
        showError(this, failureText + tr("　错误码：") + QString::number(state_.lastResult) +
                            removalNotice(state_.lastResult));
}

void TMainForm::btnfindClick() {
    // A nonzero result leaves nothing usable: the tree shows not found and every button is locked.
    if (findCurrentKey(state_) != 0) {
        UpdateControls(ShowNotFound);
        UpdateControls(LockAll);
        return;
    }
    UpdateControls(LockAll);
    UpdateControls(AllowLogin);
    showFoundTree();
}

void TMainForm::btncheckspinClick() {
    // A search for an unplugged key waits until the buttons below are settled.
    const KeyFlow flow;
    verifyManagementPassword(state_, edtspin->text());
    ReportResult(tr("验证管理密码成功"), tr("验证管理密码失败"));
    if (state_.lastResult == 0) {
        UpdateControls(AllowOperations);
    } else {
        // A failed verification locks the operations again but leaves verify enabled for another
        // attempt.
        UpdateControls(LockAll);
        btncheckspin->setEnabled(true);
    }
}

void TMainForm::btnsetspinClick() {
    showModal<TSetSPinForm>(this, state_);
}

void TMainForm::btnsetappnameClick() {
    // The tree may no longer show the key: it was removed while the dialog was open.
    if (showModal<TSetAPPNameForm>(this, state_) != QDialog::Accepted || !idCodeLine_)
        return;
    // Updated in place, without redrawing the tree, so expansion and selection stay as they were.
    idCodeLine_->parent()->setText(0, state_.idCodeText);
    idCodeLine_->setText(0, idCodeLineText());
}

void TMainForm::btnsetUPinClick() {
    showModal<TSetUPinForm>(this, state_);
}

void TMainForm::btnstorageClick() {
    showModal<TSetstorageForm>(this, state_);
}

void TMainForm::btn3desClick() {
    showModal<TDESForm>(this, state_);
}

void TMainForm::btnhelpClick() {
    showModal<THelpForm>(this);
}

// The production window's key searches invalidate this window's handles.
void TMainForm::btnproduceClick() {
    showProductionWindow(this);
    // Searches again on return, so state_ and the tree hold a handle found after the production
    // window's own searches.
    btnfindClick();
}

void TMainForm::btnexitClick() {
    close();
}

void TMainForm::showInformationDialog() {
    TlxinfoForm dialog(this);
    dialog.showState(state_);
    dialog.exec();
}

void TMainForm::TreeViewDblClick(QPoint pos) {
    // Fewer than two nodes means only a message line is shown: the initial, not-found or removed
    // line. A double-click anywhere then starts a search.
    int nodes = 0;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        ++nodes;
    if (nodes < 2) {
        btnfindClick();
        return;
    }
    QTreeWidgetItem* node = TreeView->itemAt(pos);
    // Otherwise the information dialog opens only for a double-click on the current node; empty
    // space or another line does nothing.
    if (node && node == TreeView->currentItem())
        showInformationDialog();
}

// Only removals with the LX730 product ID lead to a search; other devices' removals are ignored.
void TMainForm::HidDeviceController1DeviceUnplug(THidDevice& HidDev) {
    // Not in the middle of another operation: the search starts once it has ended.
    if (HidDev.Attributes().ProductID == LX730_PRODUCT_ID)
        whenKeysIdle(this, [this] { searchAfterUnplug(); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // The tree's own double-click signal fires only on nodes; empty space counts too.
    if (watched == TreeView->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        TreeViewDblClick(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Returning true consumes the event, so the tree's own double-click handling does not run
        // as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lx730::console
