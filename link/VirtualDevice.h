#pragma once

#include "vdev/VirtualDevice.h"

#include <string>

namespace kv512::d2xx {

// Where the Linux backend looks for announced virtual devices.
inline std::string virtualDeviceFolder()
{
    return vdev::devicesFolder();
}

} // namespace kv512::d2xx
