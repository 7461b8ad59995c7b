/*
 * Turns the direct-control and jog buttons into messages for exactly one chosen motor. Each
 * message passes through transmit, which keeps a copy in m_last and sends it on the port.
 */
#include "control/DirectControl.h"

#include "device/DevicePorts.h"

#include <algorithm>

namespace kv512 {

DirectControl::DirectControl(DirectPort &link, const MotorConfigs &motors)
    : m_link(link)
    , m_motors(motors)
{
}

int DirectControl::chosenMotor(const std::array<bool, 3> &motors)
{
    // Exactly one box must be checked. For example, {false, true, false} gives motor 2, while none
    // or two checked gives 0.
    if (std::count(motors.begin(), motors.end(), true) != 1)
        return 0;
    return int(std::find(motors.begin(), motors.end(), true) - motors.begin()) + 1;
}

DirectControl::Outcome DirectControl::send(ControlKind kind, const std::array<bool, 3> &motors, const QString &text,
                                           int modeIndex)
{
    const int motor = chosenMotor(motors);
    if (!motor)
        return Outcome::NotOneMotor;
    if (kind == ControlKind::Mode) {
        // A mode index outside 0..2 is clamped to the nearest mode instead of being rejected.
        transmit(modeMessage(motor, static_cast<MotorMode>(std::clamp(modeIndex, 0, 2))));
        return Outcome::Sent;
    }
    // Motors are numbered from 1, so motor 2 uses m_motors[1].
    const auto value = directValue(kind, text, m_motors[std::size_t(motor - 1)]);
    // Text that cannot be read sends nothing.
    if (!value)
        return Outcome::Unreadable;
    transmit(directMessage(kind, motor, *value));
    return Outcome::Sent;
}

DirectControl::Outcome DirectControl::jog(bool forward, const std::array<bool, 3> &motors, int incrementIndex)
{
    const int motor = chosenMotor(motors);
    if (!motor)
        return Outcome::NotOneMotor;
    // The list index counts from 0, so index 0 jogs 1 step. The result is bounded by
    // JogIncrementMax.
    const int n = std::clamp(incrementIndex + 1, 1, motorunits::JogIncrementMax);
    transmit(jogMessage(forward, motor, n));
    return Outcome::Sent;
}

void DirectControl::transmit(const DirectMessage &message)
{
    // The message is recorded before it is sent.
    m_last = message;
    m_link.sendDirect(message);
}

} // namespace kv512
