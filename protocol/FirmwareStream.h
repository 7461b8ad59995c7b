#pragma once

#include <cstdint>

// The unframed side of a firmware update: after the boot loader has asked
// for the image (MsgFirmwareReady) the station writes one lead-in byte,
// waits, then the image's bytes exactly as they stand in the file, one by
// one, with no frame, checksum or trailer.
namespace kv512::firmware {

// The lead-in byte, followed by a second of silence before the image: the
// boot loader drops it. The lead byte of the station's payloads.
inline constexpr std::uint8_t LeadInByte = 4;

} // namespace kv512::firmware
