// kv512 serve and kv512 fleet over mqtts:// against a mosquitto that listens
// with TLS only. The certificates are made here, with openssl, for this run:
// a certificate authority, the broker's certificate for 127.0.0.1 and
// localhost signed by it, one for another host signed by it, and a second
// authority that signed nothing the broker shows.
#include "TestMain.h"

#include "Broker.h"
#include "Listener.h"
#include "SimProcess.h"
#include "../cli/Kv512Process.h"
#include "../cli/ProgramFixtures.h"
#include "gateway/Topics.h"

#include <QProcess>

using namespace kv512;

namespace {

// Written to the temporary folder as openssl.cnf. The [req] and [dn] sections with prompt off let
// "req" run without questions, and each call's -subj replaces the CN. Authorities take the [ca]
// section through -extensions. Server certificates get [loopback] or [elsewhere] through -extfile.
// Those two differ only in subjectAltName. The loopback names match the broker URL. The elsewhere
// name is a host the test never dials, so its chain verifies but its host check fails.
const QByteArray OpensslConfig = "[req]\n"
                                 "distinguished_name = dn\n"
                                 "prompt = no\n"
                                 "[dn]\n"
                                 "CN = unused\n"
                                 "[ca]\n"
                                 "basicConstraints = critical,CA:TRUE\n"
                                 "keyUsage = critical,keyCertSign,cRLSign\n"
                                 "subjectKeyIdentifier = hash\n"
                                 "[loopback]\n"
                                 "basicConstraints = CA:FALSE\n"
                                 "keyUsage = critical,digitalSignature,keyEncipherment\n"
                                 "extendedKeyUsage = serverAuth\n"
                                 "subjectAltName = IP:127.0.0.1,DNS:localhost\n"
                                 "[elsewhere]\n"
                                 "basicConstraints = CA:FALSE\n"
                                 "keyUsage = critical,digitalSignature,keyEncipherment\n"
                                 "extendedKeyUsage = serverAuth\n"
                                 "subjectAltName = DNS:plant.example\n";

// The result of one kv512 fleet run: its exit code and both streams. The code stays -1 unless
// fleet() fills it in.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

} // namespace

// dir holds every key, request and certificate of the run. initTestCase starts broker once, with
// the loopback certificate, and every test shares it. sim is set only by serveAndFleetOverTls.
class GatewayTlsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<test::Broker> broker;
    std::unique_ptr<test::SimProcess> sim;
    QString caFile, otherCaFile;

    // Gives an absolute path in the temporary folder. openssl() sets that folder as its working
    // directory, so the relative names passed to openssl, such as ca.key or openssl.cnf, land in
    // the same place.
    QString file(const QString &name) const { return dir.filePath(name); }

    // Merging the channels lets one readAll() collect every diagnostic. The run counts as failed
    // on a 20 s timeout, a crash or a non-zero exit, and the warning shows the command line with
    // its output.
    bool openssl(const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning("openssl %s: %s", qPrintable(args.join(' ')), p.readAll().constData());
            return false;
        }
        return true;
    }

    // A self-signed P-256 authority with an unencrypted key (-nodes), valid for two days, with the
    // [ca] extensions. For example, "ca" gives ca.key and ca.crt with the CN "KV512 test ca".
    // "other-ca" is made the same way but signs nothing.
    bool makeAuthority(const QString &name)
    {
        return openssl({"req", "-config", "openssl.cnf", "-x509", "-new", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", name + ".key", "-out", name + ".crt",
                        "-days", "2", "-subj", "/CN=KV512 test " + name, "-extensions", "ca"});
    }

    // A key and a certificate `name`.crt signed by the authority `ca` with
    // the names of the config section `names`.
    bool makeServer(const QString &name, const QString &ca, const QString &names)
    {
        // The request must exist before x509 can sign it, and && skips the signing when the
        // request fails. The signing reads the authority's .crt and .key, so makeAuthority must
        // run first.
        return openssl({"req", "-config", "openssl.cnf", "-new", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
                        "-subj", "/CN=" + name})
            && openssl({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
                        "-set_serial", "2", "-days", "2", "-out", name + ".crt", "-extfile", "openssl.cnf",
                        "-extensions", names});
    }

    // Prepends "fleet" to the arguments and runs the binary with the test's own environment and a
    // 30 s limit. stdout is decoded as UTF-8, and err is passed on as runKv512 gives it.
    Run fleet(const QStringList &args)
    {
        test::Kv512Setup setup;
        setup.timeoutMs = 30000;
        const test::Kv512Result k = test::runKv512(QStringLiteral(KV512_BINARY), QStringList{"fleet"} + args,
                                                   QProcessEnvironment::systemEnvironment(), setup);
        return Run{k.code, QString::fromUtf8(k.out), k.err};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(test::writeBytes(file("openssl.cnf"), OpensslConfig));
        QVERIFY(makeAuthority("ca"));
        QVERIFY(makeAuthority("other-ca"));
        QVERIFY(makeServer("loopback", "ca", "loopback"));
        QVERIFY(makeServer("elsewhere", "ca", "elsewhere"));
        caFile = file("ca.crt");
        otherCaFile = file("other-ca.crt");
        broker = std::make_unique<test::Broker>();
        broker->useTls(file("loopback.crt"), file("loopback.key"));
        QVERIFY2(broker->start(), broker->output().constData());
        QVERIFY(broker->url().startsWith("mqtts://127.0.0.1:"));
    }

    // One simulator, one gateway, the operator's fleet: all over TLS.
    void serveAndFleetOverTls()
    {
        sim = std::make_unique<test::SimProcess>();
        QVERIFY(sim->start({"--serial", "KV-0001"}));
        QVERIFY(!sim->waitForAnnouncement().isEmpty());
        // The listener subscribes to every kv512 topic and trusts the same CA file, so its
        // readiness already shows that a plain client accepts the broker's certificate.
        test::Listener listener(broker->url(), QStringLiteral("kv512/#"), {}, caFile);
        QVERIFY2(listener.waitReady(), qPrintable(listener.client->lastError()));

        QProcess serve;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // serve looks for the device under XDG_RUNTIME_DIR, so it gets the simulator's runtime
        // folder, where the simulator announced KV-0001.
        env.insert("XDG_RUNTIME_DIR", sim->runtimeDir());
        serve.setProcessEnvironment(env);
        // serve's stderr goes to the test's stderr so that failures can be read. stdout stays with
        // the QProcess.
        serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        serve.start(QStringLiteral(KV512_BINARY),
                    {"serve", "--broker", broker->url(), "--cafile", caFile, "--device", "KV-0001"});
        QVERIFY(serve.waitForStarted(5000));
        // fleet is run only after state reads "online" and the program topic is non-empty. At that
        // point the gateway has connected over TLS and published.
        const QString state = gateway::topic::of("KV-0001", "state");
        QTRY_COMPARE_WITH_TIMEOUT(listener.last(state), QByteArray("online"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!listener.last(gateway::topic::of("KV-0001", "program")).isEmpty(), 10000);

        Run r = fleet({"--broker", broker->url(), "--cafile", caFile, "list"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Each list line is tab-separated: the serial, then "online", then "stopped", then more
        // fields.
        QVERIFY2(r.out.startsWith("KV-0001\tonline\tstopped\t"), qPrintable(r.out));
        // A command there and its result back.
        r = fleet({"--broker", broker->url(), "--cafile", caFile, "stop", "KV-0001"});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("KV-0001: ok: program stopped"));

        // terminate() sends SIGTERM. A clean exit with code 0 must be followed by "offline" on the
        // state topic within 3 s.
        serve.terminate();
        QVERIFY(serve.waitForFinished(5000));
        QCOMPARE(serve.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(listener.last(state), QByteArray("offline"), 3000);
    }

    // A broker whose certificate cannot be trusted is not talked to: one
    // line saying why, exit code 9 (3 for a CA file that is not there).
    void untrustedBrokerIsRefused_data()
    {
        // ca is a file name in the temporary folder. elsewhere starts a second broker with the
        // elsewhere certificate. says is the text expected after the prefix. openssl.cnf exists
        // but holds no certificate. absent.crt gives code 3 and a message with no broker in it.
        QTest::addColumn<QString>("ca");
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("signed by another authority")
            << "other-ca.crt" << false << 9 << "TLS: the broker's certificate could not be verified with the CA file ";
        QTest::newRow("certificate names another host")
            << "ca.crt" << true << 9 << "TLS: the broker's certificate is not made out for 127.0.0.1";
        QTest::newRow("CA file no certificate") << "openssl.cnf" << false << 9 << "TLS: no CA certificate in ";
        QTest::newRow("CA file missing") << "absent.crt" << false << 3 << "cannot read the CA file ";
    }
    void untrustedBrokerIsRefused()
    {
        QFETCH(QString, ca);
        QFETCH(bool, elsewhere);
        QFETCH(int, code);
        QFETCH(QString, says);
        // The misnamed broker exists only for its row and is stopped when the unique_ptr goes out
        // of scope.
        std::unique_ptr<test::Broker> misnamed;
        QString url = broker->url();
        if (elsewhere) {
            misnamed = std::make_unique<test::Broker>();
            misnamed->useTls(file("elsewhere.crt"), file("elsewhere.key"));
            QVERIFY(misnamed->start());
            url = misnamed->url();
        }
        const Run r = fleet({"--broker", url, "--cafile", file(ca), "list"});
        QCOMPARE(r.code, code);
        const QString prefix = code == 9 ? "kv512: fleet: broker " + url + ": " : QStringLiteral("kv512: ");
        QVERIFY2(r.err.startsWith(prefix + says) && r.err.count('\n') == 1, qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    // The gateway keeps trying (the broker may get its certificate put
    // right) and says why each attempt failed.
    void serveSaysWhyTheBrokerIsRefused()
    {
        // No --device is given, only --name press-1. serve trusts other-ca, which did not sign the
        // broker's certificate. stderr stays separate so the test can read it.
        QProcess serve;
        serve.start(QStringLiteral(KV512_BINARY),
                    {"serve", "--broker", broker->url(), "--cafile", otherCaFile, "--name", "press-1"});
        QVERIFY(serve.waitForStarted(5000));
        QByteArray said;
        // Each retry of QTRY appends whatever stderr has produced so far, because the text can
        // arrive in pieces. The loop stops once the connect failure appears or 5 s have passed.
        QTRY_VERIFY_WITH_TIMEOUT((said += serve.readAllStandardError()).contains("broker: cannot connect: "), 5000);
        QVERIFY2(said.contains("broker: cannot connect: TLS: the broker's certificate could not be verified"),
                 said.constData());
        // serve must still be running after a refusal: a failed TLS check does not end it.
        QCOMPARE(serve.state(), QProcess::Running);
        serve.terminate();
        QVERIFY(serve.waitForFinished(5000));
        QCOMPARE(serve.exitCode(), 0);
    }
};

KV512_TEST_MAIN(GatewayTlsTest)
#include "tst_gateway_tls.moc"
