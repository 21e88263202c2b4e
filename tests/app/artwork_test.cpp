// The program's pictures: each at the size its screen gives it, sharp at 1x and 2x, the parts of
// a picture that its box or its place cuts off left empty, and the screens showing them.

#include <QImage>
#include <functional>

#include "app/artwork.h"
#include "gui_support/form_fixture.h"

namespace {

// True when no pixel of `rows` of the image has any ink.
bool rowsClear(const QImage& image, int fromRow, int toRow) {
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

int inkedPixels(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) ++inked;
    return inked;
}

TEST(Artwork, EachPictureHasTheSizeItsScreenGivesIt) {
    struct Case {
        const char* name;
        std::function<QPixmap()> draw;
        QSize size;
    };
    const Case cases[] = {
        {"menu bar", artwork::menuBar, {729, 33}},
        {"left column", artwork::sideColumn, {209, 337}},
        {"brand strip", artwork::brandStrip, {289, 33}},
        {"calculator icon", artwork::calculatorIcon, {41, 33}},
        {"exit icon", artwork::exitIcon, {41, 33}},
        {"progress block", artwork::progressBlock, {25, 17}},
        {"rule strip", artwork::ruleStrip, {477, 33}},
        {"credit bullet", artwork::creditBullet, {25, 13}},
        {"running man", artwork::runningManWithBox, {208, 146}},
        {"money bag", artwork::moneyBag, {73, 73}},
        {"registration drawing", artwork::registrationDrawing, {145, 113}},
        {"acquisition drawing", artwork::acquisitionDrawing, {105, 201}},
        {"ESTOQUES",
         [] { return artwork::heading(207, 39, QStringLiteral("ESTOQUES")); },
         {207, 39}},
        {"GRAVAR",
         [] { return artwork::roundButton(125, 33, QStringLiteral("GRAVAR")); },
         {125, 33}},
        {"magnifier plus", [] { return artwork::magnifierGlyph(true); }, {16, 16}},
        {"magnifier minus", [] { return artwork::magnifierGlyph(false); }, {16, 16}},
        {"calculator", artwork::calculatorGlyph, {16, 16}},
        {"hand writing", artwork::handWritingGlyph, {16, 16}},
        {"sheet into tray", artwork::sheetIntoTrayGlyph, {16, 16}},
        {"bar chart", artwork::barChartGlyph, {16, 16}},
        {"sheet stack", artwork::sheetStackGlyph, {16, 16}},
        {"sheet with rays", artwork::sheetWithRaysGlyph, {16, 16}},
        {"window icon", [] { return artwork::render(artwork::windowIconDrawing(), 1); }, {32, 32}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QPixmap picture = testCase.draw();
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), testCase.size);
        EXPECT_GT(inkedPixels(picture.toImage()), 0);
    }
}

TEST(Artwork, EveryPictureIsPaintedAtTheScreensPixelRatio) {
    for (const artwork::CatalogueEntry& entry : artwork::catalogue()) {
        SCOPED_TRACE(entry.name.toStdString());
        const QImage single = artwork::render(entry.drawing, 1).toImage();
        const QImage twice = artwork::render(entry.drawing, 2).toImage();
        EXPECT_EQ(single.size(), entry.drawing.size);
        EXPECT_EQ(twice.size(), entry.drawing.size * 2);
        EXPECT_EQ(twice.devicePixelRatio(), 2);
        // Drawn anew at 2x, not the 1x pixels doubled: somewhere two neighbours of a doubled
        // pixel differ.
        bool finerThanDoubled = false;
        for (int y = 0; y + 1 < twice.height() && !finerThanDoubled; y += 2)
            for (int x = 0; x + 1 < twice.width() && !finerThanDoubled; x += 2)
                finerThanDoubled = twice.pixel(x, y) != twice.pixel(x + 1, y + 1);
        EXPECT_TRUE(finerThanDoubled);
    }
}

TEST(Artwork, WhatTheirPlacesCutOffIsLeftEmpty) {
    // The running man is shown in boxes 129 rows high; the acquisition heading stands 8 rows
    // above its page.
    const QImage runningMan = artwork::runningManWithBox().toImage();
    EXPECT_TRUE(rowsClear(runningMan, 129 * runningMan.devicePixelRatio(), runningMan.height()));
    const QImage acquisition =
        artwork::heading(289, 33, QString::fromUtf8("Aquisição de Mercadorias")).toImage();
    EXPECT_TRUE(rowsClear(acquisition, 0, 8 * acquisition.devicePixelRatio()));
    // A title in capitals stands in a frame that reaches the picture's edges.
    const QImage framed = artwork::heading(207, 39, QString::fromUtf8("RELATÓRIOS")).toImage();
    EXPECT_FALSE(rowsClear(framed, 0, 1));
    EXPECT_FALSE(rowsClear(framed, framed.height() - 1, framed.height()));
}

class ScreenArtworkTest : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        openForm();
    }
};

TEST_F(ScreenArtworkTest, TheWindowCarriesItsIconAndTheButtonsTheirGlyphs) {
    const QImage icon = form->windowIcon().pixmap(QSize(32, 32), 1).toImage();
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32),
              artwork::render(artwork::windowIconDrawing(), 1)
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32));
    for (ui::BitBtn* button : {form->BitBtn1, form->BitBtn2, form->BitBtn3, form->BitBtn4,
                               form->BitBtn13, form->BitBtn14}) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->iconSize(), QSize(16, 16));
    }
    // The report menu's pictures stand in boxes other than their own size, unscaled.
    EXPECT_EQ(form->Image18->size(), QSize(209, 41));
    EXPECT_EQ(form->Image18->image().deviceIndependentSize().toSize(), QSize(207, 39));
    EXPECT_EQ(form->Image19->size(), QSize(209, 129));
    EXPECT_EQ(form->Image19->image().deviceIndependentSize().toSize(), QSize(208, 146));
}

}  // namespace
