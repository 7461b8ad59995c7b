#pragma once

#include "link/LinkTimer.h"

#include <QStringList>

#include <vector>

namespace kv512 {

// Timers on a simulated clock: advance() moves time forward and fires every
// tick that falls due, in time order. For tests, benchmarks and fuzzing.
class SteppedTimers
{
public:
    SteppedTimers() = default;
    SteppedTimers(const SteppedTimers &) = delete;
    SteppedTimers &operator=(const SteppedTimers &) = delete;

    LinkTimerFactory factory();

    // Moves the clock by `ms` milliseconds, firing what falls due.
    void advance(int ms);
    qint64 now() const { return m_now; }
    // The timer created under `name`, or null.
    LinkTimer *timer(const QString &name) const;
    // How often the timer went from disabled to enabled.
    int starts(const QString &name) const;
    // When the enabled timer ticks next (-1 while disabled).
    qint64 nextTick(const QString &name) const;

private:
    class Timer;
    friend class Timer;
    std::vector<Timer *> m_timers;
    qint64 m_now = 0;
};

} // namespace kv512
