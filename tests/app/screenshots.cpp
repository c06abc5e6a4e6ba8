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
#include "support/fake_platform.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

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

void shootEveryWindow(const Photographer& photographer) {
    lx730::testing::FakePlatform platform;
    TMainForm mainForm;
    shootMainWindowStates(photographer, mainForm, platform);
    for (const auto& [name, open] : kDialogs)
        photographer.shoot(*open(mainForm), name);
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
