#pragma once

#include "vdev/Pty.h"
#include "vdev/VirtualDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv512::sim {

class IndexerSim;

// Microseconds of the monotonic clock: the times the device end and
// kv512-sim's loop keep.
std::int64_t monotonicMicros();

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
    // The serial number the announcement carries (set before plug()).
    void setSerialNumber(std::string serial) { m_announcement.setSerialNumber(std::move(serial)); }
    const std::string &serialNumber() const { return m_announcement.serialNumber(); }
    // The master side, for poll(); -1 while unplugged.
    int pollFd() const { return m_pty.fd(); }

    // Takes what the station wrote, then writes what is due to leave.
    void pump();
    bool hasPending() const { return !m_pending.empty(); }
    // When everything due had last been written, in microseconds of the
    // monotonic clock; -1 before the first write since plugging in.
    std::int64_t lastWrittenMicros() const { return m_lastWrittenAt; }

    // Turn-around of the station, in microseconds of the monotonic clock:
    // from the moment the last byte sent so far was written to the pty to
    // the moment the next bytes from the station were read, once per
    // exchange. Recorded only when switched on.
    void setTurnaroundRecording(bool on) { m_recordTurnaround = on; }
    const std::vector<std::int64_t> &turnaroundMicros() const { return m_turnaround; }

private:
    IndexerSim &m_sim;
    std::string m_description;
    bool m_announce;
    vdev::PtyMaster m_pty;
    vdev::Announcement m_announcement;
    std::vector<std::uint8_t> m_pending;
    bool m_recordTurnaround = false;
    std::int64_t m_lastWrittenAt = -1;
    std::int64_t m_lastSentAt = -1;
    std::vector<std::int64_t> m_turnaround;
};

} // namespace kv512::sim
