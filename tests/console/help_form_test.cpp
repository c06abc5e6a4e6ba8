// THelpForm: its fixed texts, look and ways out.
#include "console/help_form.h"
#include "console/widgets.h"
#include "key_dialog_test.h"

#include <QGroupBox>
#include <QLabel>

namespace lx730::console::testing {

// Each slot gets a fresh owner window and help dialog from init; cleanup resets them in the
// reverse order.
class HelpFormTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void showsTheNotes_data();
    void showsTheNotes();
    void hasTheFixedLook();
    void opensCentredOnItsOwner();
    void leavingRejects_data();
    void leavingRejects();

  private:
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<THelpForm> dialog;
    std::unique_ptr<FinishedResults> finished;
};

void HelpFormTest::init() {
    owner = std::make_unique<QWidget>();
    // A known owner frame gives the centring test a fixed point to compare with.
    owner->setGeometry(100, 80, 592, 472);
    owner->show();
    dialog = std::make_unique<THelpForm>(owner.get());
    finished = std::make_unique<FinishedResults>(*dialog);
    QVERIFY(showActive(*dialog));
}

void HelpFormTest::cleanup() {
    finished.reset();
    dialog.reset();
    owner.reset();
}

void HelpFormTest::showsTheNotes_data() {
    // Texts as written, lines broken by a bare carriage return; a label shows
    // them with the carriage returns turned into line feeds.
    // parent: empty for the dialog itself; size: empty where the text decides it.
    QTest::addColumn<QByteArray>("parent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QColor>("colour");
    // An empty name in the parent column means the label sits directly on the dialog.
    const QByteArray dialogName;
    const QByteArray notes("GroupBox1");
    const QColor blue = Qt::blue;
    const QColor black = Qt::black;
    // A zero size means only the position is checked, the text deciding the size.
    QTest::newRow("Label2") << dialogName << QStringLiteral("LX64 Setup 1.0版 ")
                            << QRect(88, 35, 0, 0) << black;
    QTest::newRow("Label7")
        << dialogName
        << QStringLiteral(
               "    通过LX64管理工具可对加密锁参数进行设置，除单步修改锁中参数之外，还提供“单"
               "\r锁生产”，将单步修改操作集成在一起执行，方便用户快速初始化加密锁")
        << QRect(11, 66, 468, 24) << black;
    QTest::newRow("Label1")
        << notes
        << QStringLiteral("1.请先“查找设备”，找到加密锁，验证管理密码后可修改加密锁其它参数")
        << QRect(20, 32, 0, 0) << blue;
    QTest::newRow("Label4")
        << notes
        << QStringLiteral("2.管理密码：默认密码为：kavol，设置的最大长度为32位，修改后的密码请牢记")
        << QRect(20, 57, 0, 0) << blue;
    QTest::newRow("Label3") << notes
                            << QStringLiteral(
                                   "管理密码具有最高权限，如果忘记只能邮寄我公司进行清零处理")
                            << QRect(91, 79, 0, 0) << QColor(Qt::red);
    QTest::newRow("Label5") << notes
                            << QStringLiteral("3.种子码：  计算登录密码时所用参数，最大长度为32位")
                            << QRect(20, 103, 0, 0) << blue;
    QTest::newRow("Label6")
        << notes
        << QStringLiteral("4.登录密码：由【管理密码】+【种子码】计算得来，32位定长，种子码由用户自"
                          "\r            行定义，长度不能超过32位，输入不同的种子码计算的登录密码不"
                          "\r            同，若要计算出相同的登录密码，须管理密码、种子码一一对应")
        << QRect(20, 132, 426, 36) << blue;
    QTest::newRow("Label9")
        << notes
        << QStringLiteral(
               "5.软件名称：默认为32个F，用户可将软件名称或自定义编码写入，区分不同的软件"
               "\r            对应不同的加密锁")
        << QRect(20, 190, 438, 24) << blue;
    QTest::newRow("Label10")
        << notes
        << QStringLiteral("6.单锁生产：如果有多只锁做相同参数设置，可采用单锁生产，此操作将单只锁的"
                          "\r            全部参数设置集成在一起执行")
        << QRect(20, 230, 432, 24) << blue;
}

void HelpFormTest::showsTheNotes() {
    QFETCH(QByteArray, parent);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(QColor, colour);
    // Each row's tag is the object name of the label it checks.
    auto* label = child<QLabel>(dialog.get(), QTest::currentDataTag());
    // The label shows each bare carriage return as a line feed.
    QCOMPARE(label->text(), QString(text).replace(u'\r', u'\n'));
    QWidget* expectedParent =
        parent.isEmpty() ? dialog.get() : child<QWidget>(dialog.get(), parent.constData());
    QCOMPARE(label->parentWidget(), expectedParent);
    QCOMPARE(label->pos(), geometry.topLeft());
    // A zero-size rectangle is empty, so labels sized by their text skip the size check.
    if (!geometry.isEmpty())
        QCOMPARE(label->size(), geometry.size());
    QCOMPARE(label->palette().color(QPalette::WindowText), colour);
}

void HelpFormTest::hasTheFixedLook() {
    QCOMPARE(dialog->windowTitle(), QStringLiteral("工具帮助"));
    // Equal minimum and maximum sizes fix the dialog at 491 by 392.
    QCOMPARE(dialog->minimumSize(), QSize(491, 392));
    QCOMPARE(dialog->maximumSize(), QSize(491, 392));
    QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                       Qt::WindowContextHelpButtonHint)));
    QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    // The window background takes the button colour.
    QCOMPARE(dialog->palette().color(QPalette::Window), dialog->palette().color(QPalette::Button));
    QCOMPARE(dialog->font(), consoleFont());
    auto* notes = child<QGroupBox>(dialog.get(), "GroupBox1");
    QCOMPARE(notes->title(), QStringLiteral("注意事项"));
    QCOMPARE(notes->geometry(), QRect(12, 99, 465, 278));
    QCOMPARE(notes->palette().color(QPalette::WindowText), QColor(Qt::blue));
    auto* image = child<QLabel>(dialog.get(), "Image1");
    QCOMPARE(image->geometry(), QRect(24, 16, 32, 32));
    QCOMPARE(image->pixmap().size(), QSize(32, 32));
    QCOMPARE(child<QPushButton>(dialog.get(), "Button1")->text(), QStringLiteral("确定"));
}

void HelpFormTest::opensCentredOnItsOwner() {
    // Centres are compared on frame geometry, so the title bar counts in both.
    QCOMPARE(dialog->frameGeometry().center(), owner->frameGeometry().center());
}

void HelpFormTest::leavingRejects_data() {
    // Every way out the helper supplies, with Button1 as the dialog's button, must finish the
    // dialog as rejected.
    addLeavingRows("Button1");
}

void HelpFormTest::leavingRejects() {
    QFETCH(LeaveAction, leave);
    leave(*dialog);
    QCOMPARE((*finished)(), QList<int>{QDialog::Rejected});
}

} // namespace lx730::console::testing

QTEST_MAIN(lx730::console::testing::HelpFormTest)
#include "help_form_test.moc"
