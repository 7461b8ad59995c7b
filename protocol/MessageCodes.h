#pragma once

#include <cstdint>

namespace kv512 {

// Message codes of the frames exchanged with the indexer.
enum MsgCode : std::uint8_t {
    MsgMotorState = 1,
    MsgIoState = 2,
    MsgSetOutput = 3,
    MsgSetMode = 4,
    MsgSetVmin = 5,
    MsgSetVmax = 6,
    MsgSetAmax = 7,
    MsgSetVdest = 8,
    MsgSetXdest = 9,
    MsgLinkReady = 10,
    MsgDeviceInfo = 11,
    MsgProgramStart = 12,
    MsgProgramStop = 13,
    MsgUsbText = 14,
    MsgProgramLine = 15,
    MsgWriteBegin = 16,
    MsgWriteRecord = 17,
    MsgTransferEnd = 18,
    MsgReadBegin = 19,
    MsgReadRecord = 20,
    MsgFirmwareEnter = 21,
    MsgDeviceReset = 22,
    MsgFirmwareReady = 23,
    MsgFirmwareDone = 24,
    MsgFirmwareFailed = 25,
    MsgJogUp = 28,
    MsgJogDown = 29,
};

// The direct-control codes: their payload starts with the motor number
// instead of the lead byte, followed by one 32-bit value.
inline constexpr bool isDirectControl(std::uint8_t code)
{
    return (code >= MsgSetMode && code <= MsgSetXdest) || code == MsgJogUp || code == MsgJogDown;
}

// Payload layouts, by byte offset from the first payload byte p[0]. Numbers
// of two or more bytes are big-endian.
namespace payload {

// p[0] of every request the station sends, except direct control.
inline constexpr std::uint8_t Lead = 4;
inline constexpr int LeadAt = 0;
// A request that carries only the lead byte.
inline constexpr int ShortSize = 1;

// Direct control (codes 4-9, 28, 29), request and acknowledgement.
namespace direct {
inline constexpr int Motor = 0;
inline constexpr int Value = 1;          // 32-bit; for code 4 the mode byte
inline constexpr int Size = 5;
} // namespace direct

// Code 3, request and acknowledgement: lead, output 1..9, 1 on / 0 off.
namespace output {
inline constexpr int Number = 1;
inline constexpr int State = 2;
inline constexpr int Size = 3;
inline constexpr int Count = 9;          // 7 outputs and 2 relays
} // namespace output

// Code 1 reply: three 24-bit positions, then three 24-bit speed fields.
namespace motorstate {
inline constexpr int Positions = 1;
inline constexpr int Speeds = 10;
inline constexpr int FieldSize = 3;
inline constexpr int Motors = 3;
inline constexpr int Size = 19;
} // namespace motorstate

// Code 2 reply: one byte per lamp of the input/output view.
namespace iostate {
inline constexpr int Lamps = 1;
inline constexpr int LampCount = 17;
inline constexpr int Size = 18;
} // namespace iostate

// Code 11 reply: the firmware version.
namespace deviceinfo {
inline constexpr int Major = 1;
inline constexpr int Minor = 2;
inline constexpr int Size = 3;
} // namespace deviceinfo

// Code 14: a short text of the running program.
namespace usbtext {
inline constexpr int Length = 1;
inline constexpr int Text = 2;
} // namespace usbtext

// Code 15: the 0-based line the program executes, 16-bit.
namespace programline {
inline constexpr int Line = 1;
inline constexpr int Size = 3;
} // namespace programline

// Header block (codes 16 and 19): lead, 16-bit command count, the two
// input-jump settings.
namespace header {
inline constexpr int Count = 1;
inline constexpr int InputJump1 = 3;
inline constexpr int InputJump2 = 13;
inline constexpr int Size = 23;
} // namespace header

// Command block (codes 17 and 20): lead, 16-bit command number (1-based),
// one command record. The record request of code 20 stops after the number.
namespace block {
inline constexpr int Number = 1;
inline constexpr int Record = 3;
inline constexpr int Size = 13;
inline constexpr int RequestSize = 3;
} // namespace block

} // namespace payload

} // namespace kv512
