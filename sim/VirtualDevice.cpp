/*
 * Provides the pty and announcement plumbing behind PtyIndexer, and its plug, hangUp and pump.
 * PtyDevice opens a pseudo-terminal pair, holds the slave open in raw, non-blocking mode, and
 * makes the master non-blocking for pump. Announcement writes a two-line file (description, then
 * slave path) into a per-user devices folder, first clearing files left by dead processes, and
 * removes it on the next publish or on hangUp. pump drains the master into the IndexerSim, then
 * writes its output and keeps what did not fit.
 */
#include "sim/VirtualDevice.h"

#include "sim/IndexerSim.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv512::sim {

namespace {

std::int64_t monotonicMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string errnoText(const std::string &what)
{
    // Reads errno as the failing call left it, so it must run before anything else can change
    // errno.
    return what + ": " + std::strerror(errno);
}

// Creates `dir` with mode 0700 when missing, accepts it only as a real
// folder of ours (no symbolic link) and makes it 0700 when it is not.
bool privateDir(const std::string &dir, std::string *error)
{
    // EEXIST is tolerated; the lstat checks below decide whether the existing entry is acceptable.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = errnoText(dir);
        return false;
    }
    struct stat st{};
    // lstat rather than stat, so a symbolic link is reported as a link and fails the S_ISDIR test.
    if (::lstat(dir.c_str(), &st) != 0) {
        if (error)
            *error = errnoText(dir);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        if (error)
            *error = dir + ": not a folder of this user";
        return false;
    }
    // Any group or other permission bit, as in mode 0755, triggers a chmod back to 0700.
    if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
        if (error)
            *error = errnoText(dir);
        return false;
    }
    return true;
}

bool writeAll(int fd, const std::string &text)
{
    // Loops over short writes and retries on EINTR. It returns false on any other error, leaving
    // what was already written in place.
    const char *p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// Announcements of simulators that were killed without a chance to clean
// up name a pid that no longer runs: remove them.
void removeStale(const std::string &devices)
{
    // A missing or unreadable folder is not an error; there is then nothing to clean.
    DIR *d = ::opendir(devices.c_str());
    if (!d)
        return;
    const std::string prefix = "kv512-sim-";
    while (dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // strtol stops at the next '-', so kv512-sim-4321-7 gives 4321. A name without digits
        // there gives 0 and is skipped.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 only probes the process. Only ESRCH (no such process) removes the file; EPERM,
        // a live process of another user, keeps it.
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlink((devices + "/" + name).c_str());
    }
    ::closedir(d);
}

} // namespace

bool PtyDevice::open(std::string *error)
{
    // Closing first drops any previous pair and path, so open can be called again on a used
    // object.
    close();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) {
        if (error)
            *error = errnoText("posix_openpt");
        return false;
    }
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        if (error)
            *error = errnoText("grantpt/unlockpt");
        close();
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        if (error)
            *error = errnoText("ptsname");
        close();
        return false;
    }
    m_slavePath = name;
    // O_NOCTTY keeps the slave from becoming this process's controlling terminal.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_slave < 0) {
        if (error)
            *error = errnoText(m_slavePath);
        close();
        return false;
    }
    // Raw on the line discipline, so that every byte passes unchanged and
    // FIONREAD on the station's side counts bytes.
    struct termios t{};
    if (::tcgetattr(m_slave, &t) == 0) {
        ::cfmakeraw(&t);
        // VMIN and VTIME of 0 make a read on the slave return at once with whatever is there, even
        // nothing.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(m_slave, TCSANOW, &t);
    }
    // A non-blocking master lets pump's loops stop at EAGAIN instead of waiting for the station.
    const int flags = ::fcntl(m_master, F_GETFL);
    ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    return true;
}

void PtyDevice::close()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // Resetting to -1 turns a second close into a no-op.
    m_slave = -1;
    m_master = -1;
    m_slavePath.clear();
}

std::string Announcement::devicesDir()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute XDG_RUNTIME_DIR is used. Otherwise, for uid 1000, the base is
    // /tmp/kv512-1000 and the result is /tmp/kv512-1000/kv512/devices.
    std::string base = runtime && runtime[0] == '/' ? std::string(runtime)
                                                   : "/tmp/kv512-" + std::to_string(::getuid());
    return base + "/kv512/devices";
}

bool Announcement::publish(const std::string &description, const std::string &devicePath, std::string *error)
{
    remove();
    const std::string devices = devicesDir();
    // top drops the last component (leaving the kv512 folder) and base drops one more, giving the
    // runtime or /tmp base.
    const std::string top = devices.substr(0, devices.rfind('/'));
    const std::string base = top.substr(0, top.rfind('/'));
    // Under /tmp the base itself must pass the private-folder checks; an existing runtime
    // directory is only created when missing, not checked.
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr || std::getenv("XDG_RUNTIME_DIR")[0] != '/') {
        if (!privateDir(base, error))
            return false;
    } else if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = errnoText(base);
        return false;
    }
    if (!privateDir(top, error) || !privateDir(devices, error))
        return false;
    // Runs on every publish, so leftovers disappear whenever any simulator announces itself.
    removeStale(devices);

    // The name carries the pid and the pty number: unique while we run.
    std::string leaf = devicePath.substr(devicePath.rfind('/') + 1);
    const std::string name = "kv512-sim-" + std::to_string(::getpid()) + "-" + leaf;
    // The temporary file sits in top with a leading dot, outside the devices folder that readers
    // list.
    const std::string temp = top + "/." + name + ".tmp";
    const std::string file = devices + "/" + name;
    // O_NOFOLLOW refuses a symbolic link at the temporary name; O_TRUNC empties a leftover file.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = errnoText(temp);
        return false;
    }
    const bool ok = writeAll(fd, description + "\n" + devicePath + "\n");
    ::close(fd);
    // Renamed into place so that a reader never sees half a file.
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        if (error)
            *error = errnoText(file);
        ::unlink(temp.c_str());
        return false;
    }
    // Stored only after success, so remove() unlinks only a file that was really published.
    m_file = file;
    return true;
}

void Announcement::remove()
{
    if (!m_file.empty())
        ::unlink(m_file.c_str());
    m_file.clear();
}

bool PtyIndexer::plug(std::string *error)
{
    if (!m_pty.open(error))
        return false;
    // A failed announcement closes the pty again, so plug never leaves an open pty without its
    // announcement.
    if (m_announce && !m_announcement.publish(m_description, m_pty.slavePath(), error)) {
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
    // Dropping an unmatched send time makes the first turnaround after replugging start from a new
    // write.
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
        const ssize_t r = ::read(m_pty.masterFd(), buf, sizeof buf);
        if (r > 0) {
            // Only the first read after a complete write yields a sample.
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
    const auto out = m_sim.takeOutput();
    m_pending.insert(m_pending.end(), out.begin(), out.end());
    while (!m_pending.empty()) {
        const ssize_t w = ::write(m_pty.masterFd(), m_pending.data(), m_pending.size());
        if (w > 0) {
            // A partial write removes only what left; the rest stays first in line for the next
            // pump.
            m_pending.erase(m_pending.begin(), m_pending.begin() + w);
            // The send time is taken only once the whole backlog is out.
            if (m_recordTurnaround && m_pending.empty())
                m_lastSentAt = monotonicMicros();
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
