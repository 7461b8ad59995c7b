/*
 * Runs two timers per view: the poll timer, fired once per request, and the reply watch, which
 * ends a wait that no reply answered. m_awaiting ties them together: tick sets it, replyArrived
 * and replyOverdue clear it, and start does not enable the poll timer while it is set.
 * staleChanged is emitted only when the stale flag really changes.
 */
#include "control/ViewPoller.h"

#include "device/DevicePorts.h"
#include "protocol/MessageCodes.h"

namespace kv512 {

ViewPoller::ViewPoller(StatusQueryPort &link, std::uint8_t code, const QString &timerName, std::function<bool()> viewVisible,
                       const LinkTimerFactory &timers, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_code(code)
    , m_viewVisible(std::move(viewVisible))
    , m_timer(timers(timerName, IntervalMs, Qt::CoarseTimer))
    , m_watch(timers(timerName + QStringLiteral("Reply"), ReplyPatienceMs, Qt::CoarseTimer))
{
    m_timer->setHandler([this] { tick(); });
    m_watch->setHandler([this] { replyOverdue(); });
}

ViewPoller::~ViewPoller() = default;

bool ViewPoller::polling() const
{
    // Polling means the poll timer is armed; a request awaited with the timer off does not count.
    return m_timer->isEnabled();
}

void ViewPoller::start()
{
    if (m_awaiting)
        return;
    m_timer->setEnabled(true);
}

void ViewPoller::stop(StopReason reason)
{
    // Read before disabling, so stopped is emitted only for a view that was active when stop was
    // called.
    const bool active = m_timer->isEnabled() || m_awaiting;
    m_timer->setEnabled(false);
    // Closed, Hidden and ReplyLost keep an awaited request and the stale flag as they were.
    if (reason == StopReason::Disconnected || reason == StopReason::LinkLost) {
        m_awaiting = false;
        m_watch->setEnabled(false);
        setStale(true);
    }
    if (active)
        emit stopped(reason);
}

void ViewPoller::replyArrived()
{
    m_awaiting = false;
    m_watch->setEnabled(false);
    setStale(false);
    // The timer runs again even after stop(Closed); its next tick then finds the view hidden and
    // stops with Hidden.
    m_timer->setEnabled(true);
}

void ViewPoller::tick()
{
    // Disabled first: each tick sends at most one request, and only a reply re-enables the timer.
    m_timer->setEnabled(false);
    if (!m_viewVisible()) {
        emit stopped(StopReason::Hidden);
        return;
    }
    if (!m_link.connected()) {
        emit stopped(StopReason::LinkLost);
        return;
    }
    m_awaiting = true;
    m_watch->setEnabled(false);
    // Disabling then enabling restarts the watch's full patience from this request.
    m_watch->setEnabled(true);
    // Any code other than the I/O one sends the motor query.
    if (m_code == MsgIoState)
        m_link.queryIoState();
    else
        m_link.queryMotorState();
    emit requestSent();
}

void ViewPoller::replyOverdue()
{
    m_watch->setEnabled(false);
    // A watch that fires after the reply already came does nothing more.
    if (!m_awaiting)
        return;
    m_awaiting = false;
    m_timer->setEnabled(false);
    setStale(true);
    emit stopped(StopReason::ReplyLost);
}

void ViewPoller::setStale(bool stale)
{
    if (m_stale == stale)
        return;
    m_stale = stale;
    emit staleChanged(stale);
}

} // namespace kv512
