#pragma once

#include "program/MotorConfig.h"
#include "protocol/MessageCodes.h"

#include <QLocale>
#include <QMetaType>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kv512 {

// What the indexer reports about its motors (the code 1 reply), decoded.
struct MotorState
{
    static constexpr int Motors = payload::motorstate::Motors;

    std::array<std::int32_t, Motors> position{};  // steps
    std::array<std::int32_t, Motors> speedRaw{};  // speed register, -2048..2047
    std::array<float, Motors> speed{};            // revolutions per second

    bool operator==(const MotorState &) const = default;
};

// A 24-bit two's complement number, most significant byte first.
std::int32_t decodePosition(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);
// The speed register in its 24-bit field: raw values from 2048 up are the
// negative half of a 12-bit two's complement number.
std::int32_t decodeSpeedRegister(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);
// The speed register in revolutions per second for the motor's steps per
// revolution and step division, in single precision (the inverse of the
// direct speed setting).
float speedRevPerSecond(std::int32_t raw, const MotorConfig &motor);

// The code 1 payload (19 bytes, p[0] unused); nothing when the reply is too
// short to carry all six fields.
std::optional<MotorState> decodeMotorState(std::span<const std::uint8_t> payload, const MotorConfigs &motors);
// The code 2 payload (18 bytes, p[0] unused): lamp k is lit when byte k is
// non-zero; nothing when the reply is too short to carry all 17.
std::optional<std::array<bool, payload::iostate::LampCount>> decodeIoState(std::span<const std::uint8_t> payload);

// The texts of the motor view: a position in decimal, with a minus sign
// when negative and no sign otherwise; a speed with three decimals in the
// locale's notation ("0,000" for exactly zero).
QString positionText(std::int32_t steps);
QString speedText(float revPerSecond, const QLocale &locale = QLocale());

} // namespace kv512

Q_DECLARE_METATYPE(kv512::MotorState)
