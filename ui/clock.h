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
    virtual void stop(int id) = 0;

    // The clock new timers use: the real one unless a test installed another.
    static Clock& current();
    static void install(Clock* clock);  // nullptr puts the real clock back
};

// A clock that moves only when told. Due ticks fire in time order (ties in start order), each
// one after the previous handler has returned; a period restarted inside a handler counts from
// the moment of that tick.
class VirtualClock : public Clock {
public:
    int start(Milliseconds period, std::function<void()> tick) override;
    void stop(int id) override;
    // Moves time forward, firing every tick that falls due on the way.
    void advance(Milliseconds duration);
    Milliseconds now() const { return now_; }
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
