#pragma once

#include "protocol/MessageCodes.h"

#include <array>
#include <cstdint>

namespace kv512 {

// The payloads of the requests the station sends, built in one place from
// the layouts of MessageCodes.h. Plain C++; the frames are byte for byte
// what the indexer expects.

// One direct-control message: its code (4-9, 28, 29) and its five payload
// bytes (the motor number, then a 32-bit value, most significant byte first).
struct DirectMessage
{
    std::uint8_t code = 0;
    std::array<std::uint8_t, payload::direct::Size> payload{};

    bool operator==(const DirectMessage &) const = default;
};

// Codes 5-9: the 32-bit register value (two's complement when signed) for
// motor 1..3.
DirectMessage directMessage(std::uint8_t code, int motor, std::int32_t value);
// Code 4: the mode byte (0 Ramp, 1 Soft, 2 Velocity), then three zeros.
DirectMessage modeMessage(int motor, std::uint8_t mode);
// Jog by `increment` steps: code 28 forward, 29 back.
DirectMessage jogMessage(bool forward, int motor, int increment);

// Code 3: switch output 1..9 on or off.
std::array<std::uint8_t, payload::output::Size> outputPayload(int output, bool on);

// The header block of codes 16 and 19: lead, the 16-bit command count,
// the two 10-byte input-jump settings.
using HeaderBlock = std::array<std::uint8_t, payload::header::Size>;
HeaderBlock headerBlock(int commandCount, const std::uint8_t *inputJump1, const std::uint8_t *inputJump2);

// The command block of codes 17 and 20: lead, the 16-bit command number
// (1-based), the 10 bytes of the command record.
using CommandBlock = std::array<std::uint8_t, payload::block::Size>;
CommandBlock commandBlock(int number, const std::uint8_t *record);

// The request of code 20 for command `number`: lead and the 16-bit number.
std::array<std::uint8_t, payload::block::RequestSize> recordRequest(int number);

} // namespace kv512
