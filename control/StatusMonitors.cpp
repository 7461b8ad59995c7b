#include "control/StatusMonitors.h"

#include "common/Clock.h"
#include "common/ShellModel.h"
#include "link/UsbLink.h"

namespace kv512 {

MotorMonitor::MotorMonitor(UsbLink &link, const MotorConfigs &motors, const Clock &clock,
                           std::function<bool()> viewVisible, const LinkTimerFactory &timers, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_motors(motors)
    , m_clock(clock)
    , m_poller(link, MsgMotorState, QStringLiteral("MotorViewTimer"), std::move(viewVisible), timers)
{
    m_link.setHandler(MsgMotorState, [this](const ReceivedFrame &f) { onFrame(f); });
}

MotorMonitor::~MotorMonitor()
{
    m_link.setHandler(MsgMotorState, {});
}

void MotorMonitor::onFrame(const ReceivedFrame &frame)
{
    // A reply too short to carry the six fields leaves the values as they
    // were; it still counts as the reply.
    if (const auto state = decodeMotorState(frame.payload(), m_motors)) {
        m_last = *state;
        emit sampleDecoded(*state, m_clock.elapsedMs());
    }
    m_poller.replyArrived();
}

IoMonitor::IoMonitor(UsbLink &link, ShellModel &shell, std::function<bool()> viewVisible,
                     const LinkTimerFactory &timers, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_shell(shell)
    , m_poller(link, MsgIoState, QStringLiteral("InputViewTimer"), std::move(viewVisible), timers)
{
    m_link.setHandler(MsgIoState, [this](const ReceivedFrame &f) { onFrame(f); });
}

IoMonitor::~IoMonitor()
{
    m_link.setHandler(MsgIoState, {});
}

void IoMonitor::onFrame(const ReceivedFrame &frame)
{
    if (const auto lamps = decodeIoState(frame.payload())) {
        for (int k = 0; k < int(lamps->size()); ++k)
            m_shell.setIoLamp(k, (*lamps)[std::size_t(k)]);
    }
    m_poller.replyArrived();
}

} // namespace kv512
