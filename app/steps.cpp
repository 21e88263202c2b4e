/*
 * Holds the checks made before a save; the two that can refuse the user show the message
 * themselves, so startSaveStep merely leaves its timer alone when a box is empty.
 */
#include "app/steps.h"

#include "ui/dialogs.h"

namespace steps {

bool requiredBoxesFilled(std::initializer_list<const ui::DBEdit*> boxes) {
    for (const ui::DBEdit* box : boxes) {
        if (box->Text().empty()) {
            ui::Dialogs::current().message(kFillRequired);
            return false;
        }
    }
    return true;
}

void startSaveStep(std::initializer_list<const ui::DBEdit*> required, ui::Timer& oneShot) {
    if (requiredBoxesFilled(required)) oneShot.setEnabled(true);
}

void writeTypedFigures(std::initializer_list<ui::DBEdit*> boxes) {
    for (ui::DBEdit* box : boxes) box->updateData();
}

bool newRowWritten(const data::Table& view) {
    return view.state() == data::DataSetState::Insert && view.modified();
}

bool storedRowCurrent(const data::Table& view) {
    // A row being inserted is refused even when the view also holds stored rows.
    if (view.state() == data::DataSetState::Insert || view.isEmpty()) {
        ui::Dialogs::current().message(kSelectProduct);
        return false;
    }
    return true;
}

}  // namespace steps
