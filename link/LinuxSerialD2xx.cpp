#include "link/LinuxSerialD2xx.h"

#include "vdev/VirtualDevice.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv512::d2xx {

namespace {

// The kernel's termios2 (asm-generic layout, 19 control characters): the one
// request that takes an arbitrary baud rate. Declared here because the
// kernel header clashes with <termios.h>.
struct termios2
{
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};

const unsigned long kTCGETS2 = _IOR('T', 0x2A, termios2);
const unsigned long kTCSETS2 = _IOW('T', 0x2B, termios2);
constexpr tcflag_t kBOTHER = 0010000;
constexpr int kIBSHIFT = 16;
constexpr int kVTIME = 5;
constexpr int kVMIN = 6;

bool exists(const std::string &path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

std::string readFirstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    if (in)
        std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

bool startsWith(const std::string &s, const char *prefix)
{
    return s.rfind(prefix, 0) == 0;
}

void copyText(char *out, int size, const std::string &text)
{
    if (!out)
        return;
    const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

FT_STATUS errnoStatus(int err)
{
    switch (err) {
    case EBADF:
        return FT_INVALID_HANDLE;
    case ENOMEM:
        return FT_INSUFFICIENT_RESOURCES;
    case EINVAL:
        return FT_INVALID_PARAMETER;
    default:
        return FT_IO_ERROR;
    }
}

// Opens, locks and configures one listed device; -1 when that fails, with
// *busy set when another program holds it.
int openPort(const SerialDeviceInfo &info, bool *busy)
{
    *busy = false;
    const int fd = ::open(info.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // TIOCEXCL of the holder refuses the open itself (not for root).
        *busy = errno == EBUSY;
        return -1;
    }
    // What an announcement names is checked again on the open descriptor:
    // the node may have changed since the scan.
    struct stat st{};
    if (info.isVirtual && (::fstat(fd, &st) != 0 || !vdev::acceptableDevice(st))) {
        ::close(fd);
        return -1;
    }
    // One owner at a time: the lock binds every program that asks for it,
    // root too, and goes with the descriptor or the process; TIOCEXCL
    // makes a second open() fail for programs that do not ask.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *busy = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return -1;
    }
    termios2 tio{};
    if (::ioctl(fd, kTCGETS2, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    // Raw bytes both ways, receiver on, modem lines ignored, reads never wait.
    tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= tcflag_t(CS8 | CLOCAL | CREAD);
    tio.c_cc[kVMIN] = 0;
    tio.c_cc[kVTIME] = 0;
    if (::ioctl(fd, kTCSETS2, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    // Hand received bytes over at once where the driver can (USB serial
    // drivers); other ports simply do not know the request.
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        (void)::ioctl(fd, TIOCSSERIAL, &serial);
    }
    return fd;
}

} // namespace

struct LinuxSerialD2xx::Port
{
    int fd = -1;
    // Bytes already taken from the descriptor but not yet handed out: one
    // read() serves many one-byte FT_Read calls.
    std::array<std::uint8_t, 4096> pending{};
    std::size_t pendingBegin = 0;
    std::size_t pendingEnd = 0;

    std::size_t pendingCount() const { return pendingEnd - pendingBegin; }
};

LinuxSerialD2xx::LinuxSerialD2xx() = default;

LinuxSerialD2xx::LinuxSerialD2xx(Roots roots)
    : m_roots(std::move(roots))
{
}

LinuxSerialD2xx::~LinuxSerialD2xx()
{
    for (auto &p : m_ports)
        if (p->fd >= 0)
            ::close(p->fd);
}

std::vector<SerialDeviceInfo> LinuxSerialD2xx::deviceList() const
{
    std::vector<SerialDeviceInfo> found;
    const std::string ttyClass = m_roots.sys + "/class/tty";
    for (const std::string &name : vdev::folderEntries(ttyClass)) {
        if (!startsWith(name, "ttyUSB") && !startsWith(name, "ttyACM"))
            continue;
        const std::string devPath = m_roots.dev + "/" + name;
        if (!exists(devPath))
            continue;
        SerialDeviceInfo info;
        info.path = devPath;
        // Walk up from the tty's device (the USB interface) to the USB
        // device, the first folder that carries idVendor.
        char resolved[PATH_MAX];
        std::string dir = ttyClass + "/" + name + "/device";
        if (::realpath(dir.c_str(), resolved))
            dir = resolved;
        for (int level = 0; level < 6 && dir.size() > 1; ++level) {
            if (exists(dir + "/idVendor")) {
                info.description = readFirstLine(dir + "/product");
                info.serialNumber = readFirstLine(dir + "/serial");
                break;
            }
            dir = dir.substr(0, dir.rfind('/'));
        }
        found.push_back(info);
    }

    // Announcements count only from a folder nobody else could have written
    // into: another user's folder, or a symbolic link in its place, could
    // name a terminal of theirs (or of ours) as the indexer.
    const bool useDefault = m_roots.virtualFolder.empty();
    const std::string folder = useDefault ? vdev::devicesFolder() : m_roots.virtualFolder;
    if (useDefault ? !vdev::devicesFolderTrusted() : !vdev::isPrivateFolder(folder))
        return found;
    for (const vdev::Announced &a : vdev::readAnnouncements(folder)) {
        // The very process that announced must still run (not merely its
        // number): a killed simulator's file would otherwise send the
        // station into whatever terminal reuses its pty. And only a
        // terminal of ours is a device.
        if (!vdev::announcerAlive(a) || !vdev::acceptableDevicePath(a.devicePath))
            continue;
        SerialDeviceInfo info;
        info.path = a.devicePath;
        info.description = a.description;
        info.serialNumber = a.serialNumber;
        info.isVirtual = true;
        found.push_back(info);
    }
    return found;
}

std::vector<SerialDeviceInfo> LinuxSerialD2xx::scan() const
{
    std::vector<SerialDeviceInfo> found = deviceList();
    if (!m_roots.onlyPath.empty()) {
        // One device picked by its path (a symbolic link names its target).
        const std::string wanted = canonicalPath(m_roots.onlyPath);
        std::erase_if(found, [&](const SerialDeviceInfo &d) { return canonicalPath(d.path) != wanted; });
    }
    return found;
}

std::string LinuxSerialD2xx::virtualFolderDistrust() const
{
    return m_roots.virtualFolder.empty() ? vdev::devicesFolderDistrust() : vdev::folderDistrust(m_roots.virtualFolder);
}

std::string LinuxSerialD2xx::canonicalPath(const std::string &path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

FT_STATUS LinuxSerialD2xx::FT_CreateDeviceInfoList(DWORD *count)
{
    m_devices = scan();
    if (count)
        *count = DWORD(m_devices.size());
    return FT_OK;
}

FT_STATUS LinuxSerialD2xx::FT_GetDeviceInfoDetail(DWORD index, DWORD *flags, DWORD *type, DWORD *id,
                                                  DWORD *locId, char *serialNumber, char *description,
                                                  FT_HANDLE *handle)
{
    if (index >= m_devices.size())
        return FT_DEVICE_NOT_FOUND;
    const SerialDeviceInfo &info = m_devices[index];
    if (flags)
        *flags = 0;
    if (type)
        *type = 0;
    if (id)
        *id = 0;
    if (locId)
        *locId = index;
    copyText(serialNumber, SerialNumberSize, info.serialNumber);
    copyText(description, DescriptionSize, info.description);
    if (handle)
        *handle = nullptr;
    return FT_OK;
}

FT_STATUS LinuxSerialD2xx::FT_OpenEx(const void *arg, DWORD flags, FT_HANDLE *handle)
{
    if (!handle || !arg)
        return FT_INVALID_PARAMETER;
    *handle = nullptr;
    m_openFoundBusy = false;
    if (flags != FT_OPEN_BY_DESCRIPTION && flags != FT_OPEN_BY_SERIAL_NUMBER)
        return FT_INVALID_PARAMETER;
    const std::string wanted(static_cast<const char *>(arg));
    const std::vector<SerialDeviceInfo> list = scan();
    // Every match in list order: one that cannot be opened (in use, gone
    // since the scan) gives way to the next.
    int fd = -1;
    bool matched = false;
    bool busy = false;
    for (const SerialDeviceInfo &d : list) {
        const bool match = flags == FT_OPEN_BY_DESCRIPTION ? d.description == wanted
                                                           : (!d.serialNumber.empty() && d.serialNumber == wanted);
        if (!match)
            continue;
        matched = true;
        bool held = false;
        fd = openPort(d, &held);
        if (fd >= 0)
            break;
        busy = busy || held;
    }
    if (!matched)
        return FT_DEVICE_NOT_FOUND;
    if (fd < 0) {
        m_openFoundBusy = busy;
        return FT_DEVICE_NOT_OPENED;
    }
    auto p = std::make_unique<Port>();
    p->fd = fd;
    *handle = p.get();
    m_ports.push_back(std::move(p));
    return FT_OK;
}

LinuxSerialD2xx::Port *LinuxSerialD2xx::port(FT_HANDLE handle) const
{
    if (!handle)
        return nullptr;
    for (const auto &p : m_ports)
        if (p.get() == handle)
            return p.get();
    return nullptr;
}

FT_STATUS LinuxSerialD2xx::FT_SetBaudRate(FT_HANDLE handle, DWORD baudRate)
{
    Port *p = port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    if (baudRate == 0)
        return FT_INVALID_BAUD_RATE;
    termios2 tio{};
    if (::ioctl(p->fd, kTCGETS2, &tio) != 0)
        return errnoStatus(errno);
    tio.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << kIBSHIFT));
    tio.c_cflag |= kBOTHER | (kBOTHER << kIBSHIFT);
    tio.c_ispeed = baudRate;
    tio.c_ospeed = baudRate;
    if (::ioctl(p->fd, kTCSETS2, &tio) != 0)
        return errno == EINVAL ? FT_INVALID_BAUD_RATE : errnoStatus(errno);
    return FT_OK;
}

int LinuxSerialD2xx::readableDescriptor(FT_HANDLE handle) const
{
    const Port *p = port(handle);
    return p ? p->fd : -1;
}

DWORD LinuxSerialD2xx::currentBaudRate(FT_HANDLE handle) const
{
    Port *p = port(handle);
    termios2 tio{};
    if (!p || ::ioctl(p->fd, kTCGETS2, &tio) != 0)
        return 0;
    return tio.c_ospeed;
}

FT_STATUS LinuxSerialD2xx::FT_SetDataCharacteristics(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits,
                                                     UCHAR parity)
{
    Port *p = port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    if ((wordLength != FT_BITS_8 && wordLength != FT_BITS_7)
        || (stopBits != FT_STOP_BITS_1 && stopBits != FT_STOP_BITS_2)
        || (parity != FT_PARITY_NONE && parity != FT_PARITY_ODD && parity != FT_PARITY_EVEN))
        return FT_INVALID_PARAMETER;
    termios2 tio{};
    if (::ioctl(p->fd, kTCGETS2, &tio) != 0)
        return errnoStatus(errno);
    tio.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB | PARODD);
    tio.c_cflag |= wordLength == FT_BITS_8 ? CS8 : CS7;
    if (stopBits == FT_STOP_BITS_2)
        tio.c_cflag |= CSTOPB;
    if (parity != FT_PARITY_NONE)
        tio.c_cflag |= PARENB | (parity == FT_PARITY_ODD ? PARODD : 0);
    if (::ioctl(p->fd, kTCSETS2, &tio) != 0)
        return errnoStatus(errno);
    return FT_OK;
}

FT_STATUS LinuxSerialD2xx::FT_SetFlowControl(FT_HANDLE handle, WORD flowControl, UCHAR xon, UCHAR xoff)
{
    Port *p = port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    if (flowControl != FT_FLOW_NONE && flowControl != FT_FLOW_RTS_CTS && flowControl != FT_FLOW_XON_XOFF)
        return FT_INVALID_PARAMETER;
    termios2 tio{};
    if (::ioctl(p->fd, kTCGETS2, &tio) != 0)
        return errnoStatus(errno);
    tio.c_cflag &= ~tcflag_t(CRTSCTS);
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF);
    if (flowControl == FT_FLOW_RTS_CTS)
        tio.c_cflag |= CRTSCTS;
    if (flowControl == FT_FLOW_XON_XOFF) {
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VSTART] = xon;
        tio.c_cc[VSTOP] = xoff;
    }
    if (::ioctl(p->fd, kTCSETS2, &tio) != 0)
        return errnoStatus(errno);
    return FT_OK;
}

FT_STATUS LinuxSerialD2xx::FT_Purge(FT_HANDLE handle, DWORD mask)
{
    Port *p = port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    const bool rx = mask & FT_PURGE_RX;
    const bool tx = mask & FT_PURGE_TX;
    if (!rx && !tx)
        return FT_OK;
    if (rx)
        p->pendingBegin = p->pendingEnd = 0;
    if (::tcflush(p->fd, rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH) != 0)
        return errnoStatus(errno);
    return FT_OK;
}

FT_STATUS LinuxSerialD2xx::FT_GetStatus(FT_HANDLE handle, DWORD *rxQueue, DWORD *txQueue, DWORD *eventStatus)
{
    Port *p = port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    // The other side hung up (unplugged USB device, closed pseudo-terminal).
    pollfd pfd{p->fd, POLLIN, 0};
    if (::poll(&pfd, 1, 0) < 0 && errno != EINTR)
        return errnoStatus(errno);
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))
        return FT_IO_ERROR;
    int waiting = 0;
    if (::ioctl(p->fd, FIONREAD, &waiting) != 0)
        return errnoStatus(errno);
    int unsent = 0;
    if (::ioctl(p->fd, TIOCOUTQ, &unsent) != 0)
        unsent = 0;
    if (rxQueue)
        *rxQueue = DWORD(p->pendingCount() + std::size_t(std::max(waiting, 0)));
    if (txQueue)
        *txQueue = DWORD(std::max(unsent, 0));
    if (eventStatus)
        *eventStatus = 0;
    return FT_OK;
}

FT_STATUS LinuxSerialD2xx::FT_Read(FT_HANDLE handle, void *buffer, DWORD bytesToRead, DWORD *bytesReturned)
{
    if (bytesReturned)
        *bytesReturned = 0;
    Port *p = port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    auto *out = static_cast<std::uint8_t *>(buffer);
    DWORD done = 0;
    while (done < bytesToRead) {
        if (p->pendingCount() == 0) {
            const ssize_t got = ::read(p->fd, p->pending.data(), p->pending.size());
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                if (bytesReturned)
                    *bytesReturned = done;
                return errnoStatus(errno);
            }
            if (got == 0)
                break;
            p->pendingBegin = 0;
            p->pendingEnd = std::size_t(got);
        }
        const std::size_t n = std::min<std::size_t>(p->pendingCount(), bytesToRead - done);
        std::memcpy(out + done, p->pending.data() + p->pendingBegin, n);
        p->pendingBegin += n;
        done += DWORD(n);
    }
    if (bytesReturned)
        *bytesReturned = done;
    return FT_OK;
}

FT_STATUS LinuxSerialD2xx::FT_Write(FT_HANDLE handle, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    Port *p = port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    const auto *in = static_cast<const std::uint8_t *>(buffer);
    DWORD done = 0;
    int waits = 0;
    while (done < bytesToWrite) {
        const ssize_t put = ::write(p->fd, in + done, bytesToWrite - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The output queue is full: wait for room, as the vendor's
                // driver does up to its write time-out.
                if (++waits > 10)
                    break;
                pollfd pfd{p->fd, POLLOUT, 0};
                if (::poll(&pfd, 1, 100) > 0 && (pfd.revents & (POLLHUP | POLLERR)))
                    return FT_IO_ERROR;
                continue;
            }
            if (bytesWritten)
                *bytesWritten = done;
            return errnoStatus(errno);
        }
        done += DWORD(put);
    }
    if (bytesWritten)
        *bytesWritten = done;
    return FT_OK;
}

FT_STATUS LinuxSerialD2xx::FT_Close(FT_HANDLE handle)
{
    auto it = std::find_if(m_ports.begin(), m_ports.end(), [&](const auto &p) { return p.get() == handle; });
    if (!handle || it == m_ports.end())
        return FT_INVALID_HANDLE;
    (void)::ioctl((*it)->fd, TIOCNXCL);
    ::close((*it)->fd);
    m_ports.erase(it);
    return FT_OK;
}

} // namespace kv512::d2xx
