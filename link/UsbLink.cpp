#include "link/UsbLink.h"

#include <QSocketNotifier>

#include <algorithm>

namespace kv512 {

using namespace d2xx;

using Lamp = ShellModel::Lamp;
using Window = ShellModel::Window;

std::span<const std::uint8_t> usbTextBytes(const ReceivedFrame &frame)
{
    const int present = std::max(0, frame.payloadLength() - payload::usbtext::Text);
    const int n = std::min<int>(frame.p(payload::usbtext::Length), present);
    return frame.payload().subspan(std::size_t(payload::usbtext::Text), std::size_t(n));
}

UsbLink::UsbLink(ShellModel &shell, D2xx &driver, const LinkTimerFactory &timers)
    : m_shell(shell)
    , m_driver(driver)
    , m_usbTimer(timers(QStringLiteral("UsbTimer"), 1, Qt::PreciseTimer))
    , m_timeoutTimer(timers(QStringLiteral("TimeoutTimer"), 700, Qt::CoarseTimer))
    , m_timer(timers(QStringLiteral("Timer"), 100, Qt::CoarseTimer))
{
    m_usbTimer->setHandler([this] { UsbTimerTimer(); });
    m_timeoutTimer->setHandler([this] { TimeoutTimerTimer(); });
    m_timer->setHandler([this] { TimerTimer(); });
}

UsbLink::~UsbLink()
{
    // The window that owns the link calls Close() first; whatever is still
    // open is released quietly here, the host may already be gone.
    m_usbTimer->setEnabled(false);
    m_timeoutTimer->setEnabled(false);
    m_timer->setEnabled(false);
    delete m_readWake;
    if (m_handle)
        m_driver.FT_Close(m_handle);
}

void UsbLink::lampsOut()
{
    m_shell.setLamp(Lamp::Usb, false);
    m_shell.setLamp(Lamp::Program, false);
}

void UsbLink::noteEndCause(LinkEnd cause)
{
    if (m_endCause == LinkEnd::None)
        m_endCause = cause;
}

void UsbLink::recordEnd()
{
    m_lastEnd = m_endCause == LinkEnd::None ? LinkEnd::Operator : m_endCause;
    m_endCause = LinkEnd::None;
}

void UsbLink::Open()
{
    if (m_connected)
        return;
    m_lastEnd = LinkEnd::None;
    m_deviceCount = 0;
    m_driver.FT_CreateDeviceInfoList(&m_deviceCount);
    m_status = m_deviceCount == 0 ? FT_DEVICE_NOT_FOUND : FT_OK;
    EvaluateStatus();
    if (m_deviceCount == 0)
        return;

    for (DWORD i = 0; i < m_deviceCount; ++i) {
        const FT_STATUS st = m_driver.FT_GetDeviceInfoDetail(i, &m_detail.flags, &m_detail.type, &m_detail.id,
                                                             &m_detail.locId, m_detail.serialNumber,
                                                             m_detail.description, &m_detail.handle);
        if (st != FT_OK) {
            if (m_shell.lamp(Lamp::Usb)) {
                lampsOut();
                report(LinkReport::NoUsbDevices);
            }
            break;
        }
    }

    if (m_handle) {
        // A handle left from a connection that ended without its close.
        m_driver.FT_Close(m_handle);
        m_handle = nullptr;
    }
    m_status = m_driver.FT_OpenEx(DeviceDescription, FT_OPEN_BY_DESCRIPTION, &m_handle);
    m_status = m_driver.FT_SetBaudRate(m_handle, BaudRate);
    m_status = m_driver.FT_SetDataCharacteristics(m_handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
    m_status = m_driver.FT_SetFlowControl(m_handle, FT_FLOW_NONE, 0, 0);
    m_status = m_driver.FT_Purge(m_handle, FT_PURGE_RX | FT_PURGE_TX);
    if (m_status != FT_OK)
        noteEndCause(m_driver.openFoundBusy() ? LinkEnd::PortBusy : LinkEnd::NotOpened);
    // Where the driver offers the port's descriptor, it drives the poll
    // from the moment the link is up.
    if (m_status == FT_OK)
        prepareReadWake();
    EvaluateStatus();
}

void UsbLink::prepareReadWake()
{
    dropReadWake();
    const int fd = m_driver.readableDescriptor(m_handle);
    if (fd >= 0) {
        m_readWake = new QSocketNotifier(fd, QSocketNotifier::Read);
        m_readWake->setEnabled(false);
        QObject::connect(m_readWake, &QSocketNotifier::activated, m_readWake, [this] { readWakeActivated(); });
    }
    // The link counts as connected once devices are listed, before the
    // port is open: a poll already on moves over to the descriptor.
    setPollOn(m_pollOn);
}

void UsbLink::dropReadWake()
{
    if (!m_readWake)
        return;
    // Inside its own wake (a handler closed the link) the notifier goes
    // when control is back in the event loop.
    m_readWake->setEnabled(false);
    if (m_inReadWake)
        m_readWake->deleteLater();
    else
        delete m_readWake;
    m_readWake = nullptr;
}

void UsbLink::readWakeActivated()
{
    // Bytes, a hang-up or an error on the port. The driver may take more
    // bytes off the descriptor than the poll counted; nothing would wake
    // the poll for those until more arrive, so it runs again until it
    // finds nothing waiting.
    const std::uint64_t session = m_session;
    const bool nested = m_inReadWake;
    m_inReadWake = true;
    int round = 0;
    for (; round < MaxPollsPerWake; ++round) {
        if (!m_pollOn || session != m_session)
            break;
        UsbTimerTimer();
        if (m_rxQueue == 0)
            break;
    }
    m_inReadWake = nested;
    if (round < MaxPollsPerWake)
        return;
    // Still more after many rounds (a flood): let the event loop breathe
    // and go on from it.
    if (m_readWake)
        QMetaObject::invokeMethod(m_readWake, [this] { readWakeActivated(); }, Qt::QueuedConnection);
}

void UsbLink::setPollOn(bool on)
{
    m_pollOn = on;
    if (m_readWake) {
        m_usbTimer->setEnabled(false);
        m_readWake->setEnabled(on);
    } else {
        m_usbTimer->setEnabled(on);
    }
}

void UsbLink::EvaluateStatus()
{
    if (m_status == FT_OK) {
        if (!m_connected) {
            if (!m_shell.lamp(Lamp::Usb)) {
                m_shell.setLamp(Lamp::Usb, true);
                report(LinkReport::Opened);
            }
            m_connected = 1;
            m_endCause = m_lastEnd = LinkEnd::None;
            setPollOn(true);
        } else if (!m_shell.lamp(Lamp::Usb)) {
            m_shell.setLamp(Lamp::Usb, true);
            report(LinkReport::LampRelit);
        }
        return;
    }
    if (!m_connected)
        return;
    if (m_shell.lamp(Lamp::Usb)) {
        lampsOut();
        report(LinkReport::Closed);
        if (!m_viewsKeptOnLoss) {
            m_shell.hideWindow(Window::MotorView);
            m_shell.hideWindow(Window::InputView);
        }
        m_shell.hideWindow(Window::Transfer);
        if (!m_viewsKeptOnLoss)
            m_shell.hideWindow(Window::UsbLog);
        m_timeoutTimer->setEnabled(false);
        Close();
        m_shell.showControlButtons();
    } else {
        // The lamp was already out (a failed detail query during Open): no
        // message, but the handle and the poll are released all the same.
        setPollOn(false);
        dropReadWake();
        if (m_handle)
            m_driver.FT_Close(m_handle);
        m_handle = nullptr;
        m_receiver.reset();
        ++m_session;
        m_framesHeld = false;
        recordEnd();
        if (m_endObserver)
            m_endObserver(m_lastEnd);
    }
    m_connected = 0;
}

void UsbLink::Close()
{
    if (!m_connected)
        return;
    setPollOn(false);
    dropReadWake();
    m_driver.FT_Close(m_handle);
    m_handle = nullptr;
    m_connected = 0;
    m_framesHeld = false;
    m_receiver.reset();
    ++m_session;
    recordEnd();
    if (m_shell.lamp(Lamp::Usb)) {
        // The program lamp goes out with the link, and with it the buttons
        // the running program hid come back: nothing is known of the
        // program until the indexer reports again.
        const bool programShown = m_shell.lamp(Lamp::Program);
        lampsOut();
        report(LinkReport::Closed);
        if (programShown)
            m_shell.showControlButtons();
    }
    if (m_endObserver)
        m_endObserver(m_lastEnd);
}

void UsbLink::Write(const std::uint8_t *bytes, int length)
{
    m_bytesWritten = 0;
    if (!m_connected || length <= 0)
        return;
    m_status = m_driver.FT_Write(m_handle, bytes, DWORD(length), &m_bytesWritten);
    if (m_status != FT_OK)
        noteEndCause(LinkEnd::WriteFailed);
    EvaluateStatus();
}

void UsbLink::SendFrame(std::uint8_t code, const std::uint8_t *payload, int payloadLength)
{
    if (!m_connected || m_framesHeld)
        return;
    const int n = std::clamp(payloadLength, 0, frame::MaxPayload);
    const int length = frame::encodeInto(m_txBuffer, code, 0, payload, n);

    // The status query only makes sure the device is still there; a device
    // that keeps failing it is treated like a failed write, never waited for.
    FT_STATUS st = FT_OK;
    for (int attempt = 0; attempt < StatusQueryAttempts; ++attempt) {
        st = m_driver.FT_GetStatus(m_handle, &m_rxQueue, &m_txQueue, &m_eventStatus);
        if (st == FT_OK)
            break;
    }
    m_lastFrameLength = std::uint32_t(length);
    if (st == FT_OK) {
        Write(m_txBuffer.data(), length);
    } else {
        m_status = st;
        noteEndCause(LinkEnd::WriteFailed);
        EvaluateStatus();
    }
    m_retryCounter = 0;
    m_timeoutTimer->setEnabled(true);
}

void UsbLink::PutByte(std::uint8_t b)
{
    if (m_receiver.putByte(b))
        Dispatch();
}

bool UsbLink::CheckFrame() const
{
    return m_receiver.checkFrame();
}

void UsbLink::report(LinkReport what, int number)
{
    if (m_reporter)
        m_reporter(what, number);
}

void UsbLink::Dispatch()
{
    m_timeoutTimer->setEnabled(false);

    const ReceivedFrame f{m_receiver.buffer()};
    const std::uint8_t running = f.runningFlag();
    if (running == 1 && !m_shell.lamp(Lamp::Program)) {
        m_shell.setLamp(Lamp::Program, true);
        m_shell.hideWindow(Window::Control);
        m_shell.hideControlButtons();
    } else if (running != 1 && m_shell.lamp(Lamp::Program)) {
        m_shell.setLamp(Lamp::Program, false);
        m_shell.showControlButtons();
    }

    if (m_frameObserver)
        m_frameObserver(f);

    // Copy first: a handler may replace itself.
    if (FrameHandler handler = m_handlers[f.code()])
        handler(f);
}

void UsbLink::setHandler(std::uint8_t code, FrameHandler handler)
{
    m_handlers[code] = std::move(handler);
}

void UsbLink::ConnectButtonClick()
{
    if (m_connected)
        return;
    Open();
    report(LinkReport::Trying);
}

void UsbLink::DisconnectButtonClick()
{
    m_shell.stopViewTimers();
    Close();
    report(LinkReport::Closed);
}

void UsbLink::StopButtonClick()
{
    if (m_connected)
        SendFrame(MsgProgramStop, {payload::Lead});
    else
        report(LinkReport::NotConnected);
    m_shell.showControlButtons();
}

void UsbLink::UsbTimerTimer()
{
    if (!m_connected)
        return;
    m_status = m_driver.FT_GetStatus(m_handle, &m_rxQueue, &m_txQueue, &m_eventStatus);
    if (m_status != FT_OK)
        noteEndCause(LinkEnd::Unplugged);
    EvaluateStatus();
    if (!m_connected || m_rxQueue == 0)
        return;
    const std::uint64_t session = m_session;
    const DWORD count = m_rxQueue;
    for (DWORD i = 0; i < count; ++i) {
        m_bytesRead = 0;
        m_driver.FT_Read(m_handle, &m_readByte, 1, &m_bytesRead);
        if (m_bytesRead == 1)
            PutByte(m_readByte);
        // A handler may have closed the link (and even opened it again):
        // the bytes counted for this tick belong to the old connection.
        if (!m_connected || session != m_session)
            break;
    }
}

void UsbLink::TimeoutTimerTimer()
{
    ++m_retryCounter;
    if (m_retryCounter == 3) {
        m_timeoutTimer->setEnabled(false);
        m_shell.stopViewTimers();
        if (m_connected)
            noteEndCause(LinkEnd::NoAnswer);
        Close();
        m_shell.enableAllWindows();
        m_shell.hideWindow(Window::MotorView);
        m_shell.hideWindow(Window::InputView);
        m_shell.hideWindow(Window::UsbLog);
        report(LinkReport::NoAnswer);
    } else if (m_connected) {
        Write(m_txBuffer.data(), int(m_lastFrameLength));
        report(LinkReport::Resending, m_retryCounter);
    } else {
        report(LinkReport::NotConnected);
    }
}

void UsbLink::TimerTimer()
{
    ++m_elapsedTenths;
}

void UsbLink::setPolling(bool on)
{
    setPollOn(on && m_connected);
}

void UsbLink::startElapsedCount()
{
    m_elapsedTenths = 0;
    m_timer->setEnabled(true);
}

void UsbLink::stopElapsedCount()
{
    m_timer->setEnabled(false);
}

} // namespace kv512
