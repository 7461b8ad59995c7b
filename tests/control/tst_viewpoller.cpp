// The views' polling on a stepped clock: one request outstanding per view,
// the next one 100 ms after each reply, hidden views and lost links stop it,
// an unanswered request marks the values stale; the monitors decode each
// reply into a sample or into the shell's lamp flags, which change only
// when a lamp really changes.

#include "TestMain.h"

#include "LinkRig.h"
#include "common/Clock.h"
#include "common/ShellModel.h"
#include "control/StatusMonitors.h"
#include "control/ViewPoller.h"

#include <QSignalSpy>

using namespace kv512;
using test::Bytes;

namespace {

// The poller is a member declared after the LinkRig base, so the device and timers it is built on
// already exist when it is constructed.
struct PollRig : test::LinkRig
{
    // The poller's visibility callback reads this flag. Setting it false makes the next tick
    // behave as if the view were hidden, for example after Esc.
    bool visible = true;
    ViewPoller poller{device, MsgMotorState, QStringLiteral("MotorViewTimer"), [this] { return visible; },
                      timers.factory()};

    PollRig()
    {
        connect();
        // Motor-state replies are routed to replyArrived(), which clears the outstanding request
        // and re-arms the 100 ms timer.
        link.setHandler(MsgMotorState, [this](const ReceivedFrame &) { poller.replyArrived(); });
    }
    // A 19-byte all-zero reply is enough to count as an answer to the poll.
    void reply() { receive(MsgMotorState, Bytes(19, 0)); }
};

// Builds an I/O reply of 18 bytes with a leading 4. Byte k is set for each lit input k, which the
// monitor reports as lamp k-1 (input 16 becomes lamp 15).
Bytes ioReply(std::initializer_list<int> lit)
{
    Bytes p(18, 0);
    p[0] = 4;
    for (int k : lit)
        p[std::size_t(k)] = 1;
    return p;
}

} // namespace

class ViewPollerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }

    void oneRequestOutstanding_nextOne100msAfterTheReply()
    {
        PollRig rig;
        QSignalSpy sent(&rig.poller, &ViewPoller::requestSent);
        rig.poller.start();
        // start() only arms the timer. The first request leaves on the tick at 100 ms, not at
        // once.
        rig.timers.advance(99);
        QCOMPARE(sent.count(), 0);
        rig.timers.advance(1);
        QCOMPARE(sent.count(), 1);
        // The request frame carries the single byte 4. Afterwards the poller awaits the reply and
        // its timer is not running.
        QCOMPARE(rig.sent().back(), (std::pair<std::uint8_t, Bytes>{MsgMotorState, Bytes{4}}));
        QVERIFY(rig.poller.awaitingReply());
        QVERIFY(!rig.poller.polling());

        // A slow indexer: nothing more leaves while the reply is awaited
        // (below the link's own 700 ms resend).
        rig.timers.advance(600);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(rig.sentCount(MsgMotorState), 1);

        rig.reply();
        const qint64 repliedAt = rig.timers.now();
        QVERIFY(!rig.poller.awaitingReply());
        // The next request is timed from the moment of the reply, not from the previous request:
        // it is due exactly 100 ms after repliedAt.
        rig.timers.advance(int(repliedAt + 99 - rig.timers.now()));
        QCOMPARE(sent.count(), 1);
        rig.timers.advance(1);
        QCOMPARE(sent.count(), 2);

        // A steady indexer answering at once: ten replies, ten requests,
        // each 100 ms (and the 1 ms poll) apart.
        for (int i = 0; i < 10; ++i) {
            rig.reply();
            rig.timers.advance(100);
        }
        // 2 requests before the loop plus 10 inside it gives 12.
        QCOMPARE(sent.count(), 12);
        QCOMPARE(rig.sentCount(MsgMotorState), 12);
    }

    void startWhileAReplyIsAwaited_sendsNoSecondRequest()
    {
        PollRig rig;
        rig.poller.start();
        rig.timers.advance(100);
        QVERIFY(rig.poller.awaitingReply());
        // A second start() while a reply is awaited must not send a request of its own. The count
        // stays at 1 until the reply re-arms the cycle.
        rig.poller.start();
        rig.timers.advance(300);
        QCOMPARE(rig.sentCount(MsgMotorState), 1);
        rig.reply();
        rig.timers.advance(100);
        QCOMPARE(rig.sentCount(MsgMotorState), 2);
    }

    void hiddenView_tickSendsNothingAndStops()
    {
        PollRig rig;
        QSignalSpy stopped(&rig.poller, &ViewPoller::stopped);
        rig.poller.start();
        rig.visible = false; // Esc
        // The tick checks visibility before sending. A hidden view sends nothing, stops with
        // reason Hidden, and does not re-arm.
        rig.timers.advance(100);
        QCOMPARE(rig.sentCount(MsgMotorState), 0);
        QVERIFY(!rig.poller.polling());
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(stopped.at(0).at(0).value<ViewPoller::StopReason>(), ViewPoller::StopReason::Hidden);
        rig.timers.advance(1000);
        QCOMPARE(rig.sentCount(MsgMotorState), 0);
    }

    void closedWithARequestOutstanding_replyStillRearmsOnce()
    {
        PollRig rig;
        rig.poller.start();
        rig.timers.advance(100);
        // After stop(Closed) with a request outstanding, the late reply still re-arms the timer
        // once. The following tick then finds the view hidden and stops without sending.
        rig.poller.stop(ViewPoller::StopReason::Closed);
        rig.visible = false;
        QVERIFY(!rig.poller.polling());
        rig.reply();
        QVERIFY(rig.poller.polling());
        rig.timers.advance(100);
        QVERIFY(!rig.poller.polling());
        QCOMPARE(rig.sentCount(MsgMotorState), 1);
    }

    void replyAskedForByAnotherPart_startsTheTimer()
    {
        PollRig rig;
        QVERIFY(!rig.poller.polling());
        // A reply with no request from this poller, such as one asked for by another part, still
        // starts the timer.
        rig.reply();
        QVERIFY(rig.poller.polling());
    }

    void tickWithTheLinkDown_sendsNothing()
    {
        PollRig rig;
        rig.poller.start();
        rig.link.Close();
        // Writes made while closing are discarded, so the check below sees only what the tick
        // would send.
        rig.driver.clearWrites();
        rig.timers.advance(100);
        QVERIFY(rig.driver.writes().empty());
        QVERIFY(!rig.poller.polling());
    }

    void unansweredRequest_marksStale_buttonRestarts()
    {
        PollRig rig;
        QSignalSpy stale(&rig.poller, &ViewPoller::staleChanged);
        QSignalSpy stopped(&rig.poller, &ViewPoller::stopped);
        rig.poller.start();
        rig.timers.advance(100);
        // The reply is lost, but the indexer's own text frame stops the
        // link's time-out: the link never notices.
        rig.receive(MsgUsbText, Bytes{4, 2, 'o', 'k'});
        // With the link's time-out stopped, only the poller's own ReplyPatienceMs can notice the
        // lost reply.
        QVERIFY(!rig.link.timeoutTimer().isEnabled());
        rig.timers.advance(ViewPoller::ReplyPatienceMs - 10);
        QVERIFY(!rig.poller.stale());
        rig.timers.advance(20);
        QVERIFY(rig.poller.stale());
        // staleChanged fired once, when the values went stale. The link stays connected, because
        // only the poller gave up.
        QCOMPARE(stale.count(), 1);
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(stopped.at(0).at(0).value<ViewPoller::StopReason>(), ViewPoller::StopReason::ReplyLost);
        QVERIFY(rig.link.connected());

        // Stopped for good until the view's button.
        rig.timers.advance(5000);
        QCOMPARE(rig.sentCount(MsgMotorState), 1);
        rig.poller.start();
        rig.timers.advance(100);
        QCOMPARE(rig.sentCount(MsgMotorState), 2);
        // A fresh request does not clear staleness; only an arriving reply does. That reply brings
        // the staleChanged count to 2.
        QVERIFY(rig.poller.stale());
        rig.reply();
        QVERIFY(!rig.poller.stale());
        QCOMPARE(stale.count(), 2);
    }

    void disconnect_stopsOnce_marksStale_forgetsTheRequest()
    {
        PollRig rig;
        QSignalSpy stopped(&rig.poller, &ViewPoller::stopped);
        rig.poller.start();
        rig.timers.advance(100);
        rig.poller.stop(ViewPoller::StopReason::Disconnected);
        // Stopping an already stopped poller emits nothing more, whatever the second reason, so
        // `stopped` counts 1.
        rig.poller.stop(ViewPoller::StopReason::LinkLost);
        QCOMPARE(stopped.count(), 1);
        QVERIFY(rig.poller.stale());
        // The outstanding request is forgotten, so a later start() arms the timer at once instead
        // of waiting for a reply that will never come.
        QVERIFY(!rig.poller.awaitingReply());
        QVERIFY(!rig.poller.polling());
        // After reconnecting, the button starts at once: no request hangs.
        rig.poller.start();
        QVERIFY(rig.poller.polling());
    }

    void motorMonitor_emitsEachDecodedSampleWithItsTime()
    {
        test::LinkRig rig;
        rig.connect();
        test::TimersClock clock(rig.timers);
        MotorConfigs motors{};
        MotorMonitor monitor(rig.device, motors, clock, [] { return true; }, rig.timers.factory());
        QSignalSpy samples(&monitor, &MotorMonitor::sampleDecoded);
        monitor.poller().start();
        rig.timers.advance(100);

        Bytes p(19, 0);
        // In the 19-byte reply, byte 3 feeds motor 1's position and byte 12 feeds its raw speed.
        p[3] = 0x10;            // motor 1 at 16
        p[12] = 0x64;           // motor 1 at register 100
        rig.receive(MsgMotorState, p);
        QCOMPARE(samples.count(), 1);
        const auto state = samples.at(0).at(0).value<MotorState>();
        QCOMPARE(state.position[0], 16);
        QCOMPARE(state.speedRaw[0], 100);
        // The second signal argument is the receive time taken from the clock, which here follows
        // the stepped timers.
        QCOMPARE(samples.at(0).at(1).toLongLong(), rig.timers.now());
        QVERIFY(monitor.poller().polling());

        // A short reply shows nothing new but still re-arms the polling.
        rig.timers.advance(100);
        // A 3-byte reply is too short to decode into a sample, but it still counts as the reply
        // and re-arms the poller.
        rig.receive(MsgMotorState, Bytes{4, 1, 2});
        QCOMPARE(samples.count(), 1);
        QVERIFY(monitor.poller().polling());
    }

    void ioMonitor_lampsChangeOnlyWhenTheyChange()
    {
        test::LinkRig rig;
        rig.connect();
        ShellModel shell;
        IoMonitor monitor(rig.device, shell, [] { return true; }, rig.timers.factory());
        QSignalSpy changes(&shell, &ShellModel::ioLampChanged);

        rig.receive(MsgIoState, ioReply({16}));
        QCOMPARE(changes.count(), 1);
        // The monitor passes the lamp number as a 0-based index.
        QCOMPARE(changes.at(0).at(0).toInt(), 15); // RUN, lamp 16
        QCOMPARE(changes.at(0).at(1).toBool(), true);
        QVERIFY(shell.ioLamp(15));

        // An identical reply changes no lamp, so the shell emits nothing.
        rig.receive(MsgIoState, ioReply({16}));
        QCOMPARE(changes.count(), 1);

        rig.receive(MsgIoState, ioReply({1, 12}));
        // Inputs 1 and 12 turning on and input 16 turning off make three more changes, four in
        // all.
        QCOMPARE(changes.count(), 4); // 1 and 12 on, 16 off
        QVERIFY(shell.ioLamp(0) && shell.ioLamp(11) && !shell.ioLamp(15));
        QVERIFY(monitor.poller().polling());
    }
};

KV512_TEST_MAIN(ViewPollerTest)
#include "tst_viewpoller.moc"
