// The firmware update and the reset end to end: the station on its Linux
// serial driver against the kv512-sim process, whose boot loader writes the
// image it accepted to a file the test compares with the one it chose.
#include "TestMain.h"

#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "app/Main.h"
#include "app/MainFirmware.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "control/FirmwareUpdate.h"
#include "control/Haslo.h"
#include "link/LinuxSerialD2xx.h"
#include "link/UsbLink.h"
#include "protocol/MessageCodes.h"
#include "transfer/Kompilacja.h"
#include "transfer/KompilacjaModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <memory>

using namespace kv512;

namespace {

// Thirty seconds, the limit for every QTRY wait in these tests and for the simulator to come up.
constexpr int LongWait = 30000;
// The last log line of the compilation window after an accepted update; the tests match it with
// endsWith.
const QString Success = QStringLiteral("Aktualizacja oprogramowania zakończona SUKCESEM");
// The last log line after a refused or broken update.
const QString Failure = QStringLiteral("Aktualizacja oprogramowania zakończona PORAŻKĄ");

// Bytes that change within each 256-byte block and from block to block. Because 31 * 256 is a
// multiple of 256, the i / 256 term is what moves each block on: i = 1 gives 31, i = 9 gives 279 &
// 0xFF = 23, i = 256 gives 7937 & 0xFF = 1. A size of 0 gives an empty array.
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + i / 256) & 0xFF);
    return b;
}

} // namespace

class FirmwareE2eTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SimProcess> sim;
    // Answers the station's dialogs from queued values; the file dialog takes its path from
    // openAnswers.
    test::ScriptedDialogs dialogs;
    std::unique_ptr<Station> station;
    // Holds the chosen images and the simulator's accepted.bin; it goes with the test object.
    QTemporaryDir files;

    TFMain &m() { return station->main(); }
    UsbLink &usb() { return m().link->usb(); }
    TFKompilacja &window() { return *station->main().FKompilacja; }
    // Passed to the simulator with --image-file; its boot loader writes the image it accepted
    // here, and the file must not exist when no image was accepted.
    QString acceptedImage() const { return files.filePath(QStringLiteral("accepted.bin")); }

    void startSim(const QStringList &args)
    {
        sim = std::make_unique<test::SimProcess>();
        QVERIFY(sim->start(QStringList{QStringLiteral("--image-file"), acceptedImage()} + args));
        QVERIFY(!sim->waitForAnnouncement().isEmpty());
        d2xx::LinuxSerialD2xx::Roots roots;
        // The Linux serial driver looks for the simulator's announcement in this folder instead of
        // among real devices.
        roots.virtualFolder = QFile::encodeName(sim->devicesDir()).toStdString();
        station = std::make_unique<Station>(dialogs, std::make_unique<d2xx::LinuxSerialD2xx>(roots));
        m().show();
        // The comma expression clicks Connect again on every retry until the link reports
        // connected, so an announcement that is not ready yet only costs a retry.
        QTRY_VERIFY_WITH_TIMEOUT((m().ConnectButton->click(), usb().connected()), LongWait);
    }

    QString imageFile(const QByteArray &bytes)
    {
        // Named by size, so images of different sizes get different paths within one run.
        const QString path = files.filePath(QStringLiteral("image%1.bin").arg(bytes.size()));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }

    void enterPassword()
    {
        // The second speed button opens the password dialog. The right password followed by Return
        // must close it; after that the update runs with the path queued in dialogs.openAnswers.
        m().SpeedButton2->click();
        TFPass &pass = *station->main().FPass;
        QVERIFY(pass.isVisible());
        pass.Edit->setText(QStringLiteral("70416kfrpx"));
        QTest::keyClick(pass.Edit, Qt::Key_Return);
        QVERIFY(pass.isHidden());
    }

private slots:
    // Removing accepted.bin stops one test's image from reaching the next test's checks on that
    // file.
    void cleanup()
    {
        station.reset();
        sim.reset();
        QFile::remove(acceptedImage());
    }

    // At the wire's pace, with a poller asking for the motor state every
    // 30 ms from the password on, as an open view would: the loader takes
    // exactly the file, nothing else.
    void update_pacedImage_receivedExactly_linkClosed()
    {
        startSim({QStringLiteral("--pace")});
        const QByteArray image = pattern(30 * 1024);
        dialogs.openAnswers = {imageFile(image)};

        QTimer poller;
        int polls = 0;
        QObject::connect(&poller, &QTimer::timeout, [&] {
            ++polls;
            // A motor-state request on the same link as the image stream, sent with each poller
            // tick.
            usb().SendFrame(MsgMotorState, {4});
        });
        enterPassword();
        poller.start(30);
        QTRY_VERIFY2_WITH_TIMEOUT(window().logText().endsWith(Success), qPrintable(window().logText()), LongWait);
        poller.stop();
        // At 30 ms a tick, more than 50 polls means the timer fired for at least 1.5 s while the
        // update was running.
        QVERIFY(polls > 50); // the event loop ran through the waits and the stream

        QFile accepted(acceptedImage());
        QVERIFY(accepted.open(QIODevice::ReadOnly));
        const QByteArray received = accepted.readAll();
        // The sizes are compared first so that a length mismatch fails with both lengths shown.
        QCOMPARE(received.size(), image.size());
        QVERIFY(received == image);

        // The log reports the size in KB: 30 * 1024 bytes is shown as 30 KB.
        QVERIFY(window().logText().contains(QStringLiteral("    Danych:      30 KB")));
        QVERIFY(!usb().connected());
        QCOMPARE(m().Warning1->text(), QStringLiteral("Aktualizacja oprogramowania została zakończona"));
        QCOMPARE(m().Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
        QVERIFY(m().isEnabled());
    }

    void update_imageTheLoaderRefuses_reportedAndLinkClosed_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        // 32769 is one byte over the loader's limit; the other row sends nothing at all.
        QTest::newRow("over the loader's 32768 bytes") << 32769;
    }
    void update_imageTheLoaderRefuses_reportedAndLinkClosed()
    {
        QFETCH(int, size);
        startSim({});
        dialogs.openAnswers = {imageFile(pattern(size))};
        enterPassword();
        QTRY_VERIFY2_WITH_TIMEOUT(window().logText().endsWith(Failure), qPrintable(window().logText()), LongWait);
        QVERIFY(window().logText().contains(QStringLiteral("    Czas:        ")));
        // A refused image leaves no accepted.bin behind.
        QVERIFY(!QFile::exists(acceptedImage()));
        QVERIFY(!usb().connected());
        QCOMPARE(m().Warning1->text(), QStringLiteral("Aktualizacja oprogramowania została zakończony"));
        QCOMPARE(m().Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
        QVERIFY(m().isEnabled());
    }

    // The simulator stopped the moment the image is out, so its verdict
    // never comes, then killed: the link ends while the station awaits the
    // verdict, and the operator is shown that the update failed.
    void update_simulatorStoppedAndKilledAtTheVerdict_reportedAsFailure()
    {
        startSim({});
        const QByteArray image = pattern(1000);
        dialogs.openAnswers = {imageFile(image)};
        // The pid is taken while the process runs; it is needed for kill() below.
        const pid_t simPid = pid_t(sim->process.processId());
        bool stopped = false;
        // The stopped flag makes sure SIGSTOP is sent only once, at the first bar report that
        // equals the image size. The window is the context object, so the connection ends when the
        // window is destroyed.
        QObject::connect(&window().model(), &KompilacjaModel::barChanged, &window(), [&](int position, int) {
            if (position == image.size() && !stopped)
                stopped = ::kill(simPid, SIGSTOP) == 0;
        });
        enterPassword();
        QTRY_VERIFY_WITH_TIMEOUT(stopped, LongWait);
        // Wait until the station has sent everything and now expects the loader's verdict.
        QTRY_COMPARE_WITH_TIMEOUT(m().firmware->update().stage(), FirmwareUpdate::Stage::AwaitingResult, LongWait);
        // Longer than the loader's quiet time: a running simulator would have answered.
        QTest::qWait(2000);
        // A stopped simulator still holds its pty open: the station keeps waiting with the link up
        // and the main window disabled.
        QVERIFY(!m().isEnabled());
        QVERIFY(usb().connected());

        // Killing the process closes its pty, which is what ends the link.
        QVERIFY(sim->stop(SIGKILL));
        QTRY_VERIFY2_WITH_TIMEOUT(window().logText().endsWith(Failure), qPrintable(window().logText()), LongWait);
        const QStringList log = window().logText().split(QLatin1Char('\n'));
        // The log ends with the error, the time, a rule of 69 dashes and the verdict. With
        // endsWith(Failure) the verdict is at size - 1, so the error is at size - 4.
        QCOMPARE(log.at(log.size() - 4), QStringLiteral("Błąd: Połączenie z urządzeniem zostało przerwane"));
        QVERIFY(log.at(log.size() - 3).startsWith(QStringLiteral("    Czas:        ")));
        QVERIFY(log.at(log.size() - 3).endsWith(QStringLiteral(" sek.")));
        QCOMPARE(log.at(log.size() - 2), QString(69, QLatin1Char('-')));
        QTRY_VERIFY_WITH_TIMEOUT(window().isVisible(), LongWait);
        QVERIFY(!usb().connected());
        QCOMPARE(m().Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
        QVERIFY(m().isEnabled());
        QVERIFY(!m().firmware->update().active());
        QVERIFY(!QFile::exists(acceptedImage()));
    }

    void reset_answeredWithTheReadyMessage()
    {
        startSim({});
        // The first speed button sends the reset; the ready message from the simulator sets this
        // text.
        m().SpeedButton1->click();
        QTRY_COMPARE_WITH_TIMEOUT(m().Warning2->text(), QStringLiteral("Połączenie zostało nawiązane poprawnie"),
                                  LongWait);
        QVERIFY(usb().connected());
        // No reply time-out is left running once the ready message has arrived.
        QVERIFY(!usb().timeoutTimer().isEnabled());
    }
};

KV512_TEST_MAIN(FirmwareE2eTest)
#include "tst_firmware_e2e.moc"
