#pragma once

#include "control/DeviceStatus.h"
#include "control/ViewPoller.h"

#include <QObject>

#include <array>
#include <functional>
#include <optional>
#include <span>

namespace kv512 {

class Clock;
class ShellModel;
class DeviceSession;
struct ReceivedFrame;

// The motor view's logic: polls code 1 and decodes each reply with the
// current motor data. Every decoded reply is one sample, stamped with the
// station's clock; whoever draws the motion (the view's labels, a plot)
// listens to sampleDecoded and to the poller's stopped/staleChanged.
class MotorMonitor : public QObject
{
    Q_OBJECT

public:
    MotorMonitor(DeviceSession &device, const MotorConfigs &motors, const Clock &clock, std::function<bool()> viewVisible,
                 const LinkTimerFactory &timers = qtLinkTimers(), QObject *parent = nullptr);
    ~MotorMonitor() override;

    ViewPoller &poller() { return m_poller; }
    // The last sample decoded, if any.
    const std::optional<MotorState> &last() const { return m_last; }

    // A code 1 reply, as the device session routes it.
    void onReply(std::span<const std::uint8_t> payload);
    void onFrame(const ReceivedFrame &frame);

signals:
    // One reply decoded: positions, speed registers and speeds of the three
    // motors, and the clock's milliseconds when it arrived.
    void sampleDecoded(const kv512::MotorState &state, qint64 timeMs);

private:
    const MotorConfigs &m_motors;
    const Clock &m_clock;
    ViewPoller m_poller;
    std::optional<MotorState> m_last;
};

// The input/output view's logic: polls code 2; each reply sets the 17 lamp
// flags of the shell (ioLampState), which tells the view only the lamps that
// changed.
class IoMonitor : public QObject
{
    Q_OBJECT

public:
    IoMonitor(DeviceSession &device, ShellModel &shell, std::function<bool()> viewVisible,
              const LinkTimerFactory &timers = qtLinkTimers(), QObject *parent = nullptr);
    ~IoMonitor() override;

    ViewPoller &poller() { return m_poller; }

    // A code 2 reply, as the device session routes it.
    void onReply(std::span<const std::uint8_t> payload);
    void onFrame(const ReceivedFrame &frame);

private:
    ShellModel &m_shell;
    ViewPoller m_poller;
};

} // namespace kv512
