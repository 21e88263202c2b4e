/*
 * Holds the colour and fonts the tab builders pass to their controls, including the sales search.
 */
#pragma once

// The look shared by the purchasing screens.

#include "ui/controls.h"

namespace purchasing {

// 0xF0F0F0, 240 in each colour byte; used as text colour too, it hides a box's text.
inline constexpr int kLightGrey = 15790320;
inline const ui::FontSpec kScreenFont{QStringLiteral("Arial Black"), -11, ui::colors::clNavy};
inline const ui::FontSpec kSearchLabelFont{QStringLiteral("MS Sans Serif"), -11,
                                           ui::colors::clWindowText, true};
inline const ui::FontSpec kSearchBoxFont{QStringLiteral("MS Sans Serif"), -11, ui::colors::clWhite,
                                         true};

}  // namespace purchasing
