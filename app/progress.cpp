// The progress box shown after a save: "Aguarde..." and a row of seven blocks filling in four
// steps, driven by a chain of one-shot timers, each enabling the next and disabling itself.

#include "app/artwork.h"
#include "app/form.h"
#include "app/layout.h"

// Builds the box and its blocks hidden, so the timers only have to show them. Panel1 must exist by
// now, as it is the parent.
void TForm1::buildProgressBox() {
    Panel9 = new ui::Panel(Panel1);
    Panel9->setBorderSingle(true);
    Panel9->setColor(ui::colors::clWhite);
    ui::place(Panel9, 0, 296, 201, 65);
    Panel9->setVisible(false);

    Label25 = layout::label(Panel9, QStringLiteral("Aguarde..."), 66, 6,
                            ui::FontSpec{QStringLiteral("Arial Black"), -11, ui::colors::clRed});
    GroupBox1 = new ui::GroupBox(Panel9);
    ui::place(GroupBox1, 8, 24, 185, 33);

    const QPixmap block = artwork::progressBlock();
    struct BlockSpec {
        // The address of the form's member, since the picture it will point to is only made in the
        // loop below.
        ui::Picture** target;
        int left;
    };
    // Listed from left to right, which is not the order of the member numbers. Blocks are 25 wide
    // but 24 apart, so neighbours share a one-pixel edge (8 + 25 = 33, the next starts at 32); the
    // last ends at 177 of the group box's 185.
    const BlockSpec blocks[] = {{&Image35, 8},   {&Image33, 32},  {&Image34, 56}, {&Image36, 80},
                                {&Image37, 104}, {&Image39, 128}, {&Image41, 152}};
    for (const BlockSpec& entry : blocks) {
        *entry.target = layout::picture(GroupBox1, entry.left, 8, 25, 17, block);
        (*entry.target)->setVisible(false);
    }
}

void TForm1::Timer7Timer() {
    Panel9->setVisible(true);
    Timer8.setEnabled(true);
    Timer7.setEnabled(false);
}

void TForm1::Timer8Timer() {
    Image35->setVisible(true);
    Timer9.setEnabled(true);
    Timer8.setEnabled(false);
}

// From here on two blocks appear per tick: one after Timer8, then three, five and seven.
void TForm1::Timer9Timer() {
    Image33->setVisible(true);
    Image34->setVisible(true);
    Timer10.setEnabled(true);
    Timer9.setEnabled(false);
}

void TForm1::Timer10Timer() {
    Image36->setVisible(true);
    Image37->setVisible(true);
    Timer11.setEnabled(true);
    Timer10.setEnabled(false);
}

void TForm1::Timer11Timer() {
    Image39->setVisible(true);
    Image41->setVisible(true);
    Timer12.setEnabled(true);
    Timer11.setEnabled(false);
}

void TForm1::Timer12Timer() {
    // Hiding the blocks along with the panel lets the next run start from an empty row. The casts
    // give the list a single element type. No further timer is enabled, so the chain rests until
    // Timer7 is enabled again.
    for (QWidget* widget : {static_cast<QWidget*>(Panel9), static_cast<QWidget*>(Image35),
                            static_cast<QWidget*>(Image33), static_cast<QWidget*>(Image34),
                            static_cast<QWidget*>(Image36), static_cast<QWidget*>(Image37),
                            static_cast<QWidget*>(Image39), static_cast<QWidget*>(Image41)})
        widget->setVisible(false);
    Timer12.setEnabled(false);
}
