// Compile, EEPROM write and read, program start and stop through the whole
// station: the ten windows, the main window's wiring and the USB link over
// the in-process fake driver, whose replies the tests feed by hand.
#include "TestMain.h"

#include "ScriptedDialogs.h"
#include "app/Main.h"
#include "app/MainEditing.h"
#include "program/ProgramHistory.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "link/FakeD2xx.h"
#include "protocol/FrameCodec.h"
#include "link/UsbLink.h"
#include "program/Listing.h"
#include "transfer/Kompilacja.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QPushButton>
#include <QAction>
#include <QToolButton>

#include <memory>
#include <vector>

using namespace kv512;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Status text expected on Warning2 whenever a device command is refused because there is no link.
const QString NoLink = QStringLiteral("Brak połączenia z urządzeniem");

// One frame decoded from the bytes the station wrote: its code, its status byte and a copy of its
// payload.
struct SentFrame
{
    std::uint8_t code = 0;
    std::uint8_t status = 0;
    Bytes payload;
};

// A station on the fake driver; the test plays the indexer.
struct StationRig
{
    test::ScriptedDialogs dialogs;
    // Not owned. The Station owns the fake driver, so this pointer is valid only between start()
    // and stop().
    d2xx::FakeD2xx *driver = nullptr;
    std::unique_ptr<Station> station;

    TFMain &main() { return station->main(); }
    TFKompilacja &window() { return *station->main().FKompilacja; }
    UsbLink &usb() { return main().link->usb(); }
    // Looks the child up by object name inside the transfer window and returns null when no such
    // child exists.
    template <typename T> T *transferChild(const char *name)
    {
        return window().findChild<T *>(QLatin1String(name));
    }

    void start()
    {
        // The raw pointer is taken before ownership moves into Station, which is why the fake can
        // still be driven afterwards.
        auto fake = std::make_unique<d2xx::FakeD2xx>();
        driver = fake.get();
        station = std::make_unique<Station>(dialogs, std::move(fake));
        // The main window is shown so that the visibility checks on the transfer window have
        // meaning.
        main().show();
    }
    void stop()
    {
        // The station is destroyed first, and the fake driver dies with it, so the pointer is
        // cleared to keep it from dangling.
        station.reset();
        driver = nullptr;
    }

    bool connect()
    {
        main().ConnectButton->click();
        // Writes are cleared after connecting, so bytes sent while connecting never appear in
        // takeFrames().
        driver->clearWrites();
        return usb().connected();
    }

    // Every frame the station has written since the last call.
    std::vector<SentFrame> takeFrames()
    {
        // A fresh Receiver parses everything written since the last clear. putByte returns true
        // once a whole frame is complete. Bytes of an unfinished frame are discarded together with
        // the rest when writes are cleared.
        std::vector<SentFrame> frames;
        frame::Receiver rx;
        for (std::uint8_t b : driver->writtenBytes())
            if (rx.putByte(b))
                frames.push_back({rx.code(), rx.status(), Bytes(rx.payload(), rx.payload() + rx.payloadLength())});
        driver->clearWrites();
        return frames;
    }

    // One frame from the indexer, taken in by one poll of the link.
    void reply(std::uint8_t code, const Bytes &payload, std::uint8_t running = 0)
    {
        // The frame's status byte carries running. A single UsbTimerTimer poll reads it in
        // synchronously, so the station's answer is already written by the time reply() returns.
        driver->feed(frame::encode(code, running, payload));
        usb().UsbTimerTimer();
    }

    QString lastStatus() { return main().Warning2->text(); }
    QStringList logLines() { return window().logText().split(QLatin1Char('\n')); }

    void append(const CommandRecord &r)
    {
        // appendRecord reserves a slot for the type and motor and returns its index. setRecord
        // then overwrites that slot with the whole record, values included, before the append is
        // committed.
        ProgramBuffer &b = main().buffer;
        const int at = b.appendRecord(r.type(), r.motor());
        b.setRecord(at, r);
        b.commitAppend();
    }
    // The program as the operator sees it: listing and input-jump controls
    // drawn from the buffer.
    void showProgram()
    {
        // The input-jump controls are reloaded before the listing is printed. Compiling reads the
        // controls, not the buffer's jump settings.
        main().editing->reloadInputJumpControls();
        main().PrintProgram();
    }
    void compile() { main().WriteProgramButton->click(); }
    bool downloadAvailable() { return transferChild<QToolButton>("DownloadButton")->isEnabled(); }
    void download() { transferChild<QToolButton>("DownloadButton")->click(); }
    void stopTransfer() { transferChild<QToolButton>("StopButton")->click(); }
};

CommandRecord record(std::uint8_t type, std::uint8_t motor, std::int32_t a = 0, std::int32_t b = 0)
{
    return CommandRecord::make(type, motor, a, b);
}

// Bytes from index 4 up to Size are filled with reserved + i. With reserved 0xA0 they become 0xA4,
// 0xA5 and so on. Such non-zero values show whether the bytes travel unchanged.
InputJumpSetting jump(bool enabled, int line, int edge, std::uint8_t reserved = 0)
{
    InputJumpSetting s;
    s.setEnabled(enabled);
    s.setLine(line);
    s.setEdge(edge);
    for (int i = 4; i < InputJumpSetting::Size; ++i)
        s.bytes[std::size_t(i)] = std::uint8_t(reserved + i);
    return s;
}

Bytes recordBytes(const CommandRecord &r)
{
    return Bytes(r.bytes.begin(), r.bytes.end());
}

// head is taken by value, so the tail can be appended to it and returned without touching the
// caller's copy.
Bytes concat(Bytes head, const Bytes &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

} // namespace

// init() and cleanup() build a new station for each test, so no state carries over between tests.
class TransferStationTest : public QObject
{
    Q_OBJECT

    StationRig rig;

    // wait_ms 250 and end, input 1 jumping to line 2 on a rising edge;
    // input 2 off but with reserved bytes that must travel unchanged.
    const CommandRecord waitRecord = record(CmdWaitMs, ControllerMotor, 250, 0x01020304);
    // The values -2 and 77 have no use for End, but the test checks that they are sent and stored
    // unchanged.
    const CommandRecord endRecord = record(CmdEnd, ControllerMotor, -2, 77);
    const InputJumpSetting jump1 = jump(true, 2, 1);
    const InputJumpSetting jump2 = jump(false, 0, 0, 0xA0);

    // Builds the buffer and then shows it. Without showProgram the compiler would read the jump
    // controls as still empty.
    void composeTwoCommands()
    {
        rig.append(waitRecord);
        rig.append(endRecord);
        rig.main().buffer.setInputJump(1, jump1);
        rig.main().buffer.setInputJump(2, jump2);
        rig.showProgram();
    }

    // Compiles the two-command program and starts its write on a live link.
    void startTwoCommandWrite()
    {
        composeTwoCommands();
        QVERIFY(rig.connect());
        rig.compile();
        QVERIFY(rig.downloadAvailable());
        rig.download();
    }

private slots:
    void init() { rig.start(); }
    void cleanup() { rig.stop(); }

    // input1Line -1 leaves the line combo with no selection. With input 1 enabled that must fail
    // compiling, just as an empty program does.
    void compile_reportsInTransferWindow_data()
    {
        QTest::addColumn<bool>("program");
        QTest::addColumn<bool>("input1Enabled");
        QTest::addColumn<int>("input1Line");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("passes");
        QTest::newRow("empty program") << false << false << -1 << "Błąd: Brak kommend" << false;
        QTest::newRow("two commands") << true << false << -1 << QString() << true;
        QTest::newRow("input 1 jump with a line") << true << true << 1 << QString() << true;
        QTest::newRow("input 1 jump without a line")
            << true << true << -1 << "Błąd: Brak zdefiniowanego skoku dla wejścia 1 w trybie przerwania" << false;
    }
    void compile_reportsInTransferWindow()
    {
        QFETCH(bool, program);
        QFETCH(bool, input1Enabled);
        QFETCH(int, input1Line);
        QFETCH(QString, error);
        QFETCH(bool, passes);
        if (program) {
            rig.append(waitRecord);
            rig.append(endRecord);
        }
        // The compiler reads the controls as they are shown.
        rig.main().input_1_ex->setChecked(input1Enabled);
        rig.main().input_1_line->setCurrentIndex(input1Line);

        rig.compile();

        QVERIFY(rig.window().isVisible());
        QCOMPARE(rig.window().findChild<QLabel *>("FormCaption")->text(), QStringLiteral("Kompilacja"));
        const QStringList log = rig.logLines();
        QVERIFY(log.first().startsWith(QStringLiteral("Kompilacja rozpoczęta: ")));
        QVERIFY(log.contains(QStringLiteral("    Rozkazów:    ") + QString::number(program ? 2 : 0)));
        QCOMPARE(log.last(), passes ? QStringLiteral("Kompilacja zakończona SUKCESEM")
                                    : QStringLiteral("Kompilacja zakończona PORAŻKĄ"));
        if (!error.isEmpty())
            QVERIFY2(log.contains(error), qPrintable(rig.window().logText()));
        // A successful compile enables the download button. A failed one leaves the placeholder
        // label visible in its place.
        QCOMPARE(rig.downloadAvailable(), passes);
        QCOMPARE(rig.transferChild<QLabel>("DownloadDumm")->isVisible(), !passes);
        // Compiling needs no indexer and leaves the main window usable.
        QVERIFY(rig.main().isEnabled());
        // No bytes reach the driver, since compiling needs no connection.
        QVERIFY(rig.driver->writes().empty());
    }

    // Traces a whole write. Frame 16 sends the header {4,0,2} followed by both jump settings; its
    // 2 matches the two commands. Each 17 reply {4,0,n} acknowledges block n and prompts block
    // n+1: {4,0,0} brings the wait record and {4,0,1} brings the end record. {4,0,2} closes the
    // write with 18 {4}. The 18 reply sends nothing more. The main window stays disabled until
    // then.
    void download_writesTheProgramFrameByFrame()
    {
        startTwoCommandWrite();

        auto frames = rig.takeFrames();
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].code, std::uint8_t(16));
        QCOMPARE(frames[0].status, std::uint8_t(0));
        const Bytes header = concat(concat({4, 0, 2}, Bytes(jump1.bytes.begin(), jump1.bytes.end())),
                                    Bytes(jump2.bytes.begin(), jump2.bytes.end()));
        QCOMPARE(frames[0].payload, header);
        QVERIFY(!rig.main().isEnabled());
        QVERIFY(!rig.downloadAvailable());
        QVERIFY(rig.transferChild<QToolButton>("StopButton")->isEnabled());
        QCOMPARE(rig.lastStatus(), QStringLiteral("Zapis pamięci EEPROM został rozpoczęty"));

        rig.reply(17, {4, 0, 0});
        frames = rig.takeFrames();
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].code, std::uint8_t(17));
        QCOMPARE(frames[0].payload, concat({4, 0, 1}, recordBytes(waitRecord)));

        rig.reply(17, {4, 0, 1});
        frames = rig.takeFrames();
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].code, std::uint8_t(17));
        QCOMPARE(frames[0].payload, concat({4, 0, 2}, recordBytes(endRecord)));
        QVERIFY(!rig.main().isEnabled());

        rig.reply(17, {4, 0, 2});
        frames = rig.takeFrames();
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].code, std::uint8_t(18));
        QCOMPARE(frames[0].payload, Bytes{4});
        rig.reply(18, {4});
        QVERIFY(rig.takeFrames().empty());

        QCOMPARE(rig.logLines().last(), QStringLiteral("Programowanie zakończone SUKCESEM"));
        QCOMPARE(rig.lastStatus(), QStringLiteral("Zapis pamięci EEPROM został zakończony"));
        QVERIFY(rig.main().isEnabled());
        QVERIFY(rig.downloadAvailable());
        QVERIFY(!rig.transferChild<QToolButton>("StopButton")->isEnabled());
        QCOMPARE(rig.main().buffer.commandCount(), 2);
    }

    // Writes are cleared just before the last acknowledgement, so only the closing frame remains.
    // Its exact bytes are checked as written.
    void download_endFrameBytes()
    {
        startTwoCommandWrite();
        rig.reply(17, {4, 0, 0});
        rig.reply(17, {4, 0, 1});
        rig.driver->clearWrites();
        rig.reply(17, {4, 0, 2});
        QCOMPARE(rig.driver->writtenBytes(), (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x12, 0x00, 0x04, 0x03, 0x16}));
    }

    void notConnected_refusesEveryDeviceCommand_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("write") << "DownloadButton";
        QTest::newRow("read") << "ReadProgramButton";
        QTest::newRow("play") << "PlayProgramButton";
        QTest::newRow("stop program") << "StopProgramButton";
        QTest::newRow("emergency stop") << "StopButton";
    }
    // The program is compiled but never connected. The control buttons are hidden first so the
    // test can see which refusals show them again.
    void notConnected_refusesEveryDeviceCommand()
    {
        QFETCH(QString, button);
        composeTwoCommands();
        rig.compile();
        QVERIFY(rig.downloadAvailable());
        const ProgramBuffer before = rig.main().buffer;
        rig.main().shell.hideControlButtons();

        // The download button belongs to the transfer window, while the other buttons are found in
        // the main window.
        if (button == QLatin1String("DownloadButton"))
            rig.download();
        else
            rig.main().findChild<QPushButton *>(button)->click();

        QCOMPARE(rig.lastStatus(), NoLink);
        QVERIFY(rig.driver->writes().empty());
        QVERIFY(rig.main().isEnabled());
        QVERIFY(rig.main().buffer == before);
        QVERIFY(rig.dialogs.asked.isEmpty()); // no New question without a link
        // Stopping shows the control buttons even without a link; the
        // others leave them as they were.
        const bool stops = button.startsWith(QLatin1String("Stop"));
        QCOMPARE(rig.main().NewButton->isHidden(), !stops);
        if (button == QLatin1String("DownloadButton"))
            QVERIFY(rig.downloadAvailable());
    }

    // Closing is refused for the whole write, including after the last block has gone out. Once
    // the final block is acknowledged and the closing frame has been sent, the window may close
    // even before the 18 reply arrives.
    void transferWindow_refusesCloseWhileWriting()
    {
        startTwoCommandWrite();
        QVERIFY(rig.window().isVisible());
        QVERIFY(!rig.window().close());
        QVERIFY(rig.window().isVisible());

        rig.reply(17, {4, 0, 0});
        rig.reply(17, {4, 0, 1});
        QVERIFY(!rig.window().close());
        rig.reply(17, {4, 0, 2});
        QVERIFY(rig.window().close());
        QVERIFY(!rig.window().isVisible());
    }

    void stopDuringWrite_endsWithoutSuccess()
    {
        startTwoCommandWrite();
        rig.takeFrames();
        rig.reply(17, {4, 0, 0}); // block 1 goes out
        rig.takeFrames();

        // Stopping after block 1 sends only the closing 18 frame, logs failure and frees the main
        // window.
        rig.stopTransfer();
        auto frames = rig.takeFrames();
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].code, std::uint8_t(18));
        QCOMPARE(rig.logLines().last(), QStringLiteral("Programowanie zakończone PORAŻKĄ"));
        QCOMPARE(rig.lastStatus(), QStringLiteral("Zapis pamięci EEPROM został zatrzymany"));
        QVERIFY(rig.main().isEnabled());
        QVERIFY(rig.window().close()); // a stopped write may be closed

        // The reply to the block that was under way sends no further block,
        // ends the write once more and claims no success.
        rig.reply(17, {4, 0, 1});
        frames = rig.takeFrames();
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].code, std::uint8_t(18));
        QVERIFY(rig.downloadAvailable());
        QVERIFY(!rig.transferChild<QToolButton>("StopButton")->isEnabled());
        QVERIFY(!rig.window().logText().contains(QStringLiteral("SUKCESEM")));
        rig.reply(18, {4});
        QVERIFY(rig.takeFrames().empty());
    }

    // Answering no to the save question empties the buffer and the jump controls before anything
    // is asked of the device. Request 19 {4} returns the header {4,0,3} with both jump settings.
    // Each 20 {4,0,k} then fetches record k for k = 1 to 3. The buffer keeps zero commands until
    // the last record arrives, and then 18 closes the read.
    void read_fillsEmptiedStationAndRedrawsListing()
    {
        composeTwoCommands();
        QVERIFY(rig.connect());
        rig.dialogs.yesNoAnswers = {false}; // do not save the program in memory

        rig.main().ReadProgramButton->click();

        QCOMPARE(rig.dialogs.asked.size(), 1);
        QVERIFY(rig.dialogs.asked.first().contains(QStringLiteral("Czy chcesz zapisać bieżący program?")));
        QCOMPARE(rig.main().buffer.commandCount(), 0);
        QVERIFY(!rig.main().input_1_ex->isChecked());
        QVERIFY(rig.window().isVisible());
        QCOMPARE(rig.window().findChild<QLabel *>("FormCaption")->text(), QStringLiteral("Odczyt programu"));
        QVERIFY(!rig.main().isEnabled());
        auto frames = rig.takeFrames();
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].code, std::uint8_t(19));
        QCOMPARE(frames[0].payload, Bytes{4});

        const CommandRecord stored[3] = {record(CmdDriver, 2, 0x01000010, 400), record(CmdGoTo, 2, -100),
                                         record(CmdEnd, ControllerMotor, 0x11223344, 0x55667788)};
        const InputJumpSetting in1 = jump(true, 3, 1, 0x30);
        const InputJumpSetting in2 = jump(true, 1, 0);
        rig.reply(19, concat(concat({4, 0, 3}, Bytes(in1.bytes.begin(), in1.bytes.end())),
                             Bytes(in2.bytes.begin(), in2.bytes.end())));
        for (std::uint8_t k = 1; k <= 3; ++k) {
            frames = rig.takeFrames();
            QCOMPARE(frames.size(), std::size_t(1));
            QCOMPARE(frames[0].code, std::uint8_t(20));
            QCOMPARE(frames[0].payload, (Bytes{4, 0, k}));
            QCOMPARE(rig.main().buffer.commandCount(), 0); // the count comes last
            rig.reply(20, concat({4, 0, k}, recordBytes(stored[k - 1])));
        }
        frames = rig.takeFrames();
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].code, std::uint8_t(18));

        const ProgramBuffer &b = rig.main().buffer;
        QCOMPARE(b.commandCount(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(b.record(i) == stored[i], qPrintable(QString::number(i)));
        QVERIFY(b.inputJump(1) == in1);
        QVERIFY(b.inputJump(2) == in2);
        // Listing, counter and input-jump controls show what was read.
        QString listing;
        // The expected listing is built separately from the buffer and joined by newlines, then
        // compared with what the view shows.
        for (const ListingLine &line : Listing::build(b, rig.main().listingLayout()))
            listing += (listing.isEmpty() ? QString() : QStringLiteral("\n")) + line.text;
        QCOMPARE(rig.main().ProgramView->toPlainText(), listing);
        QCOMPARE(rig.main().ProgramView->document()->blockCount(), 3);
        QCOMPARE(rig.main().comand_counter->text(), Listing::counterText(3));
        QVERIFY(rig.main().input_1_ex->isChecked());
        QCOMPARE(rig.main().input_1_line->currentIndex(), 2);
        QCOMPARE(rig.main().input_1_state->currentIndex(), 1);
        QVERIFY(rig.main().input_2_ex->isChecked());
        QCOMPARE(rig.main().input_2_line->currentIndex(), 0);
        QCOMPARE(rig.logLines().last(), QStringLiteral("Odczyt zakonczony SUKCESEM"));
        QCOMPARE(rig.lastStatus(), QStringLiteral("Odczyt pamięci EEPROM został zakończony"));
        QVERIFY(rig.main().isEnabled());
        QVERIFY(rig.window().close());
    }

    // The program read from the indexer starts a fresh history, and nothing
    // undoes while the read runs.
    void read_startsAFreshHistory()
    {
        // Two End commands are added and one is undone, so both undo and redo have something to
        // work on. Neither may act during the read, and the buffer stays at the 0 commands the
        // read left it with.
        TFMain &m = rig.main();
        QAction *undo = m.editing->undoAction();
        m.CommadnEndButton->click();
        m.CommadnEndButton->click();
        undo->trigger();
        QVERIFY(undo->isEnabled());
        QVERIFY(rig.connect());
        rig.dialogs.yesNoAnswers = {false};
        m.ReadProgramButton->click();
        QVERIFY(!m.isEnabled());
        rig.takeFrames();
        m.editing->redoAction()->trigger();
        undo->trigger();
        QCOMPARE(m.buffer.commandCount(), 0);

        const InputJumpSetting none = jump(false, 0, 0);
        rig.reply(19, concat(concat({4, 0, 1}, Bytes(none.bytes.begin(), none.bytes.end())),
                             Bytes(none.bytes.begin(), none.bytes.end())));
        rig.takeFrames();
        rig.reply(20, concat({4, 0, 1}, recordBytes(record(CmdWaitMs, ControllerMotor, 70))));
        QVERIFY(m.isEnabled());
        QCOMPARE(m.buffer.commandCount(), 1);
        // After the read, both undo and redo are disabled. Undo leaves the single read command
        // with A = 70 in place.
        QVERIFY(!undo->isEnabled());
        QVERIFY(!m.editing->redoAction()->isEnabled());
        undo->trigger();
        QCOMPARE(m.buffer.commandCount(), 1);
        QCOMPARE(m.buffer.readValueA(0), 70);
        QVERIFY(rig.window().close());
    }

    void write_nothingUndoesWhileItRuns()
    {
        TFMain &m = rig.main();
        m.CommadnEndButton->click();
        QVERIFY(rig.connect());
        rig.compile();
        rig.download();
        // Undo is triggered while the main window is disabled by the write. The one End command
        // must stay in the buffer.
        QVERIFY(!m.isEnabled());
        m.editing->undoAction()->trigger();
        QCOMPARE(m.buffer.commandCount(), 1);
    }

    void read_keepsProgramWhenSaveIsNotDone()
    {
        composeTwoCommands();
        QVERIFY(rig.connect());
        const ProgramBuffer before = rig.main().buffer;
        // Yes to saving, then the save dialog is cancelled: nothing is read.
        rig.dialogs.yesNoAnswers = {true};
        rig.main().ReadProgramButton->click();
        QVERIFY(rig.main().buffer == before);
        QVERIFY(rig.takeFrames().empty());
        QVERIFY(rig.main().isEnabled());
        QVERIFY(rig.window().close());
    }

    void play_startsProgramAndLampFollowsRunningFlag()
    {
        composeTwoCommands();
        QVERIFY(rig.connect());
        rig.compile();
        QVERIFY(rig.window().isVisible());

        // Play sends 12 {4}, hides the transfer window, and hides every control button except Play
        // and Stop.
        rig.main().PlayProgramButton->click();
        auto frames = rig.takeFrames();
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].code, std::uint8_t(12));
        QCOMPARE(frames[0].payload, Bytes{4});
        QVERIFY(!rig.window().isVisible());
        for (QPushButton *b : rig.main().controlButtons())
            QVERIFY2(b->isHidden(), qPrintable(b->objectName()));
        QVERIFY(!rig.main().PlayProgramButton->isHidden());
        QVERIFY(!rig.main().StopProgramButton->isHidden());

        // The indexer's running flag lights the program lamp; its line
        // reports select the executed line.
        rig.reply(12, {4}, 1);
        QCOMPARE(rig.main().led_prog->property("picture").toString(), QStringLiteral("ID_led_play"));
        rig.reply(15, {4, 0, 1}, 1);
        const QTextCursor cursor = rig.main().ProgramView->textCursor();
        QCOMPARE(cursor.selectedText(), rig.main().ProgramView->document()->findBlockByNumber(1).text());

        // Stop sends 13 {4} and shows the control buttons at once. The lamp waits for the reply
        // with running 0.
        rig.main().StopProgramButton->click();
        frames = rig.takeFrames();
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].code, std::uint8_t(13));
        QCOMPARE(frames[0].payload, Bytes{4});
        for (QPushButton *b : rig.main().controlButtons())
            QVERIFY2(!b->isHidden(), qPrintable(b->objectName()));
        rig.reply(13, {4}, 0);
        QCOMPARE(rig.main().led_prog->property("picture").toString(), QStringLiteral("ID_led_stop"));
    }

    // The test passes if nothing crashes. windowsClosing releases the transfer while the link is
    // still open. The later Close and the button clicks must then find no transfer to act on.
    void linkClosingDuringShutdown_reachesNoReleasedTransfer()
    {
        startTwoCommandWrite();
        // The station releases the transfer before its link; a close that
        // comes in between must not reach the released transfer.
        rig.main().windowsClosing();
        rig.usb().Close();
        QVERIFY(!rig.usb().connected());
        // Nor does a late click on the transfer buttons.
        for (QPushButton *b : {rig.main().WriteProgramButton, rig.main().ReadProgramButton,
                               rig.main().PlayProgramButton, rig.main().StopProgramButton})
            b->click();
    }

    void linkLostDuringWrite_releasesStation_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("device unplugged") << true;
        QTest::newRow("no reply") << false;
    }
    void linkLostDuringWrite_releasesStation()
    {
        QFETCH(bool, unplugged);
        startTwoCommandWrite();
        const ProgramBuffer before = rig.main().buffer;
        rig.reply(17, {4, 0, 0});
        QVERIFY(!rig.main().isEnabled());

        // An unplug is seen on a single poll. With no reply, three timeout ticks end the link and
        // report that the device does not answer.
        if (unplugged) {
            rig.driver->setFailure(d2xx::FakeD2xx::Failure::Unplugged);
            rig.usb().UsbTimerTimer();
        } else {
            for (int tick = 0; tick < 3; ++tick)
                rig.usb().TimeoutTimerTimer();
            QCOMPARE(rig.lastStatus(), QStringLiteral("Urządzenie nie odpowiada"));
        }

        QVERIFY(!rig.usb().connected());
        // The message saying the connection has ended may appear on either status line.
        QVERIFY(rig.main().Warning1->text() == QStringLiteral("Połączenie zostało zakończone")
                || rig.main().Warning2->text() == QStringLiteral("Połączenie zostało zakończone"));
        QVERIFY(rig.main().isEnabled());
        QVERIFY(rig.main().buffer == before);
        QVERIFY(rig.window().logText().contains(QStringLiteral("Programowanie zakończone PORAŻKĄ")));
        QVERIFY(!rig.window().logText().contains(QStringLiteral("SUKCESEM")));
        QVERIFY(!rig.transferChild<QToolButton>("StopButton")->isEnabled());
        QVERIFY(rig.window().close());

        // A late reply after the loss changes nothing; a new connection can
        // write again.
        rig.driver->setFailure(d2xx::FakeD2xx::Failure::None);
        QVERIFY(rig.connect());
        rig.reply(17, {4, 0, 1});
        QVERIFY(rig.takeFrames().empty());
        rig.compile();
        rig.download();
        const auto frames = rig.takeFrames();
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].code, std::uint8_t(16));
    }
};

KV512_TEST_MAIN(TransferStationTest)
#include "tst_transferstation.moc"
