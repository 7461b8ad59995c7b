#pragma once

#include <string>

// Virtual devices: programs that play a device on a pseudo-terminal announce
// themselves with one file each, two lines: the description, then the path
// of the serial device. Plain C++ so that a simulator or test rig can use it
// without Qt.
namespace kv512::d2xx {

// $XDG_RUNTIME_DIR/kv512/devices, or /tmp/kv512-<uid>/kv512/devices when
// XDG_RUNTIME_DIR is unset.
std::string virtualDeviceFolder();

// Writes the announcement file `name` into the folder (created with mode
// 0700 where missing), through a temporary ".tmp" file and a rename so that
// a scan never sees half a file. Returns the file's path, empty on failure.
// Remove the file when the device goes away.
std::string announceVirtualDevice(const std::string &name, const std::string &description,
                                  const std::string &devicePath);

} // namespace kv512::d2xx
