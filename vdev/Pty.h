#pragma once

#include <string>

namespace kv512::vdev {

// The device's end of a pseudo-terminal: the master, in raw mode, non-
// blocking. The station opens the slave path like a USB serial port.
// Holding a slave descriptor of our own keeps the line up while the station
// closes and reopens its end; closing the master is the unplugged device.
class PtyMaster
{
public:
    enum class Slave { Hold, Release };

    PtyMaster() = default;
    ~PtyMaster() { close(); }
    PtyMaster(const PtyMaster &) = delete;
    PtyMaster &operator=(const PtyMaster &) = delete;

    bool open(Slave slave, std::string *error = nullptr);
    void close();
    bool isOpen() const { return m_master >= 0; }
    int fd() const { return m_master; }
    const std::string &slavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

} // namespace kv512::vdev
