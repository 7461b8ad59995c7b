/*
 * Backs LinkTimer with a QTimer that each instance owns. qtLinkTimers returns a factory that
 * builds one per call from the given name, interval and timer type, and each tick reaches the
 * handler set last.
 */
#include "link/LinkTimer.h"

#include <QTimer>

namespace kv512 {

namespace {

class QtLinkTimer final : public LinkTimer
{
public:
    QtLinkTimer(const QString &name, int intervalMs, Qt::TimerType type)
    {
        m_timer.setObjectName(name);
        m_timer.setInterval(intervalMs);
        m_timer.setTimerType(type);
        // The timer is the connection's context, so the connection ends with the object; a tick
        // before setHandler does nothing.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (m_handler)
                m_handler();
        });
    }

    void setEnabled(bool on) override
    {
        // The timer starts only when it is inactive, because start() on an active QTimer would
        // restart its countdown.
        if (on && !m_timer.isActive())
            m_timer.start();
        else if (!on)
            m_timer.stop();
    }
    bool isEnabled() const override { return m_timer.isActive(); }
    int interval() const override { return m_timer.interval(); }
    QString name() const override { return m_timer.objectName(); }
    void setHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

private:
    QTimer m_timer;
    std::function<void()> m_handler;
};

} // namespace

LinkTimerFactory qtLinkTimers()
{
    return [](const QString &name, int intervalMs, Qt::TimerType type) -> std::unique_ptr<LinkTimer> {
        return std::make_unique<QtLinkTimer>(name, intervalMs, type);
    };
}

} // namespace kv512
