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

// Payload layouts, by byte offset from the first payload byte p[0]. Numbers
// of two or more bytes are big-endian.
namespace payload {

// p[0] of every request the station sends, except direct control.
inline constexpr std::uint8_t Lead = 4;
inline constexpr int LeadAt = 0;
// A request that carries only the lead byte.
inline constexpr int ShortSize = 1;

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

} // namespace payload

} // namespace kv512
