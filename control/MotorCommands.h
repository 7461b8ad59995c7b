#pragma once

#include "program/MotorConfig.h"
#include "protocol/MessageCodes.h"
#include "protocol/Requests.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kv512 {

// The direct settings of the control dialog; each one's value is the code
// its message is sent with (controlKind).
enum class ControlKind : std::uint8_t {
    Mode = MsgSetMode,
    Vmin = MsgSetVmin,
    Vmax = MsgSetVmax,
    Amax = MsgSetAmax,
    Vdest = MsgSetVdest,
    Xdest = MsgSetXdest,
};

// The modes of code 4, by their position in the mode list.
enum class MotorMode : std::uint8_t { Ramp = 0, Soft = 1, Velocity = 2 };

namespace motorunits {
// The indexer's clock in hertz and the fixed factors of its registers.
inline constexpr double ClockHz = 16000000.0;
inline constexpr double SpeedScale = 16.0 * 2048.0 * 32.0;
inline constexpr std::int32_t SpeedRegisterMax = 2047;
inline constexpr std::int32_t SpeedRegisterMin = 1;       // minimum and maximum speed
inline constexpr std::int32_t AccelerationRegisterMin = 1;
inline constexpr std::int32_t AccelerationRegisterMax = 2047;
inline constexpr std::int32_t PositionMax = 8388607;      // steps, either way
inline constexpr int JogIncrementMax = 1000;
} // namespace motorunits

// v revolutions per second as the speed register counts it
// (v x spr x div x 0.065536), not yet clamped or truncated.
double speedRegisterValue(double revPerSecond, const MotorConfig &motor);
// a revolutions per second squared as the acceleration register counts it
// (a x 2^37 x spr x div x 2 pi^2 / (16e6^2 x 180)), not yet clamped.
double accelerationRegisterValue(double revPerSecondSquared, const MotorConfig &motor);

// The 32-bit value sent for `kind` from the text the operator typed, read
// as the parameter dialog reads numbers (whole steps for the target
// position, a decimal in the locale's notation for the rest), clamped to
// the register's range and truncated toward zero. Nothing when the text is
// no number. Not for the mode, which is no typed value.
std::optional<std::int32_t> directValue(ControlKind kind, const QString &text, const MotorConfig &motor);

// The message for `kind` to motor 1..3 (the payloads themselves, and the
// jogs' and outputs', are protocol/Requests.h's).
inline DirectMessage directMessage(ControlKind kind, int motor, std::int32_t value)
{
    return directMessage(static_cast<std::uint8_t>(kind), motor, value);
}
inline DirectMessage modeMessage(int motor, MotorMode mode)
{
    return modeMessage(motor, static_cast<std::uint8_t>(mode));
}

} // namespace kv512
