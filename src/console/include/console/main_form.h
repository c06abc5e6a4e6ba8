// TMainForm: the console's main window. Finds the current key, shows its
// information tree, logs in to it and opens one dialog per operation.
#pragma once

#include "console/console_state.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lx730 {
class THidDevice;
class THidDeviceController;
} // namespace lx730

namespace lx730::console {

class TMainForm : public QWidget {
    Q_OBJECT
  public:
    enum UpdateMode { LockAll = 0, AllowLogin = 1, AllowOperations = 2, ShowNotFound = 3 };

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    ConsoleState& state() { return state_; }

    void UpdateControls(UpdateMode mode);
    // One box chosen by lastResult: successText, or failureText with the code.
    void ReportResult(const QString& successText, const QString& failureText);

    void btnfindClick();
    void btncheckspinClick();
    void btnsetspinClick();
    void btnsetappnameClick();
    void btnsetUPinClick();
    void btnstorageClick();
    void btn3desClick();
    void btnhelpClick();
    void btnproduceClick();
    void btnexitClick();
    // pos: where the double-click landed, in the tree's viewport.
    void TreeViewDblClick(QPoint pos);
    void HidDeviceController1DeviceUnplug(THidDevice& HidDev);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void centreOnScreen();
    void buildBanner();
    void buildControls();
    void fitButtonColumn();
    void setTabOrder();
    void showInitialTree();
    void showFoundTree();
    void showInformationDialog();
    void clearTree();
    QString idCodeLineText() const;
    void showKeyRemoved();
    // The search a removal starts; says so when the shown key is gone.
    void searchAfterUnplug();

    ConsoleState state_;
    // Serial number of the key the tree shows; empty when it shows none.
    QString shownSerial_;
    // The tree's identification-code line; null when the tree shows no key.
    QTreeWidgetItem* idCodeLine_ = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* btnfind = nullptr;
    QLineEdit* edtspin = nullptr;
    QPushButton* btncheckspin = nullptr;
    QPushButton* btnsetspin = nullptr;
    QPushButton* btnsetappname = nullptr;
    QPushButton* btnsetUPin = nullptr;
    QPushButton* btnstorage = nullptr;
    QPushButton* btn3des = nullptr;
    QTreeWidget* TreeView = nullptr;
    QPushButton* btnhelp = nullptr;
    QPushButton* btnproduce = nullptr;
    QPushButton* btnexit = nullptr;
    THidDeviceController* HidDeviceController1 = nullptr;
};

} // namespace lx730::console
