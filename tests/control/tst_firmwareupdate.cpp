// The firmware update's dialogue with the boot loader on the fake driver:
// the password, the repeated code-21 frame, the lead-in byte and the image
// one byte per driver write, a full output queue, failed writes, the
// verdicts, and the rule that nothing else is sent from code 21 on.
#include "TestMain.h"

#include "RecordingHost.h"
#include "ScriptedDialogs.h"
#include "common/Clock.h"
#include "common/ShellModel.h"
#include "control/FirmwareUpdate.h"
#include "device/DeviceSession.h"
#include "link/FakeD2xx.h"
#include "link/SteppedTimers.h"
#include "link/UsbLink.h"
#include "protocol/FirmwareStream.h"
#include "protocol/FrameCodec.h"
#include "protocol/MessageCodes.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace kv512;
using Bytes = std::vector<std::uint8_t>;
using Stage = FirmwareUpdate::Stage;

namespace {

// The only text passwordEntered accepts; the rows below show the match is exact and
// case-sensitive.
const QString Password = QStringLiteral("70416kfrpx");
// The 69-dash separator line the transfer log writes around its report.
const QString Rule(69, QLatin1Char('-'));
// Verdict line after a success; the next is the verdict after a failure, and the one after is the
// second status line when a write cannot complete.
const QString Success = QStringLiteral("Aktualizacja oprogramowania zakończona SUKCESEM");
const QString Failure = QStringLiteral("Aktualizacja oprogramowania zakończona PORAŻKĄ");
const QString WriteFailed = QStringLiteral("Aktualizacja oprogramowania została przerwana - błąd zapisu");
// The exact frame sent when the password is accepted and sent again after the loader's
// confirmation.
const Bytes RepeatedEnter{0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x15, 0x00, 0x04, 0x03, 0x19};

// Time moves only when the update sleeps; the link's timers move with it.
class SteppedClock : public Clock
{
public:
    explicit SteppedClock(SteppedTimers &timers) : m_timers(timers) {}
    qint64 ms = 0;
    qint64 elapsedMs() const override { return ms; }
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)); }
    // Sleeping moves the clock and the link's timers together, so polls and time-outs fire during
    // a wait as they would in real time.
    void sleepMs(int delay) override
    {
        ms += delay;
        m_timers.advance(delay);
    }

private:
    SteppedTimers &m_timers;
};

// One log entry: verdict marks the final verdict line and error marks lines from appendError; the
// defaulted == lets whole lists be compared.
struct Line
{
    QString text;
    bool verdict = false;
    bool error = false;
    bool operator==(const Line &) const = default;
};

class FakeWindow : public FirmwareWindow
{
public:
    QString caption;
    int maximum = 0;
    int position = 0;
    int prepared = 0;
    int presented = 0;
    bool shown = false;
    QList<Line> lines;

    // Resets the bar and marks the window shown; prepared counts calls, so 0 proves the window was
    // never set up.
    void prepare(const QString &c, int barMaximum) override
    {
        caption = c;
        maximum = barMaximum;
        position = 0;
        ++prepared;
        shown = true;
    }
    void clearLog() override { lines.clear(); }
    void appendLine(const QString &text, bool verdict) override { lines.append({text, verdict}); }
    void appendError(const QString &text) override { lines.append({text, false, true}); }
    void setBarPosition(int p) override { position = p; }
    int barMaximum() const override { return maximum; }
    // Counts calls and marks the window shown; the hidden-window test reads shown to tell whether
    // the update brought it back.
    void present() override
    {
        ++presented;
        shown = true;
    }

    QStringList texts() const
    {
        QStringList t;
        for (const Line &l : lines)
            t << l.text;
        return t;
    }
};

struct Rig
{
    d2xx::FakeD2xx driver;
    SteppedTimers timers;
    test::RecordingHost host;
    ShellModel &shell = host.shell;
    UsbLink link{shell, driver, timers.factory()};
    DeviceSession device{link, shell};
    test::ScriptedDialogs dialogs;
    SteppedClock clock{timers};
    FakeWindow window;
    // Counts calls of the pump callback given to the update; a positive count shows the event loop
    // ran during a wait.
    int pumps = 0;
    // Declared after everything it takes a reference to, since members are built in declaration
    // order.
    FirmwareUpdate update{device, shell, dialogs, clock, window, [this] { ++pumps; }};
    // Removed with its image files when the rig is destroyed.
    QTemporaryDir dir;

    Rig()
    {
        // The link's loss reaches the update as in the station.
        QObject::connect(&shell, &ShellModel::viewTimersStopRequested, &shell, [this] { ++viewStops; });
    }
    int viewStops = 0;

    void connect()
    {
        link.ConnectButtonClick();
        QVERIFY(link.connected());
        driver.clearWrites();
        // Call counts are also cleared, so FT_Write counts start at zero after connecting.
        driver.clearCalls();
        host.clear();
    }
    // One frame from the indexer, taken in by one poll.
    void receive(std::uint8_t code, const Bytes &payload = {})
    {
        driver.feed(frame::encode(code, 0, payload));
        // Calls the poll slot directly instead of advancing the timers, so exactly one poll takes
        // in the frame.
        link.UsbTimerTimer();
    }
    QString imageFile(const Bytes &bytes)
    {
        // Each call names a new file, image1.bin, image2.bin and so on, so several images in one
        // rig do not collide.
        const QString path = dir.filePath(QStringLiteral("image%1.bin").arg(++files));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    int files = 0;

    // Password, the loader's confirmation, its request for the image, the
    // image chosen: streamed before this returns.
    // `onWrite` sees every driver write from the image request on.
    void updateWith(const Bytes &image, std::function<void(const Bytes &)> onWrite = {})
    {
        QVERIFY(update.passwordEntered(Password));
        receive(MsgFirmwareEnter, {4});
        // The answer the scripted open dialog gives when the loader asks for the image.
        dialogs.openAnswers = {imageFile(image)};
        driver.clearWrites();
        driver.clearCalls();
        // Set only now, so the hook sees the lead-in and image writes and none before them.
        driver.beforeWrite = std::move(onWrite);
        // The ready frame leads to the file dialog and the whole stream inside this one call.
        receive(MsgFirmwareReady);
    }
};

Bytes pattern(int size)
{
    Bytes b(std::size_t(size), 0);
    // The i / 256 term shifts the sequence after every 256 bytes: byte 1 is 7, byte 256 is (1792 +
    // 1) & 0xFF = 1.
    for (int i = 0; i < size; ++i)
        b[std::size_t(i)] = std::uint8_t((i * 7 + i / 256) & 0xFF);
    return b;
}

} // namespace

class FirmwareUpdateTest : public QObject
{
    Q_OBJECT

private slots:
    void password_onlyTheExactTextIsAccepted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exact") << Password << true;
        // Case matters, even in one letter.
        QTest::newRow("capitals") << "70416KFRPX" << false;
        QTest::newRow("one capital") << "70416kfrpX" << false;
        QTest::newRow("shorter") << "70416kfrp" << false;
        QTest::newRow("longer") << "70416kfrpxx" << false;
        // A trailing blank is not trimmed.
        QTest::newRow("blank after") << "70416kfrpx " << false;
        QTest::newRow("empty") << "" << false;
    }
    void password_onlyTheExactTextIsAccepted()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        Rig r;
        r.connect();
        QCOMPARE(r.update.passwordEntered(typed), accepted);
        if (accepted) {
            // Acceptance writes one frame and moves the stage to Requested.
            QCOMPARE(r.driver.writes(), std::vector<Bytes>{RepeatedEnter});
            QCOMPARE(r.update.stage(), Stage::Requested);
        } else {
            // A refusal shows its text on the second line, writes nothing and leaves the stage
            // Idle.
            QCOMPARE(r.shell.status2(), QStringLiteral("Wprowadzono błędne hasło"));
            QCOMPARE(r.driver.callCount("FT_Write"), 0);
            QCOMPARE(r.update.stage(), Stage::Idle);
        }
    }

    void password_linkDown_refusesTheWindowOrSendsNothing()
    {
        Rig r;
        // With the link down the password window is refused with the no-link text.
        QVERIFY(!r.update.SpeedButton2Click());
        QCOMPARE(r.shell.status2(), QStringLiteral("Brak połączenia z urządzeniem"));
        // The link gone while the window was open: accepted, nothing sent.
        QVERIFY(r.update.passwordEntered(Password));
        QCOMPARE(r.driver.callCount("FT_Write"), 0);
        QVERIFY(!r.update.active());
        // Nothing is left held after the accepted password with no link.
        QVERIFY(!r.link.framesHeld());
    }

    void enterConfirmed_repeatsTheFrameAfterASecond_withoutTimeOut()
    {
        Rig r;
        r.connect();
        QVERIFY(r.update.passwordEntered(Password));
        r.driver.clearWrites();
        // -1 marks that no write was seen.
        qint64 writtenAt = -1;
        r.driver.beforeWrite = [&](const Bytes &) { writtenAt = r.clock.ms; };
        r.receive(MsgFirmwareEnter, {4});
        QCOMPARE(r.driver.writes(), std::vector<Bytes>{RepeatedEnter});
        // The repeated frame goes out only after the clock has moved by AnswerDelayMs through
        // sleepMs.
        QCOMPARE(writtenAt, qint64(FirmwareUpdate::AnswerDelayMs));
        // This send arms no time-out, and the poll stays on.
        QVERIFY(!r.link.timeoutTimer().isEnabled());
        QVERIFY(r.link.usbTimer().isEnabled());
        QVERIFY(r.pumps > 0); // the event loop ran during the wait
        // The confirmation moves the stage to Entered.
        QCOMPARE(r.update.stage(), Stage::Entered);
    }

    void fromCode21On_noOtherFrameLeaves_untilTheUpdateEnds()
    {
        Rig r;
        r.connect();
        QVERIFY(r.update.passwordEntered(Password));
        // Acceptance asks the views to stop their timers, once.
        QCOMPARE(r.viewStops, 1);
        // From the code-21 frame on, the link holds back every other frame.
        QVERIFY(r.link.framesHeld());
        r.driver.clearWrites();
        // A view's poll and a button's request meet a held link.
        r.link.SendFrame(MsgMotorState, {4});
        r.link.SendFrame(MsgIoState, {4});
        // Neither held request reaches the driver.
        QVERIFY(r.driver.writes().empty());
        // A resend of the time-out would still be code 21, not the held requests.
        const auto &tx = r.link.transmitBuffer();
        // The last frame in the transmit buffer is still the code-21 frame.
        QCOMPARE(Bytes(tx.begin(), tx.begin() + r.link.lastFrameLength()), RepeatedEnter);

        r.receive(MsgFirmwareEnter, {4});
        r.dialogs.openAnswers = {r.imageFile(pattern(40))};
        r.receive(MsgFirmwareReady);
        // A request made while the verdict is awaited is held too: after clearing, the second send
        // writes nothing.
        r.link.SendFrame(MsgMotorState, {4});
        r.driver.clearWrites();
        r.link.SendFrame(MsgMotorState, {4});
        QVERIFY(r.driver.writes().empty());

        // The verdict ends the hold and closes the link.
        r.receive(MsgFirmwareDone);
        QVERIFY(!r.link.framesHeld());
        QVERIFY(!r.link.connected());
    }

    void imageRequest_leadInThenEveryByteAlone_inOrder_withoutTrailer()
    {
        Rig r;
        r.connect();
        const Bytes image = pattern(1000);
        std::vector<qint64> writeTimes;
        r.updateWith(image, [&](const Bytes &) { writeTimes.push_back(r.clock.ms); });

        const auto &writes = r.driver.writes();
        // The lead-in plus one write per image byte: 1001 one-byte writes, with nothing after the
        // image.
        QCOMPARE(writes.size(), image.size() + 1);
        QCOMPARE(writes.front(), Bytes{firmware::LeadInByte});
        for (std::size_t i = 0; i < image.size(); ++i)
            QVERIFY2(writes[i + 1] == Bytes{image[i]}, qPrintable(QString::number(i)));
        // A second between the lead-in byte and the image.
        QCOMPARE(writeTimes.at(1) - writeTimes.at(0), qint64(FirmwareUpdate::LeadInGapMs));
        QCOMPARE(r.update.stage(), Stage::AwaitingResult);
        // bytesSent counts image bytes only, 1000 and not 1001.
        QCOMPARE(r.update.bytesSent(), qint64(1000));
        // About 3 % of the gauge, which keeps its length for small images.
        QCOMPARE(r.window.maximum, FirmwareUpdate::MinimumBarMaximum);
        // The bar position equals the image bytes sent.
        QCOMPARE(r.window.position, 1000);
        QCOMPARE(r.window.caption, QStringLiteral("Aktualizacja oprogramowania"));
        QVERIFY(r.shell.windowsLocked());
        QVERIFY(r.link.usbTimer().isEnabled()); // listening again for the verdict
        QVERIFY(!r.link.timeoutTimer().isEnabled());
        // So far the log holds the start line with the fixed time and two rules.
        QCOMPARE(r.window.texts(), (QStringList{"Aktualizacja oprogramowania rozpoczęta: 5.03.2026 o 09:07:03", Rule,
                                                Rule}));
        QCOMPARE(r.shell.status2(), QStringLiteral("Aktualizacja oprogramowania została rozpoczęta"));
    }

    void pollIsOffDuringTheStream()
    {
        Rig r;
        r.connect();
        QList<bool> polling;
        r.updateWith(pattern(10), [&](const Bytes &) { polling << r.link.usbTimer().isEnabled(); });
        // Eleven writes, the lead-in and ten bytes, each made with the poll off.
        QCOMPARE(polling, QList<bool>(11, false));
    }

    void success_reportsTheFilesSizeAndClosesTheLink_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("barMaximum");
        QTest::addColumn<QString>("kilobytes");
        // The rows show the gauge maximum staying at 32500 for these small images and following
        // the size at 40000.
        QTest::newRow("empty") << 0 << 32500 << "0";
        QTest::newRow("one byte") << 1 << 32500 << "1";
        // Kilobytes round up: 30720 bytes give "30", one byte more gives "31", and one byte alone
        // gives "1".
        QTest::newRow("30 KB") << 30 * 1024 << 32500 << "30";
        QTest::newRow("30 KB and a byte") << 30 * 1024 + 1 << 32500 << "31";
        QTest::newRow("larger than the gauge") << 40000 << 40000 << "40";
    }
    void success_reportsTheFilesSizeAndClosesTheLink()
    {
        QFETCH(int, size);
        QFETCH(int, barMaximum);
        QFETCH(QString, kilobytes);
        Rig r;
        r.connect();
        r.updateWith(pattern(size));
        QCOMPARE(r.window.maximum, barMaximum);
        QCOMPARE(r.window.position, size);
        r.receive(MsgFirmwareDone);
        // On success the bar is filled to its maximum.
        QCOMPARE(r.window.position, barMaximum);
        // mid(3) skips the start line and the two rules.
        QCOMPARE(r.window.lines.mid(3),
                 (QList<Line>{{QStringLiteral("    Danych:      ") + kilobytes + " KB", false},
                              {Rule, false},
                              {Success, true}}));
        QCOMPARE(r.shell.status1(), QStringLiteral("Aktualizacja oprogramowania została zakończona"));
        QVERIFY(!r.shell.windowsLocked());
        QVERIFY(!r.link.connected());
        QCOMPARE(r.host.warning2, QStringLiteral("Połączenie zostało zakończone"));
        QVERIFY(!r.update.active());
    }

    void failure_reportsTheElapsedSecondsWithTheLocalesComma()
    {
        Rig r;
        r.connect();
        r.updateWith(pattern(100));
        // The second before the image counted 10 tenths; 113 more pass.
        QCOMPARE(r.link.elapsedTenths(), 10u);
        // Polling is off during the jump, so no poll runs while the timers move.
        r.link.setPolling(false);
        // 11300 ms is 113 tenths; with the 10 counted before, 123 tenths read "12,3 sek.".
        r.timers.advance(11300);
        // Polling is turned back on so the verdict frame can be taken in.
        r.link.setPolling(true);
        QCOMPARE(r.link.elapsedTenths(), 123u);
        r.receive(MsgFirmwareFailed);
        QCOMPARE(r.window.lines.mid(3), (QList<Line>{{QStringLiteral("    Czas:        12,3 sek."), false},
                                                      {Rule, false},
                                                      {Failure, true}}));
        // This first status line differs from the one after a success.
        QCOMPARE(r.shell.status1(), QStringLiteral("Aktualizacja oprogramowania została zakończony"));
        QCOMPARE(r.shell.status2(), QStringLiteral("Połączenie zostało zakończone"));
        QVERIFY(!r.link.connected());
        QVERIFY(!r.shell.windowsLocked());
        // The elapsed timer stops with the failure.
        QVERIFY(!r.link.elapsedTimer().isEnabled());
    }

    void fullOutputQueue_waitsForRoom_andLosesNoByte()
    {
        Rig r;
        r.connect();
        const Bytes image = pattern(300);
        int writesSeen = 0;
        r.updateWith(image, [&](const Bytes &) {
            // The queue fills up twice in the middle of the image.
            if (++writesSeen == 100 || writesSeen == 200)
                r.driver.fillOutputQueue(3);
        });
        // All writes joined must equal the lead-in followed by the image, so retries after a full
        // queue neither drop nor repeat a byte.
        Bytes received;
        for (const Bytes &w : r.driver.writes())
            received.insert(received.end(), w.begin(), w.end());
        Bytes expected{firmware::LeadInByte};
        expected.insert(expected.end(), image.begin(), image.end());
        QCOMPARE(received, expected);
        // 301 byte writes plus 6 more: the count shows three extra FT_Write calls for each of the
        // two fills.
        QCOMPARE(r.driver.callCount("FT_Write"), int(image.size()) + 1 + 6);
        QCOMPARE(r.update.stage(), Stage::AwaitingResult);
        // The link stays up, awaiting the verdict.
        QVERIFY(r.link.connected());
    }

    void writeThatCannotComplete_endsWithTheFailureLine_data()
    {
        QTest::addColumn<bool>("queueStaysFull");
        QTest::newRow("output queue never drains") << true;
        QTest::newRow("write fails") << false;
    }
    void writeThatCannotComplete_endsWithTheFailureLine()
    {
        QFETCH(bool, queueStaysFull);
        Rig r;
        r.connect();
        int writesSeen = 0;
        r.updateWith(pattern(200), [&](const Bytes &) {
            // The 50th write attempt meets a full queue or a failure; the 49 writes before it were
            // the lead-in and 48 image bytes.
            if (++writesSeen == 50) {
                if (queueStaysFull)
                    r.driver.fillOutputQueue(-1);
                else
                    r.driver.setFailure(d2xx::FakeD2xx::Failure::WriteFailure);
            }
        });
        QCOMPARE(r.update.bytesSent(), qint64(48)); // the lead-in byte and 48 image bytes went out
        // The report ends with the failure verdict, and its first line is the time line.
        QCOMPARE(r.window.lines.mid(3).last(), (Line{Failure, true}));
        QVERIFY(r.window.lines.at(3).text.startsWith(QStringLiteral("    Czas:        ")));
        // The window is presented to show the failure.
        QVERIFY(r.window.presented > 0);
        QCOMPARE(r.shell.status2(), WriteFailed);
        // The link is closed, the windows unlocked, the update idle and nothing held.
        QVERIFY(!r.link.connected());
        QVERIFY(!r.shell.windowsLocked());
        QVERIFY(!r.update.active());
        QVERIFY(!r.link.framesHeld());
    }

    void cancelledOrUnreadableFile_leavesTheStationIdleWithTheLinkUp_data()
    {
        QTest::addColumn<QString>("choice");
        // An empty choice scripts no answer for the open dialog.
        QTest::newRow("dialog cancelled") << QString();
        // "missing" is never created, so that path does not exist.
        QTest::newRow("file cannot be opened") << "missing";
        // Neither may hang the station: a pipe would wait for a writer.
        QTest::newRow("named pipe") << "fifo";
        // A folder under a .bin name.
        QTest::newRow("folder") << "folder";
    }
    void cancelledOrUnreadableFile_leavesTheStationIdleWithTheLinkUp()
    {
        QFETCH(QString, choice);
        const bool cancel = choice.isEmpty();
        Rig r;
        r.connect();
        QVERIFY(r.update.passwordEntered(Password));
        r.receive(MsgFirmwareEnter, {4});
        r.driver.clearWrites();
        // Every choice gets ".bin" appended inside the temporary folder.
        const QString path = r.dir.filePath(choice + QStringLiteral(".bin"));
        if (choice == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (choice == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        if (!cancel)
            r.dialogs.openAnswers = {path};
        r.receive(MsgFirmwareReady);
        // Nothing is written, not even the lead-in.
        QVERIFY(r.driver.writes().empty());
        // An error status appears only when a path was given; a cancelled dialog is silent.
        QCOMPARE(r.host.statuses, cancel ? QStringList{} : QStringList{QStringLiteral("Błąd otwarcia pliku")});
        // The transfer window is never set up.
        QCOMPARE(r.window.prepared, 0);
        QVERIFY(!r.shell.windowsLocked());
        QVERIFY(r.link.connected());
        // The station is back at rest: link up and polling, nothing held, the update inactive.
        QVERIFY(r.link.usbTimer().isEnabled());
        QVERIFY(!r.link.framesHeld());
        QVERIFY(!r.update.active());
        // The dialog is asked once, recorded as kind, caption and file filter.
        QCOMPARE(r.dialogs.asked, QStringList{QStringLiteral("open|Aktualizacja oprogramowania|Program (*.bin)")});
    }

    // While the verdict is awaited the transfer window may be hidden by the
    // operator's close or by the link's teardown, which also ends the link,
    // before or after hiding the window. Only the operator's close ends the
    // update quietly; a lost link is a failure that is shown.
    void windowHiddenOrLinkLost_whileWaitingForTheVerdict_data()
    {
        // A space-separated sequence of "hide" and "lose", applied in order.
        QTest::addColumn<QString>("events");
        QTest::addColumn<bool>("failure");
        QTest::newRow("operator closes the window") << "hide" << false;
        QTest::newRow("window hidden, then the link lost") << "hide lose" << true;
        QTest::newRow("link lost, then the window hidden") << "lose hide" << true;
        QTest::newRow("link lost, window left open") << "lose" << true;
    }
    void windowHiddenOrLinkLost_whileWaitingForTheVerdict()
    {
        QFETCH(QString, events);
        QFETCH(bool, failure);
        Rig r;
        r.connect();
        r.updateWith(pattern(20));
        QCOMPARE(r.update.stage(), Stage::AwaitingResult);
        QVERIFY(r.shell.windowsLocked());
        const int linesBefore = int(r.window.lines.size());
        for (const QString &event : events.split(QLatin1Char(' '))) {
            if (event == QLatin1String("hide")) {
                // Marked hidden before the update hears of it, so the test can see whether the
                // update shows it again.
                r.window.shown = false;
                r.update.transferWindowClosed();
            } else {
                // The link is closed first and the update told afterwards.
                r.link.Close();
                r.update.linkLost();
            }
        }
        // Runs any queued work before the checks.
        QCoreApplication::processEvents();

        // Only the lines added by the events are checked.
        const QList<Line> added = r.window.lines.mid(linesBefore);
        if (failure) {
            // Four lines: the error, the time, a rule and the failure verdict.
            QCOMPARE(added.size(), 4);
            QCOMPARE(added[0], (Line{QStringLiteral("Błąd: Połączenie z urządzeniem zostało przerwane"), false, true}));
            QVERIFY(added[1].text.startsWith(QStringLiteral("    Czas:        ")));
            QVERIFY(added[1].text.endsWith(QStringLiteral(" sek.")));
            QCOMPARE(added[2].text, Rule);
            QCOMPARE(added[3], (Line{Failure, true}));
            QVERIFY(r.window.shown); // shown again after whatever hid it
        } else {
            // A quiet end adds no line, leaves the window hidden and keeps the link up.
            QVERIFY(added.isEmpty());
            QVERIFY(!r.window.shown);
            QVERIFY(r.link.connected());
        }
        // In every row the lock, the update, the hold and the elapsed timer all end.
        QVERIFY(!r.shell.windowsLocked());
        QVERIFY(!r.update.active());
        QVERIFY(!r.link.framesHeld());
        QVERIFY(!r.link.elapsedTimer().isEnabled());
    }
};

KV512_TEST_MAIN(FirmwareUpdateTest)
#include "tst_firmwareupdate.moc"
