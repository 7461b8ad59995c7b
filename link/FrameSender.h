#pragma once

#include <cstdint>
#include <initializer_list>

namespace kv512 {

// The one way to send a frame to the indexer: the link's connected flag
// and its SendFrame, code first. UsbLink is one; the device session passes
// its sends on to the link. Whoever only sends takes this port.
class FrameSender
{
public:
    virtual ~FrameSender() = default;
    virtual bool connected() const = 0;
    // One framed send (payload cut to 55 bytes); arms the reply time-out.
    // Nothing is sent while disconnected.
    virtual void SendFrame(std::uint8_t code, const std::uint8_t *payload, int length) = 0;
    void SendFrame(std::uint8_t code, std::initializer_list<std::uint8_t> payload)
    {
        SendFrame(code, payload.begin(), int(payload.size()));
    }
};

} // namespace kv512
