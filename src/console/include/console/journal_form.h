// TJournalForm: the production journal, filtered by serial and time, with CSV export.
#pragma once

#include "console/base_form.h"
#include "production/journal.h"

#include <vector>

class QLineEdit;
class QTableWidget;

namespace lx730::console {

// The columns a window shows of a record: serial, result, verified, time.
void showRecordRow(QTableWidget& table, int row, const production::JournalRecord& record);
// A table with those columns' headers.
QTableWidget* placeRecordTable(QWidget* parent, const char* name, QRect place);

class TJournalForm : public TbaseForm {
    Q_OBJECT
  public:
    explicit TJournalForm(QWidget* owner);

    // Reads the records the filter boxes ask for; a journal that cannot be read is an error box.
    void btnfilterClick();
    // Saves the records shown as CSV in a file the user chooses.
    void btnexportClick();

  private:
    QLineEdit* edtserial = nullptr;
    QLineEdit* edtsince = nullptr;
    QTableWidget* tbljournal = nullptr;
    std::vector<production::JournalRecord> shown_;
};

} // namespace lx730::console
