/*
 * Measures tenths of a second from the Clock. start() records its milliseconds, stop() freezes the
 * count, and elapsedTenths() reads either the live count or the frozen one.
 */
#include "transfer/TransferPorts.h"

#include "common/Clock.h"

namespace kv512 {

void ClockTenthsTimer::start()
{
    m_startMs = m_clock.elapsedMs();
    m_frozen = 0;
    m_running = true;
}

void ClockTenthsTimer::stop()
{
    if (!m_running)
        return;
    m_frozen = elapsedTenths();
    m_running = false;
}

quint32 ClockTenthsTimer::elapsedTenths() const
{
    if (!m_running)
        return m_frozen;
    const qint64 ms = m_clock.elapsedMs() - m_startMs;
    return ms <= 0 ? 0u : quint32(ms / 100);
}

} // namespace kv512
