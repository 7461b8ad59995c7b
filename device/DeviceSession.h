#pragma once

#include "device/DevicePorts.h"
#include "link/LinkEnd.h"
#include "link/LinkReport.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>

namespace kv512 {

class ShellModel;
class UsbLink;
struct ReceivedFrame;

// The indexer as the station's windows and kv512 see it: one object over
// the one UsbLink. Requests go out typed, their payloads built by
// protocol/Requests.h, through the link's one SendFrame; the station's
// components hold only the narrow port they need (DevicePorts.h). Every
// reply code the link passes on is routed here, in route(), to one typed
// event; why the link ended comes as a LinkEnd.
//
// The link's dispatcher (UsbLink::Dispatch) keeps what it does before the
// routing (the reply time-out, the program lamp): by the time an event goes
// out both are settled. Everything a reply means is decided here, and the
// status lines (the link's reports, the acknowledgements of codes 3-10, 28
// and 29, a device held by another program) are pushed from here alone, in
// the words of device/StatusTexts.
class DeviceSession : public QObject,
                      public DirectPort,
                      public StatusQueryPort,
                      public ProgramPort
{
    Q_OBJECT

public:
    DeviceSession(UsbLink &link, ShellModel &shell, QObject *parent = nullptr);
    ~DeviceSession() override;
    DeviceSession(const DeviceSession &) = delete;
    DeviceSession &operator=(const DeviceSession &) = delete;

    // The link itself, for the few that drive the line (the firmware
    // stream's raw bytes, the poll around it).
    UsbLink &link() { return m_link; }

    // The link's connected flag.
    bool connected() const override;

    // Why the last connection ended (None while connected).
    LinkEnd lastEnd() const;

    // Typed requests, their payloads built by protocol/Requests.h. Each
    // sends nothing while disconnected.
    void queryMotorState() override;                            // code 1
    void queryIoState() override;                               // code 2
    void setOutput(int output, bool on);                        // code 3
    void sendDirect(const DirectMessage &message) override;     // codes 4-9, 28, 29
    void askVersion();                                          // code 11
    void startProgram() override;                               // code 12
    void stopProgram() override;                                // code 13
    void beginWrite(const HeaderBlock &header) override;        // code 16
    void writeRecord(const CommandBlock &block) override;       // code 17
    void endTransfer() override;                                // code 18
    void beginRead() override;                                  // code 19
    void readRecord(int number) override;                       // code 20
    void enterFirmwareUpdate();                                 // code 21
    void resetDevice();                                         // code 22

    // ConnectButton: the link's Connect, then, when another program holds
    // the device, statustext::portBusy() on the status line.
    void ConnectButtonClick();

signals:
    // Replies, by what they mean; payloads are the frame's payload bytes.
    void motorStateReplied(const QByteArray &payload);          // code 1
    void ioStateReplied(const QByteArray &payload);             // code 2
    void deviceInfoReplied(int major, int minor);               // code 11
    void usbTextReceived(const QByteArray &text);               // code 14, cut to the bytes present
    // The 0-based listing line the running program executes (code 15);
    // nothing for a report too short to carry it.
    void executedLineReported(int line);                        // code 15
    void writeAcknowledged(const QByteArray &payload);          // code 17
    void transferEnded(const QByteArray &payload);              // code 18
    void readHeaderReplied(const QByteArray &payload);          // code 19
    void commandBlockReplied(const QByteArray &payload);        // code 20
    void firmwareEntered();                                     // code 21
    void firmwareReady();                                       // code 23
    void firmwareDone();                                        // code 24
    void firmwareFailed();                                      // code 25
    // Every valid frame, whatever its code, before its own event.
    void frameReceived(std::uint8_t code, bool programRunning, const QByteArray &payload);
    // The link ended (Disconnect, unplug, no answer, a failed write, a
    // device another program holds).
    void linkEnded(kv512::LinkEnd why);

private:
    void route(const ReceivedFrame &frame);
    // Every request goes out here, through the link's SendFrame.
    void send(std::uint8_t code, const std::uint8_t *payload, int length);
    void sendLead(std::uint8_t code);
    void report(LinkReport what, int number);

    UsbLink &m_link;
    ShellModel &m_shell;
};

} // namespace kv512
