#pragma once

#include "link/D2xx.h"

#include <memory>
#include <string>
#include <vector>

namespace kv512::d2xx {

// The Linux backend: USB serial ports (/dev/ttyUSB*, /dev/ttyACM*) named by
// the "product" and "serial" files of their USB device in sysfs, and the
// announced virtual devices whose path exists. Both are opened and driven
// the same way: raw 8N1 through termios2, non-blocking I/O. An open port is
// held for this process alone: flock(LOCK_EX | LOCK_NB) on the open tty,
// which binds every program that asks, root too, and TIOCEXCL, which makes
// other programs' open() fail; both go with the close or the process.
class LinuxSerialD2xx : public D2xx
{
public:
    struct Roots
    {
        std::string dev = "/dev";
        std::string sys = "/sys";
        std::string virtualFolder;   // empty: virtualDeviceFolder() at each scan
        std::string onlyPath;        // not empty: the list holds this device alone, if present
    };

    LinuxSerialD2xx();
    explicit LinuxSerialD2xx(Roots roots);
    ~LinuxSerialD2xx() override;

    // The list as the last scan found it (FT_CreateDeviceInfoList rescans).
    const std::vector<SerialDeviceInfo> &devices() const { return m_devices; }
    // The devices as the list holds them (only the one at Roots::onlyPath
    // while that is set).
    std::vector<SerialDeviceInfo> scan() const;
    // Every attached and announced device, whatever onlyPath says.
    std::vector<SerialDeviceInfo> deviceList() const override;
    void setOnlyPath(const std::string &path) override { m_roots.onlyPath = path; }
    // Why scan() passes over every announcement (the folder is not one only
    // this user can write into), in a few words; empty when it reads them.
    std::string virtualFolderDistrust() const;

    FT_STATUS FT_CreateDeviceInfoList(DWORD *count) override;
    FT_STATUS FT_GetDeviceInfoDetail(DWORD index, DWORD *flags, DWORD *type, DWORD *id, DWORD *locId,
                                     char *serialNumber, char *description, FT_HANDLE *handle) override;
    FT_STATUS FT_OpenEx(const void *arg, DWORD flags, FT_HANDLE *handle) override;
    FT_STATUS FT_SetBaudRate(FT_HANDLE handle, DWORD baudRate) override;
    FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits, UCHAR parity) override;
    FT_STATUS FT_SetFlowControl(FT_HANDLE handle, WORD flowControl, UCHAR xon, UCHAR xoff) override;
    FT_STATUS FT_Purge(FT_HANDLE handle, DWORD mask) override;
    FT_STATUS FT_GetStatus(FT_HANDLE handle, DWORD *rxQueue, DWORD *txQueue, DWORD *eventStatus) override;
    FT_STATUS FT_Read(FT_HANDLE handle, void *buffer, DWORD bytesToRead, DWORD *bytesReturned) override;
    FT_STATUS FT_Write(FT_HANDLE handle, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten) override;
    FT_STATUS FT_Close(FT_HANDLE handle) override;
    int readableDescriptor(FT_HANDLE handle) const override;
    bool openFoundBusy() const override { return m_openFoundBusy; }

    // The path with symbolic links resolved; the path itself when it does not exist.
    static std::string canonicalPath(const std::string &path);

    // The baud rate the port reports back after FT_SetBaudRate (0 if unknown).
    DWORD currentBaudRate(FT_HANDLE handle) const;

private:
    struct Port;
    Port *port(FT_HANDLE handle) const;

    Roots m_roots;
    std::vector<SerialDeviceInfo> m_devices;
    std::vector<std::unique_ptr<Port>> m_ports;
    bool m_openFoundBusy = false;
};

} // namespace kv512::d2xx
