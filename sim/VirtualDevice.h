#pragma once

#include "vdev/Pty.h"
#include "vdev/VirtualDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv512::sim {

class IndexerSim;

// An IndexerSim plugged into a pseudo-terminal: what the station writes on
// the slave goes into the device, what the device sends comes out there.
// Time is the caller's: kv512-sim steps the device from the real clock, a
// test may step it by hand. hangUp() is the unplugged device.
class PtyIndexer
{
public:
    static constexpr std::size_t PendingLimit = 16384;

    explicit PtyIndexer(IndexerSim &sim, std::string description = "Kalvitor KV512", bool announce = true)
        : m_sim(sim), m_description(std::move(description)), m_announce(announce) {}

    // Opens a new pty and announces it.
    bool plug(std::string *error = nullptr);
    // Removes the announcement and closes the pty: the station sees a hang-up.
    void hangUp();
    bool pluggedIn() const { return m_pty.isOpen(); }
    const std::string &devicePath() const { return m_pty.slavePath(); }
    const std::string &announcementFile() const { return m_announcement.filePath(); }
    const std::string &description() const { return m_description; }
    // The master side, for poll(); -1 while unplugged.
    int pollFd() const { return m_pty.fd(); }

    // Takes what the station wrote, then writes what is due to leave.
    void pump();
    bool hasPending() const { return !m_pending.empty(); }

private:
    IndexerSim &m_sim;
    std::string m_description;
    bool m_announce;
    vdev::PtyMaster m_pty;
    vdev::Announcement m_announcement;
    std::vector<std::uint8_t> m_pending;
};

} // namespace kv512::sim
