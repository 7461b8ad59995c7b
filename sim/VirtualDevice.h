#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv512::sim {

// The indexer's end of a pseudo-terminal. The station opens the slave path
// like a USB serial port. The simulator holds a slave descriptor of its own
// so that the station closing its end is no hang-up for us and the station
// can reconnect at any time; closing the master is the unplugged device.
class PtyDevice
{
public:
    PtyDevice() = default;
    ~PtyDevice() { close(); }
    PtyDevice(const PtyDevice &) = delete;
    PtyDevice &operator=(const PtyDevice &) = delete;

    bool open(std::string *error = nullptr);
    void close();
    bool isOpen() const { return m_master >= 0; }
    int masterFd() const { return m_master; }
    const std::string &slavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// The announcement of a virtual device: one file in the folder
// kv512/devices of $XDG_RUNTIME_DIR (or of /tmp/kv512-UID when that is
// unset), holding the description and the device path on two lines.
class Announcement
{
public:
    Announcement() = default;
    ~Announcement() { remove(); }
    Announcement(const Announcement &) = delete;
    Announcement &operator=(const Announcement &) = delete;

    // The folder where announcements live, from the environment.
    static std::string devicesDir();
    // Creates the folders (0700) and writes the file atomically.
    bool publish(const std::string &description, const std::string &devicePath, std::string *error = nullptr);
    void remove();
    const std::string &filePath() const { return m_file; }
    // Signal-safe: the path as a C string for unlink() from a handler.
    const char *filePathCString() const { return m_file.c_str(); }

private:
    std::string m_file;
};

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
    int pollFd() const { return m_pty.masterFd(); }

    // Takes what the station wrote, then writes what is due to leave.
    void pump();
    bool hasPending() const { return !m_pending.empty(); }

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
    PtyDevice m_pty;
    Announcement m_announcement;
    std::vector<std::uint8_t> m_pending;
    bool m_recordTurnaround = false;
    std::int64_t m_lastSentAt = -1;
    std::vector<std::int64_t> m_turnaround;
};

} // namespace kv512::sim
