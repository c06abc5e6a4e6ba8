// lx730-screenshots [DIR]: draws the console's main window in each state of
// its state table, and each of its dialogs, to PNG files in DIR (by default
// <build>/screenshots) in Chinese and in DIR/en in English, against emulated
// keys in this process. Prints the path of every file written. Run with
// QT_QPA_PLATFORM=offscreen.
#include "console/console_state.h"
#include "console/des_form.h"
#include "console/help_form.h"
#include "console/journal_form.h"
#include "console/language.h"
#include "console/lx_info_form.h"
#include "console/main_form.h"
#include "console/message_box.h"
#include "console/production_form.h"
#include "console/set_app_name_form.h"
#include "console/set_spin_form.h"
#include "console/set_storage_form.h"
#include "console/set_upin_form.h"
#include "console/widgets.h"
#include "device/frame.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

using namespace lx730::console;
using lx730::UiLanguage;

namespace {

using DialogFactory = std::function<std::unique_ptr<QDialog>(TMainForm& owner)>;

template <typename Dialog> std::unique_ptr<QDialog> withState(TMainForm& owner) {
    return std::make_unique<Dialog>(&owner, owner.state());
}

// One row per dialog, opened over a main window logged in to a key.
const std::pair<const char*, DialogFactory> kDialogs[] = {
    {"setspin", withState<TSetSPinForm>},
    {"setupin", withState<TSetUPinForm>},
    {"setappname", withState<TSetAPPNameForm>},
    {"lxinfo",
     [](TMainForm& owner) {
         auto dialog = std::make_unique<TlxinfoForm>(&owner);
         dialog->showState(owner.state());
         return std::unique_ptr<QDialog>(std::move(dialog));
     }},
    {"setstorage", withState<TSetstorageForm>},
    {"des", withState<TDESForm>},
    {"help", [](TMainForm& owner) { return std::make_unique<THelpForm>(&owner); }},
    {"production", [](TMainForm& owner) { return std::make_unique<TPForm>(&owner); }},
    {"journal", [](TMainForm& owner) { return std::make_unique<TJournalForm>(&owner); }},
};

class Photographer {
  public:
    explicit Photographer(QDir directory) : directory_(std::move(directory)) {}

    void shoot(QWidget& window, const char* name) const {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            throw std::runtime_error(std::string("not exposed: ") + name);
        const QString path =
            directory_.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        if (!window.grab().save(path))
            throw std::runtime_error("cannot write " + path.toStdString());
        std::printf("%s\n", qPrintable(path));
    }

  private:
    QDir directory_;
};

void shootMainWindowStates(const Photographer& photographer, TMainForm& mainForm,
                           lx730::testing::FakePlatform& platform) {
    photographer.shoot(mainForm, "main-initial");
    mainForm.btnfindClick();
    photographer.shoot(mainForm, "main-not-found");
    platform.plugKey();
    mainForm.btnfindClick();
    photographer.shoot(mainForm, "main-key-found");
    mainForm.btncheckspinClick();
    photographer.shoot(mainForm, "main-logged-in");
}

// A key pulled out while the storage dialog is open: the read's own box, as
// the user sees it, and the main window that says its key is gone.
void shootRemovedKey(const Photographer& photographer) {
    lx730::testing::FakePlatform platform;
    auto key = platform.plugKey();
    TMainForm mainForm;
    mainForm.btnfindClick();
    mainForm.btncheckspinClick();
    TSetstorageForm storage(&mainForm, mainForm.state());
    storage.show();
    platform.unplug(key);
    // The real box, taken from inside its own modal loop; the key call's own
    // wait runs the event loop before the box is up. Any box after it is
    // closed too, so that none waits for a click that never comes.
    setMessageBoxHandler(nullptr);
    QTimer poll;
    bool shot = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (!std::exchange(shot, true))
                photographer.shoot(*box, "removed-key-box");
            box->done(QMessageBox::Ok);
        }
    });
    poll.start(20);
    storage.btnReadClick();
    poll.stop();
    setMessageBoxHandler([](const MessageBoxRequest&) {});
    const QTreeWidget* tree = mainForm.findChild<QTreeWidget*>();
    // The plug monitor's notice arrives through the event loop.
    if (!QTest::qWaitFor([&] { return tree->topLevelItem(0)->childCount() == 0; }, 5000))
        throw std::runtime_error("the main window did not hear of the removal");
    photographer.shoot(mainForm, "main-key-removed");
}

// The production window in the middle of a run: a refusal of the second
// key's 3DES key shows its box while the status names the key and the step.
void shootProductionMidRun(const Photographer& photographer) {
    lx730::testing::FakePlatform platform;
    platform.plugKey(1);
    auto second = platform.plugKey(2);
    second->addFault({lx730::keysim::FaultKind::Status, lx730::command::kWriteTdesKey, 0, 1,
                      lx730::keysim::status::kFlashWriteFailed});
    // A journal of its own, in which no key is produced yet.
    const QTemporaryDir data;
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    TMainForm mainForm;
    TPForm production(&mainForm);
    production.show();
    const std::pair<const char*, QString> texts[] = {
        {"edtpspin", QStringLiteral("kavol")},
        {"edtpspin1", QStringLiteral("new-password")},
        {"edtpseed", QStringLiteral("seed")},
        {"edtpappid", QStringLiteral("APP-1")},
    };
    for (const auto& [name, text] : texts)
        production.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
    bool shot = false;
    setMessageBoxHandler([&](const MessageBoxRequest&) {
        if (!std::exchange(shot, true))
            photographer.shoot(production, "production-mid-run");
    });
    production.btnExeClick();
    setMessageBoxHandler([](const MessageBoxRequest&) {});
    if (dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
    if (!shot)
        throw std::runtime_error("the production run showed no box");
}

void shootEveryWindow(const Photographer& photographer) {
    {
        lx730::testing::FakePlatform platform;
        TMainForm mainForm;
        shootMainWindowStates(photographer, mainForm, platform);
        for (const auto& [name, open] : kDialogs)
            photographer.shoot(*open(mainForm), name);
    }
    shootRemovedKey(photographer);
    shootProductionMidRun(photographer);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    lx730::console::installConsoleStyle(application);
    const QStringList arguments = QApplication::arguments();
    const QDir directory(arguments.size() > 1 ? arguments[1]
                                              : QStringLiteral(LX730_SCREENSHOT_DIR));
    const std::pair<UiLanguage, QDir> languages[] = {
        {UiLanguage::Chinese, directory},
        {UiLanguage::English, QDir(directory.filePath(QStringLiteral("en")))},
    };
    for (const auto& [language, folder] : languages) {
        if (!QDir().mkpath(folder.path())) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
            return 1;
        }
    }
    // The boxes the flows show would wait for a click.
    setMessageBoxHandler([](const MessageBoxRequest&) {});
    try {
        for (const auto& [language, folder] : languages) {
            installTranslations(application, language);
            shootEveryWindow(Photographer{folder});
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
