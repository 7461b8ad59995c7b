#pragma once

namespace kv512 {

// What the link has to tell the operator, as it happens, in the order it
// happens. The link says what happened; the device session puts it into
// the status line's words (device/StatusTexts).
enum class LinkReport {
    Opened,       // the first evaluation lit the link lamp
    LampRelit,    // connected, and the lamp that had gone out lit again
    NoUsbDevices, // a device-detail query failed with the lamp lit
    Closed,       // the link ended with its lamp lit (or Disconnect was pressed)
    Trying,       // "Połącz" was pressed and the open is over
    NotConnected, // something was to be sent with the link down
    Resending,    // the last frame went out again (the retry counter beside it)
    NoAnswer,     // the reply time-out gave up
};

} // namespace kv512
