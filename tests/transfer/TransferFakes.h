/*
 * Fakes around ProgramTransfer: a clock whose time moves only when advanced or slept, a link that
 * records each request as a code and payload, and a host whose shell signals are traced as text.
 * TransferRig wires these to a real KompilacjaModel and ProgramTransfer. Its reply() feeds device
 * answers into the transfer's handlers by code. Tests call transfer methods, answer through
 * reply() and advance the clock.
 */
#pragma once

#include "common/Clock.h"
#include "common/ShellModel.h"
#include "device/DevicePorts.h"
#include "program/ProgramBuffer.h"
#include "transfer/KompilacjaModel.h"
#include "transfer/ProgramTransfer.h"
#include "transfer/TransferPorts.h"

#include <QStringList>
#include <vector>

namespace kv512::test {

class SteppedClock : public Clock
{
public:
    // Monotonic time in ms; it starts at 1000.
    qint64 ms = 1000;
    // A fixed wall time, so timestamps in logs are reproducible.
    QDateTime wall{QDate(2026, 3, 5), QTime(9, 7, 3)};
    qint64 elapsedMs() const override { return ms; }
    QDateTime now() const override { return wall; }
    // Sleeping advances the clock at once, so waits in the code under test take no real time.
    void sleepMs(int delay) override { ms += delay; }
    void advance(qint64 delay) { ms += delay; }
};

// One recorded request: its message code and payload bytes.
struct SentFrame
{
    std::uint8_t code = 0;
    std::vector<std::uint8_t> payload;
};

// The transfer's port to the indexer, recording each request as the frame's
// code and payload.
class FakeLink : public ProgramPort
{
public:
    bool up = true;
    std::vector<SentFrame> sent;

    bool connected() const override { return up; }
    void beginWrite(const HeaderBlock &header) override { record(MsgWriteBegin, header); }
    void writeRecord(const CommandBlock &block) override { record(MsgWriteRecord, block); }
    // Single-byte requests carry only payload::Lead.
    void endTransfer() override { record(MsgTransferEnd, std::array{payload::Lead}); }
    void beginRead() override { record(MsgReadBegin, std::array{payload::Lead}); }
    // The payload comes from recordRequest for the given block number.
    void readRecord(int number) override { record(MsgReadRecord, recordRequest(number)); }
    void startProgram() override { record(MsgProgramStart, std::array{payload::Lead}); }
    void stopProgram() override { record(MsgProgramStop, std::array{payload::Lead}); }
    template <std::size_t N>
    void record(std::uint8_t code, const std::array<std::uint8_t, N> &payload)
    {
        sent.push_back({code, std::vector<std::uint8_t>(payload.begin(), payload.end())});
    }
    // Codes of all recorded requests, in send order.
    std::vector<std::uint8_t> codes() const
    {
        std::vector<std::uint8_t> out;
        for (const SentFrame &f : sent)
            out.push_back(f.code);
        return out;
    }
};

// The main window as the transfer sees it, with the shell model the transfer
// reports to; every call and every shell change is traced in order.
class FakeHost : public TransferHost
{
public:
    ShellModel shell;
    ProgramBuffer program;
    bool clearAnswer = true;
    QStringList status;
    QStringList trace;

    // Status messages are collected in status; lock, button and hide signals go to trace, in
    // emission order.
    FakeHost()
    {
        QObject::connect(&shell, &ShellModel::statusChanged,
                         [this](const QString &, const QString &message) { status << message; });
        QObject::connect(&shell, &ShellModel::windowsLockedChanged, [this](bool locked) {
            trace << (locked ? QStringLiteral("disable") : QStringLiteral("enable"));
        });
        QObject::connect(&shell, &ShellModel::controlButtonsVisibleChanged, [this](bool visible) {
            trace << (visible ? QStringLiteral("showButtons") : QStringLiteral("hideButtons"));
        });
        QObject::connect(&shell, &ShellModel::windowHideRequested, [this](ShellModel::Window window) {
            // The name is picked by the window's integer value, so this list must keep the enum's
            // order.
            static const char *names[] = {"MotorView", "InputView", "Transfer", "UsbLog", "Control",
                                          "Outputs", "Parameters", "Password", "Info"};
            trace << QStringLiteral("hide %1").arg(names[int(window)]);
        });
    }

    ProgramBuffer &programBuffer() override { return program; }
    // Traces "new". It clears the buffer and reports success only when clearAnswer is true.
    bool askSaveAndClear() override
    {
        trace << QStringLiteral("new");
        if (clearAnswer)
            program.clear();
        return clearAnswer;
    }
    void reloadInputJumpControls() override { trace << QStringLiteral("reload"); }
    void printProgram() override { trace << QStringLiteral("print"); }
};

// Members are built in declaration order: timer needs clock, and transfer comes last because it
// takes references to all the others.
struct TransferRig
{
    FakeHost host;
    FakeLink link;
    SteppedClock clock;
    ClockTenthsTimer timer{clock};
    KompilacjaModel window;
    ProgramTransfer transfer{host, host.shell, link, window, timer, clock};

    // Sends an acknowledgement with no payload: a null pointer and length 0.
    void ack17() { transfer.onWriteAck(nullptr, 0); }
    // Passes a device reply to the transfer's handler for codes 17 to 20; any other code is
    // ignored.
    void reply(std::uint8_t code, const std::vector<std::uint8_t> &p)
    {
        switch (code) {
        case 17: transfer.onWriteAck(p.data(), int(p.size())); break;
        case 18: transfer.onTransferEnd(p.data(), int(p.size())); break;
        case 19: transfer.onHeaderReply(p.data(), int(p.size())); break;
        case 20: transfer.onCommandBlock(p.data(), int(p.size())); break;
        default: break;
        }
    }
    // Texts of the transfer window's log lines, in order.
    QStringList logTexts() const
    {
        QStringList out;
        for (const LogLine &l : window.log())
            out << l.text;
        return out;
    }
};

// Appends a record of the given type and motor with parameters p1..p8.
inline void addRecord(ProgramBuffer &program, std::uint8_t type, std::uint8_t motor,
                      std::initializer_list<std::uint8_t> params = {})
{
    // Parameters p1, p2, ... go to byte offsets 2, 3, ... of the new record, and the append is
    // committed only after all of them are written.
    const int at = program.appendRecord(type, motor);
    int n = 1;
    for (std::uint8_t v : params)
        program.setByteAt(at, 1 + n++, v);
    program.commitAppend();
}

} // namespace kv512::test
