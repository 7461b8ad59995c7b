/*
 * Drives the indexer simulator through SimHarness by sending request frames and checking the
 * decoded replies, the raw wire bytes and the simulator's state (motors, outputs, EEPROM, program
 * runner, loader). Each test builds a fresh harness, so no state carries over between tests.
 * Data-driven pairs list catalogue requests with their exact replies, and requests that must be
 * ignored with no side effects. Fault hooks (dropped replies, a faulty record, a corrupted
 * checksum, reply delay, noise) and paced mode, where each byte takes 90 us on the wire, are
 * checked for exact counts and timing. Calls to frames() whose result is unused clear earlier
 * replies, so the next check sees only new ones.
 */
#include "TestMain.h"

#include "SimHarness.h"

#include <QTemporaryDir>

using namespace kv512;
using namespace kv512::test;

Q_DECLARE_METATYPE(Bytes)

namespace {

// Zero filler for fixed-length payload tails, e.g. the 18 bytes after the echoed byte in a motor
// state reply.
Bytes zeros(int n) { return Bytes(std::size_t(n), 0); }

// Joins byte lists in order; used to put a block prefix such as {4, 0, 1} before a 10-byte record.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

class SimProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    // The first payload byte is 4 except in motor register writes, where it selects motor 1 to 3;
    // every reply echoes it.
    void request_getsReplyOfCatalogue_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<Bytes>("request");
        QTest::addColumn<int>("replyCode");
        QTest::addColumn<Bytes>("reply");

        // A motor state reply is 19 bytes: the echoed byte plus six 3-byte fields. An io state
        // reply is 18 bytes.
        QTest::newRow("1 motor state") << 1 << Bytes{4} << 1 << concat({{4}, zeros(18)});
        QTest::newRow("2 io state") << 2 << Bytes{4} << 2 << concat({{4}, zeros(17)});
        // Output numbers run to 9 and include the relays: relay 1 is number 8 and relay 2 is
        // number 9, as the io state test shows.
        QTest::newRow("3 output 5 on") << 3 << Bytes{4, 5, 1} << 3 << Bytes{4, 5, 1};
        QTest::newRow("3 relay 2 off") << 3 << Bytes{4, 9, 0} << 3 << Bytes{4, 9, 0};
        QTest::newRow("4 velocity mode") << 4 << Bytes{2, 2, 0, 0, 0} << 4 << Bytes{2, 2, 0, 0, 0};
        // Register values are 32-bit big-endian after the motor byte. A minimum speed of 0 is
        // stored and echoed as 1.
        QTest::newRow("5 vmin 0 taken as 1") << 5 << Bytes{1, 0, 0, 0, 0} << 5 << Bytes{1, 0, 0, 0, 1};
        // 0x00001000 is 4096, above the limit, so the echo carries 0x000007FF, which is 2047.
        QTest::newRow("6 vmax clamped to 2047") << 6 << Bytes{3, 0, 0, 0x10, 0} << 6 << Bytes{3, 0, 0, 0x07, 0xFF};
        QTest::newRow("7 amax 9") << 7 << Bytes{1, 0, 0, 0, 9} << 7 << Bytes{1, 0, 0, 0, 9};
        // 0xFFFFFEC6 is -314 in two's complement; negative speeds come back unchanged.
        QTest::newRow("8 vdest -314") << 8 << Bytes{2, 0xFF, 0xFF, 0xFE, 0xC6} << 8 << Bytes{2, 0xFF, 0xFF, 0xFE, 0xC6};
        // 0x007FFFFF is the largest 24-bit signed value, and it is accepted as is.
        QTest::newRow("9 xdest max") << 9 << Bytes{3, 0, 0x7F, 0xFF, 0xFF} << 9 << Bytes{3, 0, 0x7F, 0xFF, 0xFF};
        QTest::newRow("28 jog up 500") << 28 << Bytes{3, 0, 0, 1, 0xF4} << 28 << Bytes{3, 0, 0, 1, 0xF4};
        QTest::newRow("29 jog down 10") << 29 << Bytes{1, 0, 0, 0, 10} << 29 << Bytes{1, 0, 0, 0, 10};
        QTest::newRow("11 firmware version") << 11 << Bytes{4} << 11 << Bytes{4, 2, 15};
        QTest::newRow("12 start, nothing stored") << 12 << Bytes{4} << 12 << Bytes{4};
        QTest::newRow("13 stop") << 13 << Bytes{4} << 13 << Bytes{4};
        // A write header is the 3-byte block prefix plus 20 bytes. It is answered by code 17 with
        // block 0, the same code that acknowledges data blocks.
        QTest::newRow("16 header acknowledged by 17") << 16 << concat({{4, 0, 0}, zeros(20)}) << 17 << Bytes{4, 0, 0};
        // A data block carries a 10-byte record after the prefix that holds its block number, here
        // 1.
        QTest::newRow("17 block 1 acknowledged") << 17 << concat({{4, 0, 1}, zeros(10)}) << 17 << Bytes{4, 0, 1};
        QTest::newRow("18 end of transfer") << 18 << Bytes{4} << 18 << Bytes{4};
        QTest::newRow("19 header block") << 19 << Bytes{4} << 19 << concat({{4, 0, 0}, zeros(20)});
        // Block 999 is 0x03E7, the highest number accepted; with nothing stored the reply holds
        // ten zero bytes.
        QTest::newRow("20 command block 999") << 20 << Bytes{4, 0x03, 0xE7} << 20 << concat({{4, 0x03, 0xE7}, zeros(10)});
        QTest::newRow("21 update mode") << 21 << Bytes{4} << 21 << Bytes{4};
        QTest::newRow("22 reset") << 22 << Bytes{4} << 22 << Bytes{4};
    }
    // Each request goes to a fresh simulator, which must answer with exactly one frame of status
    // 0.
    void request_getsReplyOfCatalogue()
    {
        QFETCH(int, code);
        QFETCH(Bytes, request);
        QFETCH(int, replyCode);
        QFETCH(Bytes, reply);

        SimHarness h;
        h.send(code, request);
        const auto frames = h.frames();
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].code, replyCode);
        QCOMPARE(frames[0].status, 0);
        QCOMPARE(frames[0].payload, reply);
    }

    void reply_isExactFrameOnTheWire()
    {
        SimHarness h;
        h.send(11, {4});
        // After three 0xFF sync bytes come 0x0005, code 0x0B, status 0 and the payload 4, 2, 15.
        // The last two bytes are the big-endian sum, and that sum includes the sync bytes.
        const Bytes expected{0xFF, 0xFF, 0xFF, 0x00, 0x05, 0x0B, 0x00, 0x04, 0x02, 0x0F,
                             0x03, 0x22}; // sum of the first ten bytes: 0x322
        QCOMPARE(h.sim.takeOutput(), expected);
    }

    void motorState_reportsPositionsAndSpeedRegisters()
    {
        SimHarness h;
        // Motor 2 gets a target position and motor 3 a running speed; two seconds of simulated
        // time pass before the state is read.
        h.send(9, {2, 0xFF, 0xFF, 0xFF, 0x9C}); // motor 2 to -100
        h.send(8, {3, 0, 0, 0, 100});           // motor 3 at speed register 100
        h.sim.step(2000);
        // Discards the replies to the two register writes.
        h.frames();
        h.send(1, {4});
        const auto f = h.framesOf(1);
        QCOMPARE(f.size(), 1);
        const Bytes &p = f[0].payload;
        QCOMPARE(int(p.size()), 19);
        // Positions for motors 1 to 3 take bytes 1 to 9, three bytes per motor, so motor 2 sits in
        // bytes 4 to 6. The speed registers follow in bytes 10 to 18.
        QCOMPARE(Bytes(p.begin() + 4, p.begin() + 7), (Bytes{0xFF, 0xFF, 0x9C}));  // -100, 24 bits
        QCOMPARE(Bytes(p.begin() + 13, p.begin() + 16), (Bytes{0, 0, 0}));       // motor 2 stands
        QCOMPARE(Bytes(p.begin() + 16, p.begin() + 19), (Bytes{0, 0, 100}));      // motor 3 runs
        // A positive speed register moves the counter upward.
        QVERIFY(h.sim.motor(3).positionCounter() > 0);

        h.send(8, {3, 0xFF, 0xFF, 0xFF, 0x9C}); // -100: the 12-bit field reads 3996
        h.sim.step(2000);
        h.frames();
        h.send(1, {4});
        const Bytes q = h.framesOf(1).value(0).payload;
        // The speed field carries the register's 12-bit value, 0x0F9C, not a sign-extended 24-bit
        // one.
        QCOMPARE(Bytes(q.begin() + 16, q.begin() + 19), (Bytes{0, 0x0F, 0x9C}));
    }

    void ioState_reportsOutputsRelaysInputsRunStop()
    {
        SimHarness h;
        // Outputs 7 and 8 are switched on; number 8 shows up as relay 1.
        h.send(3, {4, 7, 1});
        h.send(3, {4, 8, 1});
        h.sim.setInput(1, true);
        h.sim.setInput(6, true);
        h.sim.setInput(sim::IndexerSim::InputStop, true);
        h.frames();
        h.send(2, {4});
        const auto f = h.framesOf(2);
        QCOMPARE(f.size(), 1);
        // In the 17 bytes after the echo, outputs 1 to 9 sit at indices 0 to 8, input n sits at
        // index 8 + n, and the stop input sits at index 16.
        Bytes lamps(17, 0);
        lamps[6] = 1;  // output 7
        lamps[7] = 1;  // relay 1
        lamps[9] = 1;  // input 1
        lamps[14] = 1; // input 6
        lamps[16] = 1; // STOP
        QCOMPARE(Bytes(f[0].payload.begin() + 1, f[0].payload.end()), lamps);
    }

    // Rows cover short payloads, out-of-range motor, output and block numbers, and codes with no
    // handler. Every row must be dropped silently.
    void invalidRequest_getsNoReplyAndChangesNothing_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<Bytes>("request");

        QTest::newRow("1 empty payload") << 1 << Bytes{};
        QTest::newRow("3 short") << 3 << Bytes{4, 1};
        QTest::newRow("3 output 10") << 3 << Bytes{4, 10, 1};
        QTest::newRow("5 short") << 5 << Bytes{1, 0, 0, 0};
        QTest::newRow("5 motor 0") << 5 << Bytes{0, 0, 0, 0, 5};
        QTest::newRow("9 motor 4") << 9 << Bytes{4, 0, 0, 0, 5};
        QTest::newRow("9 short") << 9 << Bytes{1, 0, 0, 5};
        QTest::newRow("28 short") << 28 << Bytes{1, 0, 0, 1};
        // A header needs 23 bytes in all; 22 is rejected.
        QTest::newRow("16 short header") << 16 << concat({{4, 0, 1}, zeros(19)});
        // A count of 1000 (0x03E8) is one above the 999-block limit.
        QTest::newRow("16 count 1000") << 16 << concat({{4, 0x03, 0xE8}, zeros(20)});
        QTest::newRow("17 short block") << 17 << concat({{4, 0, 1}, zeros(9)});
        // Block numbers start at 1; block 0 belongs to the header.
        QTest::newRow("17 block 0") << 17 << concat({{4, 0, 0}, Bytes(10, 7)});
        QTest::newRow("17 block 1000") << 17 << concat({{4, 0x03, 0xE8}, Bytes(10, 7)});
        QTest::newRow("20 short") << 20 << Bytes{4, 0};
        QTest::newRow("20 block 0") << 20 << Bytes{4, 0, 0};
        QTest::newRow("unknown 0") << 0 << Bytes{4};
        QTest::newRow("unknown 10") << 10 << Bytes{4};
        QTest::newRow("unknown 14") << 14 << Bytes{4};
        QTest::newRow("unknown 15") << 15 << Bytes{4};
        QTest::newRow("unknown 23") << 23 << Bytes{4};
        QTest::newRow("unknown 26") << 26 << Bytes{4};
        QTest::newRow("unknown 27") << 27 << Bytes{4};
        QTest::newRow("unknown 30") << 30 << Bytes{4};
        QTest::newRow("unknown 255") << 255 << Bytes{4};
    }
    void invalidRequest_getsNoReplyAndChangesNothing()
    {
        QFETCH(int, code);
        QFETCH(Bytes, request);

        SimHarness h;
        // A stored program and default registers give a known state, so any change the rejected
        // request makes shows up.
        sim::Eeprom before = program({record(10, 4)});
        h.sim.setEeprom(before);
        h.send(code, request);
        // Half a second lets any motion or delayed reply the request might have started come
        // through.
        h.sim.step(500);
        QVERIFY(h.frames().isEmpty());
        QVERIFY(h.sim.eeprom() == before);
        for (int m = 1; m <= 3; ++m) {
            QVERIFY(!h.sim.motor(m).busy());
            // vmin stays at its starting value of 1 in each motor.
            QCOMPARE(h.sim.motor(m).vmin, 1);
        }
        for (int o = 1; o <= 9; ++o)
            QVERIFY(!h.sim.output(o));
        QVERIFY(!h.sim.running());
        QCOMPARE(h.sim.loader(), sim::IndexerSim::Loader::Off);

        // The line is still in step: the next request is answered.
        h.send(11, {4});
        QCOMPARE(h.frames().size(), 1);
    }

    void badChecksum_getsNoReply_nextFrameAnswered()
    {
        SimHarness h;
        // A valid frame that would move motor 1, with its last checksum byte made off by one.
        Bytes bad = frame::encode(9, 0, {1, 0, 0, 3, 0xE8});
        bad.back() = std::uint8_t(bad.back() + 1);
        h.sim.receive(bad);
        h.sim.step(100);
        QVERIFY(h.frames().isEmpty());
        QVERIFY(!h.sim.motor(1).busy());

        // Bytes that are not a frame must be skipped until the next sync sequence.
        h.sim.receive(Bytes{0x12, 0xFF, 0x00}); // noise before a frame
        h.send(11, {4});
        const auto f = h.frames();
        QCOMPARE(f.size(), 1);
        QCOMPARE(f[0].code, 11);
    }

    void frameFedBytewise_answeredOnce()
    {
        SimHarness h;
        const Bytes f = frame::encode(2, 0, {4});
        // No reply may start before the frame's last byte is in. One full frame yields one reply,
        // not one per byte.
        for (auto b : f) {
            QVERIFY(h.sim.takeOutput().empty());
            h.sim.receive(&b, 1);
        }
        QCOMPARE(h.frames().size(), 1);
    }

    void writeTransfer_thenRead_returnsBlocksByteForByte()
    {
        QTemporaryDir dir;
        // The state subfolder does not exist yet, and the EEPROM file must be there once code 18
        // is answered.
        const std::string path = (dir.path() + "/state/eeprom.bin").toStdString();
        SimHarness h(path);
        const auto r1 = record(17, 1, 0x00000008, 200);
        const auto r2 = record(10, 4);
        // Bytes 1 and 2 give a count of 2 blocks. The whole header is stored as sent and returned
        // unchanged by code 19.
        Bytes header{4, 0, 2, 1, 0, 2, 1, 9, 8, 7, 6, 5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
        h.send(16, header);
        QCOMPARE(h.framesOf(17).value(0).payload, (Bytes{4, 0, 0}));
        h.send(17, concat({{4, 0, 1}, Bytes(r1.begin(), r1.end())}));
        QCOMPARE(h.framesOf(17).value(0).payload, (Bytes{4, 0, 1}));
        h.send(17, concat({{4, 0, 2}, Bytes(r2.begin(), r2.end())}));
        QCOMPARE(h.framesOf(17).value(0).payload, (Bytes{4, 0, 2}));
        h.send(18, {4});
        QCOMPARE(h.framesOf(18).size(), 1);
        QVERIFY(QFile::exists(QString::fromStdString(path)));

        // Reading back: code 19 returns the header, and code 20 with a block number returns that
        // block with its prefix.
        h.send(19, {4});
        QCOMPARE(h.framesOf(19).value(0).payload, header);
        h.send(20, {4, 0, 1});
        QCOMPARE(h.framesOf(20).value(0).payload, concat({{4, 0, 1}, Bytes(r1.begin(), r1.end())}));
        h.send(20, {4, 0, 2});
        QCOMPARE(h.framesOf(20).value(0).payload, concat({{4, 0, 2}, Bytes(r2.begin(), r2.end())}));
    }

    void write999_countAndLastBlockNumber()
    {
        SimHarness h;
        // A header for 999 blocks, followed by blocks 1 to 999, each number sent high byte first.
        h.send(16, concat({{4, 0x03, 0xE7}, zeros(20)}));
        for (int k = 1; k <= 999; ++k) {
            const auto r = record(6, 4, k);
            h.send(17, concat({{4, std::uint8_t(k >> 8), std::uint8_t(k)}, Bytes(r.begin(), r.end())}));
        }
        const auto acks = h.framesOf(17);
        // One acknowledgement for the header plus one per block gives 1 + 999.
        QCOMPARE(acks.size(), 1000);
        QCOMPARE(acks.last().payload, (Bytes{4, 0x03, 0xE7}));
        QCOMPARE(h.sim.eeprom().count, 999);
        // Block k is stored at records[k - 1].
        QCOMPARE(h.sim.eeprom().records[998], record(6, 4, 999));
    }

    void dropReplies_skipsExactlyN()
    {
        SimHarness h;
        // Exactly two replies are withheld, then answering resumes.
        h.sim.dropReplies(2);
        h.send(11, {4});
        h.send(11, {4});
        QVERIFY(h.frames().isEmpty());
        h.send(11, {4});
        QCOMPARE(h.frames().size(), 1);
    }

    void faultyRecord_storesOneBitWrong_acknowledgedAsSound()
    {
        SimHarness h;
        // Record 2 is stored with the lowest bit of byte 9 flipped, while all three blocks are
        // still acknowledged as usual.
        h.sim.setFaultyRecord(2);
        const auto r = record(8, 1, 1000, 0x01020304);
        h.send(16, concat({{4, 0, 3}, zeros(20)}));
        for (int k = 1; k <= 3; ++k)
            h.send(17, concat({{4, 0, std::uint8_t(k)}, Bytes(r.begin(), r.end())}));
        const auto acks = h.framesOf(17);
        QCOMPARE(acks.size(), 4);
        QCOMPARE(acks.last().payload, (Bytes{4, 0, 3}));
        auto wrong = r;
        wrong[9] ^= 0x01;
        QCOMPARE(h.sim.eeprom().records[0], r);
        QCOMPARE(h.sim.eeprom().records[1], wrong);
        QCOMPARE(h.sim.eeprom().records[2], r);

        // Setting 0 turns the fault off, and rewriting block 2 alone replaces the bad record.
        h.sim.setFaultyRecord(0);
        h.send(17, concat({{4, 0, 2}, Bytes(r.begin(), r.end())}));
        QCOMPARE(h.sim.eeprom().records[1], r);
    }

    void corruptChecksum_nextFrameRejectedByReceiver()
    {
        SimHarness h;
        // Only the next reply gets a bad checksum; the one after it is sound.
        h.sim.corruptNextChecksum();
        h.send(11, {4});
        const Bytes raw = h.sim.takeOutput();
        QCOMPARE(int(raw.size()), 12);
        frame::Receiver rx;
        bool valid = false;
        // valid stays false only if no byte completes an accepted frame.
        for (auto b : raw)
            valid = rx.putByte(b) || valid;
        QVERIFY(!valid);
        h.send(11, {4});
        QCOMPARE(h.frames().size(), 1);
    }

    void replyDelay_holdsReplyBack()
    {
        SimHarness h;
        // The reply is held for 300 ms of simulated time and released on the 300th.
        h.sim.setReplyDelay(300);
        h.send(11, {4});
        h.sim.step(299);
        QVERIFY(h.frames().isEmpty());
        h.sim.step(1);
        QCOMPARE(h.frames().size(), 1);
    }

    void noise_neverHoldsSyncBytes()
    {
        SimHarness h;
        h.sim.sendNoise(500);
        const Bytes noise = h.sim.takeOutput();
        QCOMPARE(int(noise.size()), 500);
        // 0xFF starts a frame, so noise without it can never be taken for one.
        QVERIFY(std::find(noise.begin(), noise.end(), 0xFF) == noise.end());
        h.send(11, {4});
        QCOMPARE(h.frames().size(), 1);
    }

    void paced_frameCountsAfterWireTime_andLeavesAtWireRate()
    {
        SimHarness h;
        h.sim.setPaced(true);
        // The request counts only once its last byte has arrived, at 900 us.
        h.send(11, {4}); // 10 bytes: 900 us on the wire
        h.sim.stepMicros(899);
        QVERIFY(h.sim.takeOutput().empty());
        h.sim.stepMicros(1);
        // The reply (12 bytes) starts leaving now, one byte per 90 us.
        h.sim.stepMicros(90 * 5);
        const Bytes first = h.sim.takeOutput();
        QCOMPARE(int(first.size()), 5);
        h.sim.stepMicros(90 * 7);
        const Bytes rest = h.sim.takeOutput();
        QCOMPARE(int(rest.size()), 7);
        frame::Receiver rx;
        int frames = 0;
        for (auto b : first)
            frames += rx.putByte(b) ? 1 : 0;
        for (auto b : rest)
            frames += rx.putByte(b) ? 1 : 0;
        // The two parts, fed in order, make up one valid frame.
        QCOMPARE(frames, 1);
    }

    void paced_burstsLeaveWholeOnceTheirLastByteIsDue()
    {
        SimHarness h;
        h.sim.setPaced(true);
        h.send(11, {4}); // counts after 900 us; the 12-byte reply then leaves at 990 ... 1980 us
        h.sim.stepMicros(1979);
        // A burst of up to 1 ms: the whole reply, not yet.
        QVERIFY(h.sim.takeOutput(sim::IndexerSim::BurstMicros).empty());
        h.sim.stepMicros(1);
        // One more microsecond makes the last byte due, so all 12 bytes leave together and nothing
        // stays pending.
        QCOMPARE(int(h.sim.takeOutput(sim::IndexerSim::BurstMicros).size()), 12);
        QVERIFY(!h.sim.hasPendingOutput());
    }

    void paced_programWaitsForItsTransmitBuffer()
    {
        SimHarness h;
        h.sim.setPaced(true);
        // set_USB on, then print_USB in an endless loop.
        sim::Eeprom e = program({record(18, 4, 0x01000000), record(19, 4, 0x07414243), record(7, 4, 2)});
        // The four letters overwrite bytes 6 to 9 of the second record before the program is
        // stored.
        e.records[1][6] = 'D';
        e.records[1][7] = 'E';
        e.records[1][8] = 'F';
        e.records[1][9] = 'G';
        h.sim.setEeprom(e);
        h.send(12, {4});
        std::size_t bytes = 0;
        // Runs 2000 steps of 1 ms and drains output every step, so the program's own transmit
        // buffer is what limits the rate: 1e6 / 90 us is about 11111 bytes a second.
        for (int t = 0; t < 2000; ++t) {
            h.sim.step(1);
            bytes += h.sim.takeOutput().size();
        }
        // Two seconds at 11111 bytes a second, never more.
        QVERIFY2(bytes <= 2 * 11112 && bytes > 2 * 11000, qPrintable(QString::number(bytes)));
        QVERIFY(h.sim.running());
    }

    void runningFlag_inEveryFrameWhileProgramRuns()
    {
        SimHarness h;
        // A two-record program. The status byte of every reply is 1 while it runs.
        h.sim.setEeprom(program({record(6, 4, 1000), record(10, 4)}));
        h.send(12, {4});
        auto f = h.framesOf(12);
        QCOMPARE(f.size(), 1);
        QCOMPARE(f[0].status, 1);
        h.sim.step(10);
        h.send(2, {4});
        QCOMPARE(h.framesOf(2).value(0).status, 1);
        h.send(12, {4}); // a second start does not restart it
        QCOMPARE(h.framesOf(12).value(0).status, 1);
        // The line is still 0 after 10 ms and reaches 1 only after a further 1000 ms.
        QCOMPARE(h.sim.programLine(), 0);
        h.sim.step(1000);
        QCOMPARE(h.sim.programLine(), 1);
        // Stop answers with status 0 and leaves the program not running.
        h.send(13, {4});
        f = h.framesOf(13);
        QCOMPARE(f.value(0).status, 0);
        QVERIFY(!h.sim.running());
    }

    void directMotion_followsRegisters()
    {
        SimHarness h;
        // Sets amax 2 and vmax 200, then a target of 10000 steps; writing the target starts the
        // motion.
        h.send(7, {1, 0, 0, 0, 2});
        h.send(6, {1, 0, 0, 0, 200});
        h.send(9, {1, 0, 0, 0x27, 0x10}); // 10000 steps
        h.frames();
        int peak = 0;
        // Runs for at most 8 s, sampling the speed register every 1 ms step to find its peak.
        for (int t = 0; t < 8000 && h.sim.motor(1).busy(); ++t) {
            h.sim.step(1);
            peak = std::max(peak, h.sim.motor(1).speedRegister());
        }
        QVERIFY(!h.sim.motor(1).busy());
        QCOMPARE(h.sim.motor(1).positionCounter(), 10000);
        // The ramp reaches vmax and never exceeds it.
        QCOMPARE(peak, 200);

        // Jog up 500 (0x01F4) from 10000 ends at 10500; jog down 100 then ends at 10400.
        h.send(28, {1, 0, 0, 1, 0xF4});
        h.sim.step(2000);
        QCOMPARE(h.sim.motor(1).positionCounter(), 10500);
        h.send(29, {1, 0, 0, 0, 100});
        h.sim.step(2000);
        QCOMPARE(h.sim.motor(1).positionCounter(), 10400);
    }
};

KV512_TEST_MAIN(SimProtocolTest)
#include "tst_simprotocol.moc"
