// The welcome screen's one-time animation: the product name grows from 9 to 100 point, shrinks
// back to 42 point, then four credit lines appear one after another. Three timers hand over from
// one to the next; the hidden box Edit2 holds the counter that sets the size and the moments of
// the credits.

#include <string>

#include "app/artwork.h"
#include "app/form.h"
#include "app/layout.h"
#include "data/numbers.h"

namespace {

const QString kProductName = QStringLiteral("QUORVANE");

}  // namespace

void TForm1::buildWelcomeScreen() {
    const QPixmap rule = artwork::ruleStrip();
    Image6 = layout::picture(Panel2, 84, 156, 477, 33, rule);
    Image7 = layout::picture(Panel2, -8, 300, 477, 33, rule);

    const QPixmap bullet = artwork::creditBullet();
    struct CreditSpec {
        ui::Picture** bullet;
        ui::Label** label;
        const char* caption;
        int top;  // of the label; its bullet stands 4 pixels lower
    };
    const CreditSpec credits[] = {
        {&Image8, &Label7, "ZIMBRALTA", 360},
        {&Image9, &Label8, "CONTABILIDADE", 384},
        {&Image10, &Label9, "TRELMONDO", 408},
        {&Image11, &Label10, "LINGUAGEM KORVEX ", 432},
    };
    for (const CreditSpec& entry : credits) {
        *entry.bullet = layout::picture(Panel2, 160, entry.top + 4, 25, 13, bullet);
        (*entry.bullet)->setVisible(false);
        *entry.label = layout::label(Panel2, QString::fromUtf8(entry.caption), 184, entry.top,
                                     layout::kBoldCaptionFont, layout::kScreenColor);
        (*entry.label)->setVisible(false);
    }
}

void TForm1::bindBannerHandlers() {
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer2.OnTimer = [this] { Timer2Timer(); };
    Timer3.OnTimer = [this] { Timer3Timer(); };
}

int TForm1::bannerCounter() const {
    return data::textToInteger(Edit2->Text());
}

void TForm1::setBannerCounter(int value) {
    Edit2->setText(std::to_string(value));
}

void TForm1::Timer1Timer() {
    // 1. The product name alone, without the title's DEL characters and bars.
    Panel2->setCaption(kProductName);
    // 2-4. One point larger.
    const int size = bannerCounter() + 1;
    setBannerCounter(size);
    Panel2->setFontSize(size);
    // 5. At 100 the shrink begins; this timer runs on until the shrink's first tick stops it.
    if (size == 100) Timer2.setEnabled(true);
}

void TForm1::Timer2Timer() {
    // 1. The grow phase ends here, after any tick of it that fell due before this one.
    Timer1.setEnabled(false);
    Panel2->setCaption(kProductName);
    // 3-5. One point smaller.
    const int size = bannerCounter() - 1;
    setBannerCounter(size);
    Panel2->setFontSize(size);
    // 6. At 42 the credits begin; this timer runs on until their first tick stops it.
    if (size == 42) Timer3.setEnabled(true);
}

void TForm1::Timer3Timer() {
    // 1. The shrink phase ends here; the caption keeps its last size.
    Timer2.setEnabled(false);
    // 2-3. The counter counts down to the credit lines.
    const int count = bannerCounter() - 1;
    setBannerCounter(count);
    // 4-7. Each credit line at its count, its bullet first; the last one ends the animation.
    const struct {
        int count;
        ui::Picture* bullet;
        ui::Label* label;
    } credits[] = {
        {35, Image8, Label7}, {25, Image9, Label8}, {15, Image10, Label9}, {0, Image11, Label10}};
    for (const auto& credit : credits) {
        if (count != credit.count) continue;
        credit.bullet->setVisible(true);
        credit.label->setVisible(true);
    }
    if (count == 0) Timer3.setEnabled(false);
}
