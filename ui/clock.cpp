#include "ui/clock.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <map>

namespace ui {

namespace {

// Ticks come from the event loop, so they arrive after pending input and painting and go on in
// the nested loops of modal boxes.
class EventLoopClock : public Clock {
public:
    int start(Milliseconds period, std::function<void()> tick) override {
        auto* timer = new QTimer;
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(period);
        QObject::connect(timer, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
        const int id = nextId_++;
        timers_[id] = timer;
        timer->start();
        return id;
    }

    void stop(int id) override {
        auto found = timers_.find(id);
        if (found == timers_.end()) return;
        QTimer* timer = found->second;
        timers_.erase(found);
        timer->stop();
        // The timer may be stopped from inside its own timeout.
        timer->deleteLater();
    }

private:
    std::map<int, QTimer*> timers_;
    int nextId_ = 1;
};

EventLoopClock& eventLoopClock() {
    static EventLoopClock clock;
    return clock;
}

Clock* installedClock = nullptr;

}  // namespace

Clock& Clock::current() {
    return installedClock ? *installedClock : eventLoopClock();
}

void Clock::install(Clock* clock) {
    installedClock = clock;
}

VirtualClock::~VirtualClock() {
    if (installedClock == this) installedClock = nullptr;
}

int VirtualClock::start(Milliseconds period, std::function<void()> tick) {
    // A zero period would fire forever within one advance.
    period = std::max(period, Milliseconds{1});
    const int id = nextId_++;
    schedules_.push_back(Schedule{id, period, now_ + period, nextSequence_++, std::move(tick)});
    return id;
}

void VirtualClock::stop(int id) {
    std::erase_if(schedules_, [id](const Schedule& schedule) { return schedule.id == id; });
}

void VirtualClock::advance(Milliseconds duration) {
    const Milliseconds target = now_ + duration;
    for (;;) {
        // The message loop delivers a tick only once pending input and painting are done.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        auto next = std::min_element(
            schedules_.begin(), schedules_.end(), [](const Schedule& a, const Schedule& b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
        if (next == schedules_.end() || next->due > target) break;
        now_ = next->due;
        next->due += next->period;
        // The handler may stop or restart this very schedule, so it runs from a copy.
        const std::function<void()> tick = next->tick;
        tick();
    }
    now_ = target;
}

bool VirtualClock::anyRunning() const {
    return !schedules_.empty();
}

}  // namespace ui
