/*
 * Fills fixed-size payload arrays for each request the station sends, placing bytes at the offsets
 * of the payload layouts. Every builder starts from a zeroed array, so bytes it does not set, such
 * as the last three value bytes of a mode message, go out as zero. All builders except the
 * direct-control ones put the lead byte first.
 */
#include "protocol/Requests.h"

#include "protocol/BigEndian.h"

#include <algorithm>

namespace kv512 {

namespace {

DirectMessage withValue(std::uint8_t code, int motor, std::int32_t value)
{
    DirectMessage m;
    m.code = code;
    m.payload[payload::direct::Motor] = std::uint8_t(motor);
    // The cast keeps the two's complement bits, so a value of -1 is sent as FF FF FF FF.
    be::put32(&m.payload[payload::direct::Value], static_cast<std::uint32_t>(value));
    return m;
}

} // namespace

DirectMessage directMessage(std::uint8_t code, int motor, std::int32_t value)
{
    return withValue(code, motor, value);
}

DirectMessage modeMessage(int motor, std::uint8_t mode)
{
    DirectMessage m;
    m.code = MsgSetMode;
    m.payload[payload::direct::Motor] = std::uint8_t(motor);
    m.payload[payload::direct::Value] = mode;
    return m;
}

DirectMessage jogMessage(bool forward, int motor, int increment)
{
    return withValue(forward ? MsgJogUp : MsgJogDown, motor, increment);
}

std::array<std::uint8_t, payload::output::Size> outputPayload(int output, bool on)
{
    std::array<std::uint8_t, payload::output::Size> p{};
    p[payload::LeadAt] = payload::Lead;
    p[payload::output::Number] = std::uint8_t(output);
    p[payload::output::State] = on ? 1 : 0;
    return p;
}

HeaderBlock headerBlock(int commandCount, const std::uint8_t *inputJump1, const std::uint8_t *inputJump2)
{
    // The gap between the two jump offsets, 10 bytes, is how much is copied from each source, so
    // each pointer must reach at least that many bytes.
    constexpr int JumpSize = payload::header::InputJump2 - payload::header::InputJump1;
    HeaderBlock p{};
    p[payload::LeadAt] = payload::Lead;
    // The uint16 cast keeps only the low 16 bits of the count.
    be::put16(&p[payload::header::Count], std::uint16_t(commandCount));
    std::copy_n(inputJump1, JumpSize, p.begin() + payload::header::InputJump1);
    std::copy_n(inputJump2, JumpSize, p.begin() + payload::header::InputJump2);
    return p;
}

CommandBlock commandBlock(int number, const std::uint8_t *record)
{
    CommandBlock p{};
    p[payload::LeadAt] = payload::Lead;
    be::put16(&p[payload::block::Number], std::uint16_t(number));
    // Copies the 10 record bytes that follow the number, so `record` must point at a whole record.
    std::copy_n(record, payload::block::Size - payload::block::Record, p.begin() + payload::block::Record);
    return p;
}

std::array<std::uint8_t, payload::block::RequestSize> recordRequest(int number)
{
    std::array<std::uint8_t, payload::block::RequestSize> p{};
    p[payload::LeadAt] = payload::Lead;
    be::put16(&p[payload::block::Number], std::uint16_t(number));
    return p;
}

} // namespace kv512
