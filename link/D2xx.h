#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The driver operations the link uses, under the names and constant values
// of the USB serial chip's published driver interface. Written here from
// what the link expects of each call; the backend is chosen when the driver
// object is created (LinuxSerialD2xx for serial ports and virtual devices,
// FakeD2xx for the tests).
namespace kv512::d2xx {

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using UCHAR = std::uint8_t;
using FT_STATUS = DWORD;
using FT_HANDLE = void *;

inline constexpr FT_STATUS FT_OK = 0;
inline constexpr FT_STATUS FT_INVALID_HANDLE = 1;
inline constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
inline constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
inline constexpr FT_STATUS FT_IO_ERROR = 4;
inline constexpr FT_STATUS FT_INSUFFICIENT_RESOURCES = 5;
inline constexpr FT_STATUS FT_INVALID_PARAMETER = 6;
inline constexpr FT_STATUS FT_INVALID_BAUD_RATE = 7;
inline constexpr FT_STATUS FT_OTHER_ERROR = 18;

inline constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;
inline constexpr DWORD FT_OPEN_BY_DESCRIPTION = 2;

inline constexpr UCHAR FT_BITS_8 = 8;
inline constexpr UCHAR FT_BITS_7 = 7;
inline constexpr UCHAR FT_STOP_BITS_1 = 0;
inline constexpr UCHAR FT_STOP_BITS_2 = 2;
inline constexpr UCHAR FT_PARITY_NONE = 0;
inline constexpr UCHAR FT_PARITY_ODD = 1;
inline constexpr UCHAR FT_PARITY_EVEN = 2;

inline constexpr WORD FT_FLOW_NONE = 0x0000;
inline constexpr WORD FT_FLOW_RTS_CTS = 0x0100;
inline constexpr WORD FT_FLOW_XON_XOFF = 0x0400;

inline constexpr DWORD FT_PURGE_RX = 1;
inline constexpr DWORD FT_PURGE_TX = 2;

// Buffer sizes the detail query writes into (NUL-terminated, truncated).
inline constexpr int SerialNumberSize = 16;
inline constexpr int DescriptionSize = 64;

// One attached device as the backend knows it: where it is and how it
// names itself. Not a driver record: the port is the backend's own.
struct SerialDeviceInfo
{
    std::string path;          // /dev/ttyUSB0, /dev/pts/3 ...
    std::string description;   // USB product string, or the announced description
    std::string serialNumber;  // USB serial number, or the announced one; empty when the device has none
    bool isVirtual = false;
};

class D2xx
{
public:
    virtual ~D2xx() = default;

    // Builds the list of attached devices; *count receives its length.
    virtual FT_STATUS FT_CreateDeviceInfoList(DWORD *count) = 0;
    // Details of the listed device `index`; every pointer may be null.
    // serialNumber takes SerialNumberSize bytes, description DescriptionSize.
    virtual FT_STATUS FT_GetDeviceInfoDetail(DWORD index, DWORD *flags, DWORD *type, DWORD *id, DWORD *locId,
                                             char *serialNumber, char *description, FT_HANDLE *handle) = 0;
    // Opens by description (FT_OPEN_BY_DESCRIPTION, arg is a C string) or
    // by serial number (FT_OPEN_BY_SERIAL_NUMBER).
    virtual FT_STATUS FT_OpenEx(const void *arg, DWORD flags, FT_HANDLE *handle) = 0;
    virtual FT_STATUS FT_SetBaudRate(FT_HANDLE handle, DWORD baudRate) = 0;
    virtual FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits, UCHAR parity) = 0;
    virtual FT_STATUS FT_SetFlowControl(FT_HANDLE handle, WORD flowControl, UCHAR xon, UCHAR xoff) = 0;
    virtual FT_STATUS FT_Purge(FT_HANDLE handle, DWORD mask) = 0;
    // Bytes waiting to be read, bytes still to be sent, event flags. Fails
    // once the device is gone.
    virtual FT_STATUS FT_GetStatus(FT_HANDLE handle, DWORD *rxQueue, DWORD *txQueue, DWORD *eventStatus) = 0;
    // Never blocks for bytes that have not arrived: reads at most what waits.
    virtual FT_STATUS FT_Read(FT_HANDLE handle, void *buffer, DWORD bytesToRead, DWORD *bytesReturned) = 0;
    virtual FT_STATUS FT_Write(FT_HANDLE handle, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten) = 0;
    virtual FT_STATUS FT_Close(FT_HANDLE handle) = 0;

    // Not a driver call: a descriptor that becomes readable when bytes
    // arrive on an open device, so the link can poll at once instead of on
    // its next tick; -1 when the backend has none.
    virtual int readableDescriptor(FT_HANDLE) const { return -1; }
    // Not a driver call: true when the last FT_OpenEx failed because
    // another program holds the device (the port is locked while linked).
    virtual bool openFoundBusy() const { return false; }
    // Not a driver call: every attached device with its port and serial
    // number, freshly looked up; empty when the backend cannot tell ports.
    virtual std::vector<SerialDeviceInfo> deviceList() const { return {}; }
    // Not a driver call: while `path` is not empty the device list (and so
    // FT_OpenEx) holds the device at that port alone, as if no other were
    // attached; empty lists every device again. Backends without ports
    // ignore it.
    virtual void setOnlyPath(const std::string &) {}
};

} // namespace kv512::d2xx
