#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace kv512 {

class Clock;
class Dialogs;
class ShellModel;
class UsbLink;

// The compile/transfer window as the firmware update borrows it.
class FirmwareWindow
{
public:
    virtual ~FirmwareWindow() = default;
    // Caption, gauge 0 ... barMaximum at 0, the cover over the write and
    // stop buttons, the window shown and brought to the front.
    virtual void prepare(const QString &caption, int barMaximum) = 0;
    virtual void clearLog() = 0;
    // Black lines, or blue for the verdict.
    virtual void appendLine(const QString &text, bool verdict = false) = 0;
    // A red line: what went wrong.
    virtual void appendError(const QString &text) = 0;
    virtual void setBarPosition(int position) = 0;
    virtual int barMaximum() const = 0;
    // Shown again (the link's teardown hides it).
    virtual void present() = 0;
};

// The firmware update, a short dialogue with the indexer's boot loader:
// the password, code 21 and its repetition a second after the answer, the
// image chosen when the loader asks for it (code 23), a lead-in byte and the
// image streamed unframed, byte by byte, and the verdict (24 or 25), after
// which the link is closed.
//
// From the moment code 21 is sent until the update ends no other frame
// leaves the station (the link holds them, the view timers are stopped):
// the loader would take it as part of the image. The waits and the stream
// keep the event loop running through `pumpEvents` (without user input), so
// the windows paint and the gauge and the elapsed time move; the link's poll
// is off meanwhile, so nothing is received.
class FirmwareUpdate
{
public:
    enum class Stage {
        Idle,
        Requested,      // code 21 sent
        Entered,        // the loader confirmed, code 21 repeated
        Streaming,      // lead-in byte and image going out
        AwaitingResult, // image sent, waiting for 24 or 25
    };

    static constexpr const char *AccessPassword = "70416kfrpx";
    static constexpr int AnswerDelayMs = 1000;   // before repeating code 21
    static constexpr int LeadInGapMs = 1000;     // between the lead-in byte and the image
    static constexpr int MinimumBarMaximum = 32500;
    // A full output queue is given this long to take the next byte.
    static constexpr int DrainLimitMs = 5000;
    static constexpr int DrainPollMs = 10;
    // How often the event loop runs during the waits and the stream.
    static constexpr int PumpIntervalMs = 20;

    FirmwareUpdate(UsbLink &link, ShellModel &shell, Dialogs &dialogs, Clock &clock, FirmwareWindow &window,
                   std::function<void()> pumpEvents);
    ~FirmwareUpdate();
    FirmwareUpdate(const FirmwareUpdate &) = delete;
    FirmwareUpdate &operator=(const FirmwareUpdate &) = delete;

    static bool passwordMatches(const QString &typed);

    // SpeedButton2 of the main window: true when the password window is to
    // be shown (emptied); with the link down the status line says so.
    bool SpeedButton2Click();
    // OkButton or Enter in the password window: true when the password was
    // right (code 21 sent when the link is up) and the window is to hide;
    // false after "Wprowadzono błędne hasło".
    bool passwordEntered(const QString &typed);

    // Reply handlers (registered with the link while this object lives).
    void onFirmwareEnter();
    void onFirmwareReady();
    void onFirmwareDone();
    void onFirmwareFailed();

    // The transfer window was hidden: by the operator's close (an update
    // waiting for its verdict lets the windows and the link go), or by the
    // link's end (the update failed). Which of the two is settled once the
    // current event is over, so that the order in which the window and the
    // link go does not matter; the failure's window is shown again then.
    void transferWindowClosed();
    // The link has closed.
    void linkLost();

    Stage stage() const { return m_stage; }
    bool active() const { return m_stage != Stage::Idle; }
    // Size of the image last chosen, in bytes.
    qint64 imageSize() const { return m_image.size(); }
    // Bytes of the image the driver has taken so far.
    qint64 bytesSent() const { return m_sent; }

private:
    void holdLine();
    void finish();
    void waitMs(int ms);
    void pumpIfDue();
    bool writeByte(std::uint8_t b);
    void stream();
    void appendResult(const QString &label, bool success);
    void streamFailed();
    void settleSoon();
    void settle();

    UsbLink &m_link;
    ShellModel &m_shell;
    Dialogs &m_dialogs;
    Clock &m_clock;
    FirmwareWindow &m_window;
    std::function<void()> m_pump;

    Stage m_stage = Stage::Idle;
    QByteArray m_image;
    qint64 m_sent = 0;
    qint64 m_nextPump = 0;
    // Carries the deferred settle(); going with this object, it takes a
    // pending one along.
    std::unique_ptr<QObject> m_context;
};

} // namespace kv512
