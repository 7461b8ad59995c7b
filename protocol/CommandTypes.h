#pragma once

#include <cstdint>

namespace kv512 {

// Record type codes of the stored program, as the indexer executes them;
// 21 only names the dialog panel that edits one output.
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

// One command record, 10 bytes: type, motor, p1..p8; valueA is the
// big-endian 32-bit value over p1..p4, valueB over p5..p8.
namespace recordfield {
inline constexpr int Type = 0;
inline constexpr int Motor = 1;
inline constexpr int P1 = 2;             // p(n) is at P1 + n - 1
inline constexpr int ValueA = 2;
inline constexpr int ValueB = 6;
inline constexpr int Size = 10;
} // namespace recordfield

// One input-jump setting, 10 bytes: enabled, 16-bit target line (1-based),
// edge (non-zero: rising), six reserved bytes.
namespace jumpfield {
inline constexpr int Enabled = 0;
inline constexpr int Line = 1;
inline constexpr int Edge = 3;
inline constexpr int Size = 10;
} // namespace jumpfield

} // namespace kv512
