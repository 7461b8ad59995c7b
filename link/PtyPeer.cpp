/*
 * Opens a pseudo-terminal master in raw, non-blocking mode and announces its slave path as a
 * virtual device, under a file name made distinct by the process id and a counter. write pushes
 * every byte through the master, waiting whenever the pty buffer is full. read collects up to a
 * count of bytes until a deadline. close, also run by the destructor, unlinks the announcement and
 * closes the master.
 */
#include "link/PtyPeer.h"

#include "link/VirtualDevice.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace kv512::d2xx {

PtyPeer::PtyPeer(const std::string &description)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // On any failure m_master stays -1, so write returns false and read returns nothing.
    if (m_master < 0)
        return;
    char name[128] = {};
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::ptsname_r(m_master, name, sizeof name) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slavePath = name;
    termios tio{};
    if (::tcgetattr(m_master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_master, TCSANOW, &tio);
    }
    // Shared by every peer in the process; with the pid it keeps announcement names apart.
    static std::atomic<int> serial{0};
    const std::string file = "peer-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    m_announcement = announceVirtualDevice(file, description, m_slavePath);
}

PtyPeer::~PtyPeer()
{
    close();
}

bool PtyPeer::write(const std::vector<std::uint8_t> &bytes)
{
    std::size_t done = 0;
    // EINTR retries at once; EAGAIN waits up to 10 ms for room and tries again, so a full buffer
    // is waited out, not reported.
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t put = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd pfd{m_master, POLLOUT, 0};
                ::poll(&pfd, 1, 10);
                continue;
            }
            return false;
        }
        done += std::size_t(put);
    }
    return m_master >= 0;
}

std::vector<std::uint8_t> PtyPeer::read(std::size_t count, int timeoutMs)
{
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_master >= 0 && got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd pfd{m_master, POLLIN, 0};
        // A timeout or failed poll goes back to the deadline check, which ends the loop once time
        // is up.
        if (::poll(&pfd, 1, int(left)) <= 0)
            continue;
        std::uint8_t buf[256];
        // Asks for no more than is still wanted, so the result never exceeds count.
        const ssize_t n = ::read(m_master, buf, std::min(sizeof buf, count - got.size()));
        if (n > 0)
            got.insert(got.end(), buf, buf + n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        else if (n == 0 || (pfd.revents & POLLHUP))
            ::usleep(1000);
    }
    return got;
}

void PtyPeer::close()
{
    // Both members are reset, so a second close, as from the destructor, does nothing.
    if (!m_announcement.empty()) {
        ::unlink(m_announcement.c_str());
        m_announcement.clear();
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

} // namespace kv512::d2xx
