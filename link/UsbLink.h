#pragma once

#include "common/ShellModel.h"
#include "link/D2xx.h"
#include "protocol/FrameCodec.h"
#include "link/FrameSender.h"
#include "link/LinkEnd.h"
#include "link/LinkReport.h"
#include "link/LinkTimer.h"
#include "protocol/MessageCodes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>

class QSocketNotifier;

namespace kv512 {

// A valid frame from the indexer as the dispatcher hands it to a handler.
// Valid only during the call: the receive buffer is reused by the next byte.
struct ReceivedFrame
{
    const std::array<std::uint8_t, frame::BufferSize> &buffer;

    std::uint8_t code() const { return buffer[frame::CodeAt]; }
    std::uint8_t runningFlag() const { return buffer[frame::StatusAt]; }
    int payloadLength() const { return (buffer[frame::LengthAt] * 256 + buffer[frame::LengthAt + 1]) - 2; }
    std::span<const std::uint8_t> payload() const
    {
        return {buffer.data() + frame::PayloadAt, std::size_t(payloadLength())};
    }
    // Payload byte i (p[0] is frame byte 7). Fixed-layout replies read their
    // fields here; a byte the frame does not carry (a short reply) reads 0,
    // never a leftover of an earlier frame or the checksum.
    std::uint8_t p(int i) const
    {
        return i >= 0 && i < payloadLength() ? buffer[std::size_t(frame::PayloadAt + i)] : 0;
    }
};

// The text of a MsgUsbText frame: p[1] is its length, the text follows. Only
// the bytes the frame carries are returned, whatever the length byte says.
std::span<const std::uint8_t> usbTextBytes(const ReceivedFrame &frame);

// The one link to the indexer: driver handle, connected flag, frame sender
// and receiver, the dispatcher, the reply time-out and the transfer clock.
// Lamps, button visibility, window locks and hiding go to the station's
// shell model (the lamp flags are the model's); what the status lines are
// to say goes out as a LinkReport, which the device session words.
class UsbLink : public FrameSender
{
public:
    using FrameHandler = std::function<void(const ReceivedFrame &)>;

    static constexpr const char *DeviceDescription = "Kalvitor KV512";
    static constexpr std::uint32_t BaudRate = 111111;
    static constexpr int StatusQueryAttempts = 10;

    UsbLink(ShellModel &shell, d2xx::D2xx &driver, const LinkTimerFactory &timers = qtLinkTimers());
    ~UsbLink() override;
    UsbLink(const UsbLink &) = delete;
    UsbLink &operator=(const UsbLink &) = delete;

    // Find, open and configure the indexer.
    void Open();
    // Close the driver handle and mark the link disconnected.
    void Close();
    // Raw bytes (frames, resends, the unframed firmware stream).
    void Write(const std::uint8_t *bytes, int length);
    // How many bytes the driver took in the last Write (0 when nothing was
    // written: link down, a failed write, or an output queue that stayed full).
    std::uint32_t lastWriteCount() const { return m_bytesWritten; }
    // The last driver status turned into the connection state.
    void EvaluateStatus();

    // Builds one frame (payload cut to 55 bytes) and sends it, arming the
    // reply time-out. Does nothing while disconnected.
    void SendFrame(std::uint8_t code, const std::uint8_t *payload, int payloadLength) override;
    using FrameSender::SendFrame;
    // One received byte into the receiver; a complete valid frame is dispatched.
    void PutByte(std::uint8_t b);
    // True when the complete frame in the receive buffer is valid.
    bool CheckFrame() const;
    // Acts on the frame in the receive buffer.
    void Dispatch();

    // Main-window handlers.
    void ConnectButtonClick();
    void DisconnectButtonClick();
    void StopButtonClick();
    void UsbTimerTimer();
    void TimeoutTimerTimer();
    void TimerTimer();

    // The one answer to whether the indexer is connected.
    bool connected() const override { return m_connected != 0; }
    // Why the last connection ended (or the last Open failed); None while
    // connected and before the first end. Set before the end observer
    // hears of the loss, so it may read it.
    LinkEnd lastEnd() const { return m_lastEnd; }

    // Handlers of the codes other components act on (the device session's
    // route()). An empty handler removes one.
    void setHandler(std::uint8_t code, FrameHandler handler);
    // Sees every valid frame, after the prologue and before the code is
    // acted on (the device session's view of all replies). Empty: none.
    void setFrameObserver(FrameHandler observer) { m_frameObserver = std::move(observer); }
    // Told each time the link ends, with why (the device session's
    // linkEnded): whatever waited for replies must end then.
    void setEndObserver(std::function<void(LinkEnd)> observer) { m_endObserver = std::move(observer); }
    // Told what the operator is to read, when it happens (the retry
    // counter beside LinkReport::Resending, 0 otherwise). Empty: nobody.
    using Reporter = std::function<void(LinkReport, int)>;
    void setReporter(Reporter reporter) { m_reporter = std::move(reporter); }

    // While set, a device that vanishes leaves the motor and input views
    // and the USB log open (their values go stale) instead of hiding them:
    // the station waits for the device to return and links again.
    void setViewsKeptOnLoss(bool on) { m_viewsKeptOnLoss = on; }
    bool viewsKeptOnLoss() const { return m_viewsKeptOnLoss; }

    // While held, SendFrame sends nothing and arms no time-out: the boot
    // loader of a firmware update takes every byte on the line as its image.
    // Raw writes still go out. A close lets the hold go.
    void holdFrames(bool on) { m_framesHeld = on; }
    bool framesHeld() const { return m_framesHeld; }

    // The poll off and on around the unframed firmware stream (UsbTimer, or
    // the port's descriptor wake); the connected flag is not touched.
    // Enabling does nothing while disconnected.
    void setPolling(bool on);
    // True while the poll runs, whichever drives it.
    bool pollOn() const { return m_pollOn; }
    // True when the port's descriptor drives the poll instead of UsbTimer.
    bool pollWaitsOnDescriptor() const { return m_readWake != nullptr; }

    // The 100 ms transfer clock: start sets elapsedTenths to 0.
    void startElapsedCount();
    void stopElapsedCount();
    std::uint32_t elapsedTenths() const { return m_elapsedTenths; }

    // The lamp flags, as the shell model keeps them.
    bool usbLampOn() const { return m_shell.lamp(ShellModel::Lamp::Usb); }
    bool programLampOn() const { return m_shell.lamp(ShellModel::Lamp::Program); }

    LinkTimer &usbTimer() { return *m_usbTimer; }
    LinkTimer &timeoutTimer() { return *m_timeoutTimer; }
    LinkTimer &elapsedTimer() { return *m_timer; }

    // Inspection for tests and tools.
    d2xx::FT_STATUS driverStatus() const { return m_status; }
    std::uint8_t retryCounter() const { return m_retryCounter; }
    const std::array<std::uint8_t, frame::BufferSize> &transmitBuffer() const { return m_txBuffer; }
    std::uint32_t lastFrameLength() const { return m_lastFrameLength; }
    const frame::Receiver &receiver() const { return m_receiver; }

private:
    // Both lamps out, as the link ends.
    void lampsOut();
    // The cause the next end of the link is recorded with; a close without
    // one counts as the operator's.
    void noteEndCause(LinkEnd cause);
    void recordEnd();
    void report(LinkReport what, int number = 0);

    ShellModel &m_shell;
    d2xx::D2xx &m_driver;

    d2xx::FT_STATUS m_status = d2xx::FT_OK;
    d2xx::FT_HANDLE m_handle = nullptr;
    d2xx::DWORD m_deviceCount = 0;
    struct
    {
        d2xx::DWORD flags = 0, type = 0, id = 0, locId = 0;
        char serialNumber[d2xx::SerialNumberSize] = {};
        char description[d2xx::DescriptionSize] = {};
        d2xx::FT_HANDLE handle = nullptr;
    } m_detail;
    std::uint8_t m_connected = 0;
    LinkEnd m_endCause = LinkEnd::None;
    LinkEnd m_lastEnd = LinkEnd::None;
    d2xx::DWORD m_rxQueue = 0;
    d2xx::DWORD m_txQueue = 0;
    d2xx::DWORD m_eventStatus = 0;
    d2xx::DWORD m_bytesRead = 0;
    d2xx::DWORD m_bytesWritten = 0;
    std::uint8_t m_readByte = 0;
    frame::Receiver m_receiver;
    std::uint8_t m_retryCounter = 0;
    std::array<std::uint8_t, frame::BufferSize> m_txBuffer{};
    std::uint32_t m_lastFrameLength = 0;

    // Counts closes, so that a poll notices a close (and reopen) made by a
    // frame handler and stops reading.
    std::uint64_t m_session = 0;
    bool m_framesHeld = false;
    bool m_viewsKeptOnLoss = false;

    std::uint32_t m_elapsedTenths = 0;

    std::array<FrameHandler, 256> m_handlers;
    FrameHandler m_frameObserver;
    std::function<void(LinkEnd)> m_endObserver;
    Reporter m_reporter;

    // The poll. Where the driver offers a readable descriptor for the port,
    // the descriptor alone drives it (arriving bytes, hang-up and errors
    // wake it) and UsbTimer stays off; otherwise UsbTimer ticks every 1 ms.
    std::unique_ptr<LinkTimer> m_usbTimer;
    QSocketNotifier *m_readWake = nullptr; // owned, see dropReadWake
    bool m_pollOn = false;
    bool m_inReadWake = false;
    static constexpr int MaxPollsPerWake = 64;
    void prepareReadWake();
    void dropReadWake();
    void readWakeActivated();
    void setPollOn(bool on);
    std::unique_ptr<LinkTimer> m_timeoutTimer;
    std::unique_ptr<LinkTimer> m_timer;
};

} // namespace kv512
