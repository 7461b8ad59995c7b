#pragma once

namespace kv512 {

// Why the link to the indexer ended, as the link saw it happen.
enum class LinkEnd {
    None,        // not ended yet (or never connected)
    Operator,    // closed on purpose: Disconnect, the end of a firmware update, exit
    Unplugged,   // the port reported the device gone (unplugged, hung up)
    NoAnswer,    // the reply time-out gave up after two resends
    WriteFailed, // a write, or the status query before a frame, failed
    PortBusy,    // the device is held by another program (nothing was sent)
    NotOpened,   // the device is listed but could not be opened or configured
};

} // namespace kv512
