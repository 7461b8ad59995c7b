// The gateway's logic against a real mosquitto broker (started here on a
// free loopback port) with an indexer played in the test process.
#include "TestMain.h"

#include "Broker.h"
#include "Listener.h"
#include "../cli/ProgramFixtures.h"
#include "files/ProgramFile.h"
#include "gateway/Gateway.h"
#include "gateway/Topics.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using namespace kv512;
using namespace kv512::gateway;

namespace {

// The indexer in the test: present or not, a transfer that takes
// `transferMs` in a nested event loop as the real one does.
class FakeIndexer : public Indexer
{
public:
    bool present = true;
    bool isLinked = false;
    int transferMs = 0;
    int samples = 0;
    bool moving = false;            // every sample another position
    StatusSample current;
    ProgramBuffer stored;
    QStringList calls;
    // Called inside a transfer: 100 ms after it starts, and at its end.
    std::function<void()> duringTransfer;
    std::function<void()> atTransferEnd;

    bool linked() const override { return isLinked; }
    Outcome link() override
    {
        if (!present)
            return Outcome::failure(QStringLiteral("no-device"), QStringLiteral("no device"));
        isLinked = true;
        return Outcome::success();
    }
    QString devicePath() const override { return QStringLiteral("/dev/pts/99"); }
    QString serialNumber() const override { return QStringLiteral("SIM-1"); }
    Outcome sample(StatusSample &out) override
    {
        ++samples;
        if (moving)
            current.motors.position[0] += 10;
        out = current;
        return isLinked ? Outcome::success() : Outcome::failure(QStringLiteral("unplugged"), QStringLiteral("gone"));
    }
    Outcome run() override
    {
        calls << QStringLiteral("run");
        current.programRunning = true;
        return Outcome::success();
    }
    Outcome stop() override
    {
        calls << QStringLiteral("stop");
        current.programRunning = false;
        return Outcome::success();
    }
    Outcome write(const ProgramBuffer &program, bool verify) override
    {
        calls << (verify ? QStringLiteral("write+verify") : QStringLiteral("write"));
        spin();
        stored = program;
        return Outcome::success();
    }
    Outcome read(ProgramBuffer &out) override
    {
        calls << QStringLiteral("read");
        spin();
        out = stored;
        return Outcome::success();
    }
    void unplug(const QString &why)
    {
        isLinked = false;
        present = false;
        onLost(why);
    }

private:
    void spin()
    {
        if (transferMs <= 0)
            return;
        QEventLoop loop;
        if (duringTransfer)
            QTimer::singleShot(100, &loop, duringTransfer);
        QTimer::singleShot(transferMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (atTransferEnd)
            atTransferEnd();
    }
};

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

QByteArray request(const QString &id, const ProgramBuffer *program = nullptr, bool verify = false)
{
    QJsonObject o{{QStringLiteral("id"), id}};
    if (program) {
        o.insert(QStringLiteral("data"), QString::fromLatin1(ProgramFile::encode(*program).toBase64()));
        o.insert(QStringLiteral("verify"), verify);
    }
    return compact(o);
}

} // namespace

class GatewayTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Broker> broker;
    FakeIndexer indexer;
    std::unique_ptr<MqttClient> mqtt;
    std::unique_ptr<Gateway> gateway;
    std::unique_ptr<test::Listener> listener;

    static QString t(const char *leaf) { return topic::of(QStringLiteral("line-1"), leaf); }

    void startGateway()
    {
        MqttClient::Options o;
        QString error;
        QVERIFY(BrokerAddress::parse(broker->url(), o.broker, error));
        o.clientId = QStringLiteral("kv512-serve-line-1");
        o.willTopic = t("state");
        o.willPayload = topic::Offline;
        mqtt = std::make_unique<MqttClient>(o);
        Gateway::Options go;
        go.name = QStringLiteral("line-1");
        go.watchMs = 50;
        gateway = std::make_unique<Gateway>(indexer, *mqtt, go);
        gateway->start();
    }

    void send(const QString &verb, const QByteArray &payload)
    {
        QVERIFY(listener->client->publish(topic::command(QStringLiteral("line-1"), verb), payload, 1, false));
    }

    // The result with `id`, waited for.
    QJsonObject result(const QString &id, int ms = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            for (const auto &m : listener->messages.value(t("result")))
                if (json(m.payload).value(QStringLiteral("id")).toString() == id)
                    return json(m.payload);
            QTest::qWait(10);
        }
        return {};
    }

private slots:
    void init()
    {
        broker = std::make_unique<test::Broker>();
        QVERIFY2(broker->start(), broker->output().constData());
        indexer = FakeIndexer();
        indexer.stored = test::soundProgram();
        listener = std::make_unique<test::Listener>(broker->url());
        QVERIFY(listener->waitReady());
    }
    void cleanup()
    {
        gateway.reset();
        mqtt.reset();
        listener.reset();
        broker.reset();
    }

    void brokerAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("tls");
        QTest::newRow("mqtt default port") << "mqtt://broker.local" << true << "broker.local" << 1883 << false;
        QTest::newRow("mqtt port") << "mqtt://127.0.0.1:1999" << true << "127.0.0.1" << 1999 << false;
        QTest::newRow("mqtts default port") << "mqtts://plant" << true << "plant" << 8883 << true;
        QTest::newRow("password in the url") << "mqtt://op:secret@plant" << false << "" << 0 << false;
        QTest::newRow("other scheme") << "http://plant" << false << "" << 0 << false;
        QTest::newRow("no host") << "mqtt://" << false << "" << 0 << false;
        QTest::newRow("a path") << "mqtt://plant/x" << false << "" << 0 << false;
    }
    void brokerAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, ok);
        BrokerAddress a;
        QString error;
        QCOMPARE(BrokerAddress::parse(url, a, error), ok);
        if (!ok) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, tls);
        QCOMPARE(a.host, host);
        QCOMPARE(a.port, port);
        QCOMPARE(a.tls, tls);
    }

    void credentialsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("c");
        test::writeBytes(path, "# plant account\nusername=operator\npassword= with blanks=and equals\n");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Credentials c;
        QString error;
        QVERIFY2(Credentials::load(path, c, error), qPrintable(error));
        QCOMPARE(c.username, QStringLiteral("operator"));
        QCOMPARE(c.password, QStringLiteral(" with blanks=and equals"));
        // Readable by everybody: refused, the secret is no secret.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        QVERIFY(!Credentials::load(path, c, error));
        QVERIFY(error.contains("chmod 600"));
        // A line that is neither: refused rather than half read.
        test::writeBytes(path, "user operator\n");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(!Credentials::load(path, c, error));
    }

    void commandPayloads_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("id");
        QTest::newRow("json string id") << QByteArray("{\"id\":\"r-7\"}") << true << "r-7";
        QTest::newRow("json number id") << QByteArray("{\"id\":42}") << true << "42";
        QTest::newRow("plain id") << QByteArray("r-8\n") << true << "r-8";
        QTest::newRow("empty") << QByteArray() << true << "";
        QTest::newRow("broken json") << QByteArray("{\"id\":") << false << "";
        QTest::newRow("json array") << QByteArray("[1]") << false << "";
        QTest::newRow("two lines") << QByteArray("a\nb") << false << "";
    }
    void commandPayloads()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, parsed);
        QFETCH(QString, id);
        const CommandRequest r = parseCommand(payload);
        QCOMPARE(r.parsed, parsed);
        QCOMPARE(r.id, id);
    }

    // Linked: "online", the link, the stored program and the status, all
    // retained, so that a client that comes later sees them at once.
    void publishesRetainedOnLink()
    {
        startGateway();
        QTRY_COMPARE_WITH_TIMEOUT(listener->last(t("state")), QByteArray("online"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!listener->last(t("program")).isEmpty(), 5000);
        const QJsonObject program = json(listener->last(t("program")));
        QCOMPARE(program.value("commands").toInt(), indexer.stored.commandCount());
        QCOMPARE(program.value("sha256").toString(), programChecksum(indexer.stored));
        QVERIFY(program.value("listing").toString().contains("\n"));
        QVERIFY(json(listener->last(t("link"))).value("linked").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!listener->last(t("status")).isEmpty(), 5000);

        test::Listener late(broker->url());
        QVERIFY(late.waitReady());
        QTRY_COMPARE_WITH_TIMEOUT(late.last(t("state")), QByteArray("online"), 2000);
        QVERIFY(late.messages.value(t("program")).value(0).retained);
        QVERIFY(late.messages.value(t("status")).value(0).retained);
    }

    // Status goes out when the polling sees a change, not on a timer, and
    // at most 10 a second however often it changes.
    void statusOnChangeAtMostTenASecond()
    {
        startGateway();
        QTRY_COMPARE_WITH_TIMEOUT(listener->last(t("state")), QByteArray("online"), 5000);
        QTest::qWait(300);
        const int still = listener->count(t("status"));
        const int polls = indexer.samples;
        QTest::qWait(600);
        QVERIFY2(indexer.samples - polls >= 4, "the gateway polls");
        QCOMPARE(listener->count(t("status")), still);   // nothing changed, nothing sent

        indexer.moving = true;
        const int before = listener->count(t("status"));
        QTest::qWait(1000);
        const int sent = listener->count(t("status")) - before;
        QVERIFY2(sent >= 5 && sent <= 11, qPrintable(QString::number(sent)));
        indexer.moving = false;

        // An input switched shows within a poll.
        indexer.current.io.lamp[9] = true;   // input 1
        QTRY_VERIFY_WITH_TIMEOUT(json(listener->last(t("status"))).value("inputs").toArray().at(0).toBool(), 500);
    }

    void commandsAnswerWithTheirId()
    {
        startGateway();
        QTRY_VERIFY_WITH_TIMEOUT(!listener->last(t("program")).isEmpty(), 5000);
        send("run", "r-1");
        QJsonObject r = result("r-1");
        QCOMPARE(r.value("ok").toBool(), true);
        QCOMPARE(r.value("command").toString(), QStringLiteral("run"));
        QTRY_VERIFY_WITH_TIMEOUT(json(listener->last(t("status"))).value("programRunning").toBool(), 1000);

        // The program is not moved while it runs.
        const ProgramBuffer other = test::warningProgram();
        send("write", request("w-1", &other));
        r = result("w-1");
        QCOMPARE(r.value("reason").toString(), QStringLiteral("program-running"));
        send("stop", request("s-1"));
        QCOMPARE(result("s-1").value("ok").toBool(), true);

        send("write", request("w-2", &other, true));
        r = result("w-2");
        QVERIFY2(r.value("ok").toBool(), r.value("message").toString().toUtf8());
        QCOMPARE(indexer.calls.last(), QStringLiteral("write+verify"));
        QCOMPARE(json(listener->last(t("program"))).value("sha256").toString(), programChecksum(other));

        send("verify", request("v-1", &other));
        QCOMPARE(result("v-1").value("ok").toBool(), true);
        const ProgramBuffer sound = test::soundProgram();
        send("verify", request("v-2", &sound));
        r = result("v-2");
        QCOMPARE(r.value("reason").toString(), QStringLiteral("different"));

        send("read", request("rd-1"));
        r = result("rd-1");
        QVERIFY(r.value("ok").toBool());
        ProgramBuffer back;
        QVERIFY(ProgramFile::decode(QByteArray::fromBase64(r.value("data").toString().toLatin1()), back));
        QCOMPARE(programChecksum(back), programChecksum(other));

        send("status", request("st-1"));
        QVERIFY(result("st-1").value("status").toObject().contains("motors"));
    }

    void badRequestsAreAnswered_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown verb") << "explode" << QByteArray("{\"id\":\"b\"}") << "bad-request";
        QTest::newRow("write without data") << "write" << QByteArray("{\"id\":\"b\"}") << "bad-request";
        QTest::newRow("write not base64") << "write" << QByteArray("{\"id\":\"b\",\"data\":\"%%%\"}") << "bad-request";
        QTest::newRow("write short file") << "write" << QByteArray("{\"id\":\"b\",\"data\":\"AAAA\"}") << "bad-request";
        QTest::newRow("broken json") << "run" << QByteArray("{\"id\":\"b") << "bad-request";
    }
    void badRequestsAreAnswered()
    {
        QFETCH(QString, verb);
        QFETCH(QByteArray, payload);
        QFETCH(QString, reason);
        startGateway();
        QTRY_VERIFY_WITH_TIMEOUT(!listener->last(t("program")).isEmpty(), 5000);
        send(verb, payload);
        QTRY_VERIFY_WITH_TIMEOUT(listener->count(t("result")) == 1, 3000);
        const QJsonObject r = json(listener->last(t("result")));
        QCOMPARE(r.value("ok").toBool(), false);
        QCOMPARE(r.value("reason").toString(), reason);
        QVERIFY(!indexer.calls.contains("write"));
    }

    void programWithErrorsIsNotWritten()
    {
        startGateway();
        QTRY_VERIFY_WITH_TIMEOUT(!listener->last(t("program")).isEmpty(), 5000);
        const ProgramBuffer empty;
        send("write", request("e-1", &empty));
        const QJsonObject r = result("e-1");
        QCOMPARE(r.value("reason").toString(), QStringLiteral("program-errors"));
        QVERIFY(!indexer.calls.contains("write"));
    }

    // One command at a time: what arrives while a write runs is refused
    // at once, and the write goes on to its end.
    void secondCommandIsRefusedWhileOneRuns()
    {
        indexer.transferMs = 600;
        startGateway();
        QTRY_VERIFY_WITH_TIMEOUT(!listener->last(t("program")).isEmpty(), 5000);
        const ProgramBuffer other = test::warningProgram();
        QJsonObject refusedMeanwhile;
        indexer.duringTransfer = [&] { send("run", request("second")); };
        indexer.atTransferEnd = [&] {
            for (const auto &m : listener->messages.value(t("result")))
                if (json(m.payload).value("id").toString() == "second")
                    refusedMeanwhile = json(m.payload);
        };
        send("write", request("long", &other));
        QVERIFY(result("long").value("ok").toBool());
        QCOMPARE(refusedMeanwhile.value("reason").toString(), QStringLiteral("busy"));
        QVERIFY(!indexer.calls.contains("run"));
    }

    // The indexer goes away: "no-device" with the reason; it comes back:
    // "online" again, without a restart.
    void indexerGoneAndBack()
    {
        startGateway();
        QTRY_COMPARE_WITH_TIMEOUT(listener->last(t("state")), QByteArray("online"), 5000);
        indexer.unplug(QStringLiteral("unplugged"));
        QTRY_COMPARE_WITH_TIMEOUT(listener->last(t("state")), QByteArray("no-device"), 2000);
        QCOMPARE(json(listener->last(t("link"))).value("reason").toString(), QStringLiteral("unplugged"));
        send("run", request("while-away"));
        QCOMPARE(result("while-away").value("reason").toString(), QStringLiteral("no-device"));
        indexer.present = true;
        QTRY_COMPARE_WITH_TIMEOUT(listener->last(t("state")), QByteArray("online"), 2000);
        QVERIFY(json(listener->last(t("link"))).value("linked").toBool());
    }

    // The broker restarts (and forgets every retained message): the gateway
    // connects again and publishes them anew.
    void brokerRestartRepublishes()
    {
        startGateway();
        QTRY_VERIFY_WITH_TIMEOUT(!listener->last(t("program")).isEmpty(), 5000);
        broker->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!mqtt->isConnected(), 3000);
        QVERIFY(broker->start());
        QTRY_VERIFY_WITH_TIMEOUT(mqtt->isConnected(), 5000);
        test::Listener fresh(broker->url());
        QVERIFY(fresh.waitReady());
        QTRY_COMPARE_WITH_TIMEOUT(fresh.last(t("state")), QByteArray("online"), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!fresh.last(t("program")).isEmpty(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!fresh.last(t("status")).isEmpty(), 3000);
        // Commands reach it again.
        send("status", request("after"));
        listener = std::make_unique<test::Listener>(broker->url());
        QVERIFY(listener->waitReady());
        send("status", request("after-2"));
        QVERIFY(result("after-2").value("ok").toBool());
    }

    // Back-off: failed attempts wait longer each time, up to 8 s.
    void reconnectBacksOff()
    {
        MqttClient::Options o;
        o.broker.host = QStringLiteral("127.0.0.1");
        o.broker.port = broker->port();
        broker->stop();
        MqttClient c(o);
        int failures = 0;
        connect(&c, &MqttClient::connectFailed, [&] { ++failures; });
        c.start();
        QTRY_VERIFY_WITH_TIMEOUT(failures >= 3, 5000);
        QVERIFY(c.nextRetryMs() >= 2000);
        QVERIFY(c.nextRetryMs() <= 8000);
    }

    // A clean stop says "offline" itself.
    void shutdownSaysOffline()
    {
        startGateway();
        QTRY_COMPARE_WITH_TIMEOUT(listener->last(t("state")), QByteArray("online"), 5000);
        gateway->shutdown();
        QTRY_COMPARE_WITH_TIMEOUT(listener->last(t("state")), QByteArray("offline"), 2000);
    }

    // The running program's messages (code 14) and the line it executes
    // (code 15) reach the broker: log as text, the line in the status.
    void messagesAndExecutedLine()
    {
        startGateway();
        QTRY_VERIFY_WITH_TIMEOUT(!listener->last(t("program")).isEmpty(), 5000);
        indexer.onMessage(QStringLiteral("Detal gotowy: ąę"));
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(listener->last(t("log"))), QStringLiteral("Detal gotowy: ąę"), 2000);
        QVERIFY(!listener->messages.value(t("log")).first().retained);
        indexer.onLine(7);
        QTRY_COMPARE_WITH_TIMEOUT(json(listener->last(t("status"))).value("line").toInt(), 7, 1000);
    }

    // Only its own command topics: a command for another name is not its.
    void onlyItsOwnCommands()
    {
        startGateway();
        QTRY_VERIFY_WITH_TIMEOUT(!listener->last(t("program")).isEmpty(), 5000);
        QVERIFY(listener->client->publish(topic::command(QStringLiteral("line-2"), "run"), "x", 1, false));
        QTest::qWait(300);
        QVERIFY(!indexer.calls.contains("run"));
        QCOMPARE(listener->count(t("result")), 0);
    }
};

KV512_TEST_MAIN(GatewayTest)
#include "tst_gateway.moc"
