/*
 * Runs `kv512 serve`: it bridges one indexer, through a `SessionIndexer`, to an MQTT broker with a
 * `Gateway`, until SIGINT or SIGTERM. The topic name comes from `--name`, else from a serial
 * number given with `--device`, else from the serial number of the device chosen at startup. The
 * MQTT client leaves "offline" on the name's state topic as its last will. A signal handler writes
 * a byte into a pipe, and a socket notifier on the read end starts a 50 ms timer. That timer quits
 * the event loop once no command is running, and `shutdown` runs after that. The file also defines
 * `takeValue` and `brokerOptions`, which `kv512 fleet` shares.
 */
#include "cli/Serve.h"

#include "cli/GatewayOptions.h"
#include "cli/SessionIndexer.h"
#include "gateway/Gateway.h"
#include "gateway/MqttClient.h"
#include "gateway/Topics.h"
#include "link/DeviceChoice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace kv512::cli {

// Printed by `serve` for -h or --help, before any option is checked.
const char *const ServeHelp =
    "Usage: kv512 serve --broker URL [--device SERIAL|PATH] [--name NAME]\n"
    "                   [--credentials FILE] [--cafile FILE]\n"
    "Bridges one indexer to an MQTT broker until stopped (SIGINT, SIGTERM).\n"
    "Topics kv512/NAME/...: state (retained: online, no-device, offline, the\n"
    "last one also as the broker's last will), link, status and program\n"
    "(retained), log, result; commands on kv512/NAME/cmd/VERB with VERB run,\n"
    "stop, write, read, verify or status. When the indexer goes away the\n"
    "gateway keeps running and links again when it is back; a lost broker is\n"
    "tried again with growing pauses (0.25 s to 8 s).\n"
    "  --broker URL         mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883);\n"
    "                       default $KV512_BROKER\n"
    "  --device SERIAL|PATH the indexer; without it the one device found\n"
    "  --name NAME          the topic name (letters, digits, . _ -); default the\n"
    "                       serial number given with --device, else the serial\n"
    "                       number of the device found at the start\n"
    "  --credentials FILE   lines username=NAME and password=SECRET (mode 600);\n"
    "                       without it $KV512_MQTT_USERNAME, $KV512_MQTT_PASSWORD\n"
    "  --cafile FILE        mqtts: the CA certificate that signed the broker's;\n"
    "                       the broker's certificate must name HOST\n"
    "Exit codes: 0 stopped by a signal, 2 bad command line, 3 bad credentials\n"
    "file or CA file.\n";

namespace {

// A pipe lets a signal reach the event loop, because `write()` may be called from a handler but Qt
// may not. Both ends stay -1 until `pipe2` succeeds.
int g_stopPipe[2] = {-1, -1};

// Writes one byte and ignores the result. The pipe is non-blocking, so a full pipe cannot stall
// the handler.
extern "C" void onServeSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &c, 1);
}

// Progress lines go to the error stream with a time of day to the millisecond, and are flushed at
// once.
void say(const Streams &s, const QString &line)
{
    const QString stamped = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + line + '\n';
    std::fputs(stamped.toUtf8().constData(), s.err);
    std::fflush(s.err);
}

} // namespace

// Handles only the first occurrence of `option`. `--broker URL` removes two entries, and
// `--broker=URL` removes one. When the option is the last argument, `missing` is set, `false` is
// returned, and `args` is left as it was. When the option is absent, `value` and `missing` are not
// touched, so a value preset by the caller stays as the default. `missing` is never cleared, so
// one flag can cover several calls.
bool takeValue(QStringList &args, const QString &option, QString &value, bool &missing)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == option) {
            if (i + 1 >= args.size()) {
                missing = true;
                return false;
            }
            value = args[i + 1];
            args.remove(i, 2);
            return true;
        }
        if (a.startsWith(option + '=')) {
            value = a.mid(option.size() + 1);
            args.remove(i);
            return true;
        }
    }
    return false;
}

// Takes the broker URL from `KV512_BROKER` unless `--broker` overrides it. Command-line accounts
// are refused. The URL must be present and must parse. `mqtts` needs a readable CA file. Then the
// credentials are loaded. Command-line mistakes set `ExitUsage`; an unreadable CA file or a
// credentials load failure sets `ExitBadFile`.
bool brokerOptions(QStringList &args, const Streams &s, gateway::BrokerAddress &broker,
                   gateway::Credentials &credentials, int &rc)
{
    const auto fail = [&](const QString &text, int code) {
        std::fputs(("kv512: " + text + '\n').toUtf8().constData(), s.err);
        rc = code;
        return false;
    };
    QString url = qEnvironmentVariable("KV512_BROKER");
    QString credentialsFile;
    QString caFile;
    bool missing = false;
    takeValue(args, QStringLiteral("--broker"), url, missing);
    takeValue(args, QStringLiteral("--credentials"), credentialsFile, missing);
    takeValue(args, QStringLiteral("--cafile"), caFile, missing);
    // Checked once after all three options, since `missing` accumulates across the calls.
    if (missing)
        return fail(QStringLiteral("an option needs a value"), ExitUsage);
    // Any remaining argument starting with `--user` or `--pass` is refused, for example
    // `--username=x` or `--password`.
    for (const QString &a : args)
        if (a.startsWith(QLatin1String("--user")) || a.startsWith(QLatin1String("--pass")))
            return fail(QStringLiteral("%1: user names and passwords are not taken on the command line (other users "
                                       "see it); use --credentials FILE or KV512_MQTT_USERNAME/KV512_MQTT_PASSWORD")
                            .arg(a),
                        ExitUsage);
    if (url.isEmpty())
        return fail(QStringLiteral("no broker: give --broker mqtt://HOST:PORT or set KV512_BROKER"), ExitUsage);
    QString error;
    if (!gateway::BrokerAddress::parse(url, broker, error))
        return fail(error, ExitUsage);
    broker.caFile = caFile;
    if (broker.tls && caFile.isEmpty())
        return fail(QStringLiteral("mqtts:// needs --cafile FILE, the certificate authority of the broker"), ExitUsage);
    if (broker.tls && !QFileInfo(caFile).isReadable())
        return fail(QStringLiteral("cannot read the CA file %1").arg(caFile), ExitBadFile);
    if (!gateway::Credentials::load(credentialsFile, credentials, error))
        return fail(error, ExitBadFile);
    return true;
}

// Takes the broker options first, then `--device` and `--name`. Any argument left over is a usage
// error, so a misspelt option is not ignored.
int serve(const QStringList &arguments, const Streams &s)
{
    QStringList args = arguments;
    args.removeAt(args.indexOf(QStringLiteral("serve")));
    if (args.contains(QLatin1String("-h")) || args.contains(QLatin1String("--help"))) {
        std::fputs(ServeHelp, s.out);
        return ExitOk;
    }
    gateway::BrokerAddress broker;
    gateway::Credentials credentials;
    int rc = ExitOk;
    if (!brokerOptions(args, s, broker, credentials, rc))
        return rc;
    QString device, name;
    bool missing = false;
    takeValue(args, QStringLiteral("--device"), device, missing);
    takeValue(args, QStringLiteral("--name"), name, missing);
    if (missing || !args.isEmpty()) {
        std::fputs(("kv512: serve: " + (missing ? QStringLiteral("an option needs a value")
                                                 : QStringLiteral("unexpected argument '%1'").arg(args.value(0)))
                    + " (see 'kv512 serve --help')\n")
                       .toUtf8()
                       .constData(),
                   s.err);
        return ExitUsage;
    }
    // A serial number names the topics; a path does not (it changes). Without
    // either, the serial number of the device chosen now, when it has one.
    if (name.isEmpty() && !device.isEmpty() && !device.contains(QLatin1Char('/')))
        name = device;
    // Asks `chooseDevice` for a device only when no name came from the options. If no device is
    // chosen, the name stays empty and the check below explains what to give.
    if (name.isEmpty()) {
        const DeviceChoice choice = chooseDevice(CliSession::listDevices(), device.toStdString());
        if (choice.chosen())
            name = QString::fromStdString(choice.device.serialNumber);
    }
    if (!gateway::topic::validName(name)) {
        std::fputs(name.isEmpty() ? "kv512: serve: give --name NAME (or --device SERIAL) for the topics: no device "
                                    "with a serial number is there now\n"
                                  : "kv512: serve: a name is 1-64 letters, digits, '.', '_' or '-'\n",
                   s.err);
        return ExitUsage;
    }

    SessionIndexer indexer(device);
    gateway::MqttClient::Options mo;
    mo.broker = broker;
    mo.credentials = credentials;
    // The client id includes the topic name, and the last will marks that same name's state topic
    // as Offline if the connection ends without a shutdown.
    mo.clientId = QStringLiteral("kv512-serve-") + name;
    mo.willTopic = gateway::topic::of(name, "state");
    mo.willPayload = gateway::topic::Offline;
    gateway::MqttClient mqtt(mo);
    gateway::Gateway::Options go;
    go.name = name;
    gateway::Gateway gw(indexer, mqtt, go);
    // Each gateway report is stamped with the time and prefixed with the topic name.
    gw.report = [&s, name](const QString &line) { say(s, name + QStringLiteral(": ") + line); };

    // SIGINT and SIGTERM end it in order: "offline" said, the port released.
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return ExitNoAnswer;
    // A command that runs is finished first (a write is not cut short).
    QSocketNotifier stopNotifier(g_stopPipe[0], QSocketNotifier::Read);
    // Starts only after a signal. Every 50 ms it quits the event loop if no command is running. A
    // second signal just restarts the timer.
    QTimer stopWhenIdle;
    stopWhenIdle.setInterval(50);
    QObject::connect(&stopWhenIdle, &QTimer::timeout, [&gw] {
        if (!gw.commandRunning())
            QCoreApplication::quit();
    });
    // Reads up to 16 bytes so that several quick signals do not leave the notifier firing again.
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
        char drained[16];
        [[maybe_unused]] const ssize_t n = ::read(g_stopPipe[0], drained, sizeof drained);
        stopWhenIdle.start();
    });
    // The previous handlers are saved so they can be restored after shutdown.
    struct sigaction action{};
    action.sa_handler = onServeSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt{}, oldTerm{};
    ::sigaction(SIGINT, &action, &oldInt);
    ::sigaction(SIGTERM, &action, &oldTerm);
    // A broker that goes away while a message is written must not kill it.
    std::signal(SIGPIPE, SIG_IGN);

    say(s, name + QStringLiteral(": serving on ") + broker.text());
    gw.start();
    QCoreApplication::exec();
    // Runs after the event loop has returned, so no further commands arrive while the gateway
    // shuts down.
    gw.shutdown();
    say(s, name + QStringLiteral(": stopped"));
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::close(g_stopPipe[0]);
    ::close(g_stopPipe[1]);
    // A stop by a signal is the normal end, so it returns `ExitOk`.
    return ExitOk;
}

} // namespace kv512::cli
