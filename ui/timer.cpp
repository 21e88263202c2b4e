/*
 * Keeps at most one schedule running on a Clock, with a scheduleId_ of 0 standing for none.
 * Changes of interval or enabling go through startSchedule and stopSchedule, and ticks reach
 * OnTimer through the dispatcher.
 */
#include "ui/timer.h"

#include <algorithm>

#include "ui/dispatch.h"

namespace ui {

Timer::Timer(int intervalMs, bool enabled) : interval_(intervalMs) {
    setEnabled(enabled);
}

Timer::~Timer() {
    stopSchedule();
}

void Timer::setInterval(int intervalMs) {
    if (intervalMs == interval_) return;
    interval_ = intervalMs;
    if (enabled_) {
        stopSchedule();
        startSchedule();
    }
}

void Timer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_)
        startSchedule();
    else
        stopSchedule();
}

void Timer::startSchedule() {
    // The timer stays enabled here, so a later positive interval starts it.
    if (interval_ <= 0) return;
    clock_ = &Clock::current();
    // An interval of 5 runs at 15, while Interval() still gives 5.
    const Milliseconds period = std::max(Milliseconds{interval_}, kMinimumTimerPeriod);
    scheduleId_ = clock_->start(period, [this] { tick(); });
}

void Timer::stopSchedule() {
    if (scheduleId_ == 0) return;
    clock_->stop(scheduleId_);
    scheduleId_ = 0;
}

void Timer::tick() {
    if (!OnTimer) return;
    // The handler may replace OnTimer or destroy this timer, so it runs from a copy.
    const std::function<void()> handler = OnTimer;
    dispatchEvent(handler);
}

}  // namespace ui
