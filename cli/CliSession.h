#pragma once

#include "common/ShellModel.h"
#include "common/SystemClock.h"
#include "device/DeviceSession.h"
#include "link/LinuxSerialD2xx.h"
#include "link/UsbLink.h"
#include "program/ProgramBuffer.h"
#include "transfer/KompilacjaModel.h"
#include "transfer/ProgramTransfer.h"
#include "transfer/TransferPorts.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv512::cli {

// The indexer reached from the command line: the same device list, link,
// device session, reply time-out and transfer logic as the station's, with
// the windows left out. Everything runs in a local event loop until the
// answer (or the link's end) arrives.
class CliSession : public TransferHost, public ProgramPort
{
public:
    enum class Failure {
        None,
        NoDevice,       // no device, the chosen one not listed or not opened
        Ambiguous,      // several devices and none chosen, or a serial number several carry
        Busy,           // another program (the station, another kv512) holds the device
        NoAnswer,       // the reply time-out gave up
        LinkLost,       // unplugged, hung up, a failed write
    };
    // What a link end means here (its one-line text: fail()).
    static Failure failureFor(LinkEnd end);

    // `device` empty: the one device named "Kalvitor KV512"; otherwise its
    // serial number or its path (chooseDevice, link/DeviceChoice.h).
    explicit CliSession(std::string device = {}, d2xx::LinuxSerialD2xx::Roots roots = {});
    ~CliSession() override;

    // Every listed device (USB serial ports and announced virtual devices).
    static std::vector<d2xx::SerialDeviceInfo> listDevices(const d2xx::LinuxSerialD2xx::Roots &roots = {});

    // Picks the device and opens it as "Połącz" does. On failure error()
    // says why in one line.
    bool connect();
    void close();

    Failure failure() const { return m_failure; }
    const QString &error() const { return m_error; }
    const std::string &devicePath() const { return m_chosenPath; }
    // The device session while a link was made (null before connect()):
    // for those who also listen to its events (the gateway: messages of
    // the running program).
    DeviceSession *device() { return m_device.get(); }
    // Why the link ended (None while connected or never linked).
    LinkEnd lastEnd() const { return m_link ? m_link->lastEnd() : LinkEnd::None; }

    // Gauge of a running write, read or read-back: position of maximum.
    using Progress = std::function<void(int position, int maximum)>;
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // Writes the program; with `verify` reads it back and compares.
    TransferOutcome write(const ProgramBuffer &program, bool verify);
    // Reads the stored program into `out`.
    TransferOutcome read(ProgramBuffer &out);
    // Stops a running write or read as the transfer window's Stop does; the
    // transfer ends with the next reply (outcome.stopped).
    void stopTransfer();
    // What the running transfer is doing (what the gauge counts).
    ProgramTransfer::Phase transferPhase() const
    {
        return m_transfer ? m_transfer->phase() : ProgramTransfer::Phase::Idle;
    }

    // One request of the lead byte alone (codes 1, 2, 12, 13) and its reply
    // of the same code; false when none came.
    bool request(std::uint8_t code, std::vector<std::uint8_t> *replyPayload = nullptr);
    // The program-running flag of the last frame received.
    bool programRunning() const { return m_runningFlag == 1; }

    // Sends code 12 / 13 as the main window's buttons do and waits for the answer.
    bool runProgram();
    bool haltProgram();

    // TransferHost
    ProgramBuffer &programBuffer() override { return *m_program; }
    bool askSaveAndClear() override;
    void reloadInputJumpControls() override {}
    void printProgram() override {}

    // ProgramPort of the transfer: the session's, noting a sent code 18.
    bool connected() const override { return m_link && m_link->connected(); }
    void beginWrite(const HeaderBlock &header) override;
    void writeRecord(const CommandBlock &block) override;
    void endTransfer() override;
    void beginRead() override;
    void readRecord(int number) override;
    void startProgram() override;
    void stopProgram() override;

private:
    void linkLost();
    void wait(const std::function<bool()> &done);
    void noteLinkEnd();
    void fail(Failure failure);
    TransferOutcome runTransfer(const std::function<void()> &start);

    std::string m_wanted;
    std::string m_chosenPath;
    d2xx::LinuxSerialD2xx::Roots m_roots;
    std::unique_ptr<d2xx::LinuxSerialD2xx> m_driver;
    std::unique_ptr<UsbLink> m_link;
    std::unique_ptr<DeviceSession> m_device;
    // Status lines, lamps and window locks with no window to show them; the
    // last status line tells a reply time-out from an unplugged device.
    ShellModel m_shell;
    SystemClock m_clock;
    ClockTenthsTimer m_tenths{m_clock};
    KompilacjaModel m_window;
    std::unique_ptr<ProgramBuffer> m_program;
    std::unique_ptr<ProgramTransfer> m_transfer;
    std::optional<TransferOutcome> m_outcome;
    Progress m_progress;

    Failure m_failure = Failure::None;
    QString m_error;
    bool m_linkDown = false;
    bool m_endPending = false;
    std::uint8_t m_runningFlag = 0;
    int m_awaitedCode = -1;
    bool m_replied = false;
    std::vector<std::uint8_t> m_reply;
};

} // namespace kv512::cli
