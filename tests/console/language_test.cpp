// Which language the console speaks, and that its windows speak it: English
// from the built-in translation, Chinese as the sources write it.
#include "console/file_dialog.h"
#include "console/hex_byte_editor.h"
#include "console/key_text_input.h"
#include "console/language.h"
#include "console/lx_info_form.h"
#include "console/main_form.h"
#include "console/message_box.h"
#include "console/widgets.h"
#include "device/exchange_lock_trouble.h"
#include "every_window.h"
#include "support/console_test.h"
#include "support/fake_platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

using namespace lx730::console;
using lx730::chooseLanguage;
using lx730::configuredLanguage;
using lx730::UiLanguage;
using lx730::console::testing::child;
using lx730::console::testing::MessageBoxRecorder;

// Registers UiLanguage with the meta-type system so it can serve as a QTest data column and be
// read with QFETCH.
Q_DECLARE_METATYPE(lx730::UiLanguage)

namespace {

void writeLanguageSetting(const QString& value) {
    // Writes the user-scope INI settings of organisation lx730, application console. A null value
    // removes the ui/language key altogether. An empty but non-null string would be stored as an
    // empty value instead.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("lx730"),
                       QStringLiteral("console"));
    if (value.isNull())
        settings.remove(QStringLiteral("ui/language"));
    else
        settings.setValue(QStringLiteral("ui/language"), value);
}

// One row for each checked widget: its object name and its expected caption in each language, held
// as UTF-8 literals.
struct WidgetText {
    const char* objectName;
    const char* chinese;
    const char* english;
};

// The main window as it opens; the Chinese are the texts its sources hold.
const WidgetText kMainWindowTexts[] = {
    {"btnfind", "查找设备", "&Find key"},
    {"btncheckspin", "验证管理密码", "&Verify password"},
    {"btnsetspin", "1.修改管理密码", "1. Change &management password…"},
    {"btnsetappname", "2.修改  识别码", "2. Change &identification code…"},
    {"btnsetUPin", "3.修改登录密码", "3. Set &login password…"},
    {"btnstorage", "4.存储区 读 写", "4. &Storage zones…"},
    {"btn3des", "5.3DES算法设置", "5. &3DES key and test…"},
    {"btnhelp", "帮  助", "&Help"},
    {"btnproduce", "单锁生产", "&Production…"},
    {"btnexit", "退  出", "E&xit"},
    {"Label3", "输入管理密码：", "Management password:"},
    {"Label1", "LX730管理工具 2.2版", "LX730 Management Tool 2.2"},
};

// Falls back to the widget's class name when the widget has no object name, so unnamed labels
// still show what they are.
QString nameOf(const QWidget* widget) {
    return widget->window()->metaObject()->className() + QStringLiteral(" ") +
           (widget->objectName().isEmpty() ? widget->metaObject()->className()
                                           : widget->objectName());
}

// A label's lines fit the widget's contents across and down; a push
// button's caption keeps clear of its border.
void verifyTextFits(const QWidget* widget) {
    // Widgets other than labels, line edits and buttons keep an empty text, which has zero width
    // and passes. The width available starts as the contents rectangle.
    QString text;
    int room = widget->contentsRect().width();
    // Word-wrapped labels are skipped here because their lines are broken to fit. Only their
    // height is checked below.
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->wordWrap()) {
        text = label->text();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        // A line edit's text stays clear of its frame by two pixels each side.
        text = edit->text();
        // Takes off the frame on both sides plus two pixels each side. With a frame width of 2 and
        // a contents width of 200, the room is 200 - (4 + 4) = 192.
        room -= 2 * widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
        // A flat button draws no border, so it keeps the whole width. Other push buttons give up
        // the margins that captionMargins reports.
        if (const auto* push = qobject_cast<const QPushButton*>(widget); push && !push->isFlat())
            room -= captionMargins(*push);
    }
    // The & markers are removed because they are drawn as underlines, not as characters. Each line
    // is then measured separately, since a caption may span several.
    const QStringList lines = text.remove(u'&').split(u'\n');
    for (const QString& line : lines)
        QVERIFY2(widget->fontMetrics().horizontalAdvance(line) <= room,
                 qPrintable(nameOf(widget) + QStringLiteral(" clips \"") + line + u'"'));
    // A label's lines, or its wrapped text, fit its height too.
    const auto* label = qobject_cast<const QLabel*>(widget);
    // Labels that show a picture have no text to measure. For wrapped text, heightForWidth at the
    // current width gives the needed height. For other text, size() counts one line per newline.
    if (label && label->pixmap().isNull()) {
        const int height = label->wordWrap() ? label->heightForWidth(label->width())
                                             : label->fontMetrics().size(0, label->text()).height();
        QVERIFY2(height <= label->contentsRect().height(),
                 qPrintable(nameOf(widget) + QStringLiteral(" cuts off lines of \"") +
                            label->text() + u'"'));
    }
}

// No visible control covers a sibling, and each text fits its control.
void verifyControlsLieApart(const QWidget* parent) {
    // Only direct children are taken, because geometry is relative to the parent and only siblings
    // can cover each other. The recursion below handles each deeper level.
    QList<QWidget*> controls = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Pictures lie under what is drawn on them.
    controls.removeIf([](const QWidget* control) {
        const auto* label = qobject_cast<const QLabel*>(control);
        // Hidden widgets take no room. Child windows such as dialogs are top-level and are not
        // laid out inside this parent.
        return control->isHidden() || control->isWindow() || (label && !label->pixmap().isNull());
    });
    // Each pair is compared once, with j always after i, so n controls give n(n-1)/2 checks. Each
    // control's own text is checked as well.
    for (qsizetype i = 0; i < controls.size(); ++i) {
        verifyTextFits(controls[i]);
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                     qPrintable(nameOf(controls[i]) + QStringLiteral(" overlaps ") +
                                nameOf(controls[j])));
        // The recursion stops at scroll areas. Their viewport, scroll bars and headers are placed
        // by Qt, not by the console's layout.
        if (!qobject_cast<QAbstractScrollArea*>(controls[i]))
            verifyControlsLieApart(controls[i]);
    }
}

// Counts Han characters, the CJK symbols and punctuation block (U+3000 to U+303F, for example the
// ideographic space) and the fullwidth forms (U+FF00 to U+FFEF, for example the fullwidth colon).
bool hasChinese(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t code = c.unicode();
        return c.script() == QChar::Script_Han || (code >= 0x3000 && code <= 0x303F) ||
               (code >= 0xFF00 && code <= 0xFFEF);
    });
}

// Latin letters besides file names and the names that both languages write
// alike.
bool hasLatinWords(QString text) {
    // Static, so the pattern is compiled once. It strips any run of characters up to ".dat" that
    // holds no space or colon, the names listed, and the standalone words IV, CSV and F. For
    // example, "LX730 3DES" leaves no Latin letters.
    static const QRegularExpression names(
        QStringLiteral("[^\\s:]*\\.dat|LX730|LX64|3DES|\\bIV\\b|\\bCSV\\b|kavol|\\bF\\b"));
    text.remove(names);
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.isLetter() && c.script() == QChar::Script_Latin; });
}

// A window's caption and the texts of its labels, buttons, group boxes, tree and headers.
QStringList shownTexts(const QWidget& window) {
    // Starts with the window title and walks all descendants. removeAll(QString()) also drops
    // empty strings, because QString compares null and empty as equal, so blank captions are not
    // checked.
    QStringList texts{window.windowTitle()};
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QGroupBox* group : window.findChildren<QGroupBox*>())
        texts << group->title();
    for (const QTreeWidget* tree : window.findChildren<QTreeWidget*>())
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
            texts << (*it)->text(0);
    for (const QTableWidget* table : window.findChildren<QTableWidget*>())
        for (int column = 0; column < table->columnCount(); ++column)
            if (const QTableWidgetItem* header = table->horizontalHeaderItem(column))
                texts << header->text();
    texts.removeAll(QString());
    return texts;
}

} // namespace

class LanguageTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row gives a stored setting, the system's list of UI languages in order of preference,
    // and the language expected.
    void choice_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<UiLanguage>("expected");
        const auto chinese = UiLanguage::Chinese;
        const auto english = UiLanguage::English;
        // A null string stands for a settings file with no language entry.
        const QString none;
        // The system decides when the settings file does not.
        QTest::newRow("zh-CN") << none << QStringList{"zh-CN", "zh"} << chinese;
        QTest::newRow("zh-Hant-TW") << none << QStringList{"zh-Hant-TW"} << chinese;
        QTest::newRow("zh_SG.UTF-8") << none << QStringList{"zh_SG.UTF-8"} << chinese;
        QTest::newRow("C") << none << QStringList{"C"} << chinese;
        QTest::newRow("C.UTF-8") << none << QStringList{"C.UTF-8"} << chinese;
        QTest::newRow("POSIX") << none << QStringList{"POSIX"} << chinese;
        QTest::newRow("no language") << none << QStringList{} << chinese;
        QTest::newRow("en-US") << none << QStringList{"en-US", "en"} << english;
        QTest::newRow("de-DE") << none << QStringList{"de-DE", "de"} << english;
        QTest::newRow("ja-JP") << none << QStringList{"ja-JP"} << english;
        // Only the first system language decides. A Chinese entry later in the list is ignored,
        // and any first language that is not Chinese gives English.
        QTest::newRow("first one counts") << none << QStringList{"fr-FR", "zh-CN"} << english;
        QTest::newRow("Chinese first") << none << QStringList{"zh-CN", "en-US"} << chinese;
        // The settings file overrides the system.
        QTest::newRow("zh over en-US") << "zh" << QStringList{"en-US"} << chinese;
        QTest::newRow("en over zh-CN") << "en" << QStringList{"zh-CN"} << english;
        QTest::newRow("en over C") << "en" << QStringList{"C"} << english;
        QTest::newRow("zh_CN over de") << "zh_CN" << QStringList{"de-DE"} << chinese;
        QTest::newRow("en-GB over zh") << "en-GB" << QStringList{"zh-CN"} << english;
        QTest::newRow("upper case") << "EN" << QStringList{"zh-CN"} << english;
        // A language the console has no texts in leaves the choice to the system.
        QTest::newRow("fr, system zh") << "fr" << QStringList{"zh-CN"} << chinese;
        QTest::newRow("fr, system en") << "fr" << QStringList{"en-US"} << english;
        QTest::newRow("blank, system en") << " " << QStringList{"en-US"} << english;
    }

    void choice() {
        QFETCH(QString, setting);
        QFETCH(QStringList, uiLanguages);
        QFETCH(UiLanguage, expected);
        // chooseLanguage takes both inputs as arguments, so these rows touch neither the settings
        // file nor the process locale.
        QCOMPARE(chooseLanguage(setting, uiLanguages), expected);
    }

    // The tests run in the C locale (lx730_qtest), which is Chinese without a setting.
    void settingsFile_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<UiLanguage>("expected");
        QTest::newRow("none") << QString() << UiLanguage::Chinese;
        QTest::newRow("en") << QStringLiteral("en") << UiLanguage::English;
        QTest::newRow("zh") << QStringLiteral("zh") << UiLanguage::Chinese;
    }

    void settingsFile() {
        QFETCH(QString, value);
        QFETCH(UiLanguage, expected);
        // Writes the real user settings file, then reads it back through configuredLanguage. The
        // "none" row removes the key, so the C locale decides.
        writeLanguageSetting(value);
        QCOMPARE(configuredLanguage(), expected);
        // Removes the key again so later slots and runs start with no setting.
        writeLanguageSetting(QString());
    }

    // The other _data slots reuse these two rows, so each of those tests runs once in each
    // language.
    void mainWindowTexts_data() {
        QTest::addColumn<UiLanguage>("language");
        QTest::newRow("Chinese") << UiLanguage::Chinese;
        QTest::newRow("English") << UiLanguage::English;
    }

    void mainWindowTexts() {
        QFETCH(UiLanguage, language);
        const bool english = language == UiLanguage::English;
        // The translation is installed before the form is built, and each slot installs its own
        // language.
        QVERIFY(installTranslations(*qApp, language));
        const lx730::testing::FakePlatform platform;
        TMainForm form;
        QCOMPARE(form.windowTitle(), english ? QStringLiteral("LX730 Management Tool")
                                             : QStringLiteral("LX730管理工具"));
        for (const WidgetText& text : kMainWindowTexts) {
            auto* widget = form.findChild<QWidget*>(QString::fromLatin1(text.objectName));
            QVERIFY2(widget, text.objectName);
            // A push button's caption is read from the button itself. Every other listed name is
            // read as a label.
            const QString shown = qobject_cast<QPushButton*>(widget)
                                      ? qobject_cast<QPushButton*>(widget)->text()
                                      : child<QLabel>(&form, text.objectName)->text();
            // The table's literals are UTF-8 byte strings, so they are decoded before comparing.
            QCOMPARE(shown, QString::fromUtf8(english ? text.english : text.chinese));
        }
        // A widened button column leaves the password box room for eight characters.
        const QLineEdit* password = child<QLineEdit>(&form, "edtspin");
        // The room needed is eight asterisks plus 8 pixels for frame and margins. If '*' advances
        // 7 pixels, the box must be at least 64 pixels wide.
        QVERIFY2(password->width() >=
                     password->fontMetrics().horizontalAdvance(QString(8, u'*')) + 8,
                 qPrintable(QString::number(password->width())));
        // SimSun's Latin letters are a serif stand-in: English takes the system's UI font.
        QCOMPARE(form.font().family(),
                 english ? QApplication::font().family() : consoleFont().family());
        QCOMPARE(child<QTreeWidget>(&form, "TreeView")->topLevelItem(0)->text(0),
                 english ? QStringLiteral("Find the key; one key at a time is supported")
                         : QStringLiteral("请查找设备，只支持单锁设置"));
    }

    // Another program holding the exchange lock kept the search from finding
    // the key: the lock is named under "not found", in the console's language.
    void aSearchTheLockHeldUpNamesIt() {
        QFETCH(UiLanguage, language);
        const bool english = language == UiLanguage::English;
        QVERIFY(installTranslations(*qApp, language));
        lx730::testing::FakePlatform platform;
        platform.plugKey();
        // The key is plugged in but the exchange lock is reported as taken, so the search fails
        // even though a key is present.
        platform.exchangeLock.available = false;
        MessageBoxRecorder boxes;
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(child<QPushButton>(&form, "btnfind"), Qt::LeftButton);
        const QTreeWidgetItem* notFound = child<QTreeWidget>(&form, "TreeView")->topLevelItem(0);
        QCOMPARE(notFound->text(0),
                 english ? QStringLiteral("No key found. Plug in a key and try again.")
                         : QStringLiteral("未找到请插锁重试！"));
        QCOMPARE(notFound->childCount(), 1);
        QVERIFY(notFound->isExpanded());
        // The expected text takes the lock's name from exchangeLockName, so the check does not
        // depend on what that name is.
        const QString lock = QString::fromStdString(lx730::exchangeLockName());
        QCOMPARE(notFound->child(0)->text(0),
                 english ? QStringLiteral("another program held the exchange lock ") + lock +
                               QStringLiteral(" for longer than an exchange waits")
                         : QStringLiteral("另一个程序占用交换锁 ") + lock +
                               QStringLiteral("，超过了一次交换的等待时间"));
        // The lock is reported only in the tree, with no message box beside it.
        QVERIFY(boxes.boxes.isEmpty());
    }
    void aSearchTheLockHeldUpNamesIt_data() { mainWindowTexts_data(); }

    void messageBoxCaptions() {
        QFETCH(UiLanguage, language);
        const bool english = language == UiLanguage::English;
        QVERIFY(installTranslations(*qApp, language));
        MessageBoxRecorder boxes;
        // A null parent is enough here. The recorder captures the box instead of showing it, and
        // takeOnly hands back the box that was captured.
        showSuccess(nullptr, QStringLiteral("text"));
        QCOMPARE(boxes.takeOnly().caption,
                 english ? QStringLiteral("Information") : QStringLiteral("操作提示"));
        showError(nullptr, QStringLiteral("text"));
        QCOMPARE(boxes.takeOnly().caption,
                 english ? QStringLiteral("Error") : QStringLiteral("错误提示"));
    }
    void messageBoxCaptions_data() { mainWindowTexts_data(); }

    // A failure's text and its code stay apart in either language.
    void failureBoxSeparatesTheCode() {
        QFETCH(UiLanguage, language);
        QVERIFY(installTranslations(*qApp, language));
        lx730::testing::FakePlatform platform;
        platform.plugKey();
        MessageBoxRecorder boxes;
        TMainForm form;
        // The slots are called directly, so the form is never shown. The key must be found before
        // the password check has a key to run against.
        form.btnfindClick();
        child<QLineEdit>(&form, "edtspin")->setText(QStringLiteral("wrong"));
        form.btncheckspinClick();
        // The code follows a separator: an ideographic space and a fullwidth colon in Chinese, a
        // comma and a colon in English.
        QCOMPARE(boxes.takeOnly().text,
                 language == UiLanguage::English
                     ? QStringLiteral("Management password verification failed, error code: 79")
                     : QStringLiteral("验证管理密码失败　错误码：79"));
    }
    void failureBoxSeparatesTheCode_data() { mainWindowTexts_data(); }

    // Qt's own texts (standard buttons and dialogs) follow the console's language.
    void qtTexts() {
        QFETCH(UiLanguage, language);
        QVERIFY(installTranslations(*qApp, language));
        // "Cancel" in the QPlatformTheme context is the text of Qt's standard Cancel button.
        // Chinese shows that Qt's own catalogue was loaded alongside the console's.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                 language == UiLanguage::English ? QStringLiteral("Cancel")
                                                 : QStringLiteral("取消"));
    }
    void qtTexts_data() { mainWindowTexts_data(); }

    // Longer English texts push their neighbours aside rather than run under them.
    void windowsFitTheirTexts() {
        QFETCH(UiLanguage, language);
        QVERIFY(installTranslations(*qApp, language));
        lx730::testing::FakePlatform platform;
        TMainForm form;
        // The main window and every dialog are checked as they are built, before any key is found.
        verifyControlsLieApart(&form);
        for (const auto& dialog : lx730::console::testing::openEveryDialog(form))
            verifyControlsLieApart(dialog.get());
        // The key's information: a whole serial in its box, captions in line.
        platform.plugKey();
        form.btnfindClick();
        TlxinfoForm information(&form);
        // After Find, the information window shows the state of a real key, so its boxes hold the
        // values whose widths are checked.
        information.showState(form.state());
        auto* group = child<QGroupBox>(&information, "GroupBox2");
        verifyControlsLieApart(group);
        // Collects the right edges of five captions. A set of size 1 means all of them end at the
        // same x, so the captions stand right-aligned in one column.
        QSet<int> captionEnds;
        for (const char* name : {"Label8", "Label9", "Label11", "Label4", "Label13"})
            captionEnds << child<QLabel>(group, name)->geometry().right();
        QCOMPARE(captionEnds.size(), 1);
    }
    void windowsFitTheirTexts_data() { mainWindowTexts_data(); }

    // No text in the other language: in Chinese no text of Latin words only,
    // in English no Chinese, in the windows, the boxes and the file dialogs.
    void everyTextIsInTheConsolesLanguage() {
        QFETCH(UiLanguage, language);
        QVERIFY(installTranslations(*qApp, language));
        const lx730::testing::FakePlatform platform;
        MessageBoxRecorder boxes;
        QStringList texts;
        QTemporaryDir files;
        QString chosenFile = files.filePath(QStringLiteral("nothing.dat"));
        // The handler stands in for the file dialog. It records each filter text and answers with
        // whatever chosenFile holds at that moment.
        setFileDialogHandler([&](const FileDialogRequest& request) {
            texts << request.filter;
            return chosenFile;
        });
        {
            TMainForm form;
            texts << shownTexts(form);
            for (const auto& dialog : lx730::console::testing::openEveryDialog(form))
                texts << shownTexts(*dialog);
            TPForm production(&form);
            // Loading is given a file that does not exist. Saving is then given one that was just
            // created, so both file paths feed their texts into the check.
            production.rlloadClick();
            chosenFile = files.filePath(QStringLiteral("existing.dat"));
            QVERIFY(QFile(chosenFile).open(QIODevice::WriteOnly));
            production.rlsaveClick();
            THexByteEditor shortEditor;
            uint8_t byte = 0;
            // Copies one byte out of a newly built editor, and showIfFailed turns the failure it
            // returns into a box.
            showIfFailed(nullptr, shortEditor.CopyBytesOut(&byte, 0, 1));
        }
        // The handler captures texts and chosenFile by reference, and those live only in this
        // slot, so it is cleared before the slot returns.
        setFileDialogHandler(nullptr);
        // Device failure texts for two codes are taken directly, without raising boxes.
        texts << deviceFailureText(QString(), LX730_E_GET_FEATURE)
              << deviceFailureText(QString(), LX730_E_NOT_LOGGED_IN);
        // Exactly three boxes come from the production load, the save and the editor above.
        QCOMPARE(boxes.boxes.size(), 3);
        for (const MessageBoxRequest& box : boxes.boxes)
            texts << box.text << box.caption << box.answers;
        const bool english = language == UiLanguage::English;
        for (const QString& text : texts)
            QVERIFY2(english ? !hasChinese(text) : hasChinese(text) || !hasLatinWords(text),
                     qPrintable(text));
    }
    void everyTextIsInTheConsolesLanguage_data() { mainWindowTexts_data(); }

    // Leaves the application with the Chinese translation, the language these tests start from
    // under the C locale.
    void cleanupTestCase() { installTranslations(*qApp, UiLanguage::Chinese); }
};

QTEST_MAIN(LanguageTest)

#include "language_test.moc"
