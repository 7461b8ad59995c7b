// The device session over the link on the fake driver: every reply code
// reaches exactly one event, every way the link ends arrives as its cause,
// and the typed requests write the frames the indexer expects.
#include "TestMain.h"

#include "RecordingHost.h"
#include "device/DeviceSession.h"
#include "link/FakeD2xx.h"
#include "link/SteppedTimers.h"
#include "link/UsbLink.h"
#include "protocol/FrameCodec.h"
#include "protocol/MessageCodes.h"
#include "protocol/Requests.h"

using namespace kv512;
using d2xx::FakeD2xx;
using Bytes = std::vector<std::uint8_t>;

// Registered so that QTest data columns can hold raw byte payloads and link-end causes; QFETCH of
// these types needs the metatype.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(kv512::LinkEnd)

namespace {

// The status lines that ConnectButtonClick and the link's endings put on the host, compared in
// order in the link-end tests.
const QString Opened = QStringLiteral("Połączenie zostało nawiązane poprwanie");
const QString Ended = QStringLiteral("Połączenie zostało zakończone");
const QString Trying = QStringLiteral("Próba nawiązania połączenia");
const QString NoAnswer = QStringLiteral("Urządzenie nie odpowiada");
const QString Busy = QStringLiteral("Urządzenie jest używane przez inny program");

// One session wired to a fake driver and stepped timers, so a test can feed frames and move time
// without any hardware or real clock.
struct Rig
{
    // Members are built in declaration order, and link and device take references to the ones
    // above them, so this order has to stay: moving link above driver, timers or host would hand
    // it unconstructed objects.
    FakeD2xx driver;
    SteppedTimers timers;
    test::RecordingHost host;
    UsbLink link{host.shell, driver, timers.factory()};
    DeviceSession device{link, host.shell};
    // Every event of the session, by name, in order.
    QStringList events;
    // Each linkEnded cause, in arrival order; a test expects exactly one entry per ending.
    QList<LinkEnd> ends;

    Rig()
    {
        // note turns a signal name into a slot that appends that name to events; name must be a
        // string literal, because the inner lambda keeps only the pointer.
        const auto note = [this](const char *name) { return [this, name] { events << QString::fromLatin1(name); }; };
        QObject::connect(&device, &DeviceSession::motorStateReplied, note("motorState"));
        QObject::connect(&device, &DeviceSession::ioStateReplied, note("ioState"));
        QObject::connect(&device, &DeviceSession::deviceInfoReplied,
                         [this](int major, int minor) { events << QStringLiteral("deviceInfo %1.%2").arg(major).arg(minor); });
        QObject::connect(&device, &DeviceSession::usbTextReceived,
                         [this](const QByteArray &text) { events << QStringLiteral("usbText ") + QString::fromLatin1(text); });
        QObject::connect(&device, &DeviceSession::executedLineReported,
                         [this](int line) { events << QStringLiteral("line %1").arg(line); });
        QObject::connect(&device, &DeviceSession::writeAcknowledged, note("writeAck"));
        QObject::connect(&device, &DeviceSession::transferEnded, note("transferEnd"));
        QObject::connect(&device, &DeviceSession::readHeaderReplied, note("readHeader"));
        QObject::connect(&device, &DeviceSession::commandBlockReplied, note("commandBlock"));
        QObject::connect(&device, &DeviceSession::firmwareEntered, note("firmwareEntered"));
        QObject::connect(&device, &DeviceSession::firmwareReady, note("firmwareReady"));
        QObject::connect(&device, &DeviceSession::firmwareDone, note("firmwareDone"));
        QObject::connect(&device, &DeviceSession::firmwareFailed, note("firmwareFailed"));
        // Causes are gathered apart from events, so the reply-code test can require an empty
        // events list even when nothing ended.
        QObject::connect(&device, &DeviceSession::linkEnded, [this](LinkEnd why) { ends << why; });
    }

    // Opens the link through the session's own button handler, then drops every status, write and
    // event it caused, so a test sees only what follows.
    void connect()
    {
        device.ConnectButtonClick();
        QVERIFY(link.connected());
        host.clear();
        driver.clearWrites();
        events.clear();
    }
    // Puts one encoded frame into the fake driver's read side, then steps the timers by one so the
    // link picks the bytes up; running is the frame's flag byte, 0 unless given.
    void receive(std::uint8_t code, const Bytes &payload, std::uint8_t running = 0)
    {
        driver.feed(frame::encode(code, running, payload));
        timers.advance(1);
    }
};

} // namespace

class DeviceSessionTest : public QObject
{
    Q_OBJECT

private slots:
    // One event per code; the codes the dispatcher shows itself keep their
    // status text and raise none; every frame is seen with its flag.
    void everyReplyCode_reachesOneEvent_data()
    {
        // Each row gives a reply code, its payload, the one event name expected (or none) and the
        // one status line expected (or none).
        QTest::addColumn<int>("code");
        QTest::addColumn<Bytes>("payload");
        QTest::addColumn<QString>("event");   // empty: none
        QTest::addColumn<QString>("status");  // empty: none
        QTest::newRow("1") << 1 << Bytes(19, 0) << "motorState" << "";
        QTest::newRow("2") << 2 << Bytes(18, 0) << "ioState" << "";
        // Codes 3, 6, 10 and 29 raise no event here; the session only shows their status text.
        QTest::newRow("3") << 3 << Bytes{4, 1, 1} << "" << "Stan wyjść został zaktualizowany";
        QTest::newRow("6") << 6 << Bytes{2, 0, 0, 0, 1} << ""
                           << "Prędkość maksymalna dla silnika 2 została ustawiona";
        QTest::newRow("10") << 10 << Bytes{4} << "" << "Połączenie zostało nawiązane poprawnie";
        QTest::newRow("11") << 11 << Bytes{4, 2, 15} << "deviceInfo 2.15" << "";
        QTest::newRow("14") << 14 << Bytes{4, 9, 'A', 'B'} << "usbText AB" << "";
        // The line number is the two bytes after the leading byte, high byte first: 0x01 and 0x02
        // give 1 * 256 + 2 = 258.
        QTest::newRow("15") << 15 << Bytes{4, 0x01, 0x02} << "line 258" << "";
        QTest::newRow("15, last line a report can name") << 15 << Bytes{4, 0xFF, 0xFF} << "line 65535" << "";
        // Too short to hold a line number: no event and no status, yet the frame still reaches
        // frameReceived, which the test checks for every row.
        QTest::newRow("15 without the low byte") << 15 << Bytes{4, 0x01} << "" << "";
        QTest::newRow("15 with the lead only") << 15 << Bytes{4} << "" << "";
        QTest::newRow("15 empty") << 15 << Bytes{} << "" << "";
        QTest::newRow("17") << 17 << Bytes(13, 0) << "writeAck" << "";
        QTest::newRow("18") << 18 << Bytes{4} << "transferEnd" << "";
        QTest::newRow("19") << 19 << Bytes(23, 0) << "readHeader" << "";
        QTest::newRow("20") << 20 << Bytes(13, 0) << "commandBlock" << "";
        QTest::newRow("21") << 21 << Bytes{4} << "firmwareEntered" << "";
        QTest::newRow("23") << 23 << Bytes{} << "firmwareReady" << "";
        QTest::newRow("24") << 24 << Bytes{} << "firmwareDone" << "";
        QTest::newRow("25") << 25 << Bytes{} << "firmwareFailed" << "";
        QTest::newRow("29") << 29 << Bytes{1, 0, 0, 0, 5} << "" << "Pozycja zadana dla silnika 1 została ustawiona";
        // Codes with no handler here: neither an event nor a status line, only the raw frame.
        for (int quiet : {0, 12, 13, 16, 22, 26, 27, 30, 255})
            QTest::newRow(qPrintable(QString::number(quiet))) << quiet << Bytes{4} << "" << "";
    }

    void everyReplyCode_reachesOneEvent()
    {
        QFETCH(int, code);
        QFETCH(Bytes, payload);
        QFETCH(QString, event);
        QFETCH(QString, status);
        Rig rig;
        rig.connect();
        QList<std::tuple<int, bool, QByteArray>> frames;
        QObject::connect(&rig.device, &DeviceSession::frameReceived,
                         [&](std::uint8_t c, bool running, const QByteArray &p) { frames.append({c, running, p}); });
        // Sent with the running flag set, so the frameReceived check below can see that the flag
        // arrives as true.
        rig.receive(std::uint8_t(code), payload, 1);
        QCOMPARE(rig.events, event.isEmpty() ? QStringList() : QStringList{event});
        QCOMPARE(rig.host.statuses, status.isEmpty() ? QStringList() : QStringList{status});
        // Exactly one frame per fed frame, whatever the code, including short and empty payloads.
        QCOMPARE(frames.size(), 1);
        QCOMPARE(std::get<0>(frames[0]), code);
        QCOMPARE(std::get<1>(frames[0]), true);
        // The payload reaches frameReceived byte for byte, the leading byte included.
        QCOMPARE(std::get<2>(frames[0]), QByteArray(reinterpret_cast<const char *>(payload.data()), qsizetype(payload.size())));
    }

    // The executed line goes out after the prologue: the awaited reply is
    // no longer timed and the program lamp already follows the frame.
    void executedLine_afterTheTimeoutAndTheProgramLamp()
    {
        Rig rig;
        rig.connect();
        // Starting the program writes a request and arms the reply time-out, which the next line
        // requires.
        rig.device.startProgram();
        QVERIFY(rig.link.timeoutTimer().isEnabled());
        QList<std::tuple<int, bool, bool>> seen;
        // Records, at the moment each line is reported, whether the time-out is still armed and
        // whether the program lamp is lit.
        QObject::connect(&rig.device, &DeviceSession::executedLineReported, [&](int line) {
            seen.append({line, rig.link.timeoutTimer().isEnabled(), rig.host.shell.lamp(ShellModel::Lamp::Program)});
        });
        // Running flag 1 should light the program lamp and flag 0 put it out, both before the line
        // is reported, and neither report may find the time-out still armed.
        rig.receive(MsgProgramLine, {4, 0, 7}, 1);
        rig.receive(MsgProgramLine, {4, 0, 8}, 0);
        QCOMPARE(seen, (QList<std::tuple<int, bool, bool>>{{7, false, true}, {8, false, false}}));
        // Long after both replies no status line appears, so the satisfied request left no
        // time-out behind.
        rig.timers.advance(5000);
        QVERIFY(rig.host.statuses.isEmpty());
    }

    // Each way the link ends reaches the session once, as its cause, with
    // the status lines of that way; a device another program holds adds the
    // session's own line below "Próba nawiązania połączenia".
    void linkEnd_eachCause_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<LinkEnd>("cause");
        QTest::addColumn<QString>("lastStatus");
        QTest::newRow("operator") << "disconnect" << LinkEnd::Operator << Ended;
        QTest::newRow("unplugged") << "unplug" << LinkEnd::Unplugged << Ended;
        QTest::newRow("no answer") << "silence" << LinkEnd::NoAnswer << NoAnswer;
        QTest::newRow("write failed") << "write" << LinkEnd::WriteFailed << Ended;
        QTest::newRow("port busy") << "busy" << LinkEnd::PortBusy << Busy;
    }

    void linkEnd_eachCause()
    {
        QFETCH(QString, how);
        QFETCH(LinkEnd, cause);
        QFETCH(QString, lastStatus);
        Rig rig;
        // The device is held elsewhere: the first connection attempt fails, and the session is
        // never connected.
        if (how == "busy") {
            rig.driver.setFailure(FakeD2xx::Failure::Busy);
            rig.device.ConnectButtonClick();
            // The link's own lines come first, the session's Busy line last.
            QCOMPARE(rig.host.statuses, QStringList({Opened, Ended, Trying, Busy}));
            // A held port never gets a write.
            QCOMPARE(rig.driver.callCount("FT_Write"), 0);
        } else {
            rig.connect();
            if (how == "disconnect") {
                rig.link.DisconnectButtonClick();
            } else if (how == "unplug") {
                rig.driver.setFailure(FakeD2xx::Failure::Unplugged);
                rig.timers.advance(1);
            } else if (how == "silence") {
                rig.device.queryMotorState();
                // 2100 ms of stepped time with the motor-state request unanswered, enough for the
                // link to give up and end with NoAnswer.
                rig.timers.advance(3 * 700);
            } else {
                // The next write fails, so the query itself ends the link.
                rig.driver.setFailure(FakeD2xx::Failure::WriteFailure);
                rig.device.queryMotorState();
            }
        }
        QVERIFY(!rig.device.connected());
        // One cause per ending: a second linkEnded for the same ending would fail here.
        QCOMPARE(rig.ends, QList<LinkEnd>{cause});
        QCOMPARE(rig.device.lastEnd(), cause);
        QCOMPARE(rig.host.statuses.last(), lastStatus);
        // Only a held device brings the session's line.
        QCOMPARE(rig.host.statuses.count(Busy), cause == LinkEnd::PortBusy ? 1 : 0);
    }

    // The typed requests write the frames as the buttons always did.
    void typedRequests_writeTheKnownFrames_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("code");
        QTest::newRow("motor state") << "motor" << int(MsgMotorState);
        QTest::newRow("io state") << "io" << int(MsgIoState);
        QTest::newRow("version") << "version" << int(MsgDeviceInfo);
        QTest::newRow("start") << "start" << int(MsgProgramStart);
        QTest::newRow("stop") << "stop" << int(MsgProgramStop);
        QTest::newRow("firmware") << "firmware" << int(MsgFirmwareEnter);
        QTest::newRow("reset") << "reset" << int(MsgDeviceReset);
    }

    void typedRequests_writeTheKnownFrames()
    {
        QFETCH(QString, request);
        QFETCH(int, code);
        Rig rig;
        rig.connect();
        // Maps each data-row name to a session method, so one body covers every request without a
        // payload.
        const std::map<QString, void (DeviceSession::*)()> requests = {
            {"motor", &DeviceSession::queryMotorState}, {"io", &DeviceSession::queryIoState},
            {"version", &DeviceSession::askVersion},    {"start", &DeviceSession::startProgram},
            {"stop", &DeviceSession::stopProgram},      {"firmware", &DeviceSession::enterFirmwareUpdate},
            {"reset", &DeviceSession::resetDevice},
        };
        (rig.device.*requests.at(request))();
        QCOMPARE(rig.driver.writes().size(), std::size_t(1));
        // Each request is its code with a payload of the leading byte alone and the running flag
        // 0.
        QCOMPARE(rig.driver.writes()[0], frame::encode(std::uint8_t(code), 0, Bytes{payload::Lead}));
        // Every request arms the reply time-out.
        QVERIFY(rig.link.timeoutTimer().isEnabled());
        // For stop, the frame is also pinned as literal bytes, so an error shared by frame::encode
        // and the session cannot hide behind the comparison above.
        if (request == "stop")
            QCOMPARE(rig.driver.writes()[0], (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x0D, 0x00, 0x04, 0x03, 0x11}));

        // Nothing leaves while the link is down.
        rig.link.DisconnectButtonClick();
        // Writes from before the disconnect are cleared, so any write left afterwards came from
        // the request made while the link was down.
        rig.driver.clearWrites();
        (rig.device.*requests.at(request))();
        // With the link down, no request reaches the driver.
        QVERIFY(rig.driver.writes().empty());
    }

    // The requests with a payload, as the indexer reads them: the frames of
    // the protocol's own examples, the header and command blocks of a
    // transfer, a direct setting and a jog.
    void payloadRequests_writeTheKnownFrames_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<Bytes>("frame");
        // Literal bytes, checked apart from frame::encode, for a request with a payload.
        QTest::newRow("output 2 on") << "output" << Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x05, 0x03, 0x00, 0x04, 0x02, 0x01, 0x03, 0x0C};
        QTest::newRow("record 1 asked") << "readRecord" << Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x05, 0x14, 0x00, 0x04, 0x00, 0x01, 0x03, 0x1B};
        // 1048 goes out as four bytes, high byte first, after the motor number: 0x04 * 256 + 0x18
        // = 1048.
        QTest::newRow("vmax of motor 2") << "vmax" << frame::encode(MsgSetVmax, 0, Bytes{2, 0x00, 0x00, 0x04, 0x18});
        // false picks the jog-down code; motor 1 and 3 steps follow in the same four-byte order.
        QTest::newRow("jog back 3 steps") << "jog" << frame::encode(MsgJogDown, 0, Bytes{1, 0, 0, 0, 3});
        QTest::newRow("mode soft") << "mode" << frame::encode(MsgSetMode, 0, Bytes{3, 1, 0, 0, 0});
        // The header payload: leading byte, the command count in two bytes, then two ten-byte jump
        // tables, 1 + 2 + 10 + 10 = 23 bytes.
        Bytes header(23, 0);
        header[0] = 4;
        header[1] = 0x03;
        // 999 is 0x03E7, high byte first.
        header[2] = 0xE7;   // 999 commands
        header[3] = 1;      // input 1 jumps
        // The last byte of the second jump table: 3 + 10 + 9 = 22.
        header[22] = 9;
        QTest::newRow("header of 999") << "header" << frame::encode(MsgWriteBegin, 0, header);
        QTest::newRow("block 258") << "block"
                                   << frame::encode(MsgWriteRecord, 0, Bytes{4, 0x01, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        QTest::newRow("end") << "end" << frame::encode(MsgTransferEnd, 0, Bytes{4});
        QTest::newRow("read") << "read" << frame::encode(MsgReadBegin, 0, Bytes{4});
    }

    void payloadRequests_writeTheKnownFrames()
    {
        QFETCH(QString, request);
        QFETCH(Bytes, frame);
        Rig rig;
        rig.connect();
        if (request == "output") {
            rig.device.setOutput(2, true);
        } else if (request == "readRecord") {
            rig.device.readRecord(1);
        } else if (request == "vmax") {
            rig.device.sendDirect(directMessage(MsgSetVmax, 2, 1048));
        } else if (request == "jog") {
            rig.device.sendDirect(jogMessage(false, 1, 3));
        } else if (request == "mode") {
            rig.device.sendDirect(modeMessage(3, 1));
        } else if (request == "header") {
            // Only the first jump-table entry is 1, so header byte 3 is 1 and the rest of that
            // table stays 0.
            const std::uint8_t jump1[10] = {1};
            std::uint8_t jump2[10] = {};
            // Only the last entry of the second table is set, landing on header byte 22.
            jump2[9] = 9;
            rig.device.beginWrite(headerBlock(999, jump1, jump2));
        } else if (request == "block") {
            const std::uint8_t record[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
            rig.device.writeRecord(commandBlock(258, record));
        } else if (request == "end") {
            rig.device.endTransfer();
        } else {
            rig.device.beginRead();
        }
        QCOMPARE(rig.driver.writes().size(), std::size_t(1));
        QCOMPARE(rig.driver.writes()[0], frame);
        // A request with a payload arms the time-out just like one without.
        QVERIFY(rig.link.timeoutTimer().isEnabled());
    }

    // The control dialog's port carries the direct settings and jogs alone.
    void directPort_sendsNoOtherCode()
    {
        Rig rig;
        rig.connect();
        // Starts from a valid setting and swaps in other codes one at a time.
        DirectMessage other = directMessage(MsgSetVmax, 1, 5);
        // A transfer start, a transfer end, an output setting and a firmware entry: sendDirect
        // should send none of them.
        for (std::uint8_t code : {MsgWriteBegin, MsgTransferEnd, MsgSetOutput, MsgFirmwareEnter}) {
            other.code = code;
            rig.device.sendDirect(other);
        }
        // The link is up, so the absence of writes comes from the check on the code alone.
        QVERIFY(rig.driver.writes().empty());
    }
};

KV512_TEST_MAIN(DeviceSessionTest)
#include "tst_devicesession.moc"
