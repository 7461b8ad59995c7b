/*
 * Turns the text an operator types for a direct setting into the 32-bit value its message carries.
 * Speeds and accelerations in revolutions per second are scaled by the motor's steps per
 * revolution and step division against the 16 MHz clock, then clamped to the register's range and
 * truncated; the target position is read as whole steps.
 */
#include "control/MotorCommands.h"

#include "program/ParameterValues.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv512 {

using namespace motorunits;

namespace {

// Clamped in floating point, then truncated toward zero.
std::int32_t clampTruncate(double value, std::int32_t lo, std::int32_t hi)
{
    // Clamping before the cast keeps any typed value inside int32. For example, in the range
    // 1..2047 a value of 0.4 gives 1 and 3000.7 gives 2047.
    return static_cast<std::int32_t>(std::trunc(std::clamp(value, double(lo), double(hi))));
}

} // namespace

double speedRegisterValue(double revPerSecond, const MotorConfig &motor)
{
    // For example, 1 rev/s with 200 steps and division 16 is 3200 x 0.065536 = 209.7, which is
    // sent as 209.
    return revPerSecond * motor.stepsPerRevolution * motor.stepDivision * SpeedScale / ClockHz;
}

double accelerationRegisterValue(double revPerSecondSquared, const MotorConfig &motor)
{
    constexpr double pi2 = std::numbers::pi * std::numbers::pi;
    return revPerSecondSquared * 137438953472.0 /* 2^37 */ * motor.stepsPerRevolution * motor.stepDivision * 2.0
        * pi2 / (ClockHz * ClockHz * 180.0);
}

std::optional<std::int32_t> directValue(ControlKind kind, const QString &text, const MotorConfig &motor)
{
    if (kind == ControlKind::Xdest)
        return convertWhole(text, -PositionMax, PositionMax);
    if (kind == ControlKind::Mode)
        return std::nullopt;
    const auto typed = parseDecimal(text);
    if (!typed || !std::isfinite(*typed))
        return std::nullopt;
    switch (kind) {
    case ControlKind::Vdest:
        return clampTruncate(speedRegisterValue(*typed, motor), -SpeedRegisterMax, SpeedRegisterMax);
    case ControlKind::Vmin:
    case ControlKind::Vmax:
        return clampTruncate(speedRegisterValue(*typed, motor), SpeedRegisterMin, SpeedRegisterMax);
    case ControlKind::Amax:
        return clampTruncate(accelerationRegisterValue(*typed, motor), AccelerationRegisterMin,
                             AccelerationRegisterMax);
    default:
        return std::nullopt;
    }
}

} // namespace kv512
