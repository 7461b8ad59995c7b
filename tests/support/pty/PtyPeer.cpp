/*
 * Opens a pseudo-terminal master and announces its slave path as a virtual device. Bytes then move
 * over the master descriptor, with poll-based retries. The announcement is removed before the
 * terminal closes, both in close() and in the destructor.
 */
#include "PtyPeer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace kv512::d2xx {

PtyPeer::PtyPeer(const std::string &description, const std::string &serialNumber)
{
    // When opening fails, nothing is announced, devicePath stays empty and isOpen reports false.
    if (!m_pty.open(vdev::PtyMaster::Slave::Release))
        return;
    m_slavePath = m_pty.slavePath();
    // A counter shared by all peers in the process gives each one a distinct announcement name.
    static std::atomic<int> unique{0};
    m_announcement.setSerialNumber(serialNumber);
    m_announcement.publish("peer", std::to_string(unique++), description, m_slavePath);
}

PtyPeer::~PtyPeer()
{
    close();
}

bool PtyPeer::write(const std::vector<std::uint8_t> &bytes)
{
    std::size_t done = 0;
    // Loops over partial writes. EINTR retries at once, EAGAIN waits up to 10 ms for room, and any
    // other error returns false.
    while (m_pty.isOpen() && done < bytes.size()) {
        const ssize_t put = ::write(m_pty.fd(), bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd pfd{m_pty.fd(), POLLOUT, 0};
                ::poll(&pfd, 1, 10);
                continue;
            }
            return false;
        }
        done += std::size_t(put);
    }
    // Returns false if the terminal was closed before all bytes went out.
    return m_pty.isOpen();
}

std::vector<std::uint8_t> PtyPeer::read(std::size_t count, int timeoutMs)
{
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Stops at count bytes, at the deadline or on a hard read error. A poll timeout or failure
    // just loops back to re-check the deadline.
    while (m_pty.isOpen() && got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd pfd{m_pty.fd(), POLLIN, 0};
        if (::poll(&pfd, 1, int(left)) <= 0)
            continue;
        std::uint8_t buf[256];
        // Reads no more than what is still missing, so at most count bytes are returned.
        const ssize_t n = ::read(m_pty.fd(), buf, std::min(sizeof buf, count - got.size()));
        // Data is appended, and a hard error ends the loop. On end of file or hang-up it sleeps 1
        // ms rather than spinning until the deadline.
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
    m_announcement.remove();
    m_pty.close();
}

} // namespace kv512::d2xx
