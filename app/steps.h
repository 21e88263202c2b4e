#pragma once

// Pieces that several screens' handlers share: the required-box check, the first half of a save
// step, the typed figures written before a save and the pending-row and stored-row checks.

#include <initializer_list>
#include <string>

#include "data/table.h"
#include "ui/dbedit.h"
#include "ui/timer.h"

namespace steps {

inline constexpr const char* kFillRequired = "Por Favor, Preencha todos os campos solicitados";
inline constexpr const char* kSelectProduct = "Por Favor, Selecione um produto";

// True when every box shows some text (blanks count); otherwise shows the fill-in message once.
bool requiredBoxesFilled(std::initializer_list<const ui::DBEdit*> boxes);

// First half of a save step: checks the boxes in order and enables the one-shot timer that does
// the work on its next tick.
void startSaveStep(std::initializer_list<const ui::DBEdit*> required, ui::Timer& oneShot);

// Writes into their fields the text typed into these boxes and not yet written. A save picture
// takes no focus: a figure retyped as the last action is written before the save looks at the
// steps that read it, so that they count as stale and the save asks for them again.
void writeTypedFigures(std::initializer_list<ui::DBEdit*> boxes);

// True when the view holds a new row with some field written, typed or calculated: a pending
// acquisition or sale, which a screen switch leaves as it stands for its save.
bool newRowWritten(const data::Table& view);

// True when the view stands on a row read from the file (not a new row being inserted, not an
// empty view); otherwise shows the select-a-product message.
bool storedRowCurrent(const data::Table& view);

}  // namespace steps
