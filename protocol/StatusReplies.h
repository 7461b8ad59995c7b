#pragma once

#include "protocol/MessageCodes.h"
#include "protocol/BigEndian.h"

#include <array>
#include <cstdint>

// The indexer's two status replies, decoded: code 1 (motor state) and code 2
// (inputs and outputs). Plain C++, shared by every reader of these replies.
namespace kv512::status {

// Code 1 payload (payload::motorstate): the positions of motors 1-3 (three
// bytes each, 24-bit two's complement, most significant first), then their
// speed registers (three bytes each, a 12-bit two's complement value).
inline constexpr int MotorCount = payload::motorstate::Motors;

// Code 2 payload (payload::iostate): one byte per lamp k = 1..17, 0 = off.
inline constexpr int IoLampCount = payload::iostate::LampCount;
inline constexpr int OutputCount = 7;   // lamps 1-7
inline constexpr int RelayCount = 2;    // lamps 8-9
inline constexpr int InputCount = 6;    // lamps 10-15
inline constexpr int RunLamp = 16;
inline constexpr int StopLamp = 17;

// Microsteps a second of one unit of the speed register: 16e6 / (16 * 2048 * 32).
inline constexpr float SpeedUnit = 15.2587890625f;

// Three bytes, most significant first, as a 24-bit two's complement number.
inline std::int32_t signed24(const std::uint8_t *b)
{
    const auto x = std::int32_t(be::get24(b));
    return (b[0] & 0x80) ? x - 16777216 : x;
}

// Three bytes holding a 12-bit two's complement speed register.
inline std::int32_t speedRegister(const std::uint8_t *b)
{
    auto raw = std::int32_t(be::get24(b));
    if (raw >= 2048)
        raw -= 4096;
    return raw;
}

// Revolutions a second for a speed register, in single precision, for a
// motor with `stepsPerRevolution` full steps and step division `division`.
inline float revolutionsPerSecond(std::int32_t speedRegisterValue, int stepsPerRevolution, int division)
{
    const float microsteps = float(stepsPerRevolution) * float(division);
    return microsteps == 0.0f ? 0.0f : float(speedRegisterValue) * SpeedUnit / microsteps;
}

struct MotorState
{
    std::array<std::int32_t, MotorCount> position{};
    std::array<std::int32_t, MotorCount> speedRegister{};
};

// False, with `out` untouched, when the payload is shorter than the reply.
inline bool decodeMotorState(const std::uint8_t *bytes, int length, MotorState &out)
{
    using namespace kv512::payload::motorstate;
    if (!bytes || length < Size)
        return false;
    for (int m = 0; m < MotorCount; ++m) {
        out.position[std::size_t(m)] = signed24(bytes + Positions + m * FieldSize);
        out.speedRegister[std::size_t(m)] = speedRegister(bytes + Speeds + m * FieldSize);
    }
    return true;
}

struct IoState
{
    // lamp[k - 1] for k = 1..17: outputs 1-7, relays 1-2, inputs 1-6, RUN, STOP.
    std::array<bool, IoLampCount> lamp{};

    bool output(int n) const { return lamp[std::size_t(n - 1)]; }
    bool relay(int n) const { return lamp[std::size_t(OutputCount + n - 1)]; }
    bool input(int n) const { return lamp[std::size_t(OutputCount + RelayCount + n - 1)]; }
    bool run() const { return lamp[RunLamp - 1]; }
    bool stop() const { return lamp[StopLamp - 1]; }
};

// False, with `out` untouched, when the payload is shorter than the reply.
inline bool decodeIoState(const std::uint8_t *bytes, int length, IoState &out)
{
    using namespace kv512::payload::iostate;
    if (!bytes || length < Size)
        return false;
    for (int k = 1; k <= IoLampCount; ++k)
        out.lamp[std::size_t(k - 1)] = bytes[Lamps + k - 1] != 0;
    return true;
}

} // namespace kv512::status
