#pragma once

#include <functional>

namespace ui {

// Runs one handler to completion; a failure (any std::exception) ends it and shows the
// application's error box. Every event handler of the program is invoked through here.
void dispatch(const std::function<void()>& handler);

}  // namespace ui
