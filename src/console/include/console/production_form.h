// TPForm: single-key production. Writes the same parameters into every
// attached key, on a button press or, with auto-production on, whenever a key
// is plugged in; saves and loads the parameters as a production profile.
#pragma once

#include "base/status.h"
#include "console/base_form.h"
#include "console/busy_cursor.h"
#include "production/profile.h"
#include "production/run.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace lx730 {
class THidDevice;
class THidDeviceController;
} // namespace lx730

namespace lx730::console {

class THexByteEditor;
class TProductionChart;

class TPForm : public TbaseForm, private production::ProductionObserver {
    Q_OBJECT
  public:
    explicit TPForm(QWidget* owner);
    ~TPForm() override;

    // Fills every editor with its size in zero bytes.
    void FormShow();
    // Shows the editor's refusal, touching no key, when an editor holds too few bytes.
    void btnExeClick();
    void cbautoClick();
    void HidDeviceController1Arrival(THidDevice& HidDev);
    void rlsaveClick();
    // Opens the journal with its filter and CSV export.
    void rljournalClick();
    void rlloadClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    struct SizedEditor {
        console::THexByteEditor* editor;
        int32_t size; // what the key takes
    };

    void produceArrivals();
    void buildParameterGroup();
    void buildBottomRow();
    // In file and run order.
    [[nodiscard]] std::array<SizedEditor, 4> editors() const;
    [[nodiscard]] Status copyEditorsOut(production::KeyContents& contents) const;
    // Fills the controls in file order; false at the first field a control refuses.
    [[nodiscard]] bool fillControls(const production::LoadedProfile& loaded);
    [[nodiscard]] bool fillControl(production::ProfileField field,
                                   const std::vector<uint8_t>& bytes);
    // The text box of a text field, else nullptr.
    [[nodiscard]] QLineEdit* textBoxOf(production::ProfileField field) const;
    // The editor of a zone or the 3DES key, else nullptr.
    [[nodiscard]] THexByteEditor* editorOf(production::ProfileField field) const;
    void showLoadMessage(const production::ProfileLoadMessage& said);

    void showError(const production::RunText& text) override;
    void focus(production::ProductionField field) override;
    void setBusy(bool busy) override;
    void setStatus(const std::string& text) override;
    void stepStarting(int32_t keyIndex, int32_t keyCount, int step) override;
    [[nodiscard]] bool stopRequested() override;
    void keyDone(const production::KeyTally& tally,
                 const production::JournalRecord& record) override;
    [[nodiscard]] std::string translated(const char* source) const override;
    void focusField(production::ProductionField field);
    void offerToStop();

    QLineEdit* edtpspin = nullptr;
    QLineEdit* edtpspin1 = nullptr;
    QLineEdit* edtpseed = nullptr;
    QLineEdit* edtpappid = nullptr;
    THexByteEditor* HEP = nullptr;
    THexByteEditor* HE2 = nullptr;
    THexByteEditor* HE3 = nullptr;
    THexByteEditor* HE3deskey = nullptr;
    QPushButton* btnExe = nullptr;
    QCheckBox* cbauto = nullptr;
    QCheckBox* cbverify = nullptr; // read back after writing; remembered in the settings
    QSpinBox* edtbatch = nullptr;  // the batch's size across stations; 0: no limit
    QLabel* pmsg = nullptr;
    QPushButton* rlsave = nullptr;
    QPushButton* rlload = nullptr;
    QPushButton* rljournal = nullptr;
    QTableWidget* tblrecords = nullptr; // this window's records
    THidDeviceController* HidDeviceController1 = nullptr;
    TProductionChart* batchChart = nullptr; // the batch being produced, live
    std::optional<BusyCursor> busyCursor_;
    production::ProductionRun run_;
    bool running_ = false;
    bool searchPending_ = false; // an arrival waits for a search
    bool closeAfterRun_ = false;  // the user closed the window during the run
    std::atomic<bool> stopAfterKey_{false}; // read by the run on the key thread
};

// Opens a new production window modally over owner.
void showProductionWindow(QWidget* owner);

} // namespace lx730::console
