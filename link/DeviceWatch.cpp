#include "link/DeviceWatch.h"

#include "link/DeviceChoice.h"
#include "link/LinuxSerialD2xx.h"
#include "vdev/VirtualDevice.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace kv512 {

namespace {

constexpr unsigned AnnouncementEvents = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB;
// The kernel makes the node (root only at first), udev gives it its group
// and mode (an attribute change) and then its by-id link.
constexpr unsigned DevEvents = IN_CREATE | IN_ATTRIB | IN_MOVED_TO;
constexpr unsigned ByIdEvents = IN_CREATE | IN_MOVED_TO;

bool startsWith(const char *name, const char *prefix)
{
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

} // namespace

DeviceWatch::DeviceWatch(Lister lister, Folders folders, QObject *parent)
    : QObject(parent)
    , m_lister(std::move(lister))
    , m_folders(std::move(folders))
{
    if (!m_lister)
        m_lister = [] { return d2xx::LinuxSerialD2xx().deviceList(); };
}

DeviceWatch::~DeviceWatch()
{
    disarm();
}

bool DeviceWatch::addWatch(const std::string &folder, unsigned mask)
{
    return ::inotify_add_watch(m_fd, folder.c_str(), mask | IN_ONLYDIR) >= 0;
}

bool DeviceWatch::arm(const std::string &serialNumber)
{
    disarm();
    m_serial = serialNumber;
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return false;
    ++m_generation;

    // The announcements' folder is made (private) when missing, as a
    // simulator would make it, so that its first announcement is seen.
    std::string announcements = m_folders.announcements;
    if (announcements.empty()) {
        announcements = vdev::devicesFolder();
        if (!vdev::isPrivateFolder(announcements))
            vdev::prepareDevicesFolder();
    }
    bool any = addWatch(announcements, AnnouncementEvents);
    m_devWatch = ::inotify_add_watch(m_fd, m_folders.dev.c_str(), DevEvents | IN_ONLYDIR);
    m_byIdWatch = ::inotify_add_watch(m_fd, m_folders.byId.c_str(), ByIdEvents | IN_ONLYDIR);
    any = any || m_devWatch >= 0 || m_byIdWatch >= 0;

    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DeviceWatch::readEvents);
    QMetaObject::invokeMethod(this, [this, generation = m_generation] {
        if (armed() && generation == m_generation)
            look();
    }, Qt::QueuedConnection);
    return any;
}

void DeviceWatch::disarm()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_devWatch = m_byIdWatch = -1;
}

void DeviceWatch::readEvents()
{
    ++m_wakes;
    // Only what may be a serial port or an announcement counts: /dev sees
    // every device node of the machine.
    bool relevant = false;
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            const char *name = e->len > 0 ? e->name : "";
            if (e->mask & IN_Q_OVERFLOW) {
                relevant = true;
            } else if (e->wd == m_devWatch) {
                if (startsWith(name, "ttyUSB") || startsWith(name, "ttyACM"))
                    relevant = true;
                // udev's by-id folder made after the watch was armed.
                if (m_byIdWatch < 0 && std::strcmp(name, "serial") == 0)
                    m_byIdWatch = ::inotify_add_watch(m_fd, m_folders.byId.c_str(), ByIdEvents | IN_ONLYDIR);
            } else if (name[0] != '.') {
                // An announcement (its hidden temporary file is not one yet)
                // or a by-id link.
                relevant = true;
            }
        }
    }
    if (relevant)
        look();
}

void DeviceWatch::look()
{
    ++m_looks;
    if (m_serial.empty())
        return;
    const DeviceChoice choice = chooseDevice(m_lister(), m_serial);
    if (choice.chosen() && !choice.wantedIsPath)
        emit deviceReturned(choice.device);
}

} // namespace kv512
