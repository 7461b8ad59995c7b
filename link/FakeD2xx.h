#pragma once

#include "link/D2xx.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kv512::d2xx {

// An in-process driver for tests, benchmarks and the fuzz target: records
// every call and every written byte, answers with scripted statuses and
// delivers the bytes the test feeds it.
class FakeD2xx : public D2xx
{
public:
    // Named ways for the driver to fail.
    enum class Failure {
        None,
        NoDevice,        // the device list is empty
        DetailFailure,   // FT_GetDeviceInfoDetail fails for the first device
        OpenFailure,     // FT_OpenEx fails (no permission, the device gone)
        Busy,            // FT_OpenEx fails: another program holds the device
        WriteFailure,    // every FT_Write fails
        StatusFailure,   // every FT_GetStatus fails while the port stays open
        Unplugged,       // the device is gone: status, read and write fail
    };

    struct Device
    {
        std::string description;
        std::string serialNumber;
    };

    FakeD2xx();
    ~FakeD2xx() override;
    FakeD2xx(const FakeD2xx &) = delete;
    FakeD2xx &operator=(const FakeD2xx &) = delete;

    // Unplugged also hangs up the offered descriptor.
    void setFailure(Failure failure);
    Failure failure() const { return m_failure; }
    // The next `n` FT_GetStatus calls fail, then they succeed again.
    void failNextStatusQueries(int n) { m_statusFailuresLeft = n; }
    void setDevices(std::vector<Device> devices) { m_devices = std::move(devices); }
    // The output queue is full for the next `n` FT_Write calls: each returns
    // FT_OK having taken no byte, as the driver does when its wait for room
    // runs out. A negative `n` keeps it full for good.
    void fillOutputQueue(int n) { m_fullWritesLeft = n; }
    // Called at the start of every FT_Write (a test may fail or unplug the
    // device at a chosen byte).
    std::function<void(const std::vector<std::uint8_t> &bytes)> beforeWrite;

    // Bytes the device sends; they wait until read.
    void feed(const std::vector<std::uint8_t> &bytes);
    std::size_t pendingBytes() const { return m_rx.size(); }

    // Offers a readable descriptor for the open port, as a serial port's:
    // fed bytes make it readable, the first read drains it (the bytes are
    // then in the driver's own buffer), an unplug hangs it up. Without
    // this the fake offers none.
    void offerDescriptor();
    // The next FT_GetStatus counts at most `n` of the waiting bytes, as
    // when more arrive between the count and the read.
    void countAtMostOnce(DWORD n) { m_countLimit = std::int64_t(n); }
    int readableDescriptor(FT_HANDLE handle) const override;
    bool openFoundBusy() const override { return m_openFoundBusy; }

    // Every call by name ("FT_OpenEx", "FT_Write", ...), in order.
    const std::vector<std::string> &calls() const { return m_calls; }
    int callCount(const std::string &name) const;
    void clearCalls() { m_calls.clear(); }
    // Each FT_Write's bytes, in order.
    const std::vector<std::vector<std::uint8_t>> &writes() const { return m_writes; }
    std::vector<std::uint8_t> writtenBytes() const;
    void clearWrites() { m_writes.clear(); }

    bool isOpen() const { return m_open; }
    DWORD baudRate() const { return m_baud; }
    UCHAR wordLength() const { return m_wordLength; }
    UCHAR stopBits() const { return m_stopBits; }
    UCHAR parity() const { return m_parity; }
    WORD flowControl() const { return m_flow; }
    DWORD lastPurgeMask() const { return m_purgeMask; }
    std::string openedDescription() const { return m_openedDescription; }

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

private:
    bool valid(FT_HANDLE handle) const { return m_open && handle == &m_token; }

    Failure m_failure = Failure::None;
    int m_statusFailuresLeft = 0;
    int m_fullWritesLeft = 0;
    std::vector<Device> m_devices;
    std::deque<std::uint8_t> m_rx;
    std::vector<std::string> m_calls;
    std::vector<std::vector<std::uint8_t>> m_writes;
    bool m_open = false;
    bool m_openFoundBusy = false;
    int m_token = 0;
    DWORD m_baud = 0;
    UCHAR m_wordLength = 0;
    UCHAR m_stopBits = 0xFF;
    UCHAR m_parity = 0xFF;
    WORD m_flow = 0xFFFF;
    DWORD m_purgeMask = 0;
    std::string m_openedDescription;
    int m_wake[2] = {-1, -1}; // pipe: read end offered, write end signals
    std::int64_t m_countLimit = -1;
    void signalWake();
    void drainWake();
};

} // namespace kv512::d2xx
