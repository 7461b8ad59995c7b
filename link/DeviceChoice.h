#pragma once

#include "link/LinuxSerialD2xx.h"

#include <string>
#include <string_view>
#include <vector>

namespace kv512 {

// The description the indexer gives itself (the USB product string).
inline constexpr std::string_view IndexerDescription = "Kalvitor KV512";

// Which listed device is the indexer: the one rule the station, kv512 and
// its gateway share, so that they never choose differently.
struct DeviceChoice
{
    enum class Outcome {
        Chosen,      // `device` is the one
        NoneFound,   // nothing was asked for and no indexer is listed
        NotFound,    // no indexer carries the serial number or sits at the path asked for
        Ambiguous,   // several indexers and nothing asked for, or a serial number several carry
    };

    Outcome outcome = Outcome::NoneFound;
    d2xx::SerialDeviceInfo device;
    // The indexers the outcome concerns: every listed one (NoneFound,
    // NotFound), the several that could be meant (Ambiguous), the chosen one.
    std::vector<d2xx::SerialDeviceInfo> candidates;
    // What was asked for (a serial number or a path), empty for "the one".
    std::string wanted;
    bool wantedIsPath = false;

    bool chosen() const { return outcome == Outcome::Chosen; }
};

// True when `wanted` names a path rather than a serial number: it holds a
// '/'. A serial number never does.
bool namesPath(const std::string &wanted);

// Picks the indexer among `devices` (in list order). Only devices whose
// description is exactly `description` count. `wanted` empty: the one such
// device; with several the choice is Ambiguous. Otherwise `wanted` is a
// path (namesPath: symbolic links resolved on both sides) or a serial
// number; a serial number that no indexer carries is tried as a path
// (./ttyUSB0 style names without a slash are rare, but were accepted
// before). A serial number that several indexers carry is Ambiguous: the
// path must then say which.
DeviceChoice chooseDevice(const std::vector<d2xx::SerialDeviceInfo> &devices, const std::string &wanted,
                          std::string_view description = IndexerDescription);

// Only the indexers among `devices`, in list order.
std::vector<d2xx::SerialDeviceInfo> indexersAmong(const std::vector<d2xx::SerialDeviceInfo> &devices,
                                                  std::string_view description = IndexerDescription);

} // namespace kv512
