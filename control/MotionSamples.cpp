/*
 * Keeps motor samples in a ring of fixed capacity and answers time searches and CSV export over
 * it, oldest first; MotionRecorder feeds it from a MotorMonitor and tracks whether the plot is
 * live or why it stopped. Samples must arrive in rising time order, which the binary searches rely
 * on. A stop or stale reply of the poller marks a gap, carried by the next sample as gapBefore.
 * The recorder emits appended after each sample, and stateChanged only when the state really
 * changes.
 */
#include "control/MotionSamples.h"

#include "control/StatusMonitors.h"
#include "control/ViewPoller.h"

#include <algorithm>

namespace kv512 {

MotionSamples::MotionSamples(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1))
{
}

void MotionSamples::append(const MotorState &state, qint64 timeMs)
{
    // The origin is the time of the first sample since construction or the last clear.
    if (!m_hasOrigin) {
        m_hasOrigin = true;
        m_originMs = timeMs;
    }
    MotionSample s;
    s.timeMs = timeMs;
    s.position = state.position;
    s.speed = state.speed;
    // A gap marked before any sample is dropped, and several marks before one sample collapse into
    // one flag.
    s.gapBefore = m_gapPending && m_count > 0;
    m_gapPending = false;
    ++m_appended;
    // The ring fills from its start, taking memory as samples come (a
    // station that never records keeps none), then goes round.
    if (m_count < m_capacity) {
        m_ring.push_back(s);
        ++m_count;
    } else {
        // Once full, m_head is the oldest slot: it is overwritten and m_head moves on. Example
        // with capacity 3: after samples 1 to 4 the ring holds 4,2,3 with m_head 1, so sample 2 is
        // now the oldest.
        m_ring[m_head] = s;
        m_head = (m_head + 1) % m_ring.size();
    }
}

void MotionSamples::markGap()
{
    m_gapPending = true;
}

void MotionSamples::clear()
{
    m_ring.clear();
    m_head = m_count = 0;
    m_appended = 0;
    ++m_clears;
    m_gapPending = false;
    m_hasOrigin = false;
    m_originMs = 0;
}

std::size_t MotionSamples::firstWithin(qint64 lengthMs) const
{
    if (m_count == 0)
        return 0;
    // Example: newest at 10000 ms and lengthMs 3000 give from = 7000, and the result is the index
    // of the first sample at or after 7000 ms. With an empty ring it is 0.
    const qint64 from = newest().timeMs - lengthMs;
    // Times only grow: the first sample at or after `from`.
    std::size_t lo = 0, hi = m_count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (at(mid).timeMs < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::size_t MotionSamples::nearest(qint64 timeMs, std::size_t from) const
{
    if (m_count == 0)
        return 0;
    // The search starts at `from`, clamped to the last index, and finds the first sample at or
    // after `timeMs`, or the last one when every sample is earlier.
    std::size_t lo = std::min(from, m_count - 1), hi = m_count - 1;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (at(mid).timeMs < timeMs)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The sample just before wins ties. Example: times 100 and 200 with timeMs 150 give lo = 1,
    // and 150-100 <= 200-150 returns 0. It never looks back past `from`.
    if (lo > from && timeMs - at(lo - 1).timeMs <= at(lo).timeMs - timeMs)
        return lo - 1;
    return lo;
}

QString MotionSamples::toCsv() const
{
    // QString::number never uses the locale: the decimal point is a dot.
    QString text = QStringLiteral("czas_s,x1_kroki,x2_kroki,x3_kroki,v1_obr_s,v2_obr_s,v3_obr_s\n");
    // About 64 characters are reserved for each row.
    text.reserve(int(m_count) * 64);
    for (std::size_t i = 0; i < m_count; ++i) {
        const MotionSample &s = at(i);
        text += QString::number(seconds(s), 'f', 3);
        // The positions and then the speeds follow, in the header's column order.
        for (std::int32_t x : s.position) {
            text += u',';
            text += QString::number(x);
        }
        for (float v : s.speed) {
            text += u',';
            text += QString::number(double(v) + 0.0, 'f', 6); // no "-0.000000"
        }
        text += u'\n';
    }
    return text;
}

MotionRecorder::MotionRecorder(std::size_t capacity, QObject *parent)
    : QObject(parent)
    , m_samples(capacity)
{
}

MotionRecorder::MotionRecorder(MotorMonitor &monitor, std::size_t capacity, QObject *parent)
    : MotionRecorder(capacity, parent)
{
    listenTo(monitor);
}

void MotionRecorder::record(const MotorState &state, qint64 timeMs)
{
    m_samples.append(state, timeMs);
    // Every sample sets Live, so any stopped state ends with the next sample that comes in.
    setState(State::Live);
    emit appended();
}

void MotionRecorder::listenTo(MotorMonitor &monitor)
{
    connect(&monitor, &MotorMonitor::sampleDecoded, this, &MotionRecorder::record);
    // Every stop marks a gap, and its reason picks the state that is shown.
    connect(&monitor.poller(), &ViewPoller::stopped, this, [this](ViewPoller::StopReason why) {
        m_samples.markGap();
        switch (why) {
        case ViewPoller::StopReason::Closed:
        case ViewPoller::StopReason::Hidden:
            setState(State::ViewClosed);
            break;
        case ViewPoller::StopReason::Disconnected:
        case ViewPoller::StopReason::LinkLost:
            setState(State::LinkDown);
            break;
        case ViewPoller::StopReason::ReplyLost:
            setState(State::NoReply);
            break;
        }
    });
    connect(&monitor.poller(), &ViewPoller::staleChanged, this, [this](bool stale) {
        // A stale reply moves the state to NoReply only from Live, so a stop's own reason is kept.
        // The return of replies changes nothing here; the next sample sets Live again.
        if (stale) {
            m_samples.markGap();
            if (m_state == State::Live)
                setState(State::NoReply);
        }
    });
}

QString MotionRecorder::stateText(State state)
{
    switch (state) {
    case State::Waiting: return QStringLiteral("Czekam na dane z podglądu silników");
    // Live has no text: nothing is shown while data flows.
    case State::Live: return QString();
    case State::ViewClosed: return QStringLiteral("Podgląd silników jest zamknięty: wykres stoi");
    case State::LinkDown: return QStringLiteral("Brak połączenia z urządzeniem: wykres stoi");
    case State::NoReply: return QStringLiteral("Urządzenie nie odpowiada: wykres stoi");
    }
    // Reached only for a value outside the enum.
    return QString();
}

void MotionRecorder::setState(State state)
{
    // Without this check the setState(Live) of every sample would emit stateChanged each time.
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

} // namespace kv512
