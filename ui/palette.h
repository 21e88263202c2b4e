#pragma once

// The program's one palette and line weight. Every picture, glyph and icon is drawn with these
// colours and outlined with lines of this weight, so that the screens look of one hand.

#include <QColor>

namespace ui::palette {

inline const QColor kInk(27, 42, 78);            // outlines and lettering
inline const QColor kTitleBlue(31, 78, 154);     // title bars, frames; white bold text reads on it
inline const QColor kBlue(60, 120, 216);         // filled shapes
inline const QColor kSky(169, 200, 240);         // light fills
inline const QColor kMist(232, 240, 251);        // the palest fill
inline const QColor kPaper(255, 255, 255);       // sheets
inline const QColor kScreen(249, 249, 249);      // the screens' own background
inline const QColor kSteel(123, 135, 156);       // grey lines
inline const QColor kSilver(205, 211, 221);      // grey fills
inline const QColor kRed(208, 53, 43);           // signs and arrows
inline const QColor kGold(242, 180, 49);         // coins, rays, yellow bars
inline const QColor kGreen(58, 154, 74);         // growth
inline const QColor kKraft(196, 138, 74);        // cardboard
inline const QColor kKraftLight(226, 180, 122);  // the lit side of cardboard
inline const QColor kSkin(239, 194, 154);

// Outlines are one pixel wide at 96 dots per inch (two device pixels at a ratio of 2).
inline constexpr double kLineWidth = 1.0;

}  // namespace ui::palette
