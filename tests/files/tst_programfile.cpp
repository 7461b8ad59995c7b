/*
 * Checks how a ProgramBuffer is turned into a file and back. The file is a 30-byte fixed part
 * followed by 10-byte records, and the tests cover encode and decode, read and write through the
 * file system, refusal of short data, and refusal of targets that are not regular files. The
 * helpers build raw file images (fileBytes), fill buffers with distinctive records (fillProgram),
 * and make or inspect file-system nodes without following links (makeNode, nodeShape). Each slot
 * makes its own buffer and temporary folder, so the tests share no state.
 */
#include "TestMain.h"

#include "HarmlessDevice.h"
#include "files/ProgramFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace kv512;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Records whose every byte differs, with bytes no command would hold.
void fillProgram(ProgramBuffer &buffer, int count)
{
    // With i = 0 the bytes run 200, 237, 18 (274 & 0xFF), and so on; each record's bytes are 10
    // higher than the one before, at every position.
    for (int i = 0; i < count; ++i) {
        CommandRecord r;
        for (int b = 0; b < CommandRecord::Size; ++b)
            r.bytes[static_cast<std::size_t>(b)] = std::uint8_t((i * 10 + b * 37 + 200) & 0xFF);
        buffer.setRecord(i, r);
    }
    buffer.setCommandCount(count);
}

// Builds a raw file image from the count `announced` as four big-endian bytes, six zero bytes, two
// fixed 10-byte input-jump settings, then `count` records in which byte b of record i is
// (i*7+b)&0xFF. The count is separate from the records so tests can make files whose header lies
// about their length; fileBytes(3, 3) is 60 bytes.
QByteArray fileBytes(int count, std::uint32_t announced)
{
    QByteArray data;
    // Most significant byte first: 1000 gives 00 00 03 E8.
    data.append(char(announced >> 24)).append(char(announced >> 16)).append(char(announced >> 8)).append(char(announced));
    data.append(6, '\0');
    data.append(hex("01000702a1a2a3a4a5a6"));
    data.append(hex("0003e701b1b2b3b4b5b6"));
    for (int i = 0; i < count; ++i) {
        for (int b = 0; b < 10; ++b)
            data.append(char((i * 7 + b) & 0xFF));
    }
    return data;
}

// True only when the file opened and every byte was written.
bool writeRaw(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readRaw(const QString &path)
{
    QFile f(path);
    // An open failure gives empty bytes, the same result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes `kind` at `path`: "fifo", "folder", "file", or "link:<target>" for a
// symbolic link (a relative target lies beside the link; "@device" is a
// harmless device node, see harmlessDeviceNode).
bool makeNode(const QString &path, const QString &kind)
{
    // The POSIX calls below take the path in the file system's local encoding.
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path);
    if (kind == QLatin1String("file"))
        return writeRaw(path, "old contents");
    // The link text is stored as given, so a relative target is resolved against the link's own
    // folder when it is followed.
    if (kind.startsWith(QLatin1String("link:")))
        return ::symlink(QFile::encodeName(kind.mid(5)).constData(), name.constData()) == 0;
    return false;
}

// Type, and link target for a link, of what stands at `path` (not followed).
QString nodeShape(const QString &path)
{
    struct stat info {};
    // lstat reports a link as a link, not as what it points to, and a dangling link still counts
    // as present.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link:") + QFile::symLinkTarget(path);
    // The file-type bits in octal, 10000 for a named pipe and 40000 for a folder; callers only
    // compare them before and after a call.
    return QString::number(info.st_mode & S_IFMT, 8);
}

// The shapes that are not a regular file once links are followed.
void addNonRegularRows()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    // The target "pipe" exists because each test that uses these rows first makes a named pipe
    // called pipe beside the chosen path.
    QTest::newRow("link to a named pipe") << "link:pipe";
    QTest::newRow("link to a device node") << "link:@device";
    QTest::newRow("folder") << "folder";
}

} // namespace

class ProgramFileTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyProgram_isThirtyBytes()
    {
        ProgramBuffer buffer;
        const QByteArray data = ProgramFile::encode(buffer);
        // An empty program is only the fixed part: a count of zero, six zero bytes and two zeroed
        // 10-byte input-jump settings.
        QCOMPARE(data, QByteArray(30, '\0'));
    }

    void threeCommands_layoutByteForByte()
    {
        ProgramBuffer buffer;
        InputJumpSetting one;
        one.bytes = {1, 0x01, 0x02, 1, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
        InputJumpSetting two;
        two.bytes = {0, 0x03, 0xE7, 0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6};
        // Jumps 1 and 2 are the two settings stored right after the 10-byte header.
        buffer.setInputJump(1, one);
        buffer.setInputJump(2, two);
        // appendRecord returns the index to fill, and a record is counted only after commitAppend,
        // which gives the count of 3 checked below.
        int at = buffer.appendRecord(CmdGoTo, 1);
        buffer.writeValueA(at, -100);
        buffer.commitAppend();
        at = buffer.appendRecord(CmdHome, 3);
        buffer.writeValueA(at, 1500);
        buffer.writeValueB(at, 0x01020304);
        buffer.commitAppend();
        at = buffer.appendRecord(CmdEnd, ControllerMotor);
        buffer.commitAppend();

        const QByteArray data = ProgramFile::encode(buffer);
        // 30 bytes of header and jump settings plus three 10-byte records.
        QCOMPARE(data.size(), 60);
        QCOMPARE(data.left(10), hex("00000003000000000000"));
        QCOMPARE(data.mid(10, 10), hex("01010201a1a2a3a4a5a6"));
        QCOMPARE(data.mid(20, 10), hex("0003e700b1b2b3b4b5b6"));
        // No conversion: the big-endian values keep their order.
        QCOMPARE(data.mid(30, 10), hex("0801ffffff9c00000000"));
        // 1500 is 0x000005DC, followed by value B in the order it was written.
        QCOMPARE(data.mid(40, 10).left(10), hex("0903000005dc01020304"));
        // Only the command byte and the ControllerMotor byte of the end record are checked.
        QCOMPARE(data.mid(50, 2), hex("0a04"));
    }

    void readThenWrite_reproducesTheFile_data()
    {
        // The images carry non-zero bytes in the jump settings and records, so a round trip that
        // dropped or rewrote any byte would show.
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty") << fileBytes(0, 0);
        QTest::newRow("one") << fileBytes(1, 1);
        QTest::newRow("reserved bytes kept") << fileBytes(17, 17);
        // 999 records, 10020 bytes, the most the buffer holds.
        QTest::newRow("full") << fileBytes(999, 999);
    }
    void readThenWrite_reproducesTheFile()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        const QString in = dir.filePath("in.pri");
        const QString out = dir.filePath("out.pri");
        QVERIFY(writeRaw(in, file));
        ProgramBuffer buffer;
        QCOMPARE(ProgramFile::read(in, buffer), ProgramFile::Status::Ok);
        QCOMPARE(ProgramFile::write(out, buffer), ProgramFile::Status::Ok);
        QCOMPARE(readRaw(out), file);
    }

    void countAbove999_loads999_data()
    {
        QTest::addColumn<quint32>("announced");
        QTest::newRow("1000") << quint32(1000);
        QTest::newRow("FFFFFFFF") << quint32(0xFFFFFFFF);
        // Read as a signed 32-bit number this count would be negative; the test expects it capped
        // at 999 like the other rows.
        QTest::newRow("80000000 (negative if signed)") << quint32(0x80000000);
    }
    void countAbove999_loads999()
    {
        QFETCH(quint32, announced);
        // One record more than the buffer holds: ignored.
        QByteArray data = fileBytes(1000, announced);
        ProgramBuffer buffer;
        // decode succeeds because the data covers 999 records, even though the header announces
        // more.
        QVERIFY(ProgramFile::decode(data, buffer));
        QCOMPARE(buffer.commandCount(), 999);
        // Record 998's first byte is (998*7)&0xFF = 74, which shows the last loaded record came
        // from the right place.
        QCOMPARE(buffer.record(998).bytes[0], std::uint8_t((998 * 7) & 0xFF));
        QCOMPARE(buffer.inputJump(2).line(), 999);
    }

    void recordsPastTheCount_keepWhatTheyHeld()
    {
        ProgramBuffer buffer;
        fillProgram(buffer, 5);
        const CommandRecord fourth = buffer.record(4);
        // Decoding two records into a buffer that held five only overwrites records 0 and 1 and
        // sets the count; record 4 must still hold what fillProgram put there.
        QVERIFY(ProgramFile::decode(fileBytes(2, 2), buffer));
        QCOMPARE(buffer.commandCount(), 2);
        QCOMPARE(buffer.record(4), fourth);
    }

    void shortFile_isRefusedAndChangesNothing_data()
    {
        // Each row is shorter than its header demands: under 30 bytes; 55 bytes where three
        // records need 60; 60 bytes where a count of 4 needs 70; 60 bytes for a count capped at
        // 999, which needs 10020. countAbove999_loads999 accepts the same FFFFFFFF header when
        // 1000 records follow.
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("10 bytes") << fileBytes(0, 0).left(10);
        QTest::newRow("29 bytes") << fileBytes(0, 0).left(29);
        QTest::newRow("record area cut") << fileBytes(3, 3).left(55);
        QTest::newRow("count says more") << fileBytes(3, 4);
        QTest::newRow("FFFFFFFF with 3 records") << fileBytes(3, 0xFFFFFFFF);
    }
    void shortFile_isRefusedAndChangesNothing()
    {
        QFETCH(QByteArray, file);
        ProgramBuffer buffer;
        fillProgram(buffer, 7);
        InputJumpSetting s;
        s.bytes = {1, 0, 5, 1, 9, 9, 9, 9, 9, 9};
        buffer.setInputJump(1, s);
        // A copy taken before the call and compared whole afterwards, showing that a refused
        // decode or read writes nothing, the jump setting set above included.
        const ProgramBuffer before = buffer;

        QVERIFY(!ProgramFile::decode(file, buffer));
        QVERIFY(buffer == before);
        QCOMPARE(buffer.record(0), before.record(0));

        QTemporaryDir dir;
        const QString path = dir.filePath("short.pri");
        QVERIFY(writeRaw(path, file));
        // A file that opens but is too short gives ReadFailed, not OpenFailed.
        QCOMPARE(ProgramFile::read(path, buffer), ProgramFile::Status::ReadFailed);
        QVERIFY(buffer == before);
    }

    void trailingBytes_areIgnored()
    {
        QByteArray data = fileBytes(2, 2);
        data.append("trailing");
        ProgramBuffer buffer;
        QVERIFY(ProgramFile::decode(data, buffer));
        // Bytes after the last counted record are never read.
        QCOMPARE(buffer.commandCount(), 2);
    }

    void missingFile_isOpenFailure()
    {
        QTemporaryDir dir;
        ProgramBuffer buffer;
        QCOMPARE(ProgramFile::read(dir.filePath("none.pri"), buffer), ProgramFile::Status::OpenFailed);
        // A folder exists at the path but is not a file, so it is refused the same way as a
        // missing one.
        QCOMPARE(ProgramFile::read(dir.path(), buffer), ProgramFile::Status::OpenFailed);
    }

    // A named pipe with no writer would block the read for ever, a device
    // would never end: only a regular file is read, the program stays as it was.
    void read_nonRegularFile_isOpenFailureWithoutWaiting_data() { addNonRegularRows(); }
    void read_nonRegularFile_isOpenFailureWithoutWaiting()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // Rows name the device as @device, which is replaced by the path of a real node; the test
        // is skipped when none can be made.
        if (kind.contains(QLatin1String("@device"))) {
            const QString device = test::harmlessDeviceNode(dir.path());
            if (device.isEmpty())
                QSKIP("root cannot make a device node here");
            kind.replace(QLatin1String("@device"), device);
        }
        // The named pipe is made for every row so that link:pipe has a target beside the link.
        QVERIFY(makeNode(dir.filePath("pipe"), "fifo"));
        const QString path = dir.filePath("chosen.pri");
        QVERIFY(makeNode(path, kind));
        ProgramBuffer buffer;
        fillProgram(buffer, 4);
        const ProgramBuffer before = buffer;
        QCOMPARE(ProgramFile::read(path, buffer), ProgramFile::Status::OpenFailed);
        QVERIFY(buffer == before);
    }

    // Renaming the new file into place would turn a named pipe or a device
    // node into a regular file: refused, and the target stays what it was.
    void write_nonRegularTarget_isRefusedAndLeftAlone_data() { addNonRegularRows(); }
    void write_nonRegularTarget_isRefusedAndLeftAlone()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        if (kind.contains(QLatin1String("@device"))) {
            const QString device = test::harmlessDeviceNode(dir.path());
            if (device.isEmpty())
                QSKIP("root cannot make a device node here");
            kind.replace(QLatin1String("@device"), device);
        }
        // For a link row this is the link's target, checked before and after so the write cannot
        // replace it.
        const QString device = kind.startsWith(QLatin1String("link:")) ? kind.mid(5) : QString();
        const QString deviceShape = device.isEmpty() ? QString() : nodeShape(device);
        QVERIFY(makeNode(dir.filePath("pipe"), "fifo"));
        const QString path = dir.filePath("chosen.pri");
        QVERIFY(makeNode(path, kind));
        // Shapes are taken before the write so each can be compared after it.
        const QString shape = nodeShape(path);
        const QString pipeShape = nodeShape(dir.filePath("pipe"));
        ProgramBuffer buffer;
        fillProgram(buffer, 2);
        // A non-regular target gives WriteFailed, unlike the missing folder in
        // writeIntoMissingFolder_isOpenFailure, which gives OpenFailed.
        QCOMPARE(ProgramFile::write(path, buffer), ProgramFile::Status::WriteFailed);
        QCOMPARE(nodeShape(path), shape);
        QCOMPARE(nodeShape(dir.filePath("pipe")), pipeShape);
        if (!device.isEmpty())
            QCOMPARE(nodeShape(device), deviceShape);
        // System is needed to list named pipes, device nodes and links. Any other name, such as a
        // temporary file left behind by the write, fails the test with that name in the message.
        for (const QString &name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            QVERIFY2(QStringList({"pipe", "chosen.pri", "null-device"}).contains(name), qPrintable(name));
    }

    // A link to a program file is written through: the link stays a link and
    // the file it names gets the program.
    void write_throughLinkToRegularFile_replacesTheFileKeepsTheLink()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("real.pri");
        const QString link = dir.filePath("link.pri");
        QVERIFY(makeNode(target, "file"));
        // The relative target real.pri lies beside the link.
        QVERIFY(makeNode(link, "link:real.pri"));
        ProgramBuffer buffer;
        fillProgram(buffer, 3);
        QCOMPARE(ProgramFile::write(link, buffer), ProgramFile::Status::Ok);
        // symLinkTarget reports the target as an absolute path, so this shows the link still names
        // real.pri.
        QCOMPARE(nodeShape(link), "link:" + target);
        QCOMPARE(readRaw(target), ProgramFile::encode(buffer));
        ProgramBuffer back;
        QCOMPARE(ProgramFile::read(link, back), ProgramFile::Status::Ok);
        // Reading back through the link yields the same buffer.
        QVERIFY(back == buffer);
    }

    void writeIntoMissingFolder_isOpenFailure()
    {
        QTemporaryDir dir;
        ProgramBuffer buffer;
        // Three missing folders deep: write gives OpenFailed and creates none of them.
        QCOMPARE(ProgramFile::write(dir.filePath("no/such/folder/p.pri"), buffer), ProgramFile::Status::OpenFailed);
        QVERIFY(!QFileInfo::exists(dir.filePath("no")));
    }

    void write_replacesTheWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.pri");
        // 500 bytes, far more than the 50 (30 + 2*10) the new program takes, so a write that did
        // not truncate would leave a tail.
        QVERIFY(writeRaw(path, QByteArray(500, 'x')));
        ProgramBuffer buffer;
        fillProgram(buffer, 2);
        QCOMPARE(ProgramFile::write(path, buffer), ProgramFile::Status::Ok);
        QCOMPARE(readRaw(path), ProgramFile::encode(buffer));
        // Only p.pri remains, so the write leaves no side file in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.pri"});
    }
};

KV512_TEST_MAIN(ProgramFileTest)
#include "tst_programfile.moc"
