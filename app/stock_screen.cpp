// The stock screen Panel5: the acquisitions ("ENTRADA"), the sales ("SAÍDA") and the stock
// balance movements ("SALDO"), each in a grid with a navigator over its view.

#include "app/artwork.h"
#include "app/form.h"
#include "app/layout.h"

namespace {

constexpr int kCaptionPanelColor = 15790320;  // RGB 240, 240, 240
// The lowest byte is red and the highest blue: 16766935 is hex FFD7D7, so blue is 255 and green
// and red are 215.
constexpr int kStockFixedColor = 16766935;    // RGB 215, 215, 255

const ui::FontSpec kCellFont{QStringLiteral("MS Sans Serif"), -11, ui::colors::clBlack, true};
const ui::FontSpec kTitleFont{QStringLiteral("MS Sans Serif"), -11, ui::colors::clWindowText};

}  // namespace

// Panel5 must exist before the call, since everything built here hangs on it; the created controls
// are left in the form's own members.
void TForm1::buildStockScreen() {
    // The caption is drawn at the panel's centre, under the exits grid.
    Panel5->setCaption(QStringLiteral("v"));
    Image17 = layout::picture(Panel5, 176, 8, 209, 41,
                              artwork::heading(207, 39, QStringLiteral("ESTOQUES")));

    // The double pointers address the form's members, so that the loop can store each new control
    // in its place.
    struct SectionSpec {
        ui::Panel** caption;
        const char* text;
        int top, height;
        ui::DBNavigator** navigator;
        ui::DBGrid** grid;
        data::DataSource* source;
        int gridTop, gridHeight;
    };
    // Tops are in Panel5's coordinates and neighbours share one pixel row: the first caption ends
    // at 56 + 41 = 97 while its grid starts at 96, and that grid ends at 193 while the next
    // caption starts at 192.
    const SectionSpec sections[] = {
        {&Panel6, "ENTRADA", 56, 41, &DBNavigator5, &DBGrid1, &DataSource10, 96, 97},
        {&Panel7, "SAÍDA", 192, 41, &DBNavigator6, &DBGrid2, &DataSource9, 232, 97},
        {&Panel8, "SALDO", 328, 33, &DBNavigator7, &DBGrid3, &DataSource4, 360, 113},
    };
    for (const SectionSpec& entry : sections) {
        ui::Panel* caption = new ui::Panel(Panel5);
        caption->setBorderSingle(true);
        caption->setColor(kCaptionPanelColor);
        caption->setCaption(QString::fromUtf8(entry.text));
        ui::place(caption, 48, entry.top, 449, entry.height);
        *entry.caption = caption;

        *entry.navigator = new ui::DBNavigator(
            caption, entry.source,
            {ui::DBNavigator::Prior, ui::DBNavigator::Next, ui::DBNavigator::Insert,
             ui::DBNavigator::Delete, ui::DBNavigator::Edit, ui::DBNavigator::Post,
             ui::DBNavigator::Refresh});
        // Relative to the caption panel, so one position serves the three sections.
        ui::place(*entry.navigator, 296, 8, 140, 18);

        ui::DBGrid* grid = new ui::DBGrid(Panel5, entry.source);
        grid->setFixedColor(kStockFixedColor);
        grid->setCellFont(kCellFont);
        grid->setTitleFont(kTitleFont);
        ui::place(grid, 8, entry.gridTop, 545, entry.gridHeight);
        *entry.grid = grid;
    }
}
