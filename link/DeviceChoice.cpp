/*
 * Picks the device to link with from the backend's list. Only devices whose description equals the
 * expected one are candidates, and the wanted string narrows them as empty, a serial number or a
 * path. The result records the outcome, the chosen device and the candidates left, so a caller can
 * report a choice, an ambiguity or a miss.
 */
#include "link/DeviceChoice.h"

#include <algorithm>

namespace kv512 {

using d2xx::LinuxSerialD2xx;
using d2xx::SerialDeviceInfo;

bool namesPath(const std::string &wanted)
{
    // Any slash makes the string count as a path.
    return wanted.find('/') != std::string::npos;
}

std::vector<SerialDeviceInfo> indexersAmong(const std::vector<SerialDeviceInfo> &devices,
                                            std::string_view description)
{
    std::vector<SerialDeviceInfo> indexers;
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(indexers),
                 [&](const SerialDeviceInfo &d) { return d.description == description; });
    return indexers;
}

DeviceChoice chooseDevice(const std::vector<SerialDeviceInfo> &devices, const std::string &wanted,
                          std::string_view description)
{
    DeviceChoice choice;
    choice.wanted = wanted;
    choice.candidates = indexersAmong(devices, description);
    const auto choose = [&](const SerialDeviceInfo &d) {
        choice.outcome = DeviceChoice::Outcome::Chosen;
        choice.device = d;
        choice.candidates = {d};
        return choice;
    };

    // With nothing wanted, one candidate is taken, two or more are ambiguous, and none returns
    // with the outcome left at its default.
    if (wanted.empty()) {
        if (choice.candidates.empty())
            return choice;
        if (choice.candidates.size() == 1)
            return choose(choice.candidates.front());
        choice.outcome = DeviceChoice::Outcome::Ambiguous;
        return choice;
    }

    // A string without a slash is first tried as a serial number; if nothing carries it, it falls
    // through to the path comparison below.
    if (!namesPath(wanted)) {
        std::vector<SerialDeviceInfo> carriers;
        std::copy_if(choice.candidates.begin(), choice.candidates.end(), std::back_inserter(carriers),
                     [&](const SerialDeviceInfo &d) { return d.serialNumber == wanted; });
        if (carriers.size() == 1)
            return choose(carriers.front());
        if (carriers.size() > 1) {
            choice.outcome = DeviceChoice::Outcome::Ambiguous;
            choice.candidates = carriers;
            return choice;
        }
    }

    // A path: the device node itself or a link to it (/dev/serial/by-id/...).
    const std::string target = LinuxSerialD2xx::canonicalPath(wanted);
    // Both sides are canonicalised, so a /dev/serial/by-id link matches the node it points to.
    const auto at = std::find_if(choice.candidates.begin(), choice.candidates.end(), [&](const SerialDeviceInfo &d) {
        return LinuxSerialD2xx::canonicalPath(d.path) == target;
    });
    if (at != choice.candidates.end()) {
        choice.wantedIsPath = true;
        return choose(*at);
    }
    // Records whether the wanted string was a path, so a NotFound can be reported either as a
    // missing port or as a missing serial number.
    choice.wantedIsPath = namesPath(wanted);
    choice.outcome = DeviceChoice::Outcome::NotFound;
    return choice;
}

} // namespace kv512
