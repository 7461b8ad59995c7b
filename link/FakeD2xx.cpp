/*
 * Implements the scripted test driver. Each FT_ call first records its name, then checks the
 * handle and the chosen Failure before it touches any state. Fed bytes wait in a queue that
 * FT_GetStatus counts and FT_Read hands out, and each accepted write is kept as its own call. An
 * optional nonblocking pipe plays the port's descriptor: feeding writes a byte into it, reads and
 * RX purges drain it, and Unplugged closes its write end. A handle is valid only while the port is
 * open and only if it equals the token member's address.
 */
#include "link/FakeD2xx.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kv512::d2xx {

// The default list holds one device whose description equals IndexerDescription, so chooseDevice
// picks it with no setup.
FakeD2xx::FakeD2xx()
    : m_devices{{"Kalvitor KV512", "KV000001"}}
{
}

FakeD2xx::~FakeD2xx()
{
    // Both pipe ends are closed here; an end that was never made, or that Unplugged already
    // closed, is -1 and skipped.
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

void FakeD2xx::setFailure(Failure failure)
{
    m_failure = failure;
    // Setting another failure later does not reopen the write end, so signalWake stays silent from
    // then on.
    if (failure == Failure::Unplugged && m_wake[1] >= 0) {
        ::close(m_wake[1]); // the read end now reports the hang-up
        m_wake[1] = -1;
    }
}

void FakeD2xx::offerDescriptor()
{
    // The pipe is made only once; if pipe2 fails, both ends go back to -1 and the fake offers no
    // descriptor.
    if (m_wake[0] < 0 && ::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
}

int FakeD2xx::readableDescriptor(FT_HANDLE handle) const
{
    // Returns -1 for a closed or foreign handle, and also when offerDescriptor was never called.
    return valid(handle) ? m_wake[0] : -1;
}

void FakeD2xx::signalWake()
{
    const char b = 1;
    // The write is nonblocking, so on a full pipe the byte is dropped; a full pipe is already
    // readable anyway.
    if (m_wake[1] >= 0)
        [[maybe_unused]] const ssize_t w = ::write(m_wake[1], &b, 1);
}

void FakeD2xx::drainWake()
{
    char buf[64];
    // Reads until the nonblocking pipe is empty, so the descriptor stops polling readable.
    if (m_wake[0] >= 0)
        while (::read(m_wake[0], buf, sizeof buf) > 0) {
        }
}

void FakeD2xx::feed(const std::vector<std::uint8_t> &bytes)
{
    m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
    // An empty feed leaves the descriptor quiet.
    if (!bytes.empty())
        signalWake();
}

int FakeD2xx::callCount(const std::string &name) const
{
    return int(std::count(m_calls.begin(), m_calls.end(), name));
}

std::vector<std::uint8_t> FakeD2xx::writtenBytes() const
{
    std::vector<std::uint8_t> all;
    for (const auto &w : m_writes)
        all.insert(all.end(), w.begin(), w.end());
    return all;
}

FT_STATUS FakeD2xx::FT_CreateDeviceInfoList(DWORD *count)
{
    m_calls.emplace_back("FT_CreateDeviceInfoList");
    if (count)
        *count = m_failure == Failure::NoDevice ? 0 : DWORD(m_devices.size());
    return FT_OK;
}

FT_STATUS FakeD2xx::FT_GetDeviceInfoDetail(DWORD index, DWORD *flags, DWORD *type, DWORD *id, DWORD *locId,
                                           char *serialNumber, char *description, FT_HANDLE *handle)
{
    m_calls.emplace_back("FT_GetDeviceInfoDetail");
    // NoDevice fails here too, in step with the zero count that FT_CreateDeviceInfoList reports
    // for it.
    if (m_failure == Failure::DetailFailure || m_failure == Failure::NoDevice || index >= m_devices.size())
        return FT_DEVICE_NOT_FOUND;
    if (flags)
        *flags = 0;
    if (type)
        *type = 0;
    if (id)
        *id = 0x04036001;
    if (locId)
        *locId = index;
    auto copy = [](char *out, int size, const std::string &s) {
        if (!out)
            return;
        // For a buffer of size N, at most N-1 characters are kept and the text is always
        // terminated.
        const std::size_t n = std::min<std::size_t>(s.size(), std::size_t(size - 1));
        std::memcpy(out, s.data(), n);
        out[n] = '\0';
    };
    copy(serialNumber, SerialNumberSize, m_devices[index].serialNumber);
    copy(description, DescriptionSize, m_devices[index].description);
    if (handle)
        *handle = nullptr;
    return FT_OK;
}

FT_STATUS FakeD2xx::FT_OpenEx(const void *arg, DWORD flags, FT_HANDLE *handle)
{
    m_calls.emplace_back("FT_OpenEx");
    if (!handle || !arg)
        return FT_INVALID_PARAMETER;
    *handle = nullptr;
    // This flag is cleared before any check, so openFoundBusy describes only the latest call.
    m_openFoundBusy = false;
    // Only opening by description is accepted; opening by serial number gives
    // FT_INVALID_PARAMETER.
    if (flags != FT_OPEN_BY_DESCRIPTION)
        return FT_INVALID_PARAMETER;
    if (m_failure == Failure::NoDevice)
        return FT_DEVICE_NOT_FOUND;
    if (m_failure == Failure::Busy) {
        m_openFoundBusy = true;
        return FT_DEVICE_NOT_OPENED;
    }
    // A second open while the port is open fails like a held device, but without setting
    // openFoundBusy.
    if (m_failure == Failure::OpenFailure || m_open)
        return FT_DEVICE_NOT_OPENED;
    const std::string wanted(static_cast<const char *>(arg));
    const bool found = std::any_of(m_devices.begin(), m_devices.end(),
                                   [&](const Device &d) { return d.description == wanted; });
    if (!found)
        return FT_DEVICE_NOT_FOUND;
    m_open = true;
    m_openedDescription = wanted;
    *handle = &m_token;
    return FT_OK;
}

FT_STATUS FakeD2xx::FT_SetBaudRate(FT_HANDLE handle, DWORD baudRate)
{
    m_calls.emplace_back("FT_SetBaudRate");
    if (!valid(handle))
        return FT_INVALID_HANDLE;
    m_baud = baudRate;
    return FT_OK;
}

FT_STATUS FakeD2xx::FT_SetDataCharacteristics(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits, UCHAR parity)
{
    m_calls.emplace_back("FT_SetDataCharacteristics");
    if (!valid(handle))
        return FT_INVALID_HANDLE;
    m_wordLength = wordLength;
    m_stopBits = stopBits;
    m_parity = parity;
    return FT_OK;
}

FT_STATUS FakeD2xx::FT_SetFlowControl(FT_HANDLE handle, WORD flowControl, UCHAR, UCHAR)
{
    m_calls.emplace_back("FT_SetFlowControl");
    if (!valid(handle))
        return FT_INVALID_HANDLE;
    m_flow = flowControl;
    return FT_OK;
}

FT_STATUS FakeD2xx::FT_Purge(FT_HANDLE handle, DWORD mask)
{
    m_calls.emplace_back("FT_Purge");
    if (!valid(handle))
        return FT_INVALID_HANDLE;
    m_purgeMask = mask;
    if (mask & FT_PURGE_RX) {
        m_rx.clear();
        drainWake();
    }
    return FT_OK;
}

FT_STATUS FakeD2xx::FT_GetStatus(FT_HANDLE handle, DWORD *rxQueue, DWORD *txQueue, DWORD *eventStatus)
{
    m_calls.emplace_back("FT_GetStatus");
    if (!valid(handle))
        return FT_INVALID_HANDLE;
    // These two failures return before the scripted counter, so failNextStatusQueries is not used
    // up while either holds.
    if (m_failure == Failure::Unplugged || m_failure == Failure::StatusFailure)
        return FT_IO_ERROR;
    if (m_statusFailuresLeft > 0) {
        --m_statusFailuresLeft;
        return FT_IO_ERROR;
    }
    std::size_t waiting = m_rx.size();
    // The limit applies to one successful query and then resets to -1. For example, with 10 bytes
    // waiting and a limit of 4, this call reports 4 and the next reports 10.
    if (m_countLimit >= 0) {
        waiting = std::min(waiting, std::size_t(m_countLimit));
        m_countLimit = -1;
    }
    if (rxQueue)
        *rxQueue = DWORD(waiting);
    if (txQueue)
        *txQueue = 0;
    if (eventStatus)
        *eventStatus = 0;
    return FT_OK;
}

FT_STATUS FakeD2xx::FT_Read(FT_HANDLE handle, void *buffer, DWORD bytesToRead, DWORD *bytesReturned)
{
    m_calls.emplace_back("FT_Read");
    if (bytesReturned)
        *bytesReturned = 0;
    if (!valid(handle))
        return FT_INVALID_HANDLE;
    if (m_failure == Failure::Unplugged)
        return FT_IO_ERROR;
    // The pipe is drained even when fewer bytes are read than are waiting; the rest stay in m_rx
    // for later reads.
    drainWake();
    auto *out = static_cast<std::uint8_t *>(buffer);
    DWORD n = 0;
    while (n < bytesToRead && !m_rx.empty()) {
        out[n++] = m_rx.front();
        m_rx.pop_front();
    }
    if (bytesReturned)
        *bytesReturned = n;
    return FT_OK;
}

FT_STATUS FakeD2xx::FT_Write(FT_HANDLE handle, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten)
{
    m_calls.emplace_back("FT_Write");
    if (bytesWritten)
        *bytesWritten = 0;
    if (!valid(handle))
        return FT_INVALID_HANDLE;
    const auto *in = static_cast<const std::uint8_t *>(buffer);
    // beforeWrite runs ahead of the failure check, so a callback that sets Unplugged or
    // WriteFailure makes this same write fail.
    if (beforeWrite)
        beforeWrite(std::vector<std::uint8_t>(in, in + bytesToWrite));
    if (m_failure == Failure::Unplugged || m_failure == Failure::WriteFailure)
        return FT_IO_ERROR;
    // A positive count drops by one per call, while a negative one never reaches zero; in both
    // cases the bytes are neither recorded nor counted.
    if (m_fullWritesLeft != 0) {
        if (m_fullWritesLeft > 0)
            --m_fullWritesLeft;
        return FT_OK;
    }
    m_writes.emplace_back(in, in + bytesToWrite);
    if (bytesWritten)
        *bytesWritten = bytesToWrite;
    return FT_OK;
}

FT_STATUS FakeD2xx::FT_Close(FT_HANDLE handle)
{
    m_calls.emplace_back("FT_Close");
    if (!valid(handle))
        return FT_INVALID_HANDLE;
    // Closing leaves m_rx and the pipe as they are, so earlier fed bytes are still there after the
    // next open.
    m_open = false;
    return FT_OK;
}

} // namespace kv512::d2xx
