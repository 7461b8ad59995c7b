#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

class QLocale;
class QTime;

namespace kv512 {

class Clock;
class ShellModel;
class UsbLink;
struct ReceivedFrame;

// The station's own version, shown in the about window.
inline constexpr const char *StationVersion = KV512_VERSION;
// The firmware version until the indexer has told it.
inline constexpr const char *UnknownFirmware = "* * * * *";

// One line of the USB log for a text of the running program: the time of
// day, nine blanks, and the printable bytes (32 ... 126) between quotation
// marks; every other byte is dropped.
QString usbTextLine(const QTime &time, std::span<const std::uint8_t> text, const QLocale &locale);

// The indexer's firmware version as the about window shows it: "2.15".
QString firmwareVersionText(int major, int minor);

// The lines of the USB log. At most MaxLines are kept: a program that prints
// in a loop for days drops its oldest lines instead of the station's memory.
class UsbLogModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxLines = 10000;

    explicit UsbLogModel(QObject *parent = nullptr) : QObject(parent) {}

    void append(const QString &line);
    void clear();
    const QStringList &lines() const { return m_lines; }

signals:
    // The window follows these; it drops its oldest line past MaxLines too.
    void lineAppended(const QString &line);
    void cleared();

private:
    QStringList m_lines;
};

// The two texts of the about window.
class AboutModel : public QObject
{
    Q_OBJECT

public:
    explicit AboutModel(QObject *parent = nullptr) : QObject(parent) {}

    const QString &infoPc() const { return m_pc; }
    const QString &infoUc() const { return m_uc; }
    // Both texts back to the station's version and the unknown firmware.
    void reset();
    void setFirmware(int major, int minor);

signals:
    void changed();

private:
    QString m_pc = QString::fromLatin1(StationVersion);
    QString m_uc = QString::fromLatin1(UnknownFirmware);
};

// What the indexer tells of itself and the buttons that ask it: the USB log
// (code 14), the about window (code 11) and the device reset (code 22).
// Registers its reply handlers with the link while it lives.
class DeviceMessages
{
public:
    DeviceMessages(UsbLink &link, ShellModel &shell, Clock &clock, UsbLogModel &log, AboutModel &about);
    ~DeviceMessages();
    DeviceMessages(const DeviceMessages &) = delete;
    DeviceMessages &operator=(const DeviceMessages &) = delete;

    // ViewUsbButton: true when the log is to be shown; with the link down
    // the status line says so instead.
    bool ViewUsbButtonClick();
    // InfoButton: both texts reset, then the request when the link is up.
    // The caller shows the window in any case.
    void InfoButtonClick();
    // SpeedButton1 of the main window: asks the indexer to restart.
    void ResetButtonClick();

    void onUsbText(const ReceivedFrame &frame);
    void onDeviceInfo(const ReceivedFrame &frame);

private:
    UsbLink &m_link;
    ShellModel &m_shell;
    Clock &m_clock;
    UsbLogModel &m_log;
    AboutModel &m_about;
};

} // namespace kv512
