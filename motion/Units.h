#pragma once

#include <cstdint>

// The indexer's register units. The motion chip runs from a 16 MHz clock;
// a speed register step is 16e6 / (16 * 2048 * 32) microsteps per second
// and an acceleration register step is (16e6^2 * 180) / (2^37 * 2 * pi^2)
// microsteps per second squared. Positions count microsteps.
namespace kv512::motion::units {

inline constexpr double ClockHz = 16000000.0;
inline constexpr double Pi = 3.14159265358979323846;
inline constexpr double SpeedStep = ClockHz / (16.0 * 2048.0 * 32.0); // 15.2587890625
inline constexpr double AccelStep = (ClockHz * ClockHz * 180.0) / (137438953472.0 * 2.0 * Pi * Pi);

inline constexpr int RegisterMax = 2047;            // 12-bit registers
inline constexpr std::int32_t PositionMax = 8388607; // 24-bit positions

inline constexpr int clampInt(long long v, long long lo, long long hi)
{
    return int(v < lo ? lo : (v > hi ? hi : v));
}

// Program records hold milli-revolutions per second (or per second
// squared); the indexer turns them into registers through the motor's
// step division and steps per revolution, truncating toward zero.
inline int speedRegisterFromMilli(std::int64_t milli, int stepsPerRev, int division, int lo, int hi)
{
    const double reg = double(milli) / 1000.0 * stepsPerRev * division / SpeedStep;
    const double c = reg < lo ? lo : (reg > hi ? hi : reg);
    return int(c);
}

inline int accelRegisterFromMilli(std::int64_t milli, int stepsPerRev, int division)
{
    const double reg = double(milli) / 1000.0 * stepsPerRev * division / AccelStep;
    const double c = reg < 1 ? 1 : (reg > RegisterMax ? RegisterMax : reg);
    return int(c);
}

} // namespace kv512::motion::units
