#pragma once

#include "vdev/Pty.h"
#include "vdev/VirtualDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv512::d2xx {

// The device's side of a pseudo-terminal, announced as a virtual device so
// that the Linux backend lists and opens its other end like a USB port. For
// tests, benchmarks and small test rigs.
class PtyPeer
{
public:
    // Opens the pseudo-terminal and announces it under `description` (and
    // `serialNumber`, when given).
    explicit PtyPeer(const std::string &description, const std::string &serialNumber = {});
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    bool isOpen() const { return m_pty.isOpen(); }
    const std::string &devicePath() const { return m_slavePath; }
    const std::string &announcementPath() const { return m_announcement.filePath(); }

    // Writes every byte (returns false on failure).
    bool write(const std::vector<std::uint8_t> &bytes);
    // Collects what the station wrote until `count` bytes arrived or
    // `timeoutMs` passed.
    std::vector<std::uint8_t> read(std::size_t count, int timeoutMs);
    // The device goes away: the station's side hangs up.
    void close();

private:
    vdev::PtyMaster m_pty;
    std::string m_slavePath;
    vdev::Announcement m_announcement;
};

} // namespace kv512::d2xx
