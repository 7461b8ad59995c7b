/*
 * Feeds device replies into the USB log and the about window, and backs the log, info and reset
 * buttons. The device session's text and version signals are connected in the constructor and land
 * in onUsbText and onDeviceInfo. Status and reset requests go to the device only when it is
 * connected; otherwise the status line reports that there is no link.
 */
#include "control/DeviceMessages.h"

#include "common/Clock.h"
#include "common/ShellModel.h"
#include "common/TimeStamp.h"
#include "device/DeviceSession.h"
#include "link/UsbLink.h"
#include "protocol/MessageCodes.h"

#include <QLocale>
#include <QTime>

namespace kv512 {

namespace {

const QString NoLink = QStringLiteral("Brak połączenia z urządzeniem");

constexpr std::uint8_t FirstPrintable = 32;
constexpr std::uint8_t LastPrintable = 126;

} // namespace

QString usbTextLine(const QTime &time, std::span<const std::uint8_t> text, const QLocale &locale)
{
    QString line = formatLongTime(time, locale);
    // Nine blanks separate the time from the quoted text.
    line += QString(9, QLatin1Char(' '));
    line += QLatin1Char('"');
    // Control bytes and bytes above 126 are skipped silently. For example, a trailing line feed
    // (10) disappears.
    for (std::uint8_t b : text)
        if (b >= FirstPrintable && b <= LastPrintable)
            line += QLatin1Char(char(b));
    line += QLatin1Char('"');
    return line;
}

QString firmwareVersionText(int major, int minor)
{
    return QString::number(major) + QLatin1Char('.') + QString::number(minor);
}

void UsbLogModel::append(const QString &line)
{
    // At 10000 lines, the oldest is dropped before appending, so the count stays at 10000.
    if (m_lines.size() >= MaxLines)
        m_lines.removeFirst();
    m_lines.append(line);
    emit lineAppended(line);
}

void UsbLogModel::clear()
{
    m_lines.clear();
    emit cleared();
}

void AboutModel::reset()
{
    m_pc = QString::fromLatin1(StationVersion);
    m_uc = QString::fromLatin1(UnknownFirmware);
    emit changed();
}

void AboutModel::setFirmware(int major, int minor)
{
    m_uc = firmwareVersionText(major, minor);
    emit changed();
}

DeviceMessages::DeviceMessages(DeviceSession &device, ShellModel &shell, Clock &clock, UsbLogModel &log,
                               AboutModel &about)
    : m_device(device)
    , m_shell(shell)
    , m_clock(clock)
    , m_log(log)
    , m_about(about)
{
    // The QByteArray is viewed as a span of bytes without copying.
    QObject::connect(&device, &DeviceSession::usbTextReceived, &m_context, [this](const QByteArray &text) {
        onUsbText({reinterpret_cast<const std::uint8_t *>(text.constData()), std::size_t(text.size())});
    });
    QObject::connect(&device, &DeviceSession::deviceInfoReplied, &m_context,
                     [this](int major, int minor) { onDeviceInfo(major, minor); });
}

DeviceMessages::~DeviceMessages() = default;

bool DeviceMessages::ViewUsbButtonClick()
{
    if (m_device.connected())
        return true;
    m_shell.pushStatus(NoLink);
    return false;
}

void DeviceMessages::InfoButtonClick()
{
    // The texts are reset first, so the window shows the unknown firmware until a reply arrives.
    // With the link down, they stay that way.
    m_about.reset();
    if (m_device.connected())
        m_device.askVersion();
}

void DeviceMessages::ResetButtonClick()
{
    // Without a link, nothing is sent and only the status line changes.
    if (m_device.connected())
        m_device.resetDevice();
    else
        m_shell.pushStatus(NoLink);
}

void DeviceMessages::onUsbText(std::span<const std::uint8_t> text)
{
    // The time comes from the injected Clock, so a stepped test clock yields predictable log
    // lines.
    m_log.append(usbTextLine(m_clock.now().time(), text, QLocale()));
}

void DeviceMessages::onDeviceInfo(int major, int minor)
{
    // Emits changed through AboutModel, so an open about window refreshes.
    m_about.setFirmware(major, minor);
}

} // namespace kv512
