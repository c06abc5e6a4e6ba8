// TSetstorageForm: reads, edits and writes the current key's three storage
// zones, each whole, in a hex byte editor of its own.
#pragma once

#include "console/base_form.h"
#include "device/zones.h"

namespace lx730::console {

struct ConsoleState;
class THexByteEditor;

class TSetstorageForm : public TbaseForm {
    Q_OBJECT
  public:
    TSetstorageForm(QWidget* owner, ConsoleState& state);

    // Fills the editors with zeros; nothing is read from the key.
    void FormShow();
    void btnReadClick();
    void btnRead2Click();
    void btnRead3Click();
    void btnWriteClick();
    void btnWrite2Click();
    void btnWrite3Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Zone {
        THexByteEditor* editor;
        ZoneAccess access;
    };

    void readZone(const Zone& zone);
    void writeZone(const Zone& zone);

    // The key this dialog was opened for; a search since makes it unknown.
    const KeyHandle key_;
    Zone zones_[kZoneCount] = {};
};

} // namespace lx730::console
