#pragma once

#include <functional>

#include "ui/clock.h"

namespace ui {

// The shortest period a timer runs at, as the platform's timer resolution.
inline constexpr Milliseconds kMinimumTimerPeriod{15};

// A timer component. Enabling an enabled timer, or disabling a disabled one, does nothing;
// enabling a disabled one starts a fresh period. Intervals below the minimum run at it. Each tick
// runs OnTimer through the handler dispatcher, so a failure shows the error box and leaves the
// timer as the handler left it.
class Timer {
public:
    Timer(int intervalMs, bool enabled);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int Interval() const { return interval_; }
    void setInterval(int intervalMs);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    std::function<void()> OnTimer;

private:
    void startSchedule();
    void stopSchedule();
    int interval_;
    bool enabled_ = false;
    int scheduleId_ = 0;
    Clock* clock_ = nullptr;
};

}  // namespace ui
