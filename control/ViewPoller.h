#pragma once

#include "link/LinkTimer.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

namespace kv512 {

class StatusQueryPort;

// The polling of one monitoring view: its 100 ms timer sends one status
// request and disables itself; the reply enables it again. So at most one
// request of the view is outstanding, and the next one leaves 100 ms after
// each reply. A request that no reply answers within ReplyPatienceMs (the
// link's resends included) marks the view's values stale; the view's
// main-window button starts the polling afresh.
class ViewPoller : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalMs = 100;
    // Longer than the link's three tries of 700 ms each.
    static constexpr int ReplyPatienceMs = 2500;

    // Why the polling stopped.
    enum class StopReason {
        Closed,       // the view's close button
        Hidden,       // a tick found the view hidden (Esc, a transfer's lock)
        Disconnected, // DisconnectButton, the station's exit
        LinkLost,     // the link went down (unplugged, no reply)
        ReplyLost,    // no reply came to the view's request
    };
    Q_ENUM(StopReason)

    // `viewVisible` tells whether the view is on screen; a tick sends only
    // then. The timer is named `timerName` (MotorViewTimer, InputViewTimer).
    ViewPoller(StatusQueryPort &link, std::uint8_t code, const QString &timerName, std::function<bool()> viewVisible,
               const LinkTimerFactory &timers = qtLinkTimers(), QObject *parent = nullptr);
    ~ViewPoller() override;

    // The view's main-window button with the link up: the timer runs again.
    // While a request of the view is still awaited, its reply re-arms the
    // timer, so no second request is sent beside it.
    void start();
    // Disables the timer. Closing keeps an outstanding request awaited (its
    // reply still updates the view); a disconnection or a lost link forgets
    // it and marks the values stale. `stopped` is emitted when the view was
    // polling or awaiting a reply.
    void stop(StopReason reason);
    // A reply with the view's code arrived (whoever asked for it).
    void replyArrived();

    std::uint8_t code() const { return m_code; }
    bool polling() const;
    bool awaitingReply() const { return m_awaiting; }
    // The values shown are not being refreshed.
    bool stale() const { return m_stale; }
    LinkTimer &timer() { return *m_timer; }

signals:
    void requestSent();
    void staleChanged(bool stale);
    void stopped(kv512::ViewPoller::StopReason reason);

private:
    void tick();
    void replyOverdue();
    void setStale(bool stale);

    StatusQueryPort &m_link;
    std::uint8_t m_code;
    std::function<bool()> m_viewVisible;
    std::unique_ptr<LinkTimer> m_timer;
    std::unique_ptr<LinkTimer> m_watch;
    bool m_awaiting = false;
    bool m_stale = false;
};

} // namespace kv512
