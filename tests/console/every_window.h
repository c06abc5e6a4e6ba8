// Every window of the console, for tests that look at each of them.
#pragma once

#include "console/des_form.h"
#include "console/help_form.h"
#include "console/journal_form.h"
#include "console/lx_info_form.h"
#include "console/main_form.h"
#include "console/production_form.h"
#include "console/set_app_name_form.h"
#include "console/set_spin_form.h"
#include "console/set_storage_form.h"
#include "console/set_upin_form.h"

#include <memory>
#include <vector>

namespace lx730::console::testing {

// Every window of the console, opened over the main window.
inline std::vector<std::unique_ptr<QWidget>> openEveryDialog(TMainForm& owner) {
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.push_back(std::make_unique<TSetSPinForm>(&owner, owner.state()));
    dialogs.push_back(std::make_unique<TSetUPinForm>(&owner, owner.state()));
    dialogs.push_back(std::make_unique<TSetAPPNameForm>(&owner, owner.state()));
    dialogs.push_back(std::make_unique<TlxinfoForm>(&owner));
    dialogs.push_back(std::make_unique<TSetstorageForm>(&owner, owner.state()));
    dialogs.push_back(std::make_unique<TDESForm>(&owner, owner.state()));
    dialogs.push_back(std::make_unique<THelpForm>(&owner));
    dialogs.push_back(std::make_unique<TPForm>(&owner));
    dialogs.push_back(std::make_unique<TJournalForm>(&owner));
    return dialogs;
}

} // namespace lx730::console::testing
