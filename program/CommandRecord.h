#pragma once

#include "protocol/CommandTypes.h"
#include "protocol/BigEndian.h"

#include <array>
#include <cstdint>

namespace kv512 {

// One program command: byte 1 type, byte 2 motor, bytes 3-10 p1..p8.
// valueA is big-endian over p1..p4, valueB over p5..p8, two's complement.
struct CommandRecord
{
    static constexpr int Size = recordfield::Size;
    std::array<std::uint8_t, Size> bytes{};

    // A record of `type` for `motor` with valueA and valueB; p1..p8 hold the
    // two values, other parameter layouts are written with setP.
    static CommandRecord make(std::uint8_t type, std::uint8_t motor, std::int32_t a = 0, std::int32_t b = 0)
    {
        CommandRecord r;
        r.bytes[recordfield::Type] = type;
        r.bytes[recordfield::Motor] = motor;
        r.setValueA(a);
        r.setValueB(b);
        return r;
    }

    std::uint8_t type() const { return bytes[recordfield::Type]; }
    std::uint8_t motor() const { return bytes[recordfield::Motor]; }
    // Parameter n = 1..8.
    std::uint8_t p(int n) const { return bytes[static_cast<std::size_t>(recordfield::P1 + n - 1)]; }
    void setP(int n, std::uint8_t v) { bytes[static_cast<std::size_t>(recordfield::P1 + n - 1)] = v; }

    std::int32_t valueA() const { return readBig(recordfield::ValueA); }
    std::int32_t valueB() const { return readBig(recordfield::ValueB); }
    void setValueA(std::int32_t v) { writeBig(recordfield::ValueA, v); }
    void setValueB(std::int32_t v) { writeBig(recordfield::ValueB, v); }

    bool operator==(const CommandRecord &) const = default;

private:
    std::int32_t readBig(std::size_t at) const
    {
        return static_cast<std::int32_t>(be::get32(&bytes[at]));
    }
    void writeBig(std::size_t at, std::int32_t v)
    {
        be::put32(&bytes[at], static_cast<std::uint32_t>(v));
    }
};

} // namespace kv512
