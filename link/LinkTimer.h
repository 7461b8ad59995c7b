#pragma once

#include <QString>
#include <Qt>

#include <functional>
#include <memory>

namespace kv512 {

// A timer with the behaviour the link relies on: enabling a timer that is
// already enabled changes nothing (its running period goes on), disabling
// stops it. The link creates its timers through a factory, so that tests
// step them without waiting.
class LinkTimer
{
public:
    virtual ~LinkTimer() = default;
    virtual void setEnabled(bool on) = 0;
    virtual bool isEnabled() const = 0;
    virtual int interval() const = 0;
    virtual QString name() const = 0;
    // Called on every tick.
    virtual void setHandler(std::function<void()> handler) = 0;
};

using LinkTimerFactory
    = std::function<std::unique_ptr<LinkTimer>(const QString &name, int intervalMs, Qt::TimerType type)>;

// QTimer-backed timers on the calling thread's event loop.
LinkTimerFactory qtLinkTimers();

} // namespace kv512
