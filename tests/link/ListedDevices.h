#pragma once

#include "link/D2xx.h"

namespace kv512::test {

// One entry of a device list as the driver reports it.
inline d2xx::SerialDeviceInfo listedDevice(const char *serial, const char *path,
                                           const char *description = "Kalvitor KV512")
{
    d2xx::SerialDeviceInfo d;
    d.serialNumber = serial;
    d.path = path;
    d.description = description;
    return d;
}

} // namespace kv512::test
