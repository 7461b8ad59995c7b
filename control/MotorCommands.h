#pragma once

#include "program/MotorConfig.h"
#include "protocol/MessageCodes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kv512 {

// One direct-control message: its code and its five payload bytes (the
// motor number, then a 32-bit value, most significant byte first).
struct DirectMessage
{
    std::uint8_t code = 0;
    std::array<std::uint8_t, payload::direct::Size> payload{};

    bool operator==(const DirectMessage &) const = default;
};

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

// The message for `kind` to motor 1..3.
DirectMessage directMessage(ControlKind kind, int motor, std::int32_t value);
DirectMessage modeMessage(int motor, MotorMode mode);
// Jog by `increment` steps (1..1000): code 28 forward, 29 back.
DirectMessage jogMessage(bool forward, int motor, int increment);

// Code 3: switch output 1..9 on or off.
std::array<std::uint8_t, payload::output::Size> outputPayload(int output, bool on);

} // namespace kv512
