/*
 * Exercises ProgramTransfer, which writes a program buffer to the device, reads one back, and
 * starts or stops a stored program, all through a fake link that records the code and payload of
 * each sent frame. Tests pass device answers in by hand through rig.ack17 and rig.reply, and a
 * stepped clock makes the elapsed-time line predictable. A write sends a header with code 16, then
 * one block with code 17 after each acknowledgement, then an end frame with code 18. A read
 * requests the header with code 19, then each block with code 20, and finishes with 18. Tests also
 * check the log, the host's status lines and window trace, the window flags, and the return to the
 * idle phase after success, stop, faulty replies or a lost link.
 */
#include "TestMain.h"
#include "TransferFakes.h"

#include "protocol/FrameCodec.h"
#include "program/CommandRecord.h"

using namespace kv512;
using namespace kv512::test;
using Bytes = std::vector<std::uint8_t>;

namespace {

// This status line is expected once for every action attempted while the link is down.
const QString NoLink = QStringLiteral("Brak połączenia z urządzeniem");

// The record bytes are copied into a plain vector so they can be compared with sent payloads.
Bytes recordBytes(const ProgramBuffer &p, int index)
{
    const CommandRecord r = p.record(index);
    return Bytes(r.bytes.begin(), r.bytes.end());
}

Bytes concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A two-command program with both input jumps set, compiled and passed.
void twoCommandProgram(ProgramBuffer &p)
{
    addRecord(p, CmdWaitMs, ControllerMotor, {0, 0, 1, 0xF4});
    addRecord(p, CmdEnd, ControllerMotor);
    InputJumpSetting s1;
    s1.setEnabled(true);
    s1.setLine(2);
    s1.setEdge(1);
    s1.bytes[9] = 0x5A; // reserved bytes travel unchanged
    InputJumpSetting s2;
    s2.setLine(1);
    p.setInputJump(1, s1);
    p.setInputJump(2, s2);
}

// The leading byte 4 is followed by the count with its high byte first, so 999 gives 0x03, 0xE7.
// The 20 settings bytes come next, 23 bytes in all.
Bytes header(int count, const Bytes &settings)
{
    return concat({4, std::uint8_t(count >> 8), std::uint8_t(count & 0xFF)}, settings);
}

// Blocks use the same three-byte prefix with the 1-based block number k, followed by the record
// bytes.
Bytes block(int k, const Bytes &record)
{
    return concat({4, std::uint8_t(k >> 8), std::uint8_t(k & 0xFF)}, record);
}

} // namespace

class TestProgramTransfer : public QObject
{
    Q_OBJECT

private slots:
    void write_twoCommands_sendsHeaderBlocksAndEnd();
    void write_999Commands_countsTo03E7();
    void write_sendsProgramAsHeldAtStart_andRepeatsWithoutCompiling();
    void stopDuringWrite_failsOnce_andNextAckEndsWithoutSuccess();
    void read_threeCommands_fillsBufferAndCountsAtEnd();
    void read_duplicateBlock_doesNotEndReadEarly();
    void read_operatorKeepsProgram_nothingRequested();
    void read_endsWithIndexersProgram_evenIfEditedWhileHidden();
    void stopDuringRead_logsZeroCommands_andRequestsNothingMore();
    void read_faultyReply_endsReadAsFailed_data();
    void read_faultyReply_endsReadAsFailed();
    void read_zeroCommands_completesAtOnce();
    void linkLost_endsTransferCleanly_data();
    void linkLost_endsTransferCleanly();
    void notConnected_refusesEverything();
    void transferRunning_refusesCompileAndRead();
    void runControl_startAndStopProgram();
    void compile_setsWindowForWrite();
    void tenthsTimer_countsFromClock();
};

void TestProgramTransfer::write_twoCommands_sendsHeaderBlocksAndEnd()
{
    TransferRig rig;
    twoCommandProgram(rig.host.program);
    // fromProgram gives controls that match the stored jumps, so no interrupt check fails and
    // Download becomes available.
    rig.transfer.compile(InputJumpControls::fromProgram(rig.host.program));
    QVERIFY(rig.window.downloadAvailable());

    rig.transfer.startWrite();
    QCOMPARE(rig.link.sent.size(), std::size_t(1));
    const Bytes settings = {1, 0, 2, 1, 0, 0, 0, 0, 0, 0x5A, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    QCOMPARE(rig.link.sent[0].code, std::uint8_t(16));
    QCOMPARE(rig.link.sent[0].payload, header(2, settings));
    QCOMPARE(rig.link.sent[0].payload.size(), std::size_t(23));
    QVERIFY(!rig.window.closeAllowed());
    QVERIFY(rig.window.stopAvailable());
    QVERIFY(!rig.window.downloadAvailable());
    // Starting the write disables the host windows once, and the end of the write re-enables them.
    QCOMPARE(rig.host.trace, QStringList{"disable"});
    QCOMPARE(rig.host.status.last(), QStringLiteral("Zapis pamięci EEPROM został rozpoczęty"));
    // Before any block is sent, the log holds the stamp, an empty findings frame between two
    // rules, and the command count.
    QCOMPARE(rig.logTexts(), (QStringList{QStringLiteral("Zapis rozpoczęty: 5.03.2026 o 09:07:03"),
                                          QString(69, '-'), QString(69, '-'),
                                          QStringLiteral("    Rozkazów:    2")}));

    // 6000 + 6000 + 399 ms makes 12399 ms, which the tenths timer truncates to 123 and the log
    // shows as 12,3.
    rig.clock.advance(6000);
    rig.ack17();
    QCOMPARE(rig.link.sent.back().code, std::uint8_t(17));
    // Block k carries record k - 1, and the bar follows the number of blocks sent.
    QCOMPARE(rig.link.sent.back().payload, block(1, recordBytes(rig.host.program, 0)));
    QCOMPARE(rig.window.barPosition(), 1);
    rig.clock.advance(6000);
    rig.ack17();
    QCOMPARE(rig.link.sent.back().payload, block(2, recordBytes(rig.host.program, 1)));
    rig.clock.advance(399);
    rig.ack17();
    QCOMPARE(rig.link.codes(), (Bytes{16, 17, 17, 18}));
    QCOMPARE(rig.link.sent.back().payload, Bytes{4});
    // The end frame as it goes on the wire.
    QCOMPARE(frame::encode(18, 0, rig.link.sent.back().payload),
             (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x12, 0x00, 0x04, 0x03, 0x16}));

    // The time line sits three lines from the end, before the closing rule and the verdict.
    const QList<LogLine> &log = rig.window.log();
    QCOMPARE(log.at(log.size() - 3).text, QStringLiteral("    Czas:        12,3 sek."));
    QCOMPARE(log.at(log.size() - 2).text, QString(69, '-'));
    QCOMPARE(log.last(), (LogLine{QStringLiteral("Programowanie zakończone SUKCESEM"), LogColour::Blue}));
    QCOMPARE(rig.host.status.last(), QStringLiteral("Zapis pamięci EEPROM został zakończony"));
    QCOMPARE(rig.host.trace, (QStringList{"disable", "enable"}));
    QVERIFY(rig.window.closeAllowed());
    QVERIFY(rig.window.downloadAvailable());
    QVERIFY(!rig.window.stopAvailable());
    QCOMPARE(rig.transfer.phase(), ProgramTransfer::Phase::Idle);

    // A stray acknowledgement afterwards changes nothing.
    rig.ack17();
    // When idle, an acknowledgement sends nothing. A stray end reply only re-enables the host
    // windows, which adds a second enable.
    QCOMPARE(rig.link.sent.size(), std::size_t(4));
    rig.reply(18, {4});
    QCOMPARE(rig.host.trace, (QStringList{"disable", "enable", "enable"}));
}

void TestProgramTransfer::write_999Commands_countsTo03E7()
{
    TransferRig rig;
    // Motors cycle through 1 to 3 and each record holds its own index in its last two bytes, so no
    // two records match and a misplaced block would show.
    for (int i = 0; i < 998; ++i)
        addRecord(rig.host.program, CmdGoTo, std::uint8_t(1 + i % 3), {0, 0, std::uint8_t(i >> 8), std::uint8_t(i)});
    addRecord(rig.host.program, CmdEnd, ControllerMotor);
    // Download is enabled directly, because 998 go_to records with no set-up would not pass
    // compilation.
    rig.window.setDownloadAvailable(true);

    rig.transfer.startWrite();
    QCOMPARE(rig.link.sent[0].payload[1], std::uint8_t(0x03));
    QCOMPARE(rig.link.sent[0].payload[2], std::uint8_t(0xE7));
    // The first of these acknowledgements answers the header and each later one a block, so the
    // header plus 999 blocks make 1000 frames. Because sent[0] is the header, sent[500] is block
    // 500.
    for (int i = 0; i < 999; ++i)
        rig.ack17();
    QCOMPARE(rig.link.sent.size(), std::size_t(1000));
    QCOMPARE(rig.link.sent.back().payload, block(999, recordBytes(rig.host.program, 998)));
    QCOMPARE(rig.link.sent[500].payload, block(500, recordBytes(rig.host.program, 499)));
    // This acknowledgement answers block 999, which triggers the end frame.
    rig.ack17();
    QCOMPARE(rig.link.sent.back().code, std::uint8_t(18));
    QCOMPARE(rig.window.barPosition(), 999);
    QCOMPARE(rig.window.log().last().text, QStringLiteral("Programowanie zakończone SUKCESEM"));
}

void TestProgramTransfer::write_sendsProgramAsHeldAtStart_andRepeatsWithoutCompiling()
{
    TransferRig rig;
    twoCommandProgram(rig.host.program);
    rig.transfer.compile({});
    rig.transfer.startWrite();
    // The record is captured before the edit, because the running write must send the program as
    // it stood at startWrite.
    const Bytes first = recordBytes(rig.host.program, 0);
    // The operator hides the window (the main window is usable again) and edits.
    rig.transfer.hideWindow();
    // Byte 2 of record 0 becomes 0x77 and another end is appended, giving three commands.
    rig.host.program.setByteAt(0, 2, 0x77);
    addRecord(rig.host.program, CmdEnd, ControllerMotor);
    rig.ack17();
    QCOMPARE(rig.link.sent.back().payload, block(1, first));
    rig.ack17();
    rig.ack17();
    QCOMPARE(rig.link.codes(), (Bytes{16, 17, 17, 18}));

    // Written: the write may be repeated; the program as it stands now goes.
    QVERIFY(rig.window.downloadAvailable());
    // A repeated write needs no new compile and reads the program afresh, so the header's low
    // count byte is 3.
    rig.transfer.startWrite();
    QCOMPARE(rig.link.sent.back().code, std::uint8_t(16));
    QCOMPARE(rig.link.sent.back().payload[2], std::uint8_t(3));
    for (int i = 0; i < 4; ++i)
        rig.ack17();
    QCOMPARE(rig.link.codes(), (Bytes{16, 17, 17, 18, 16, 17, 17, 17, 18}));
    // sent[4] is the second header, so sent[5] is its block 1. Payload byte 5 is record byte 2
    // after the three-byte prefix, which is the 0x77 written above.
    QCOMPARE(rig.link.sent[5].payload[5], std::uint8_t(0x77));
}

void TestProgramTransfer::stopDuringWrite_failsOnce_andNextAckEndsWithoutSuccess()
{
    TransferRig rig;
    twoCommandProgram(rig.host.program);
    rig.transfer.compile({});
    rig.transfer.startWrite();
    rig.ack17(); // block 1 outstanding
    // 2500 ms gives 25 tenths, logged as 2,5.
    rig.clock.advance(2500);
    // Stop sends code 18 at once and closes the log with the failure verdict, although the reply
    // to block 1 is still due.
    rig.transfer.stopTransfer();
    QCOMPARE(rig.link.codes(), (Bytes{16, 17, 18}));
    const QList<LogLine> &log = rig.window.log();
    QCOMPARE(log.at(log.size() - 3).text, QStringLiteral("    Czas:        2,5 sek."));
    QCOMPARE(log.last(), (LogLine{QStringLiteral("Programowanie zakończone PORAŻKĄ"), LogColour::Blue}));
    QCOMPARE(rig.host.status.last(), QStringLiteral("Zapis pamięci EEPROM został zatrzymany"));
    QCOMPARE(rig.host.trace, (QStringList{"disable", "enable"}));
    QVERIFY(rig.window.closeAllowed());
    QVERIFY(rig.window.stopAvailable()); // until the outstanding reply comes

    // A second press changes nothing.
    rig.transfer.stopTransfer();
    QCOMPARE(rig.link.sent.size(), std::size_t(3));

    const int lines = int(rig.window.log().size());
    // The late acknowledgement sends one more 18 and clears Stop, but adds no log line and no
    // finished status.
    rig.ack17();
    QCOMPARE(rig.link.codes(), (Bytes{16, 17, 18, 18}));
    QCOMPARE(int(rig.window.log().size()), lines);
    QVERIFY(rig.window.downloadAvailable());
    QVERIFY(!rig.window.stopAvailable());
    QVERIFY(!rig.host.status.contains(QStringLiteral("Zapis pamięci EEPROM został zakończony")));
}

void TestProgramTransfer::read_threeCommands_fillsBufferAndCountsAtEnd()
{
    TransferRig rig;
    for (int i = 0; i < 5; ++i)
        addRecord(rig.host.program, CmdStop, 1);
    // Reading first asks the host for a new program ("new"), then disables the host windows. The
    // request with code 19 carries payload {4}.
    rig.transfer.startRead();
    QCOMPARE(rig.host.trace, (QStringList{"new", "disable"}));
    QCOMPARE(rig.link.codes(), Bytes{19});
    QCOMPARE(rig.link.sent[0].payload, Bytes{4});
    QCOMPARE(rig.window.caption(), QStringLiteral("Odczyt programu"));
    QCOMPARE(rig.window.transferMode(), int(KompilacjaModel::ReadMode));
    QVERIFY(rig.window.shown());
    QVERIFY(rig.window.stopAvailable());
    QVERIFY(!rig.window.downloadAvailable());
    QVERIFY(!rig.window.closeAllowed());
    QCOMPARE(rig.host.status.last(), QStringLiteral("Odczyt programu z pamięci EEPROM został rozpoczęty"));
    QCOMPARE(rig.logTexts(), (QStringList{QStringLiteral("Odczyt rozpoczęty: 5.03.2026 o 09:07:03"),
                                          QString(69, '-'), QString(69, '-')}));

    const Bytes settings = {1, 0, 3, 0, 9, 9, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The header's settings go into the input jumps at once and are reloaded into the host. Count
    // 3 sets the bar maximum, and block 1 is requested.
    rig.reply(19, header(3, settings));
    QCOMPARE(rig.host.program.inputJump(1).line(), 3);
    QCOMPARE(rig.host.program.inputJump(1).bytes[4], std::uint8_t(9));
    QVERIFY(rig.host.trace.contains("reload"));
    QCOMPARE(rig.window.barMaximum(), 3);
    QCOMPARE(rig.link.sent.back().code, std::uint8_t(20));
    QCOMPARE(rig.link.sent.back().payload, (Bytes{4, 0, 1}));
    QCOMPARE(frame::encode(20, 0, rig.link.sent.back().payload),
             (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x05, 0x14, 0x00, 0x04, 0x00, 0x01, 0x03, 0x1B}));

    const Bytes recs[3] = {{17, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {8, 2, 0, 0, 1, 0, 0, 0, 0, 0}, {10, 4, 0, 0, 0, 0, 0, 0, 0, 0}};
    // Each block reply requests the next number. Records land in the buffer as they arrive, but
    // the command count stays 0 until the last block.
    rig.reply(20, block(1, recs[0]));
    QCOMPARE(rig.link.sent.back().payload, (Bytes{4, 0, 2}));
    rig.reply(20, block(2, recs[1]));
    QCOMPARE(rig.link.sent.back().payload, (Bytes{4, 0, 3}));
    QCOMPARE(rig.host.program.commandCount(), 0);
    QCOMPARE(recordBytes(rig.host.program, 1), recs[1]);
    QVERIFY(!rig.host.trace.contains("print"));
    // 1234 ms gives 12 tenths, shown as 1,2.
    rig.clock.advance(1234);
    rig.reply(20, block(3, recs[2]));

    QCOMPARE(rig.host.program.commandCount(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(recordBytes(rig.host.program, i), recs[i]);
    QCOMPARE(rig.link.codes(), (Bytes{19, 20, 20, 20, 18}));
    QCOMPARE(rig.link.sent.back().payload, Bytes{4});
    QVERIFY(rig.host.trace.contains("print"));
    // The host windows are re-enabled before the read program is printed.
    QCOMPARE(rig.host.trace.indexOf("enable") < rig.host.trace.indexOf("print"), true);
    // The first three lines are the stamp and the two rules, so the summary starts at index 3.
    QCOMPARE(rig.logTexts().mid(3), (QStringList{QStringLiteral("    Rozkazów:    3"),
                                                 QStringLiteral("    Czas:        1,2 sek."), QString(69, '-'),
                                                 QStringLiteral("Odczyt zakonczony SUKCESEM")}));
    QCOMPARE(rig.window.log().last().colour, LogColour::Blue);
    QCOMPARE(rig.host.status.last(), QStringLiteral("Odczyt pamięci EEPROM został zakończony"));
    QVERIFY(rig.window.closeAllowed());
    QVERIFY(!rig.window.stopAvailable());
    QVERIFY(!rig.window.downloadAvailable());
}

void TestProgramTransfer::read_duplicateBlock_doesNotEndReadEarly()
{
    TransferRig rig;
    rig.transfer.startRead();
    rig.reply(19, header(2, Bytes(20, 0)));
    const Bytes a = {6, 4, 0, 0, 0, 5, 0, 0, 0, 0};
    const Bytes b = {10, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    rig.reply(20, block(1, a));
    rig.reply(20, block(1, a)); // answer to a resent request
    // The repeated block 1 triggers no new request, because block 2 is already requested. The read
    // keeps waiting for block 2 before it ends.
    QCOMPARE(rig.link.codes(), (Bytes{19, 20, 20}));
    QCOMPARE(rig.host.program.commandCount(), 0);
    rig.reply(20, block(2, b));
    QCOMPARE(rig.host.program.commandCount(), 2);
    QCOMPARE(recordBytes(rig.host.program, 1), b);
    QCOMPARE(rig.link.codes(), (Bytes{19, 20, 20, 18}));
}

void TestProgramTransfer::read_endsWithIndexersProgram_evenIfEditedWhileHidden()
{
    TransferRig rig;
    rig.transfer.startRead();
    Bytes settings(20, 0);
    settings[0] = 1;
    settings[2] = 2;
    rig.reply(19, header(2, settings));
    const Bytes a = {6, 4, 0, 0, 0, 5, 0, 0, 0, 0};
    const Bytes b = {10, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    rig.reply(20, block(1, a));
    // The window is hidden (windows enabled again) and the listing edited.
    rig.transfer.hideWindow();
    addRecord(rig.host.program, CmdStop, 2);
    rig.host.program.setInputJump(1, InputJumpSetting{});
    rig.reply(20, block(2, b));
    // Completion installs exactly the two blocks read and the header's input jump, overwriting the
    // edits made while the window was hidden.
    QCOMPARE(rig.host.program.commandCount(), 2);
    QCOMPARE(recordBytes(rig.host.program, 0), a);
    QCOMPARE(recordBytes(rig.host.program, 1), b);
    QCOMPARE(rig.host.program.inputJump(1).line(), 2);
    QVERIFY(rig.host.program.inputJump(1).enabled());
}

void TestProgramTransfer::read_operatorKeepsProgram_nothingRequested()
{
    TransferRig rig;
    addRecord(rig.host.program, CmdEnd, ControllerMotor);
    // With clearAnswer false the host declines to clear the current program, so the read never
    // starts.
    rig.host.clearAnswer = false;
    rig.transfer.startRead();
    QVERIFY(rig.link.sent.empty());
    QCOMPARE(rig.host.program.commandCount(), 1);
    QCOMPARE(rig.transfer.phase(), ProgramTransfer::Phase::Idle);
    QVERIFY(rig.window.closeAllowed());
    QVERIFY(!rig.host.trace.contains("disable"));
}

void TestProgramTransfer::stopDuringRead_logsZeroCommands_andRequestsNothingMore()
{
    TransferRig rig;
    rig.transfer.startRead();
    rig.reply(19, header(3, Bytes(20, 0)));
    rig.reply(20, block(1, Bytes(10, 1))); // block 2 outstanding
    // Stop sends 18 while block 2 is outstanding. The logged count is 0 because nothing was
    // installed.
    rig.transfer.stopTransfer();
    QCOMPARE(rig.link.codes(), (Bytes{19, 20, 20, 18}));
    QCOMPARE(rig.logTexts().at(3), QStringLiteral("    Rozkazów:    0"));
    QCOMPARE(rig.window.log().last(), (LogLine{QStringLiteral("Odczyt zakończony PORAŻKĄ"), LogColour::Blue}));
    QCOMPARE(rig.host.status.last(), QStringLiteral("Odczyt pamięci EEPROM został zatrzymany"));
    QCOMPARE(rig.host.trace.last(), QStringLiteral("enable"));
    QVERIFY(rig.window.closeAllowed());
    QVERIFY(!rig.window.stopAvailable());

    // A late block 2 is neither stored nor answered with a request for block 3.
    rig.reply(20, block(2, Bytes(10, 2)));
    QCOMPARE(rig.link.sent.size(), std::size_t(4));
    QCOMPARE(rig.host.program.commandCount(), 0);
    QVERIFY(!rig.host.trace.contains("print"));
}

void TestProgramTransfer::read_faultyReply_endsReadAsFailed_data()
{
    QTest::addColumn<Bytes>("headerReply");
    QTest::addColumn<Bytes>("blockReply"); // empty: none
    QTest::addColumn<QString>("fault");

    // Counts above 999 are refused from the header alone, including the largest two-byte value
    // 65535.
    QTest::newRow("header announces 1000") << header(1000, Bytes(20, 0)) << Bytes{}
                                           << QStringLiteral("Błąd: Urządzenie zgłasza 1000 rozkazów, dozwolone najwyżej 999");
    QTest::newRow("header announces 65535") << header(65535, Bytes(20, 0)) << Bytes{}
                                            << QStringLiteral("Błąd: Urządzenie zgłasza 65535 rozkazów, dozwolone najwyżej 999");
    // Block numbers must lie between 1 and the announced count, so 0, 4 and 1000 are refused for a
    // count of 3.
    QTest::newRow("block number 0") << header(3, Bytes(20, 0)) << block(0, Bytes(10, 7))
                                    << QStringLiteral("Błąd: Blok rozkazu numer 0 spoza zakresu 1 - 3");
    QTest::newRow("block number beyond the count") << header(3, Bytes(20, 0)) << block(4, Bytes(10, 7))
                                                   << QStringLiteral("Błąd: Blok rozkazu numer 4 spoza zakresu 1 - 3");
    QTest::newRow("block number beyond the buffer") << header(3, Bytes(20, 0)) << block(1000, Bytes(10, 7))
                                                    << QStringLiteral("Błąd: Blok rozkazu numer 1000 spoza zakresu 1 - 3");
    // A header holding only the count, without the 20 settings bytes, is incomplete. So is a block
    // with one record byte after its prefix.
    QTest::newRow("short header") << Bytes{4, 0, 3} << Bytes{} << QStringLiteral("Błąd: Niepełny nagłówek programu");
    QTest::newRow("short block") << header(3, Bytes(20, 0)) << Bytes{4, 0, 1, 8}
                                 << QStringLiteral("Błąd: Niepełny blok rozkazu");
}

void TestProgramTransfer::read_faultyReply_endsReadAsFailed()
{
    QFETCH(Bytes, headerReply);
    QFETCH(Bytes, blockReply);
    QFETCH(QString, fault);

    TransferRig rig;
    // A copy of the buffer taken before the read lets the test prove that a faulty read stores
    // neither records nor settings.
    const ProgramBuffer before = rig.host.program;
    rig.transfer.startRead();
    rig.reply(19, headerReply);
    if (!blockReply.empty())
        rig.reply(20, blockReply);

    QCOMPARE(rig.link.sent.back().code, std::uint8_t(18));
    QCOMPARE(rig.host.program, before); // nothing stored anywhere
    const QList<LogLine> &log = rig.window.log();
    // The fault line is red and is followed immediately by a command count of 0. at is above 0
    // because the stamp line comes first.
    const qsizetype at = log.indexOf(LogLine{fault, LogColour::Red});
    QVERIFY(at > 0);
    QCOMPARE(log.at(at + 1).text, QStringLiteral("    Rozkazów:    0"));
    QCOMPARE(log.last(), (LogLine{QStringLiteral("Odczyt zakończony PORAŻKĄ"), LogColour::Blue}));
    QCOMPARE(rig.host.status.last(), QStringLiteral("Odczyt pamięci EEPROM nie powiódł się"));
    QCOMPARE(rig.host.trace.last(), QStringLiteral("enable"));
    QVERIFY(rig.window.closeAllowed());
    QVERIFY(!rig.window.stopAvailable());
    QCOMPARE(rig.transfer.phase(), ProgramTransfer::Phase::Idle);

    // Later replies are not taken for the read.
    const std::size_t sent = rig.link.sent.size();
    rig.reply(20, block(1, Bytes(10, 7)));
    QCOMPARE(rig.link.sent.size(), sent);
    QCOMPARE(rig.host.program, before);
}

void TestProgramTransfer::read_zeroCommands_completesAtOnce()
{
    TransferRig rig;
    addRecord(rig.host.program, CmdEnd, ControllerMotor);
    rig.transfer.startRead();
    Bytes settings(20, 0);
    settings[10] = 1; // input 2 enabled
    settings[12] = 1;
    // A count of 0 needs no block request, so the read ends at once with 18 after storing the
    // settings. The old end record is gone and input 2 is enabled.
    rig.reply(19, header(0, settings));
    QCOMPARE(rig.link.codes(), (Bytes{19, 18}));
    QCOMPARE(rig.host.program.commandCount(), 0);
    QVERIFY(rig.host.program.inputJump(2).enabled());
    QCOMPARE(rig.window.log().last().text, QStringLiteral("Odczyt zakonczony SUKCESEM"));
    QVERIFY(rig.logTexts().contains(QStringLiteral("    Rozkazów:    0")));
    QVERIFY(rig.host.trace.contains("print"));
    QVERIFY(rig.window.closeAllowed());
}

void TestProgramTransfer::linkLost_endsTransferCleanly_data()
{
    QTest::addColumn<bool>("writing");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("write") << true << QStringLiteral("Programowanie zakończone PORAŻKĄ");
    QTest::newRow("read") << false << QStringLiteral("Odczyt zakończony PORAŻKĄ");
}

void TestProgramTransfer::linkLost_endsTransferCleanly()
{
    QFETCH(bool, writing);
    QFETCH(QString, verdict);
    TransferRig rig;
    twoCommandProgram(rig.host.program);
    if (writing) {
        rig.transfer.compile({});
        rig.transfer.startWrite();
        rig.ack17();
    } else {
        rig.transfer.startRead();
        rig.reply(19, header(2, Bytes(20, 0)));
    }
    const std::size_t sent = rig.link.sent.size();
    rig.link.up = false;
    // linkLost must end either transfer without sending anything, log the broken-link error and a
    // failure verdict, and re-enable the host windows.
    rig.transfer.linkLost();

    QCOMPARE(rig.link.sent.size(), sent);
    QCOMPARE(rig.transfer.phase(), ProgramTransfer::Phase::Idle);
    QCOMPARE(rig.host.trace.last(), QStringLiteral("enable"));
    QVERIFY(rig.window.closeAllowed());
    QVERIFY(!rig.window.stopAvailable());
    // After a lost write Download stays available, while a lost read leaves it off.
    QCOMPARE(rig.window.downloadAvailable(), writing);
    QVERIFY(rig.logTexts().contains(QStringLiteral("Błąd: Połączenie z urządzeniem zostało przerwane")));
    QCOMPARE(rig.window.log().last(), (LogLine{verdict, LogColour::Blue}));

    // A reply that still trickles in is not taken for the transfer.
    rig.link.up = true;
    // With the link back up, late replies still cause no frame to be sent.
    rig.ack17();
    rig.reply(20, block(1, Bytes(10, 3)));
    QCOMPARE(rig.link.sent.size(), sent);
    // A second teardown adds nothing.
    const qsizetype lines = rig.window.log().size();
    rig.transfer.linkLost();
    QCOMPARE(rig.window.log().size(), lines);
}

void TestProgramTransfer::notConnected_refusesEverything()
{
    TransferRig rig;
    twoCommandProgram(rig.host.program);
    rig.transfer.compile({});
    rig.link.up = false;

    // Each refused action adds one NoLink status line and sends nothing.
    rig.transfer.startWrite();
    QCOMPARE(rig.host.status, QStringList{NoLink});
    QVERIFY(rig.window.downloadAvailable());
    QVERIFY(rig.window.closeAllowed());

    // startRead still switches the window to read mode and refuses closing, but it does not clear
    // the program.
    rig.transfer.startRead();
    QCOMPARE(rig.host.status.size(), 2);
    QCOMPARE(rig.window.transferMode(), int(KompilacjaModel::ReadMode));
    QVERIFY(!rig.window.closeAllowed());
    QCOMPARE(rig.host.program.commandCount(), 2); // no New

    rig.transfer.stopTransfer();
    QCOMPARE(rig.host.status.size(), 3);
    QVERIFY(rig.window.closeAllowed());
    QVERIFY(rig.transfer.stopRequested());

    // Without a link, playProgram hides neither the host windows and buttons nor this window.
    rig.transfer.playProgram();
    QCOMPARE(rig.host.status.size(), 4);
    QVERIFY(!rig.host.trace.contains("hideButtons"));
    QVERIFY(rig.window.shown());

    // stopProgram still shows the host buttons, yet none of the five actions reaches the link.
    rig.transfer.stopProgram();
    QCOMPARE(rig.host.status, QStringList(5, NoLink));
    QCOMPARE(rig.host.trace, QStringList{"showButtons"});
    QVERIFY(rig.link.sent.empty());
}

void TestProgramTransfer::transferRunning_refusesCompileAndRead()
{
    TransferRig rig;
    twoCommandProgram(rig.host.program);
    rig.transfer.compile({});
    rig.transfer.startWrite();
    // Hiding the window does not end the write, and while the write runs compile and startRead are
    // each refused with the busy status.
    rig.transfer.hideWindow();
    const qsizetype lines = rig.window.log().size();
    rig.transfer.compile({});
    rig.transfer.startRead();
    QCOMPARE(rig.host.status.count(QStringLiteral("Trwa transmisja programu")), 2);
    QCOMPARE(rig.window.log().size(), lines);
    QCOMPARE(rig.link.codes(), Bytes{16});
    QCOMPARE(rig.host.program.commandCount(), 2);
    // The write carries on normally after the refusals.
    rig.ack17();
    QCOMPARE(rig.link.codes(), (Bytes{16, 17}));
}

void TestProgramTransfer::runControl_startAndStopProgram()
{
    TransferRig rig;
    // The compile shows the window, so the test can then check that playProgram hides it.
    rig.transfer.compile({});
    rig.transfer.playProgram();
    // Starting the program sends code 12 and hides the host's Parameters, Control and Password
    // windows and its buttons.
    QCOMPARE(rig.link.codes(), Bytes{12});
    QCOMPARE(frame::encode(12, 0, rig.link.sent.back().payload),
             (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x0C, 0x00, 0x04, 0x03, 0x10}));
    QVERIFY(!rig.window.shown());
    QCOMPARE(rig.host.trace, (QStringList{"hide Parameters", "hide Control", "hide Password", "hideButtons"}));
    // Stopping sends code 13 and shows the host buttons again, with no status line on success.
    rig.transfer.stopProgram();
    QCOMPARE(frame::encode(13, 0, rig.link.sent.back().payload),
             (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x0D, 0x00, 0x04, 0x03, 0x11}));
    QCOMPARE(rig.host.trace.last(), QStringLiteral("showButtons"));
    QVERIFY(rig.host.status.isEmpty());
}

void TestProgramTransfer::compile_setsWindowForWrite()
{
    TransferRig rig;
    // The window is preset as a read would leave it, so that compile must reset every flag.
    rig.window.setTransferMode(KompilacjaModel::ReadMode);
    rig.window.setCloseAllowed(false);
    rig.window.setStopAvailable(true);
    rig.window.setCaption(QStringLiteral("Odczyt programu"));
    rig.transfer.compile({});
    QCOMPARE(rig.window.transferMode(), int(KompilacjaModel::WriteMode));
    QCOMPARE(rig.window.caption(), QStringLiteral("Kompilacja"));
    QVERIFY(rig.window.closeAllowed());
    QVERIFY(!rig.window.stopAvailable());
    QVERIFY(!rig.window.downloadAvailable()); // empty program
    QVERIFY(rig.window.shown());
    QCOMPARE(rig.window.log().last().text, QStringLiteral("Kompilacja zakończona PORAŻKĄ"));
    QVERIFY(rig.link.sent.empty()); // compiling needs no link

    addRecord(rig.host.program, CmdEnd, ControllerMotor);
    // A program holding only end passes even with the link down. The bar is set to 1 of 1 and no
    // status is posted.
    rig.link.up = false;
    rig.transfer.compile({});
    QVERIFY(rig.window.downloadAvailable());
    QCOMPARE(rig.window.barMaximum(), 1);
    QCOMPARE(rig.window.barPosition(), 1);
    QVERIFY(rig.host.status.isEmpty());
}

void TestProgramTransfer::tenthsTimer_countsFromClock()
{
    SteppedClock clock;
    ClockTenthsTimer timer(clock);
    timer.start();
    // 12300 ms is 123 tenths. Adding 99 ms reaches 12399, still 123, because partial tenths are
    // dropped.
    clock.advance(12'300);
    QCOMPARE(timer.elapsedTenths(), 123u);
    clock.advance(99);
    QCOMPARE(timer.elapsedTenths(), 123u);
    // After stop the count is frozen, and a new start resets it to 0.
    timer.stop();
    clock.advance(5000);
    QCOMPARE(timer.elapsedTenths(), 123u);
    timer.start();
    QCOMPARE(timer.elapsedTenths(), 0u);
}

KV512_TEST_MAIN(TestProgramTransfer)
#include "tst_programtransfer.moc"
