#pragma once

#include <functional>

#include "ui/clock.h"

namespace ui {

// The shortest period a timer runs at, as the platform's timer resolution.
inline constexpr Milliseconds kMinimumTimerPeriod{15};

// A timer component. Enabling an enabled timer, or disabling a disabled one, does nothing;
// enabling a disabled one starts a fresh period. Intervals below the minimum run at it. Each tick
// runs OnTimer through the handler dispatcher, so a failure shows the error box and leaves the
// timer as the handler left it. Each fresh period is taken from the clock installed at that
// moment (Clock::current()) and stopped on that same clock, so a test installs its VirtualClock
// before it builds or enables timers. An interval of 0 does not run, as on the platform.
class Timer {
public:
    // A timer with the given interval; enabled ones start their first period at once.
    Timer(int intervalMs, bool enabled);
    // Stops the timer; no tick comes after.
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int Interval() const { return interval_; }
    // A different interval restarts the period of an enabled timer; the same one does nothing.
    void setInterval(int intervalMs);
    bool Enabled() const { return enabled_; }
    // Only a change of value acts: enabling starts a fresh period, disabling stops the ticks.
    void setEnabled(bool enabled);
    std::function<void()> OnTimer;

private:
    void startSchedule();
    void stopSchedule();
    void tick();
    int interval_;
    bool enabled_ = false;
    int scheduleId_ = 0;
    Clock* clock_ = nullptr;
};

}  // namespace ui
