// The welcome screen's banner and credits on the virtual clock: the counter's every value, the
// hand-over ticks, the moments of the credit lines and the caption cut at the panel's edges.

#include <QImage>
#include <algorithm>
#include <map>

#include "gui_support/form_fixture.h"

namespace {

constexpr int kTick = 15;  // the platform's minimum timer period, at which all three timers run

class BannerTest : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        openForm();
        // Every value written to the hidden counter, in order.
        form->Edit2->OnChange = [this] { written.push_back(std::stoi(form->Edit2->Text())); };
    }

    // The credit lines visible on the welcome screen, bullets and labels alike, in their order.
    int creditLinesShown() const {
        const std::pair<QWidget*, QWidget*> lines[] = {{form->Image8, form->Label7},
                                                       {form->Image9, form->Label8},
                                                       {form->Image10, form->Label9},
                                                       {form->Image11, form->Label10}};
        int shown = 0;
        for (const auto& [bullet, label] : lines) {
            EXPECT_EQ(bullet->isVisibleTo(form->Panel2), label->isVisibleTo(form->Panel2));
            if (label->isVisibleTo(form->Panel2)) ++shown;
        }
        return shown;
    }

    bool animationRunning() const {
        return form->Timer1.Enabled() || form->Timer2.Enabled() || form->Timer3.Enabled();
    }

    std::vector<int> written;
};

TEST_F(BannerTest, NothingShowsBeforeTheFirstTickAndNineAfterIt) {
    EXPECT_EQ(form->Panel2->caption(), QString());
    EXPECT_EQ(form->Edit2->Text(), "8");
    EXPECT_EQ(form->Panel2->FontSize(), 8);
    EXPECT_EQ(creditLinesShown(), 0);
    EXPECT_FALSE(form->Edit2->isVisible());

    advance(kTick - 1);
    EXPECT_EQ(form->Panel2->caption(), QString());

    advance(1);
    EXPECT_EQ(form->Edit2->Text(), "9");
    EXPECT_EQ(form->Panel2->FontSize(), 9);
    // The product name alone: the title's DEL characters and bars are no part of it.
    EXPECT_EQ(form->Panel2->caption(), QStringLiteral("QUORVANE"));
    EXPECT_EQ(creditLinesShown(), 0);
}

TEST_F(BannerTest, CountsUpAndDownWithOneLateTickAtEachHandOverThenStopsAtZero) {
    advance(10000);
    // 9 to 100 and the grow timer's one tick due with the shrink's first; down to 42 and the
    // shrink timer's one tick due with the credits' first; then down to 0.
    std::vector<int> expected;
    for (int value = 9; value <= 101; ++value) expected.push_back(value);
    for (int value = 100; value >= 0; --value) expected.push_back(value);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(std::count(written.begin(), written.end(), 100), 2) << "once up, once down";

    EXPECT_EQ(form->Edit2->Text(), "0");
    EXPECT_FALSE(animationRunning());
    // The caption keeps the size of the shrink's last tick, one below 42 for its late tick.
    EXPECT_EQ(form->Panel2->FontSize(), 41);
    EXPECT_EQ(form->Panel2->caption(), QStringLiteral("QUORVANE"));
    EXPECT_EQ(creditLinesShown(), 4);
}

TEST_F(BannerTest, TheWholeAnimationTakesItsTicksOfFifteenMilliseconds) {
    // The late ticks fall at the moments of the next phase's first ticks and take no time.
    const int ticks = 92 + 59 + 41;
    advance(ticks * kTick - 1);
    EXPECT_TRUE(form->Timer3.Enabled());
    EXPECT_EQ(form->Edit2->Text(), "1");
    advance(1);
    EXPECT_FALSE(animationRunning());
    EXPECT_EQ(creditLinesShown(), 4);
}

TEST_F(BannerTest, EachCreditLineAppearsAtItsCountAndNoneBeforeTheShrinkEnds) {
    // Credit lines shown after each tick, by the counter then.
    std::map<int, int> shownAt;
    bool shrinking = false;
    bool shrinkOver = false;
    while (animationRunning() || written.empty()) {
        advance(kTick);
        shrinking = shrinking || form->Timer2.Enabled();
        shrinkOver = shrinking && !form->Timer2.Enabled();
        if (!shrinkOver) {
            EXPECT_EQ(creditLinesShown(), 0) << "counter " << written.back();
        }
        if (form->Timer3.Enabled() || shrinkOver) shownAt[written.back()] = creditLinesShown();
    }
    struct Case {
        int counter;
        int linesShown;
    };
    const Case cases[] = {{40, 0}, {36, 0}, {35, 1}, {26, 1}, {25, 2},
                          {16, 2}, {15, 3}, {1, 3},  {0, 4}};
    for (const Case& testCase : cases) {
        SCOPED_TRACE("counter " + std::to_string(testCase.counter));
        ASSERT_TRUE(shownAt.count(testCase.counter));
        EXPECT_EQ(shownAt[testCase.counter], testCase.linesShown);
    }
    advance(1000);
    EXPECT_EQ(form->Edit2->Text(), "0") << "the counter stays at 0";
}

TEST_F(BannerTest, GoesOnUnseenBehindAnotherScreen) {
    advance(500);
    click(form->Label3);
    advance(4000);
    EXPECT_TRUE(form->Panel5->isVisible());
    EXPECT_EQ(form->Edit2->Text(), "0");
    EXPECT_EQ(creditLinesShown(), 4);
}

// The columns of the panel, inside its border, in which the caption's navy ink shows.
std::vector<int> inkColumns(QWidget* panel) {
    const QImage image = panel->grab().toImage();
    std::vector<int> columns;
    const int middle = image.height() / 2;
    for (int x = 2; x < image.width() - 2; ++x) {
        for (int y = middle - 48; y <= middle + 48; ++y) {  // between the rule strips
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.blue() > 100 && pixel.red() < 60 && pixel.green() < 60) {
                columns.push_back(x);
                break;
            }
        }
    }
    return columns;
}

TEST_F(BannerTest, TheCaptionIsCentredAndAtItsLargestCutAtBothEdges) {
    struct Case {
        int ticks;
        int size;
        bool cut;
    };
    const Case cases[] = {{1, 9, false}, {50, 58, false}, {92, 100, true}};
    int ticksSoFar = 0;
    for (const Case& testCase : cases) {
        SCOPED_TRACE("size " + std::to_string(testCase.size));
        advance((testCase.ticks - ticksSoFar) * kTick);
        ticksSoFar = testCase.ticks;
        ASSERT_EQ(form->Panel2->FontSize(), testCase.size);
        const std::vector<int> columns = inkColumns(form->Panel2);
        ASSERT_FALSE(columns.empty());
        const int width = form->Panel2->width();
        // Cut on the left inside the Q, on the right between the N and the E (beyond the edge).
        EXPECT_EQ(columns.front() == 2 && columns.back() >= width - 10, testCase.cut)
            << columns.front() << " to " << columns.back();
        if (!testCase.cut) {
            EXPECT_NEAR((columns.front() + columns.back()) / 2.0, width / 2.0, 3);
        }
    }
}

}  // namespace
