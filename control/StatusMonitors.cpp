/*
 * Decodes the replies to the two status requests of the monitoring views and reports each one to
 * its view's poller. A reply arrives either as a device session signal carrying a byte array or as
 * a received frame. Both paths end in onReply, which updates the state and then calls
 * replyArrived, so the poller re-arms its timer.
 */
#include "control/StatusMonitors.h"

#include "common/Clock.h"
#include "common/ShellModel.h"
#include "device/DeviceSession.h"
#include "link/UsbLink.h"

namespace kv512 {

namespace {

// Views the array's storage without copying; the span is valid only while the array lives, here
// for the length of the onReply call.
std::span<const std::uint8_t> span(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

MotorMonitor::MotorMonitor(DeviceSession &device, const MotorConfigs &motors, const Clock &clock,
                           std::function<bool()> viewVisible, const LinkTimerFactory &timers, QObject *parent)
    : QObject(parent)
    , m_motors(motors)
    , m_clock(clock)
    , m_poller(device, MsgMotorState, QStringLiteral("MotorViewTimer"), std::move(viewVisible), timers)
{
    connect(&device, &DeviceSession::motorStateReplied, this, [this](const QByteArray &p) { onReply(span(p)); });
}

MotorMonitor::~MotorMonitor() = default;

void MotorMonitor::onFrame(const ReceivedFrame &frame)
{
    onReply(frame.payload());
}

void MotorMonitor::onReply(std::span<const std::uint8_t> payload)
{
    // A reply too short to carry the six fields leaves the values as they
    // were; it still counts as the reply.
    if (const auto state = decodeMotorState(payload, m_motors)) {
        m_last = *state;
        // The stored sample and the emitted one are the same decoded state, stamped with the
        // clock's elapsed milliseconds at decoding.
        emit sampleDecoded(*state, m_clock.elapsedMs());
    }
    // Called whether or not decoding succeeded, so a short reply still ends the wait and the next
    // request follows.
    m_poller.replyArrived();
}

IoMonitor::IoMonitor(DeviceSession &device, ShellModel &shell, std::function<bool()> viewVisible,
                     const LinkTimerFactory &timers, QObject *parent)
    : QObject(parent)
    , m_shell(shell)
    , m_poller(device, MsgIoState, QStringLiteral("InputViewTimer"), std::move(viewVisible), timers)
{
    connect(&device, &DeviceSession::ioStateReplied, this, [this](const QByteArray &p) { onReply(span(p)); });
}

IoMonitor::~IoMonitor() = default;

void IoMonitor::onFrame(const ReceivedFrame &frame)
{
    onReply(frame.payload());
}

void IoMonitor::onReply(std::span<const std::uint8_t> payload)
{
    if (const auto lamps = decodeIoState(payload)) {
        // Every decoded flag goes to the shell by its 0-based index; the shell works out which
        // lamps changed.
        for (int k = 0; k < int(lamps->size()); ++k)
            m_shell.setIoLamp(k, (*lamps)[std::size_t(k)]);
    }
    // As with motor replies, an undecodable reply still re-arms the polling.
    m_poller.replyArrived();
}

} // namespace kv512
