// Timers on the virtual clock: the enable rules, the platform minimum, chains of one-shot timers
// and failing handlers.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui_support/recording_dialogs.h"
#include "ui/clock.h"
#include "ui/timer.h"

namespace {

using namespace std::chrono_literals;

// Runs timers on a clock that moves only when a test advances it, so tick times are exact and no
// test waits. Timers find the clock through the installed one, not through an argument.
class TimerTest : public ::testing::Test {
protected:
    TimerTest() { ui::Clock::install(&clock); }
    // Runs before the members are destroyed, so the installed clock does not point at a dead
    // object. Timers held by a derived fixture are already gone by then.
    ~TimerTest() override { ui::Clock::install(nullptr); }

    // Counts the ticks of `timer` and notes when they came.
    void record(ui::Timer& timer) {
        // The origin is read at each tick, not when the handler is set.
        timer.OnTimer = [this] { ticks.push_back(clock.now().count() - origin); };
    }

    ui::VirtualClock clock;
    RecordingDialogs dialogs;
    std::vector<long> ticks;
    long origin = 0;  // ticks are noted as times after this one
};

// The period begun at 0 goes on, giving 100 and 200; a restart at 60 would have moved the first
// tick to 160.
TEST_F(TimerTest, EnablingAnEnabledTimerKeepsItsPeriod) {
    ui::Timer timer(100, true);
    record(timer);
    clock.advance(60ms);
    timer.setEnabled(true);
    clock.advance(140ms);
    EXPECT_EQ(ticks, (std::vector<long>{100, 200}));
}

// Disabling at 60 drops the elapsed time. Enabled again at 80, the timer ticks at 180; carrying
// over the 40 ms that were left would give 120.
TEST_F(TimerTest, EnablingADisabledTimerStartsAFreshPeriod) {
    ui::Timer timer(100, true);
    record(timer);
    clock.advance(60ms);
    timer.setEnabled(false);
    timer.setEnabled(false);  // disabling a disabled timer changes nothing either
    clock.advance(20ms);
    timer.setEnabled(true);
    clock.advance(120ms);
    EXPECT_EQ(ticks, (std::vector<long>{180}));
}

TEST_F(TimerTest, ShortIntervalsRunAtThePlatformMinimum) {
    struct Case {
        int interval;
        std::vector<long> ticksWithin50ms;
    };
    // Intervals under 15 run as 15, while 16 stays 16, so the minimum is a floor and not a grid to
    // round to. The 50 row shows that a tick due exactly at the end of an advance still fires.
    const Case cases[] = {
        {1, {15, 30, 45}},  {2, {15, 30, 45}},  {14, {15, 30, 45}},
        {15, {15, 30, 45}}, {16, {16, 32, 48}}, {50, {50}},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.interval);
        ticks.clear();
        // The clock runs on from row to row: the second row starts at 50, and its tick at 65 is
        // noted as 15.
        origin = clock.now().count();
        ui::Timer timer(example.interval, true);
        record(timer);
        clock.advance(50ms);
        EXPECT_EQ(ticks, example.ticksWithin50ms);
    }
}

TEST_F(TimerTest, ChangingTheIntervalOfAnEnabledTimerRestartsItsPeriod) {
    ui::Timer timer(100, true);
    record(timer);
    clock.advance(60ms);
    timer.setInterval(100);  // the same interval: nothing happens
    clock.advance(40ms);
    // Called at 100, just after the first tick, so the new period ends at 150 and the next one,
    // due at 200, lies beyond the 160 reached.
    timer.setInterval(50);
    clock.advance(60ms);
    EXPECT_EQ(ticks, (std::vector<long>{100, 150}));
}

TEST_F(TimerTest, AOneShotTimerDisablesItselfInItsHandler) {
    ui::Timer timer(2, false);
    int runs = 0;
    timer.OnTimer = [&] {
        ++runs;
        timer.setEnabled(false);
    };
    timer.setEnabled(true);
    // Left enabled, the timer would tick dozens of times in this second, even at the 15 ms
    // minimum.
    clock.advance(1s);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_FALSE(clock.anyRunning());
}

TEST_F(TimerTest, DueTicksFireInTimeOrderAndTiesInStartOrder) {
    ui::Timer late(30, true);
    ui::Timer first(20, true);
    ui::Timer second(20, true);
    std::vector<std::string> order;
    late.OnTimer = [&] { order.push_back("late@" + std::to_string(clock.now().count())); };
    first.OnTimer = [&] { order.push_back("first@" + std::to_string(clock.now().count())); };
    second.OnTimer = [&] { order.push_back("second@" + std::to_string(clock.now().count())); };
    clock.advance(60ms);
    // At 60 all three are due. The late timer comes first because its current period began at 30,
    // the others' at 40.
    EXPECT_EQ(order, (std::vector<std::string>{"first@20", "second@20", "late@30", "first@40",
                                               "second@40", "late@60", "first@60", "second@60"}));
}

// The silent timer falls due at 15 and 30, in between the counted ticks; calling its empty handler
// would surface as an error box.
TEST_F(TimerTest, ATimerWithoutHandlerTicksHarmlessly) {
    ui::Timer silent(15, true);
    ui::Timer counted(20, true);
    record(counted);
    clock.advance(40ms);
    EXPECT_EQ(ticks, (std::vector<long>{20, 40}));
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(TimerTest, AFailingHandlerShowsTheErrorBoxAndLeavesTheTimerAsItWas) {
    ui::Timer timer(100, true);
    int runs = 0;
    timer.OnTimer = [&] {
        ++runs;
        throw std::runtime_error("Floating point division by zero");
        timer.setEnabled(false);  // never reached: the timer stays enabled
    };
    // Covers the ticks at 100 and 200. The second one proves that the failure did not stop the
    // timer, and each failure gets its own box.
    clock.advance(250ms);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(dialogs.errors(), (std::vector<std::string>{"Floating point division by zero.",
                                                          "Floating point division by zero."}));
}

TEST_F(TimerTest, ADestroyedTimerNeverTicksAgain) {
    int runs = 0;
    {
        ui::Timer timer(20, true);
        timer.OnTimer = [&] { ++runs; };
        // Stops at 30, after the tick at 20 and before the one due at 40, so the timer is
        // destroyed in the middle of a period.
        clock.advance(30ms);
    }
    clock.advance(100ms);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(clock.anyRunning());
}

TEST_F(TimerTest, ATimerTakesTheClockInstalledWhenItStarts) {
    ui::Clock::install(nullptr);
    ui::Timer timer(20, false);  // built while the real clock was in place
    ui::Clock::install(&clock);
    record(timer);
    // The clock is looked up here. Had the timer kept the one in place when it was built, the
    // advance below would not reach it.
    timer.setEnabled(true);
    clock.advance(20ms);
    EXPECT_EQ(ticks, (std::vector<long>{20}));
}

TEST_F(TimerTest, PendingEventsAreDeliveredBeforeATick) {
    ui::Timer timer(20, true);
    bool posted = false;
    bool postedBeforeTick = false;
    // Copies the flag at the moment of the tick; looking at it after the advance could not tell
    // which came first.
    timer.OnTimer = [&] { postedBeforeTick = posted; };
    QTimer::singleShot(0, [&] { posted = true; });
    clock.advance(20ms);
    EXPECT_TRUE(postedBeforeTick);
}

// A chain of one-shot timers in the manner of the progress box: each handler does its step,
// enables the next timer and disables its own.
class TimerChainTest : public TimerTest {
protected:
    TimerChainTest() {
        show.OnTimer = [this] {
            note("show");
            // Does nothing if the step timer is already running, which is how a second start
            // merges into the first pass.
            step.setEnabled(true);
            show.setEnabled(false);
        };
        step.OnTimer = [this] {
            note("step");
            hide.setEnabled(true);
            step.setEnabled(false);
        };
        hide.OnTimer = [this] {
            note("hide");
            hide.setEnabled(false);
        };
    }

    void note(const std::string& what) {
        timeline.push_back(std::to_string(clock.now().count()) + " " + what);
    }

    ui::Timer show{100, false};
    ui::Timer step{300, false};
    ui::Timer hide{500, false};
    std::vector<std::string> timeline;
};

TEST_F(TimerChainTest, StartsMergeOrRunAgainAsTheEnableRulesSay) {
    struct Case {
        const char* name;
        std::vector<long> startsAt;
        std::vector<std::string> timeline;
    };
    // Starts at 0 and 250: the show at 350 finds the step timer running since 100, so the step
    // stays at 400. Starts at 0 and 450: the step at 850 finds the hide timer running since 400,
    // so it ends at 900. Starts at 0 and 600: that hide is over by 1000, so a new one ends at
    // 1500.
    const Case cases[] = {
        {"one start", {0}, {"100 show", "400 step", "900 hide"}},
        {"second start absorbed while the first timer runs",
         {0, 50},
         {"100 show", "400 step", "900 hide"}},
        {"second start merges into the running step",
         {0, 250},
         {"100 show", "350 show", "400 step", "900 hide"}},
        {"second start merges into the running last timer",
         {0, 450},
         {"100 show", "400 step", "550 show", "850 step", "900 hide"}},
        {"second pass outlives the first",
         {0, 600},
         {"100 show", "400 step", "700 show", "900 hide", "1000 step", "1500 hide"}},
        {"two complete runs",
         {0, 1000},
         {"100 show", "400 step", "900 hide", "1100 show", "1400 step", "1900 hide"}},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        timeline.clear();
        const long origin = clock.now().count();
        std::vector<std::string> shifted;
        for (const long start : example.startsAt) {
            // Moves on by the distance to the next start, so the starts of a row must be in
            // ascending order.
            clock.advance(std::chrono::milliseconds(origin + start - clock.now().count()));
            show.setEnabled(true);
        }
        // A chain takes 900 ms from its last start, so every timer is idle again before the next
        // row begins.
        clock.advance(3s);
        for (const std::string& entry : example.timeline) {
            const auto blank = entry.find(' ');
            // Rows give times from their own start: with an origin of 3000, "400 step" becomes
            // "3400 step".
            shifted.push_back(std::to_string(std::stol(entry.substr(0, blank)) + origin) +
                              entry.substr(blank));
        }
        EXPECT_EQ(timeline, shifted);
        EXPECT_FALSE(clock.anyRunning());
    }
}

}  // namespace
