// A line of three indexers on one PC: three kv512-sim of different serial
// numbers announced side by side, three kv512 serve each choosing its own
// by serial number, and kv512 fleet, each a process of its own, on a
// mosquitto broker that the test starts with accounts: "gateway",
// "operator" (may command) and "viewer" (may only read).
#include "TestMain.h"

#include "Broker.h"
#include "Listener.h"
#include "SimProcess.h"
#include "../cli/Kv512Process.h"
#include "../cli/ProgramFixtures.h"
#include "gateway/Topics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <array>
#include <csignal>

using namespace kv512;

namespace {

constexpr int Lines = 3;

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

} // namespace

class GatewayE2eTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Broker> broker;
    std::array<std::unique_ptr<test::SimProcess>, Lines> sims;
    std::array<std::unique_ptr<QProcess>, Lines> gateways;
    std::unique_ptr<test::Listener> listener;
    QTemporaryDir dir;

    // The serial numbers, which name the topics.
    static QString name(int i) { return QStringLiteral("KV-%1").arg(i + 1, 4, 10, QLatin1Char('0')); }
    static QString t(int i, const char *leaf) { return gateway::topic::of(name(i), leaf); }

    void startGateway(int i)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", sims[0]->runtimeDir());
        env.insert("KV512_BROKER", broker->url());
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(KV512_BINARY),
                 {"serve", "--device", name(i), "--credentials", broker->credentialsFile("gateway")});
        QVERIFY(p->waitForStarted(5000));
        gateways[std::size_t(i)] = std::move(p);
    }

    Run fleet(const QString &account, const QStringList &args)
    {
        test::Kv512Setup setup;
        setup.timeoutMs = 60000;
        const QStringList line =
            QStringList{"fleet", "--broker", broker->url(), "--credentials", broker->credentialsFile(account)} + args;
        const test::Kv512Result k =
            test::runKv512(QStringLiteral(KV512_BINARY), line, QProcessEnvironment::systemEnvironment(), setup);
        return Run{k.code, QString::fromUtf8(k.out), k.err};
    }

    bool running(int i) const
    {
        return json(listener->last(t(i, "status"))).value("programRunning").toBool();
    }

    void waitAllOnline(test::Listener &l, int ms)
    {
        for (int i = 0; i < Lines; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(l.last(t(i, "state")), QByteArray("online"), ms);
    }

private slots:
    void initTestCase()
    {
        broker = std::make_unique<test::Broker>(true);
        QVERIFY2(broker->start(), broker->output().constData());
        QStringList announced;
        for (int i = 0; i < Lines; ++i) {
            auto &sim = sims[std::size_t(i)];
            sim = std::make_unique<test::SimProcess>();
            if (i > 0)
                sim->sharedRuntime = sims[0]->runtimeDir();
            QVERIFY(sim->start({"--serial", name(i)}));
            QTRY_COMPARE_WITH_TIMEOUT(QDir(sim->devicesDir()).entryList(QDir::Files).size(), i + 1, 10000);
        }
        gateway::Credentials viewer{QStringLiteral("viewer"), QStringLiteral("viewer-secret")};
        listener = std::make_unique<test::Listener>(broker->url(), QStringLiteral("kv512/#"), viewer);
        QVERIFY(listener->waitReady());
        for (int i = 0; i < Lines; ++i)
            startGateway(i);
        waitAllOnline(*listener, 10000);
        for (int i = 0; i < Lines; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(!listener->last(t(i, "program")).isEmpty(), 10000);
    }
    void cleanupTestCase()
    {
        for (auto &g : gateways)
            if (g && g->state() != QProcess::NotRunning) {
                g->terminate();
                g->waitForFinished(5000);
            }
        listener.reset();
        for (auto &s : sims)
            s.reset();
        broker.reset();
    }

    void writeAllAndVerify()
    {
        const QString file = dir.filePath("line.pri");
        const ProgramBuffer program = test::soundProgram();
        QVERIFY(test::writeBytes(file, ProgramFile::encode(program)));
        const Run r = fleet("operator", {"write", file, "--all", "--verify"});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), Lines);
        for (int i = 0; i < Lines; ++i) {
            QVERIFY2(lines[i].startsWith(name(i) + ": ok"), qPrintable(lines[i]));
            QVERIFY(lines[i].contains("verified"));
            QTRY_COMPARE_WITH_TIMEOUT(json(listener->last(t(i, "program"))).value("sha256").toString(),
                                      gateway::programChecksum(program), 3000);
        }
    }

    void listShowsEveryIndexer()
    {
        const Run r = fleet("viewer", {"list"});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), Lines);
        const QString sum = gateway::programChecksum(test::soundProgram()).left(12);
        for (int i = 0; i < Lines; ++i)
            QCOMPARE(lines[i], QStringLiteral("%1\tonline\tstopped\t9 commands, sha256 %2").arg(name(i), sum));
    }

    void statusOfEveryIndexer()
    {
        Run r = fleet("viewer", {"status", "--json"});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), Lines);
        for (int i = 0; i < Lines; ++i) {
            const QJsonObject o = json(lines[i].toUtf8());
            QCOMPARE(o.value("name").toString(), name(i));
            QCOMPARE(o.value("state").toString(), QStringLiteral("online"));
            QCOMPARE(o.value("status").toObject().value("motors").toArray().size(), 3);
        }
        r = fleet("viewer", {"status"});
        QVERIFY2(r.out.startsWith(name(0) + " online: positions "), qPrintable(r.out));
    }

    // --watch prints each change as the gateway publishes it, until Ctrl+C.
    void statusWatch()
    {
        QProcess p;
        p.start(QStringLiteral(KV512_BINARY), {"fleet", "--broker", broker->url(), "--credentials",
                                               broker->credentialsFile("viewer"), "status", "--watch"});
        QVERIFY(p.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine(), 5000);
        QVERIFY(sims[1]->command("in 2 1"));
        QByteArray seen;
        QTRY_VERIFY_WITH_TIMEOUT((seen += p.readAll()).contains("inputs 010000"), 3000);
        QVERIFY(sims[1]->command("in 2 0"));
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 0);
    }

    // run through the broker starts that indexer's program, and only its.
    void runReachesTheRightIndexer()
    {
        Run r = fleet("operator", {"run", name(1)});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QCOMPARE(r.out.trimmed(), name(1) + ": ok: program running");
        QTRY_VERIFY_WITH_TIMEOUT(running(1), 2000);
        QVERIFY(!running(0));
        QVERIFY(!running(2));
        r = fleet("operator", {"stop", "--all"});
        QCOMPARE(r.code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!running(1), 2000);
    }

    // The viewer's command never reaches the gateway (the broker drops
    // it): no result, the exit code says so, the machine stays still.
    void viewerCannotRunOperatorCan()
    {
        Run r = fleet("viewer", {"--timeout", "1", "run", name(0)});
        QCOMPARE(r.code, 10);
        QVERIFY2(r.out.contains(name(0) + ": failed: no-answer"), qPrintable(r.out));
        QTest::qWait(300);
        QVERIFY(!running(0));
        r = fleet("operator", {"run", name(0)});
        QCOMPARE(r.code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(running(0), 2000);
        QCOMPARE(fleet("operator", {"stop", name(0)}).code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!running(0), 2000);
    }

    void unknownAndBusyAreReported()
    {
        const Run r = fleet("operator", {"--timeout", "2", "stop", name(0), "KV-9999"});
        QCOMPARE(r.code, 10);
        QVERIFY2(r.out.contains(name(0) + ": ok"), qPrintable(r.out));
        QVERIFY(r.out.contains("KV-9999: failed: unknown"));
    }

    // A wrong password, a broker that is not there: exit code 9 and why.
    void brokerRefusalsAndBadCommandLines()
    {
        const QString wrong = dir.filePath("wrong.cred");
        QVERIFY(test::writeBytes(wrong, "username=operator\npassword=guess\n"));
        QFile::setPermissions(wrong, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QProcess p;
        p.start(QStringLiteral(KV512_BINARY), {"fleet", "--broker", broker->url(), "--credentials", wrong, "list"});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 9);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("kv512: fleet: broker"));

        struct Case { QStringList args; int code; const char *says; };
        const QList<Case> cases = {
            {{"serve", "--broker", broker->url()}, 2, "--name"},
            {{"serve", "--broker", "mqtt://operator:secret@127.0.0.1", "--name", "x"}, 2, "file"},
            {{"serve", "--broker", "mqtts://127.0.0.1", "--name", "x"}, 2, "--cafile"},
            {{"serve", "--broker", broker->url(), "--name", "a/b"}, 2, "name"},
            {{"fleet", "--broker", broker->url(), "run"}, 2, "--all"},
            {{"fleet", "--broker", broker->url(), "launch"}, 2, "unknown command"},
            {{"fleet", "--broker", "mqtt://127.0.0.1:1", "list"}, 9, "broker"},
        };
        for (const Case &c : cases) {
            QProcess q;
            q.start(QStringLiteral(KV512_BINARY), c.args);
            QVERIFY(q.waitForFinished(20000));
            const QString err = QString::fromUtf8(q.readAllStandardError());
            QVERIFY2(q.exitCode() == c.code && err.contains(c.says), qPrintable(c.args.join(' ') + ": " + err));
        }
    }

    // The simulator hangs up: the state says so; it is plugged back in:
    // online again, the gateway never restarted.
    void simHangupShowsAndComesBack()
    {
        QVERIFY(sims[2]->command("hangup 1500"));
        QTRY_COMPARE_WITH_TIMEOUT(listener->last(t(2, "state")), QByteArray("no-device"), 3000);
        const QJsonObject gone = json(listener->last(t(2, "link")));
        QCOMPARE(gone.value("reason").toString(), QStringLiteral("unplugged"));
        QCOMPARE(gone.value("serialNumber").toString(), name(2));
        // Plugged back in (under another pseudo-terminal): the watch sees
        // its announcement and links again.
        QTRY_COMPARE_WITH_TIMEOUT(listener->last(t(2, "state")), QByteArray("online"), 6000);
        const QJsonObject back = json(listener->last(t(2, "link")));
        QVERIFY(back.value("linked").toBool());
        QCOMPARE(back.value("serialNumber").toString(), name(2));
        QCOMPARE(gateways[2]->state(), QProcess::Running);
        const Run r = fleet("operator", {"stop", name(2)});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    }

    // The broker restarts and forgets what it kept: the gateways come back
    // and publish their retained topics anew.
    void brokerRestartedMidRun()
    {
        broker->stop();
        QVERIFY(broker->start());
        gateway::Credentials viewer{QStringLiteral("viewer"), QStringLiteral("viewer-secret")};
        listener = std::make_unique<test::Listener>(broker->url(), QStringLiteral("kv512/#"), viewer);
        QVERIFY(listener->waitReady());
        waitAllOnline(*listener, 10000);
        for (int i = 0; i < Lines; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(!listener->last(t(i, "program")).isEmpty(), 3000);
        const Run r = fleet("viewer", {"list"});
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).size(), Lines);
    }

    // A killed gateway cannot say goodbye: the broker's last will says
    // "offline" for it.
    void killedGatewayShowsOffline()
    {
        ::kill(pid_t(gateways[0]->processId()), SIGKILL);
        gateways[0]->waitForFinished(5000);
        QTRY_COMPARE_WITH_TIMEOUT(listener->last(t(0, "state")), QByteArray("offline"), 5000);
        const Run r = fleet("operator", {"run", "--all"});
        QCOMPARE(r.code, 10);
        QVERIFY(r.out.contains(name(0) + ": failed: offline"));
        QVERIFY(r.out.contains(name(1) + ": ok"));
        QCOMPARE(fleet("operator", {"stop", "--all"}).code, 10);
    }
};

KV512_TEST_MAIN(GatewayE2eTest)
#include "tst_gateway_e2e.moc"
