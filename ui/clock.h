#pragma once

#include <chrono>
#include <functional>
#include <vector>

namespace ui {

using Milliseconds = std::chrono::milliseconds;

// The source of timer ticks. The real clock runs on Qt's event loop; tests install a
// VirtualClock and advance it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // Starts a repeating schedule with the given period; `tick` runs at every period until
    // stop(). Returns an id for stop().
    virtual int start(Milliseconds period, std::function<void()> tick) = 0;
    // Ends a schedule; an unknown id is ignored. May be called from inside the tick.
    virtual void stop(int id) = 0;

    // The clock new timers use: the real one unless a test installed another.
    static Clock& current();
    // Makes `clock` the one timers use from their next start; nullptr puts the real clock back.
    static void install(Clock* clock);
};

// A clock that moves only when told. Due ticks fire in time order (ties in start order), each
// one after the previous handler has returned; a period restarted inside a handler counts from
// the moment of that tick.
class VirtualClock : public Clock {
public:
    VirtualClock() = default;
    // Puts the real clock back when this one is still installed.
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    int start(Milliseconds period, std::function<void()> tick) override;
    void stop(int id) override;
    // Moves time forward, firing every tick that falls due on the way; pending Qt events are
    // processed before each tick, as the message loop would.
    void advance(Milliseconds duration);
    // The time advanced so far.
    Milliseconds now() const { return now_; }
    // True while some schedule is started and not stopped.
    bool anyRunning() const;

private:
    struct Schedule {
        int id;
        Milliseconds period;
        Milliseconds due;
        long sequence;
        std::function<void()> tick;
    };
    std::vector<Schedule> schedules_;
    Milliseconds now_{0};
    int nextId_ = 1;
    long nextSequence_ = 0;
};

}  // namespace ui
