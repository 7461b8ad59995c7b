#pragma once

#include "link/D2xx.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace kv512 {

// Where DeviceWatch listens.
struct DeviceWatchFolders
{
    std::string announcements;             // empty: the virtual devices' folder (vdev::devicesFolder)
    std::string dev = "/dev";
    std::string byId = "/dev/serial/by-id";
};

// Waits for one device, known by its serial number, to come (back): an
// unplugged indexer plugged in again, a simulator started again, under
// whatever port it now has. It wakes only on the kernel's notifications
// (inotify): a new announcement in the virtual devices' folder, a serial
// port node created or given its permissions in /dev, a link made in
// /dev/serial/by-id. No timer: armed and at rest it costs nothing; disarmed
// it holds no descriptor at all. Plain QtCore.
class DeviceWatch : public QObject
{
    Q_OBJECT

public:
    using Lister = std::function<std::vector<d2xx::SerialDeviceInfo>()>;

    using Folders = DeviceWatchFolders;

    // `lister` lists the devices as the station's driver sees them
    // (d2xx::D2xx::deviceList); none: the Linux serial backend's list.
    explicit DeviceWatch(Lister lister = {}, Folders folders = {}, QObject *parent = nullptr);
    ~DeviceWatch() override;
    DeviceWatch(const DeviceWatch &) = delete;
    DeviceWatch &operator=(const DeviceWatch &) = delete;

    // Watches for the indexer with `serialNumber` (chooseDevice's rule: an
    // indexer's description, the serial number carried by exactly one). It
    // also looks once as soon as control is back in the event loop, in case
    // the device returned before the watch was armed. False when the kernel
    // refused every watch (then nothing will be reported).
    bool arm(const std::string &serialNumber);
    // Stops watching and lets the descriptor go.
    void disarm();
    bool armed() const { return m_fd >= 0; }
    const std::string &serialNumber() const { return m_serial; }

    // How many times the kernel woke the watch, and how many of those
    // looked at the device list (for tests and the benchmark).
    int wakes() const { return m_wakes; }
    int looks() const { return m_looks; }

signals:
    // The device is listed, at `device.path`. Emitted at each notification
    // that finds it while armed (a port whose permissions are not yet set
    // is reported again when udev sets them); the receiver disarms once
    // it has linked.
    void deviceReturned(const kv512::d2xx::SerialDeviceInfo &device);

private:
    void readEvents();
    void look();
    bool addWatch(const std::string &folder, unsigned mask);

    Lister m_lister;
    Folders m_folders;
    std::string m_serial;
    int m_fd = -1;
    int m_devWatch = -1;
    int m_byIdWatch = -1;
    QSocketNotifier *m_notifier = nullptr;
    int m_wakes = 0;
    int m_looks = 0;
    // Counts arms, so that a look queued by an earlier arm is dropped.
    unsigned m_generation = 0;
};

} // namespace kv512

Q_DECLARE_METATYPE(kv512::d2xx::SerialDeviceInfo)
