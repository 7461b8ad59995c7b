/*
 * Connects an IndexerSim to a pseudo-terminal master. plug opens the pty and, if asked, publishes
 * an announcement naming its slave; pump moves the station's bytes into the simulator and the
 * simulator's output back out; hangUp closes both. Output the pty will not take waits in m_pending
 * between pumps, capped at PendingLimit. Write and read times feed lastWrittenMicros and the
 * optional turnaround samples.
 */
#include "sim/PtyIndexer.h"

#include "sim/IndexerSim.h"

#include <cerrno>
#include <chrono>
#include <unistd.h>

namespace kv512::sim {

std::int64_t monotonicMicros()
{
    using namespace std::chrono;
    // Counts from an unspecified steady-clock epoch, so only differences between two values mean
    // anything.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool PtyIndexer::plug(std::string *error)
{
    if (!m_pty.open(vdev::PtyMaster::Slave::Hold, error))
        return false;
    // The name carries the pty number: unique while we run.
    const std::string &path = m_pty.slavePath();
    // The leaf is the slave path's last component: /dev/pts/7 gives 7. A failed publish closes the
    // pty again, so plug never leaves an open pty without its announcement.
    if (m_announce
        && !m_announcement.publish("kv512-sim", path.substr(path.rfind('/') + 1), m_description, path, error)) {
        m_pty.close();
        return false;
    }
    return true;
}

void PtyIndexer::hangUp()
{
    m_announcement.remove();
    m_pty.close();
    m_pending.clear();
    // Both times go back to -1, so nothing measured after replugging reaches back into the
    // previous connection.
    m_lastWrittenAt = -1;
    m_lastSentAt = -1;
}

void PtyIndexer::pump()
{
    if (!m_pty.isOpen()) {
        m_sim.takeOutput(); // unplugged: what it sends goes nowhere
        return;
    }
    std::uint8_t buf[4096];
    for (;;) {
        const ssize_t r = ::read(m_pty.fd(), buf, sizeof buf);
        if (r > 0) {
            // Only the first read after a complete write yields a sample; resetting m_lastSentAt
            // keeps later chunks of the same station reply from counting again.
            if (m_recordTurnaround && m_lastSentAt >= 0) {
                m_turnaround.push_back(monotonicMicros() - m_lastSentAt);
                m_lastSentAt = -1;
            }
            m_sim.receive(buf, std::size_t(r));
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: nothing more for now
    }
    const auto out = m_sim.takeOutput(m_sim.paced() ? IndexerSim::BurstMicros : 0);
    m_pending.insert(m_pending.end(), out.begin(), out.end());
    while (!m_pending.empty()) {
        const ssize_t w = ::write(m_pty.fd(), m_pending.data(), m_pending.size());
        if (w > 0) {
            // A partial write removes only what left; the rest stays at the front of m_pending for
            // the next pump.
            m_pending.erase(m_pending.begin(), m_pending.begin() + w);
            if (m_pending.empty()) {
                // Stamped only when the whole backlog is out, so lastWrittenMicros marks the end
                // of what was due, not of one chunk.
                m_lastWrittenAt = monotonicMicros();
                if (m_recordTurnaround)
                    m_lastSentAt = m_lastWrittenAt;
            }
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        break;
    }
    // Nobody reads the line: like a device whose buffer overflows, keep
    // only the newest bytes.
    if (m_pending.size() > PendingLimit)
        m_pending.erase(m_pending.begin(), m_pending.end() - std::ptrdiff_t(PendingLimit));
}

} // namespace kv512::sim
