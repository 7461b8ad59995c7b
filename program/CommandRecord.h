#pragma once

#include <array>
#include <cstdint>

namespace kv512 {

// Record type codes; 21 only names the dialog panel that edits one output.
enum CommandType : std::uint8_t {
    CmdNone = 0,
    CmdVmin = 1,
    CmdVmax = 2,
    CmdVdest = 3,
    CmdAmax = 4,
    CmdEnable = 5,
    CmdWaitMs = 6,
    CmdJumpLine = 7,
    CmdGoTo = 8,
    CmdHome = 9,
    CmdEnd = 10,
    CmdBrake = 11,
    CmdStop = 12,
    CmdCounter = 13,
    CmdCounterJump = 14,
    CmdSetOut = 15,
    CmdInputJump = 16,
    CmdDriver = 17,
    CmdSetUsb = 18,
    CmdPrintUsb = 19,
    CmdWaitMotor = 20,
    CmdEditOneOutput = 21,
    CmdClearMotor = 22,
};

// Motor byte of a command of the indexer as a whole.
inline constexpr std::uint8_t ControllerMotor = 4;

inline constexpr bool isJumpType(std::uint8_t type)
{
    return type == CmdJumpLine || type == CmdCounterJump || type == CmdInputJump;
}

// One program command: byte 1 type, byte 2 motor, bytes 3-10 p1..p8.
// valueA is big-endian over p1..p4, valueB over p5..p8, two's complement.
struct CommandRecord
{
    static constexpr int Size = 10;
    std::array<std::uint8_t, Size> bytes{};

    // A record of `type` for `motor` with valueA and valueB; p1..p8 hold the
    // two values, other parameter layouts are written with setP.
    static CommandRecord make(std::uint8_t type, std::uint8_t motor, std::int32_t a = 0, std::int32_t b = 0)
    {
        CommandRecord r;
        r.bytes[0] = type;
        r.bytes[1] = motor;
        r.setValueA(a);
        r.setValueB(b);
        return r;
    }

    std::uint8_t type() const { return bytes[0]; }
    std::uint8_t motor() const { return bytes[1]; }
    // Parameter n = 1..8.
    std::uint8_t p(int n) const { return bytes[static_cast<std::size_t>(n + 1)]; }
    void setP(int n, std::uint8_t v) { bytes[static_cast<std::size_t>(n + 1)] = v; }

    std::int32_t valueA() const { return readBig(2); }
    std::int32_t valueB() const { return readBig(6); }
    void setValueA(std::int32_t v) { writeBig(2, v); }
    void setValueB(std::int32_t v) { writeBig(6, v); }

    bool operator==(const CommandRecord &) const = default;

private:
    std::int32_t readBig(std::size_t at) const
    {
        const std::uint32_t u = (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16)
                              | (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
        return static_cast<std::int32_t>(u);
    }
    void writeBig(std::size_t at, std::int32_t v)
    {
        const auto u = static_cast<std::uint32_t>(v);
        bytes[at] = std::uint8_t(u >> 24);
        bytes[at + 1] = std::uint8_t(u >> 16);
        bytes[at + 2] = std::uint8_t(u >> 8);
        bytes[at + 3] = std::uint8_t(u);
    }
};

} // namespace kv512
