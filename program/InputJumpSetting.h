#pragma once

#include "protocol/CommandTypes.h"

#include <array>
#include <cstdint>

namespace kv512 {

// Jump on an edge at input 1 or 2: byte 1 enabled, bytes 2-3 target line
// (1-based, 0 while none is chosen), byte 4 edge (0 falling, 1 rising),
// bytes 5-10 reserved and carried unchanged.
struct InputJumpSetting
{
    static constexpr int Size = jumpfield::Size;
    std::array<std::uint8_t, Size> bytes{};

    bool enabled() const { return bytes[jumpfield::Enabled] != 0; }
    void setEnabled(bool on) { bytes[jumpfield::Enabled] = on ? 1 : 0; }
    int line() const { return bytes[jumpfield::Line] * 256 + bytes[jumpfield::Line + 1]; }
    void setLine(int line)
    {
        bytes[jumpfield::Line] = std::uint8_t((line >> 8) & 0xFF);
        bytes[jumpfield::Line + 1] = std::uint8_t(line & 0xFF);
    }
    int edge() const { return bytes[jumpfield::Edge]; }
    void setEdge(int edge) { bytes[jumpfield::Edge] = std::uint8_t(edge); }
    void clearReserved()
    {
        for (int i = jumpfield::Edge + 1; i < Size; ++i)
            bytes[static_cast<std::size_t>(i)] = 0;
    }

    bool operator==(const InputJumpSetting &) const = default;
};

} // namespace kv512
