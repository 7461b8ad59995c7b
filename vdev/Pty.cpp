/*
 * Holds the master side of a pseudo-terminal. open() first closes whatever is held, then creates a
 * non-blocking master, grants and unlocks it, records the slave path, opens the slave itself when
 * asked to, and sets raw mode. Any failure after the master exists closes everything again, so a
 * false return leaves the object closed.
 */
#include "vdev/Pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace kv512::vdev {

namespace {

std::string errnoText(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

bool PtyMaster::open(Slave slave, std::string *error)
{
    close();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_master < 0) {
        if (error)
            *error = errnoText("posix_openpt");
        return false;
    }
    char name[128] = {};
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::ptsname_r(m_master, name, sizeof name) != 0) {
        if (error)
            *error = errnoText("grantpt/unlockpt/ptsname");
        close();
        return false;
    }
    m_slavePath = name;
    if (slave == Slave::Hold) {
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (m_slave < 0) {
            if (error)
                *error = errnoText(m_slavePath);
            close();
            return false;
        }
    }
    // Raw on the line discipline (shared by both ends), so that every byte
    // passes unchanged and FIONREAD on the station's side counts bytes.
    termios t{};
    if (::tcgetattr(m_master, &t) == 0) {
        ::cfmakeraw(&t);
        // With VMIN and VTIME at 0, a read returns at once with whatever is there, even nothing.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(m_master, TCSANOW, &t);
    }
    return true;
}

void PtyMaster::close()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // Reset after closing so a later close(), such as the destructor's after a failed open(),
    // closes no descriptor twice.
    m_slave = -1;
    m_master = -1;
    m_slavePath.clear();
}

} // namespace kv512::vdev
