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

} // namespace kv512
