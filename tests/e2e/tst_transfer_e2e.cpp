// The station against the simulated indexer: kv512-sim runs as a process of
// its own on a pseudo-terminal, announced in a private runtime folder, and
// the station reaches it through its Linux serial driver as it would reach
// the indexer on USB. Compile, write, read back, run, stop, and the faults
// of the line (a lost reply, an unplugged device) end to end.
#include "TestMain.h"

#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "app/Main.h"
#include "app/MainEditing.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "link/LinuxSerialD2xx.h"
#include "link/UsbLink.h"
#include "transfer/Kompilacja.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTextBlock>
#include <QToolButton>

#include <memory>

using namespace kv512;

namespace {

// Thirty seconds, the limit for every wait on the simulator and the station.
constexpr int LongWait = 30000;

// The last log line of the compilation window after a successful write; the tests match it with
// endsWith.
const QString WriteSuccess = QStringLiteral("Programowanie zakończone SUKCESEM");
// The last log line after a successful read-back.
const QString ReadSuccess = QStringLiteral("Odczyt zakonczony SUKCESEM");
// Shown in Warning1 or Warning2 once the link has ended.
const QString LinkClosed = QStringLiteral("Połączenie zostało zakończone");

// A command record for one motor with its two 32-bit values a and b.
CommandRecord record(std::uint8_t type, std::uint8_t motor, std::int32_t a = 0, std::int32_t b = 0)
{
    return CommandRecord::make(type, motor, a, b);
}

// A record addressed to the controller, with parameter bytes 1 to 3 set; the flags of enable,
// wait, and output commands go here.
CommandRecord flags(std::uint8_t type, std::uint8_t p1, std::uint8_t p2 = 0, std::uint8_t p3 = 0)
{
    CommandRecord r = record(type, ControllerMotor);
    r.setP(1, p1);
    r.setP(2, p2);
    r.setP(3, p3);
    return r;
}

// A program that drives motor 1 back and forth four times, then switches
// output 1 on and ends; input 1 jumps to the second move on a rising edge.
void composeProgram(ProgramBuffer &b)
{
    // Driver record for motor 1 with b = 200, plus sensor and division bytes.
    CommandRecord drv = record(CmdDriver, 1, 0, 200);
    drv.setP(1, 1);  // left sensor
    drv.setP(3, 0);  // division 8
    drv.setP(4, 8);
    // Nonzero values in both fields of the end record. The read-back comparison checks them byte
    // for byte like every other byte.
    CommandRecord end = record(CmdEnd, ControllerMotor, 0x0BADF00D, -559038737);
    // Thirteen records. The go_to 3000 is command 7, the target of the counter jump and of the
    // corrupt-record 7 test. Command 9, go_to -100, is the target of input 1. The status check
    // expects "13 commands".
    const CommandRecord program[] = {
        drv,
        record(CmdVmin, 1, 500),             // 0,5 rev/s
        record(CmdVmax, 1, 2000),            // 2 rev/s
        record(CmdAmax, 1, 5000),            // 5 rev/s²
        flags(CmdEnable, 1),
        record(CmdCounter, ControllerMotor, 3),
        record(CmdGoTo, 1, 3000),            // line 7
        flags(CmdWaitMotor, 1, 0, 0),
        record(CmdGoTo, 1, -100),
        flags(CmdWaitMotor, 1, 0, 0),
        record(CmdCounterJump, ControllerMotor, 7),
        flags(CmdSetOut, 1, 1),
        end,
    };
    b.clear();
    for (const CommandRecord &r : program) {
        // appendRecord reserves a line for the type and motor, setRecord overwrites it with the
        // full record bytes, and commitAppend makes it count.
        const int at = b.appendRecord(r.type(), r.motor());
        b.setRecord(at, r);
        b.commitAppend();
    }
    InputJumpSetting in1;
    in1.setEnabled(true);
    in1.setLine(9);
    in1.setEdge(1);
    // Left disabled, so input_2_ex must read back unchecked; only its line and the reserved byte
    // are set.
    InputJumpSetting in2;
    in2.setLine(4);
    in2.bytes[9] = 0x5A; // reserved, carried unchanged
    b.setInputJump(1, in1);
    b.setInputJump(2, in2);
}

} // namespace

class TransferE2eTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SimProcess> sim;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<Station> station;
    QByteArray simOutput;

    TFMain &m() { return station->main(); }
    TFKompilacja &window() { return *station->main().FKompilacja; }
    UsbLink &usb() { return m().link->usb(); }
    // Finds the window's transfer buttons by object name; null if no button has that name.
    QToolButton *transferButton(const char *name) { return window().findChild<QToolButton *>(QLatin1String(name)); }

    // One command on the simulator's terminal, answered with `answer`.
    bool simCommand(const QByteArray &line, const QByteArray &answer)
    {
        // Cleared first, so only output after this command can match the answer.
        simOutput.clear();
        if (!sim->command(line))
            return false;
        QElapsedTimer t;
        t.start();
        // Reads the simulator's standard output in 50 ms waits until the answer shows up; false
        // after LongWait, or at once if the command could not be sent.
        while (t.elapsed() < LongWait) {
            sim->process.waitForReadyRead(50);
            simOutput += sim->process.readAllStandardOutput();
            if (simOutput.contains(answer))
                return true;
        }
        return false;
    }

    static QString devicePathOf(const QString &announcement)
    {
        const QStringList lines = test::SimProcess::announcementLines(announcement);
        // The second line of an announcement names the device path; an announcement of fewer lines
        // yields an empty path.
        return lines.size() >= 2 ? lines[1] : QString();
    }

    // The announcement of a device that is plugged in now.
    QString waitForDevice()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < LongWait) {
            for (const QString &name : QDir(sim->devicesDir()).entryList(QDir::Files)) {
                const QString file = sim->devicesDir() + QLatin1Char('/') + name;
                const QString path = devicePathOf(file);
                if (!path.isEmpty() && QFile::exists(path))
                    return file;
            }
            QTest::qWait(20);
        }
        return {};
    }

    void composeAndShow()
    {
        composeProgram(m().buffer);
        // Loads the input-jump widgets from the buffer, so the settings show before the listing is
        // printed.
        m().editing->reloadInputJumpControls();
        m().PrintProgram();
    }

    void connectStation()
    {
        m().ConnectButton->click();
        QVERIFY(usb().connected());
        QCOMPARE(m().led_usb->property("picture").toString(), QStringLiteral("ID_led_play"));
    }

    // Compile and write the program in memory; the write must succeed.
    void compileAndWrite()
    {
        // Compiling finishes inside the click: the log is checked right away, without a wait.
        m().WriteProgramButton->click();
        QVERIFY2(window().logText().endsWith(QStringLiteral("Kompilacja zakończona SUKCESEM")),
                 qPrintable(window().logText()));
        QVERIFY(transferButton("DownloadButton")->isEnabled());
        transferButton("DownloadButton")->click();
        // The main window stays disabled until the write ends; only then does close() return true.
        QVERIFY(!m().isEnabled());
        QTRY_VERIFY2_WITH_TIMEOUT(window().logText().endsWith(WriteSuccess), qPrintable(window().logText()),
                                  LongWait);
        QCOMPARE(m().Warning2->text(), QStringLiteral("Zapis pamięci EEPROM został zakończony"));
        QVERIFY(m().isEnabled());
        QVERIFY(window().close());
    }

    static void compareByteForByte(const ProgramBuffer &got, const ProgramBuffer &want)
    {
        // The command count is compared first, then every record byte, then both input-jump
        // settings. Byte numbers in the messages start at 1.
        QCOMPARE(got.commandCount(), want.commandCount());
        for (int i = 0; i < want.commandCount(); ++i)
            for (int b = 0; b < CommandRecord::Size; ++b)
                QVERIFY2(got.byteAt(i, b) == want.byteAt(i, b),
                         qPrintable(QStringLiteral("record %1 byte %2").arg(i).arg(b + 1)));
        for (int k : {1, 2})
            for (int b = 0; b < InputJumpSetting::Size; ++b)
                QVERIFY2(got.inputJump(k).bytes[std::size_t(b)] == want.inputJump(k).bytes[std::size_t(b)],
                         qPrintable(QStringLiteral("input %1 byte %2").arg(k).arg(b + 1)));
    }

private slots:
    void init()
    {
        sim = std::make_unique<test::SimProcess>();
        QVERIFY(sim->start());
        // The station is built only once the simulator's device exists, so its first Connect can
        // reach it.
        QVERIFY(!waitForDevice().isEmpty());
        // Fresh dialogs, so answers a previous test queued but did not use cannot reach this one.
        dialogs = test::ScriptedDialogs{};
        d2xx::LinuxSerialD2xx::Roots roots;
        roots.virtualFolder = QFile::encodeName(sim->devicesDir()).toStdString();
        station = std::make_unique<Station>(dialogs, std::make_unique<d2xx::LinuxSerialD2xx>(roots));
        m().show();
    }

    void cleanup()
    {
        station.reset();
        // "Sprawdź po zapisie" is remembered: the next station starts without it.
        QSettings(QStringLiteral("kv512"), QStringLiteral("kv512-station")).remove(QLatin1String(TFKompilacja::VerifySettingKey));
        sim.reset(); // stops the simulator, also after a failed check
        simOutput.clear();
    }

    void writeThenReadBack_restoresEveryByte()
    {
        composeAndShow();
        connectStation();
        compileAndWrite();
        // A copy of the buffer as written, for comparison once the read has replaced it.
        const ProgramBuffer written = m().buffer;

        // Read into an emptied station: New asks about the program in
        // memory, which is not to be saved.
        dialogs.yesNoAnswers = {false};
        m().ReadProgramButton->click();
        // Exactly one question: whether to save the program in memory before reading. The answer
        // false discards it.
        QCOMPARE(dialogs.asked.size(), 1);
        QVERIFY(dialogs.asked.first().contains(QStringLiteral("Czy chcesz zapisać bieżący program?")));
        QVERIFY(window().isVisible());
        QTRY_VERIFY2_WITH_TIMEOUT(window().logText().endsWith(ReadSuccess), qPrintable(window().logText()),
                                  LongWait);

        compareByteForByte(m().buffer, written);
        // Whole-buffer equality as well, in case the buffers differ somewhere the byte loops do
        // not reach.
        QVERIFY(m().buffer == written);
        QVERIFY(m().isEnabled());
        QCOMPARE(m().ProgramView->document()->blockCount(), written.commandCount());
        QVERIFY(m().ProgramView->document()->findBlockByNumber(6).text().contains(QStringLiteral("go_to")));
        QVERIFY(m().input_1_ex->isChecked());
        QCOMPARE(m().input_1_line->currentIndex(), 8);
        QCOMPARE(m().input_1_state->currentIndex(), 1);
        QVERIFY(!m().input_2_ex->isChecked());
        QVERIFY(window().close());
    }

    void writeWithVerify_cleanEndsGreen_wornCellEndsRedNamingItsLine()
    {
        composeAndShow();
        connectStation();
        m().WriteProgramButton->click();
        auto *box = window().findChild<QCheckBox *>(QStringLiteral("VerifyCheckBox"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Sprawdź po zapisie"));
        // Unchecked at the start, because cleanup removes the remembered setting.
        QVERIFY(!box->isChecked());
        box->click();
        QVERIFY(window().model().verifyAfterWrite());

        transferButton("DownloadButton")->click();
        QTRY_VERIFY2_WITH_TIMEOUT(window().logText().endsWith(QStringLiteral("Weryfikacja zakończona SUKCESEM")),
                                  qPrintable(window().logText()), LongWait);
        // A successful verification ends the log in green.
        QCOMPARE(window().model().log().last().colour, LogColour::Green);
        QVERIFY(window().logText().contains(WriteSuccess));
        QVERIFY(m().isEnabled());
        QVERIFY(transferButton("DownloadButton")->isEnabled());

        // A worn cell at command 7: acknowledged as written, read back wrong.
        QVERIFY(simCommand("corrupt-record 7", "stored with one bit wrong"));
        transferButton("DownloadButton")->click();
        QTRY_VERIFY2_WITH_TIMEOUT(window().model().log().last().colour == LogColour::Red,
                                  qPrintable(window().logText()), LongWait);
        QVERIFY2(window().logText().endsWith(
                     QStringLiteral("Weryfikacja zakończona PORAŻKĄ: różni się rozkaz 7 (linia 007)")),
                 qPrintable(window().logText()));
        // The log names the line that was read back, with its number padded to three digits.
        QVERIFY(window().logText().contains(QStringLiteral("    Odczytano:   007: go_to")));
        QCOMPARE(m().Warning2->text(), QStringLiteral("Program w pamięci EEPROM różni się od zapisanego"));
        QVERIFY(m().isEnabled());
        QVERIFY(window().close());
    }

    void runAndStop_lampButtonsAndExecutedLine()
    {
        composeAndShow();
        connectStation();
        compileAndWrite();

        m().PlayProgramButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(m().led_prog->property("picture").toString(), QStringLiteral("ID_led_play"),
                                  LongWait);
        QVERIFY(m().programLampOn());
        for (QPushButton *b : m().controlButtons())
            QVERIFY2(b->isHidden(), qPrintable(b->objectName()));
        // The compilation window, closed after the write, stays closed while the program runs.
        QVERIFY(!window().isVisible());

        // The simulator reports every executed line; the listing selects it.
        QPlainTextEdit *view = m().ProgramView;
        QTRY_VERIFY_WITH_TIMEOUT(view->textCursor().hasSelection(), LongWait);
        const QTextCursor cursor = view->textCursor();
        const QTextBlock line = view->document()->findBlock(cursor.selectionStart());
        // The selection starts at the beginning of a block and covers exactly that line's text.
        QCOMPARE(cursor.selectionStart(), line.position());
        QCOMPARE(cursor.selectedText(), line.text());

        m().StopProgramButton->click();
        for (QPushButton *b : m().controlButtons())
            QVERIFY2(!b->isHidden(), qPrintable(b->objectName()));
        QTRY_COMPARE_WITH_TIMEOUT(m().led_prog->property("picture").toString(), QStringLiteral("ID_led_stop"),
                                  LongWait);
        QVERIFY(!m().programLampOn());
        // "firmware" marks the status answer; its program line then has to say that all 13
        // commands are stopped.
        QVERIFY(simCommand("status", "firmware"));
        QVERIFY2(simOutput.contains("program: 13 commands, stopped"), simOutput.constData());
        // The buttons stay shown after the status exchange, once the lamp is off.
        for (QPushButton *b : m().controlButtons())
            QVERIFY2(!b->isHidden(), qPrintable(b->objectName()));
        QVERIFY(usb().connected());
    }

    void write_droppedReplyIsResent()
    {
        composeAndShow();
        connectStation();
        // The simulator leaves out its next reply, which here is the acknowledgement of the
        // header.
        QVERIFY(simCommand("drop 1", "dropping the next 1 replies"));

        // The header's acknowledgement is lost: the header goes again after
        // the reply time-out and the write carries on.
        compileAndWrite();
        // Warning1 shows the resend counter, here one.
        QCOMPARE(m().Warning1->text(), QStringLiteral("Ponowne wysyłanie danych - 1"));
        QVERIFY(usb().connected());

        const ProgramBuffer written = m().buffer;
        dialogs.yesNoAnswers = {false};
        m().ReadProgramButton->click();
        QTRY_VERIFY2_WITH_TIMEOUT(window().logText().endsWith(ReadSuccess), qPrintable(window().logText()),
                                  LongWait);
        // The resent header must not have changed anything: the read-back matches the buffer.
        compareByteForByte(m().buffer, written);
    }

    void write_hangUpTearsDownLinkAndKeepsProgram()
    {
        composeAndShow();
        connectStation();
        // Slow replies keep the write going long enough to pull the plug.
        QVERIFY(simCommand("delay 150", "replies delayed by 150 ms"));

        m().WriteProgramButton->click();
        QVERIFY(transferButton("DownloadButton")->isEnabled());
        const ProgramBuffer before = m().buffer;
        transferButton("DownloadButton")->click();
        // A bar position of 2 or more means the write is under way.
        QTRY_VERIFY_WITH_TIMEOUT(window().model().barPosition() >= 2, LongWait);
        QVERIFY(!m().isEnabled());
        // The compilation window refuses to close while a transfer is running.
        QVERIFY(!window().close());

        QVERIFY(sim->command("hangup"));
        QTRY_VERIFY_WITH_TIMEOUT(!usb().connected(), LongWait);
        // Either warning may carry the closed-link text.
        QVERIFY(m().Warning1->text() == LinkClosed || m().Warning2->text() == LinkClosed);
        QCOMPARE(m().led_usb->property("picture").toString(), QStringLiteral("ID_led_stop"));
        QVERIFY(m().isEnabled());
        // A broken write leaves the station's program untouched.
        QVERIFY(m().buffer == before);
        QVERIFY(!window().logText().contains(WriteSuccess));
        // Once the link has ended, the window may be closed again.
        QVERIFY(window().model().closeAllowed());
        QVERIFY(window().close());
        for (QPushButton *b : m().controlButtons())
            QVERIFY2(!b->isHidden(), qPrintable(b->objectName()));

        // Plugged in again: a new Connect reaches the device and the whole
        // program can be written and read back.
        // The unplugged device is no longer announced.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(sim->devicesDir()).entryList(QDir::Files).isEmpty(), LongWait);
        // Plugging the device in again announces a new device, which waitForDevice then finds.
        QVERIFY(sim->command("plug"));
        QVERIFY(!waitForDevice().isEmpty());
        connectStation();
        // Restores normal reply times so the new write runs at full speed.
        QVERIFY(simCommand("delay 0", "replies delayed by 0 ms"));
        compileAndWrite();
        dialogs.yesNoAnswers = {false};
        m().ReadProgramButton->click();
        QTRY_VERIFY2_WITH_TIMEOUT(window().logText().endsWith(ReadSuccess), qPrintable(window().logText()),
                                  LongWait);
        // The program written over the new link reads back as it was before the hangup.
        compareByteForByte(m().buffer, before);
    }
};

KV512_TEST_MAIN(TransferE2eTest)
#include "tst_transfer_e2e.moc"
