/*
 * Tests the simulator's EEPROM file handling and frame receiver through SimHarness, which feeds
 * codec-built frames into an IndexerSim and decodes what it sends back. A damaged image, whether
 * bad content, cut short, a broken checksum, or a pipe or folder in the file's place, must be
 * reported and leave the EEPROM empty. It must survive a plain exit untouched and be moved aside
 * under an eeprom.bin.bad- name once a new program is stored. Other tests check that an unchanged
 * EEPROM is not rewritten, that an image without a checksum still loads, and how partial frames
 * are handled around the frame gap.
 */
#include "SimHarness.h"
#include "TestMain.h"
#include "sim/Eeprom.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv512;
using namespace kv512::test;
using sim::EepromFile;
using sim::IndexerSim;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Uses lstat and returns 0 when the entry is missing; an equal inode before and after shows the
// entry at that path was not replaced.
ino_t inodeOf(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A valid image holding a program of `count` commands.
QByteArray validImage(const QString &dir, int count)
{
    // Built through EepromFile::save so the bytes carry a correct checksum; only the bytes are
    // kept and the file is removed.
    sim::Eeprom e;
    e.count = count;
    for (int i = 0; i < count; ++i)
        e.records[std::size_t(i)] = record(8, 1, 100 * (i + 1));
    const QString path = dir + "/valid.bin";
    if (!EepromFile::save(path.toStdString(), e))
        return {};
    const QByteArray bytes = readAll(path);
    QFile::remove(path);
    return bytes;
}

// The station writes a program of one command: header, block, end.
void writeOneCommand(SimHarness &h)
{
    // Three frames with codes 16, 17 and 18; the simulator answers each, which the test checks as
    // three replies.
    Bytes header(23, 0);
    header[0] = 4;
    header[2] = 1;
    h.send(16, header);
    Bytes block{4, 0, 1};
    const auto r = record(8, 2, -100);
    block.insert(block.end(), r.begin(), r.end());
    h.send(17, block);
    h.send(18, {4});
}

} // namespace

class SimEepromTest : public QObject
{
    Q_OBJECT

private slots:
    void damagedFile_isReportedKeptOnExit_andMovedAsideBeforeANewProgramIsStored_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not an image") << "text" << "not an EEPROM image";
        QTest::newRow("cut short") << "truncate" << "not an EEPROM image";
        QTest::newRow("one record byte changed") << "flip" << "checksum mismatch";
        QTest::newRow("checksum byte changed") << "flipChecksum" << "checksum mismatch";
        QTest::newRow("a pipe in its place") << "fifo" << "not a regular file";
        QTest::newRow("a folder in its place") << "folder" << "not a regular file";
    }

    void damagedFile_isReportedKeptOnExit_andMovedAsideBeforeANewProgramIsStored()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.path() + "/eeprom.bin";
        QByteArray original = validImage(dir.path(), 3);
        QVERIFY(!original.isEmpty());
        if (damage == "text")
            original = "not an eeprom";
        else if (damage == "truncate")
            original.chop(100);
        else if (damage == "flip")
            original[40] = char(original[40] ^ 0x01);
        else if (damage == "flipChecksum")
            original[original.size() - 1] = char(original[original.size() - 1] ^ 0x80);
        // A pipe and a folder have no content to compare, so only their inode is checked later.
        if (damage == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (damage == "folder")
            QVERIFY(QDir().mkdir(path));
        else
            QVERIFY(writeAll(path, original));
        const ino_t before = inodeOf(path);

        // Reported at start, with an empty EEPROM; a plain exit leaves the
        // file exactly as it was.
        {
            SimHarness h(path.toStdString());
            // On failure, QVERIFY2 prints the error the simulator actually reported.
            QVERIFY2(h.sim.eepromError().find(reason.toStdString()) != std::string::npos, h.sim.eepromError().c_str());
            QCOMPARE(h.sim.eeprom().count, 0);
            QVERIFY(!h.sim.eepromChanged());
        }
        // The exit must not have replaced or rewritten the damaged entry.
        QCOMPARE(inodeOf(path), before);
        if (damage != "fifo" && damage != "folder")
            QCOMPARE(readAll(path), original);

        // The station stores a program: the damaged file goes aside first.
        {
            SimHarness h(path.toStdString());
            writeOneCommand(h);
            QCOMPARE(h.frames().size(), 3);
        }
        sim::Eeprom e;
        QVERIFY(EepromFile::load(path.toStdString(), e));
        QCOMPARE(e.count, 1);
        // QDir::System is needed to list a fifo, and AllEntries lists a folder, so every damage
        // kind is found.
        const QStringList aside = QDir(dir.path()).entryList({"eeprom.bin.bad-*"}, QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), 1);
        // The aside entry has the original inode, so the damaged entry itself was renamed rather
        // than copied.
        QCOMPARE(inodeOf(dir.path() + "/" + aside[0]), before);
        if (damage != "fifo" && damage != "folder")
            QCOMPARE(readAll(dir.path() + "/" + aside[0]), original);
    }

    void unchangedEeprom_isNotRewrittenOnExit()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/eeprom.bin";
        QVERIFY(writeAll(path, validImage(dir.path(), 2)));
        const ino_t before = inodeOf(path);
        {
            SimHarness h(path.toStdString());
            QVERIFY(h.sim.eepromError().empty());
            QCOMPARE(h.sim.eeprom().count, 2);
            // Codes 19 and 20 only read the program back; twice EepromFlushMs gives any pending
            // write time to happen.
            h.send(19, {4});   // reading it back changes nothing
            h.send(20, {4, 0, 1});
            h.sim.step(IndexerSim::EepromFlushMs * 2);
            QCOMPARE(h.frames().size(), 2);
            QVERIFY(!h.sim.eepromChanged());
        }
        QCOMPARE(inodeOf(path), before);
    }

    void imageWithoutChecksum_fromBeforeTheChecksum_stillLoads()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/eeprom.bin";
        QByteArray old = validImage(dir.path(), 2);
        // Strips the trailing checksum; load must still accept the image and read both records.
        old.chop(EepromFile::ChecksumSize);
        old[7] = '1';   // KV512EE1
        QVERIFY(writeAll(path, old));
        sim::Eeprom e;
        std::string error;
        QVERIFY2(EepromFile::load(path.toStdString(), e, &error), error.c_str());
        QCOMPARE(e.count, 2);
        QCOMPARE(e.records[1], record(8, 1, 200));
    }

    void cutOffFrame_isGivenUpAfterTheGap_andTheNextRequestIsAnswered_data()
    {
        QTest::addColumn<int>("cutAfter");   // bytes of the cut-off frame that were sent
        QTest::newRow("after the sync") << 3;
        QTest::newRow("after the length 57") << 5;
        QTest::newRow("inside the payload") << 30;
    }

    void cutOffFrame_isGivenUpAfterTheGap_andTheNextRequestIsAnswered()
    {
        QFETCH(int, cutAfter);
        SimHarness h;
        // The cut frame keeps cutAfter bytes: the three 0xFF, then 0x00 and length 57, padded with
        // 0x11 into the payload.
        Bytes cut{0xFF, 0xFF, 0xFF, 0x00, 57};
        cut.resize(std::size_t(cutAfter), 0x11);
        h.sim.receive(cut);
        // One microsecond past the gap makes the receiver give up the partial frame; otherwise the
        // next frame's bytes would be read as its remainder.
        h.sim.stepMicros(IndexerSim::FrameGapMicros + 1);
        h.send(11, {4});
        const auto replies = h.frames();
        // Only the complete request is answered: one reply, code 11.
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies[0].code, 11);
    }

    void frameArrivingInPartsWithinTheGap_isStillAnswered()
    {
        SimHarness h;
        const Bytes whole = frame::encode(11, 0, {4});
        for (std::uint8_t b : whole) {
            h.sim.receive(&b, 1);
            // Each byte comes exactly FrameGapMicros after the previous one, which is not yet a
            // gap, so the frame is still assembled and answered.
            h.sim.stepMicros(IndexerSim::FrameGapMicros);
        }
        QCOMPARE(h.framesOf(11).size(), 1);
    }
};

KV512_TEST_MAIN(SimEepromTest)
#include "tst_simeeprom.moc"
