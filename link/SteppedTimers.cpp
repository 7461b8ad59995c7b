/*
 * Keeps a registry of simulated timers that add themselves when built and remove themselves when
 * destroyed. advance() repeatedly picks the enabled timer due earliest within the target, sets the
 * clock to that time, schedules it one interval later and runs its handler, so ticks fire in time
 * order and each handler sees the clock at its own tick. Name lookups return the first timer
 * registered under that name.
 */
#include "link/SteppedTimers.h"

#include <algorithm>

namespace kv512 {

class SteppedTimers::Timer final : public LinkTimer
{
public:
    Timer(SteppedTimers &owner, const QString &name, int intervalMs)
        : m_owner(owner)
        , m_name(name)
        , m_interval(std::max(1, intervalMs))
    {
        m_owner.m_timers.push_back(this);
    }
    ~Timer() override
    {
        auto &list = m_owner.m_timers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }

    void setEnabled(bool on) override
    {
        // Enabling a running timer keeps its due time; only a change from disabled restarts the
        // count from now.
        if (on && !m_enabled) {
            m_enabled = true;
            m_due = m_owner.m_now + m_interval;
            ++m_starts;
        } else if (!on) {
            m_enabled = false;
        }
    }
    bool isEnabled() const override { return m_enabled; }
    int interval() const override { return m_interval; }
    QString name() const override { return m_name; }
    void setHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

    SteppedTimers &m_owner;
    QString m_name;
    int m_interval;
    bool m_enabled = false;
    qint64 m_due = 0;
    int m_starts = 0;
    std::function<void()> m_handler;
};

LinkTimerFactory SteppedTimers::factory()
{
    return [this](const QString &name, int intervalMs, Qt::TimerType) -> std::unique_ptr<LinkTimer> {
        return std::make_unique<Timer>(*this, name, intervalMs);
    };
}

void SteppedTimers::advance(int ms)
{
    const qint64 target = m_now + ms;
    for (;;) {
        Timer *next = nullptr;
        // Only a strictly earlier due time replaces the pick, so ties go to the timer registered
        // first.
        for (Timer *t : m_timers)
            if (t->m_enabled && t->m_due <= target && (!next || t->m_due < next->m_due))
                next = t;
        if (!next)
            break;
        m_now = next->m_due;
        // Rescheduled before the handler runs, so the handler may disable or destroy its timer;
        // with interval 100, advance(250) from 0 fires at 100 and 200 and leaves it due at 300.
        next->m_due += next->m_interval;
        if (next->m_handler)
            next->m_handler();
    }
    // The clock ends at the target even when the last tick fell earlier.
    m_now = target;
}

LinkTimer *SteppedTimers::timer(const QString &name) const
{
    for (Timer *t : m_timers)
        if (t->m_name == name)
            return t;
    return nullptr;
}

int SteppedTimers::starts(const QString &name) const
{
    for (Timer *t : m_timers)
        if (t->m_name == name)
            return t->m_starts;
    return 0;
}

qint64 SteppedTimers::nextTick(const QString &name) const
{
    for (Timer *t : m_timers)
        if (t->m_name == name)
            return t->m_enabled ? t->m_due : -1;
    return -1;
}

} // namespace kv512
