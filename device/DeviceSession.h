#pragma once

#include "link/FrameSender.h"
#include "link/LinkEnd.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>

namespace kv512 {

class ShellModel;
class UsbLink;
struct ReceivedFrame;

// The indexer as the station's windows and kv512 see it: one object over
// the one UsbLink. Requests go out typed (or as framed sends through its
// FrameSender port); every reply code the link passes on is routed here,
// in route(), to one typed event; why the link ended comes as a LinkEnd.
//
// The link's dispatcher (UsbLink::Dispatch) keeps what it does before and
// beside the routing: the reply time-out, the program lamp, the
// acknowledgement texts of codes 3-10, 28 and 29 and the executed listing
// line of code 15. Everything else a reply means is decided here.
class DeviceSession : public QObject, public FrameSender
{
    Q_OBJECT

public:
    static constexpr const char *BusyText = "Urządzenie jest używane przez inny program";

    DeviceSession(UsbLink &link, ShellModel &shell, QObject *parent = nullptr);
    ~DeviceSession() override;
    DeviceSession(const DeviceSession &) = delete;
    DeviceSession &operator=(const DeviceSession &) = delete;

    // The link itself, for the few that drive the line (the firmware
    // stream's raw bytes, the poll around it).
    UsbLink &link() { return m_link; }

    // FrameSender: the link's connected flag and its SendFrame.
    bool connected() const override;
    void SendFrame(std::uint8_t code, const std::uint8_t *payload, int length) override;
    using FrameSender::SendFrame;

    // Why the last connection ended (None while connected).
    LinkEnd lastEnd() const;

    // Typed requests of the lead byte alone. Each sends nothing while
    // disconnected. The requests with a payload (direct settings 4-9, jogs
    // 28/29, outputs 3: control/MotorCommands; program blocks 16-20:
    // transfer/ProgramTransfer) are built by their owners and go out
    // through SendFrame.
    void queryMotorState();                                     // code 1
    void queryIoState();                                        // code 2
    void askVersion();                                          // code 11
    void startProgram();                                        // code 12
    void stopProgram();                                         // code 13
    void enterFirmwareUpdate();                                 // code 21
    void resetDevice();                                         // code 22

    // ConnectButton: the link's Connect, then, when another program holds
    // the device, BusyText on the status line.
    void ConnectButtonClick();

signals:
    // Replies, by what they mean; payloads are the frame's payload bytes.
    void motorStateReplied(const QByteArray &payload);          // code 1
    void ioStateReplied(const QByteArray &payload);             // code 2
    void deviceInfoReplied(int major, int minor);               // code 11
    void usbTextReceived(const QByteArray &text);               // code 14, cut to the bytes present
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

    UsbLink &m_link;
    ShellModel &m_shell;
};

} // namespace kv512
