// TJournalForm: the production journal, newest first, read a page at a time,
// filtered by serial, batch, station, result and dates, kept up to date while
// open, and exported to CSV.
#pragma once

#include "console/base_form.h"
#include "production/journal.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;
class QTableWidget;
class QTimer;

namespace lx730::console {

class JournalModel;

// The columns a window shows of a record: serial, result, verified, local
// time of day. A key has one row: its record replaces the one shown before,
// else it takes a new last row. Returns the row.
int showRecord(QTableWidget& table, const production::JournalRecord& record);
// A table with those columns' headers, whose widths the records never change.
QTableWidget* placeRecordTable(QWidget* parent, const char* name, QRect place);

// A result or verification as the journal stores it, in the console's language.
[[nodiscard]] QString shownJournalValue(const std::string& stored);
// A result code and, when it is not 0, what it means.
[[nodiscard]] QString resultCodeText(int32_t code);

class TJournalForm : public TbaseForm {
    Q_OBJECT
  public:
    // How often the journal is asked whether records came in.
    static constexpr int kWatchIntervalMs = 1000;

    explicit TJournalForm(QWidget* owner);
    ~TJournalForm() override;

    // Opens the journal (once) and shows the records the filter boxes ask for,
    // or says that none match; a journal that cannot be read is an error box.
    void btnfilterClick();
    // Saves the records the filters name, oldest first, as CSV in a file the user chooses.
    void btnexportClick();
    // Shows the picture of the records the filters name: keys per hour and station, failures.
    void btnchartClick();

  private:
    [[nodiscard]] production::JournalFilter filterOfBoxes() const;
    void placeFilters();
    void watchJournal();
    void showMatchCount();

    QLineEdit* edtserial = nullptr;
    QLineEdit* edtbatch = nullptr;
    QLineEdit* edtstation = nullptr;
    QComboBox* cbresult = nullptr;
    QCheckBox* cbsince = nullptr;
    QDateEdit* dtsince = nullptr;
    QCheckBox* cbuntil = nullptr;
    QDateEdit* dtuntil = nullptr;
    QLabel* lblnomatch = nullptr;
    QTableView* tbljournal = nullptr;
    QTimer* watch_ = nullptr;
    JournalModel* model_ = nullptr;
};

} // namespace lx730::console
