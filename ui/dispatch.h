#pragma once

#include <functional>

namespace ui {

// Runs one handler to completion; a failure (any std::exception) ends it and shows the
// application's error box. Every event handler of the program is invoked through here.
// A handler that another running handler calls directly (a text set from code running the box's
// change handler) lets its failure pass to the running one, which stops there and reports it
// once. A handler started by a nested message loop (a tick while a modal box is open) reports its
// own failure.
void dispatch(const std::function<void()>& handler);

// Runs a handler that Qt's event delivery started (input, focus, a timer tick); nothing escapes
// back into Qt, so a failure is always reported here.
void dispatchEvent(const std::function<void()>& handler);

}  // namespace ui
