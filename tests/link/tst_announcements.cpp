/*
 * Tests how LinuxSerialD2xx and the vdev functions decide which announced virtual devices to
 * believe. Before each test, XDG_RUNTIME_DIR points at a fresh temporary base, and kv512/devices
 * is prepared inside it. A test then writes announcement files naming a pseudo-terminal, or
 * damages the folder or entries. It then compares what scan, readAnnouncements, announcerAlive,
 * devicesFolderTrusted and FT_OpenEx report. One pseudo-terminal opened at the start serves as the
 * live device for every test, and cleanup restores the saved variable.
 */
#include "TestMain.h"

#include "link/LinuxSerialD2xx.h"
#include "PtyPeer.h"
#include "vdev/Pty.h"
#include "vdev/VirtualDevice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv512;
using namespace kv512::d2xx;

namespace {

// The description carried in each announcement. FT_OpenEx matches on it with
// FT_OPEN_BY_DESCRIPTION.
const QByteArray Indexer = "Kalvitor KV512";

// Truncates any earlier content, and is true only when every byte was written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// Converts a path to local 8-bit encoding for POSIX calls and announcement text.
QByteArray c(const QString &path)
{
    return QFile::encodeName(path);
}

// Builds names in the form tag-pid-1. For example, "rig" with pid 4321 gives "rig-4321-1". The
// default pid is this process, so the announcer counts as running.
QString pidName(const QString &tag, long pid = long(::getpid()))
{
    return tag + "-" + QString::number(pid) + "-1";
}

// Keeps only virtual entries, so real serial devices on the machine do not affect the comparisons.
QStringList listedPaths(const LinuxSerialD2xx &driver)
{
    QStringList out;
    for (const SerialDeviceInfo &d : driver.scan())
        if (d.isVirtual)
            out << QString::fromStdString(d.path);
    return out;
}

} // namespace

// Which announcements the station believes: only those in a folder nobody
// else can write, read safely, naming a terminal of this user, from a
// process that still runs.
class AnnouncementsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_base;
    QByteArray m_savedRuntime;
    // Opened with Slave::Hold in initTestCase and kept for the whole run, so every test can
    // announce the same live terminal.
    vdev::PtyMaster m_pty;   // a live terminal of ours to announce

    QString devices() const { return m_base.path() + "/kv512/devices"; }
    QString ptyPath() const { return QString::fromStdString(m_pty.slavePath()); }

    // As the process the name carries would announce `path`.
    bool announce(const QString &name, const QString &path)
    {
        // announcerPid takes the pid from the name, so the name alone decides which process the
        // file claims to come from.
        const long pid = vdev::announcerPid(name.toStdString());
        return writeFile(devices() + "/" + name,
                         QByteArray::fromStdString(vdev::announcementText(Indexer.toStdString(), c(path).toStdString(), pid)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_base.isValid());
        QVERIFY(m_pty.open(vdev::PtyMaster::Slave::Hold));
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    }

    void init()
    {
        // The variable must point at the base before the folder is rebuilt. QFile::remove deals
        // with kv512 itself when it is not a folder. Each test therefore starts from a newly
        // prepared devices folder.
        qputenv("XDG_RUNTIME_DIR", c(m_base.path()));
        QDir(m_base.path() + "/kv512").removeRecursively();
        QFile::remove(m_base.path() + "/kv512");
        std::string error;
        QVERIFY2(vdev::prepareDevicesFolder(&error), error.c_str());
    }

    void cleanup() { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

    void folderNobodyElseCouldWrite_isTheOnlyOneRead_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("read");
        // The expected reason begins with the base path followed by this text. For the owner row,
        // the text ends before this user's id.
        QTest::addColumn<QString>("why");   // the reason given, after the folder's path
        QTest::newRow("a private folder") << "private" << true << "";
        QTest::newRow("devices open to the group") << "groupDevices" << false
                                                   << "/kv512/devices has mode 0770, open to other users (0700 expected)";
        QTest::newRow("kv512 open to others") << "othersTop" << false
                                              << "/kv512 has mode 0701, open to other users (0700 expected)";
        QTest::newRow("a symbolic link to a private folder") << "symlink" << false
                                                             << "/kv512/devices is a symbolic link";
        QTest::newRow("a file in its place") << "file" << false << "/kv512/devices is not a folder";
        QTest::newRow("owned by another user") << "foreign" << false
                                               << "/kv512/devices belongs to user 65534, not to user ";
    }

    void folderNobodyElseCouldWrite_isTheOnlyOneRead()
    {
        QFETCH(QString, folder);
        QFETCH(bool, read);
        QFETCH(QString, why);
        // The announcement is written before the folder is altered, so a refusal can only come
        // from the folder.
        QVERIFY(announce(pidName("rig"), ptyPath()));
        if (folder == "groupDevices") {
            QVERIFY(::chmod(c(devices()), 0770) == 0);
        } else if (folder == "othersTop") {
            QVERIFY(::chmod(c(m_base.path() + "/kv512"), 0701) == 0);
        } else if (folder == "symlink") {
            // The real folder keeps its contents under a new name, and a link takes its place.
            // Only the link can explain the refusal.
            const QString real = m_base.path() + "/elsewhere";
            QDir(real).removeRecursively();
            QVERIFY(QDir().rename(devices(), real));
            QVERIFY(QFile::link(real, devices()));
        } else if (folder == "file") {
            QVERIFY(QDir(devices()).removeRecursively());
            QVERIFY(writeFile(devices(), Indexer + "\n" + c(ptyPath()) + "\n"));
        } else if (folder == "foreign") {
            // Handing the folder to another user's id needs root, so the row is skipped otherwise.
            if (::geteuid() != 0)
                QSKIP("needs root to hand the folder to another user");
            QVERIFY(::chown(c(devices()), 65534, 65534) == 0);
        }
        LinuxSerialD2xx driver;
        // The same decision must show three ways: the scan lists nothing, devicesFolderTrusted is
        // false, and virtualFolderDistrust gives the reason.
        QCOMPARE(listedPaths(driver), read ? QStringList{ptyPath()} : QStringList{});
        QCOMPARE(vdev::devicesFolderTrusted(), read);
        const QString distrust = QString::fromStdString(driver.virtualFolderDistrust());
        QCOMPARE(distrust.isEmpty(), read);
        if (!read)
            QVERIFY2(distrust.startsWith(m_base.path() + why), qPrintable(distrust));
    }

    void announcer_neverWritesIntoAFolderItCannotTrust_andClosesItsOwn()
    {
        // A symbolic link in the folder's place: refused, nothing written
        // where it points.
        const QString real = m_base.path() + "/elsewhere";
        QDir(real).removeRecursively();
        QVERIFY(QDir().rename(devices(), real));
        QVERIFY(QFile::link(real, devices()));
        vdev::Announcement a;
        std::string error;
        // publish must fail and explain why in error.
        QVERIFY(!a.publish("rig", "1", Indexer.toStdString(), m_pty.slavePath(), &error));
        QVERIFY(!error.empty());
        // QDir::Hidden is included, so no hidden file is written to the link's target either.
        QVERIFY(QDir(real).entryList(QDir::Files | QDir::Hidden).isEmpty());

        // A folder of ours left open to others is closed before use.
        QVERIFY(QFile::remove(devices()));
        QVERIFY(QDir().mkdir(devices()));
        QVERIFY(::chmod(c(devices()), 0755) == 0);
        QVERIFY2(a.publish("rig", "1", Indexer.toStdString(), m_pty.slavePath(), &error), error.c_str());
        // The successful publish has closed the folder again to private.
        QVERIFY(vdev::isPrivateFolder(devices().toStdString()));
    }

    void entriesThatAreNotSmallRegularFiles_arePassedOverWithoutWaiting_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("a pipe") << "fifo";
        QTest::newRow("a symbolic link to /dev/zero") << "zero";
        QTest::newRow("a symbolic link to a good announcement") << "linkToGood";
        QTest::newRow("a 300 MB file") << "huge";
        QTest::newRow("a file over 4 KB") << "long";
        QTest::newRow("a folder") << "folder";
    }

    void entriesThatAreNotSmallRegularFiles_arePassedOverWithoutWaiting()
    {
        QFETCH(QString, entry);
        // The bad entry carries this process's pid in its name, so only its type or size can rule
        // it out.
        const QString bad = devices() + "/" + pidName("bad");
        const QByteArray good = Indexer + "\n" + c(ptyPath()) + "\n";
        if (entry == "fifo") {
            // A pipe with no writer would block a reader that opened it. readAnnouncements
            // returning at all shows it never waited on the pipe.
            QCOMPARE(::mkfifo(c(bad), 0600), 0);
        } else if (entry == "zero") {
            QVERIFY(QFile::link("/dev/zero", bad));
        } else if (entry == "linkToGood") {
            // The target is a good announcement outside the folder. The link is still passed over,
            // so links are not followed.
            QVERIFY(writeFile(m_base.path() + "/outside", good));
            QVERIFY(QFile::link(m_base.path() + "/outside", bad));
        } else if (entry == "huge") {
            QVERIFY(writeFile(bad, good));
            // QFile::resize extends the file to 300 MB without writing data.
            QVERIFY(QFile::resize(bad, qint64(300) * 1024 * 1024));   // sparse: no disk used
        } else if (entry == "long") {
            // The good text followed by 5000 bytes makes the file larger than the 4 KB the row
            // names.
            QVERIFY(writeFile(bad, good + QByteArray(5000, 'x')));
        } else if (entry == "folder") {
            QVERIFY(QDir().mkdir(bad));
        }
        QVERIFY(announce(pidName("good"), ptyPath()));
        // Exactly one entry, the good one, with this process's pid taken from its name.
        const auto found = vdev::readAnnouncements(devices().toStdString());
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(found[0].file), devices() + "/" + pidName("good"));
        QCOMPARE(found[0].pid, long(::getpid()));
    }

    void onlyALiveAnnouncersTerminalOfThisUser_isListed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("listed");
        const QString me = pidName("rig");
        QTest::newRow("our pseudo-terminal") << me << "pty" << true;
        QTest::newRow("a regular file") << me << "file" << false;
        QTest::newRow("/dev/null") << me << "/dev/null" << false;
        QTest::newRow("a pipe") << me << "fifo" << false;
        QTest::newRow("a path that does not exist") << me << "/dev/pts/no-such-pty" << false;
        // A pid expected to belong to no running process, so the announcer counts as gone.
        QTest::newRow("announcer gone") << pidName("kv512-sim", 2000000000L) << "pty" << false;
        // This name has no pid part.
        QTest::newRow("no announcer named") << "rig" << "pty" << false;
        QTest::newRow("another user's terminal") << me << "foreignPty" << false;
    }

    void onlyALiveAnnouncersTerminalOfThisUser_isListed()
    {
        QFETCH(QString, name);
        QFETCH(QString, device);
        QFETCH(bool, listed);
        // Declared outside the branch so the other user's terminal stays open until the comparison
        // is done.
        vdev::PtyMaster foreign;
        QString path = device;
        if (device == "pty") {
            path = ptyPath();
        } else if (device == "file") {
            path = m_base.path() + "/plain";
            QVERIFY(writeFile(path, "x"));
        } else if (device == "fifo") {
            path = m_base.path() + "/pipe";
            // A pipe left by an earlier row is removed first, because mkfifo fails on a path that
            // exists.
            QFile::remove(path);
            QCOMPARE(::mkfifo(c(path), 0600), 0);
        } else if (device == "foreignPty") {
            if (::geteuid() != 0)
                QSKIP("needs root to hand a terminal to another user");
            QVERIFY(foreign.open(vdev::PtyMaster::Slave::Release));
            path = QString::fromStdString(foreign.slavePath());
            // With the new owner and mode 0600, only the other user can use the terminal.
            QVERIFY(::chown(c(path), 65534, 65534) == 0);
            QVERIFY(::chmod(c(path), 0600) == 0);
        }
        QVERIFY(announce(name, path));
        LinuxSerialD2xx driver;
        QCOMPARE(listedPaths(driver), listed ? QStringList{path} : QStringList{});
    }

    // The number in an announcement's name is handed out again once its
    // process is gone; only the start time it recorded tells the process
    // that announced from a later one.
    void announcementOfAnEarlierProcessWithTheSameNumber_isPassedOver_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("listed");
        // The real start time and boot id of this process. The rows alter them one at a time.
        const QByteArray start = QByteArray::fromStdString(vdev::processStartTime(::getpid()));
        const QByteArray boot = QByteArray::fromStdString(vdev::bootId());
        QVERIFY(!start.isEmpty());
        QTest::newRow("this process's start") << "start=" + start + "\nboot=" + boot + "\n" << true;
        QTest::newRow("keys in another order, unknown keys, CR LF")
            << "serial=A1\r\nboot=" + boot + "\r\nstart=" + start + "\r\n" << true;
        QTest::newRow("started earlier") << "start=" + QByteArray::number(start.toLongLong() - 1) + "\nboot=" + boot + "\n"
                                         << false;
        // Any boot id that differs from bootId() makes the announcer count as not alive.
        QTest::newRow("same start on another boot") << "start=" + start + "\nboot=00000000-0000\n" << false;
        QTest::newRow("start time not recorded (older announcer)") << QByteArray() << false;
        QTest::newRow("empty start time") << "start=\nboot=" + boot + "\n" << false;
    }
    void announcementOfAnEarlierProcessWithTheSameNumber_isPassedOver()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, listed);
        // Named with this process's pid. The extra lines follow the description line and the path
        // line.
        QVERIFY(writeFile(devices() + "/" + pidName("kv512-sim"), Indexer + "\n" + c(ptyPath()) + "\n" + extra));
        const auto found = vdev::readAnnouncements(devices().toStdString());
        // The file is read whatever its liveness. Only announcerAlive, and therefore scan, depend
        // on start and boot.
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(found[0].devicePath), ptyPath());
        QCOMPARE(vdev::announcerAlive(found[0]), listed);
        LinuxSerialD2xx driver;
        QCOMPARE(listedPaths(driver), listed ? QStringList{ptyPath()} : QStringList{});
    }

    void startTime_isTheProcesssOwn_andNoneForANumberNotInUse()
    {
        const std::string mine = vdev::processStartTime(::getpid());
        QVERIFY(!mine.empty());
        // Asking twice gives the same value, and a pid that is not in use, or 0, gives an empty
        // string.
        QCOMPARE(vdev::processStartTime(::getpid()), mine);
        QCOMPARE(vdev::processStartTime(2000000000L), std::string());
        QCOMPARE(vdev::processStartTime(0), std::string());
        // A child started later has a later (or, within one tick, the same) start.
        QProcess child;
        child.start(QStringLiteral("sleep"), {QStringLiteral("5")});
        QVERIFY(child.waitForStarted());
        const std::string theirs = vdev::processStartTime(long(child.processId()));
        child.kill();
        child.waitForFinished();
        QVERIFY(!theirs.empty());
        // Compared as numbers through stoull, not as text.
        QVERIFY(std::stoull(theirs) >= std::stoull(mine));
        QVERIFY(!vdev::bootId().empty());
    }

    void firstMatchThatCannotBeOpened_givesWayToTheNext()
    {
        // A terminal whose slave side is still locked: listed, but opening
        // it fails. Its announcement sorts first.
        const int locked = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(locked >= 0);
        QCOMPARE(::grantpt(locked), 0);
        char name[128] = {};
        // ptsname_r gives the slave path announced under "a-locked".
        QCOMPARE(::ptsname_r(locked, name, sizeof name), 0);
        QVERIFY(announce(pidName("a-locked"), QString::fromLocal8Bit(name)));
        // PtyPeer announces a second, working terminal with the same description.
        PtyPeer peer(Indexer.toStdString());
        QVERIFY(peer.isOpen());

        LinuxSerialD2xx driver;
        QCOMPARE(listedPaths(driver).size(), 2);
        FT_HANDLE h = nullptr;
        // Opening by description tries the locked match first and falls back to the peer. The
        // three bytes reaching the peer prove the fallback.
        QCOMPARE(driver.FT_OpenEx(Indexer.constData(), FT_OPEN_BY_DESCRIPTION, &h), FT_OK);
        const std::uint8_t bytes[3] = {1, 2, 3};
        DWORD written = 0;
        QCOMPARE(driver.FT_Write(h, bytes, 3, &written), FT_OK);
        QCOMPARE(peer.read(3, 2000), (std::vector<std::uint8_t>{1, 2, 3}));
        QCOMPARE(driver.FT_Close(h), FT_OK);

        // With the working one gone, every match fails: not opened.
        peer.close();
        FT_HANDLE none = nullptr;
        // A match exists, so the result is FT_DEVICE_NOT_OPENED rather than FT_DEVICE_NOT_FOUND,
        // and the handle stays null.
        QCOMPARE(driver.FT_OpenEx(Indexer.constData(), FT_OPEN_BY_DESCRIPTION, &none), FT_DEVICE_NOT_OPENED);
        QVERIFY(!none);
        ::close(locked);
    }
    void serialNumber_isTheAnnouncedOne_whenItIsOne_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("listed");
        // Per these rows, a serial with a blank, a slash, a control byte or 33 characters is
        // dropped, while letters, digits, '-', '.' and '_' are kept.
        QTest::newRow("a serial number") << QByteArray("serial=KVS00A1B2C3\n") << "KVS00A1B2C3";
        QTest::newRow("none announced") << QByteArray() << "";
        QTest::newRow("with a blank") << QByteArray("serial=KV 1\n") << "";
        QTest::newRow("with a slash") << QByteArray("serial=../dev/pts/3\n") << "";
        QTest::newRow("a control byte") << QByteArray("serial=KV\x1b[2J\n") << "";
        QTest::newRow("too long") << QByteArray("serial=" + QByteArray(33, 'A') + "\n") << "";
        QTest::newRow("unknown keys around it") << QByteArray("colour=red\nserial=S-1.a_b\nx=y\n") << "S-1.a_b";
    }

    void serialNumber_isTheAnnouncedOne_whenItIsOne()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, listed);
        const QString name = pidName("rig");
        const long pid = vdev::announcerPid(name.toStdString());
        // The announcement text with the serial line appended, so unknown keys and order can be
        // varied.
        QVERIFY(writeFile(devices() + "/" + name,
                          QByteArray::fromStdString(vdev::announcementText(Indexer.toStdString(),
                                                                          c(ptyPath()).toStdString(), pid))
                              + line));
        const auto list = LinuxSerialD2xx().scan();
        QCOMPARE(list.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(list[0].serialNumber), listed);
        // The detail query hands it out as the driver's serial-number text.
        LinuxSerialD2xx driver;
        DWORD count = 0;
        QCOMPARE(driver.FT_CreateDeviceInfoList(&count), FT_OK);
        char serial[SerialNumberSize] = {};
        QCOMPARE(driver.FT_GetDeviceInfoDetail(0, nullptr, nullptr, nullptr, nullptr, serial, nullptr, nullptr), FT_OK);
        // The buffer holds SerialNumberSize bytes, so the text reported is at most
        // SerialNumberSize - 1 characters, with room for the terminating nul.
        QCOMPARE(QString::fromLatin1(serial), listed.left(SerialNumberSize - 1));
    }

    void publishedSerialNumber_isReadBack_andOpensByIt()
    {
        vdev::Announcement a;
        a.setSerialNumber("KVS12345678");
        std::string error;
        // The announcement is published under the name "rig" with "1", so announcerPid never reads
        // a pid from it. Its liveness is therefore not tied to the pid-in-name convention the
        // other tests use.
        QVERIFY2(a.publish("rig", "1", Indexer.toStdString(), m_pty.slavePath(), &error), error.c_str());
        LinuxSerialD2xx driver;
        const auto list = driver.scan();
        QCOMPARE(list.size(), std::size_t(1));
        QCOMPARE(list[0].serialNumber, std::string("KVS12345678"));
        FT_HANDLE h = nullptr;
        // A serial that no entry carries yields not found, and the announced one opens.
        QCOMPARE(driver.FT_OpenEx("KVS00000000", FT_OPEN_BY_SERIAL_NUMBER, &h), FT_DEVICE_NOT_FOUND);
        QCOMPARE(driver.FT_OpenEx("KVS12345678", FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
        QCOMPARE(driver.FT_Close(h), FT_OK);
    }
};

KV512_TEST_MAIN(AnnouncementsTest)
#include "tst_announcements.moc"
