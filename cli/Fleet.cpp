/*
 * Runs the `kv512 fleet` client, which sees and drives the indexers that serve gateways announce
 * on an MQTT broker. `run` parses the command line, reads and compiles the program file for
 * `write`, and only then calls `connectBroker`. `connectBroker` creates the client and the
 * `FleetView` that `list`, `status` and `command` all read, so it must come first. `command`
 * publishes one request per indexer and matches each answer to its indexer by the request id that
 * `FleetView::send` returns. `status --watch` prints changes until a signal sets `g_fleetStop`,
 * which a timer polls.
 */
#include "cli/GatewayOptions.h"
#include "cli/Serve.h"

#include "files/ProgramFile.h"
#include "gateway/FleetView.h"
#include "gateway/MqttClient.h"
#include "gateway/Topics.h"
#include "program/ProgramBuffer.h"
#include "transfer/Compiler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace kv512::cli {

// Printed unchanged by `run` for -h or --help, before any option is checked, so help works without
// a broker configured.
const char *const FleetHelp =
    "Usage: kv512 fleet [--broker URL] [--credentials FILE] [--cafile FILE] [--timeout S]\n"
    "                   list | status [--watch] [--json] | run NAME...|--all\n"
    "                   | stop NAME...|--all | write FILE.pri NAME...|--all [--verify]\n"
    "The indexers that kv512 serve gateways publish on a broker:\n"
    "  list             each indexer: state, running or stopped, program checksum\n"
    "  status           positions, inputs and outputs of each; --watch prints every\n"
    "                   change until interrupted; --json one JSON object a line\n"
    "  run, stop        start or stop the stored program of the named indexers\n"
    "  write FILE.pri   write (--verify: and read back) the program into them\n"
    "One result line per indexer: NAME: ok, or NAME: failed: REASON: message.\n"
    "--all means every indexer the broker knows; an offline one counts as failed.\n"
    "--timeout S (default 10, write 120) bounds the wait for each answer; a\n"
    "command the broker does not pass on (an account without the right) gets none.\n"
    "Broker and account as for kv512 serve.\n"
    "Exit codes: 0 every indexer succeeded, 1 the program has errors, 2 bad command\n"
    "line, 3 bad file, 9 the broker could not be reached, its TLS certificate\n"
    "was not trusted or it refused the account, 10 an indexer failed, was offline\n"
    "or did not answer.\n";

namespace {

// Only the signal handler sets this flag, and only a `sig_atomic_t` may be written there. Qt must
// not be touched from a handler, so `status --watch` polls the flag from a timer instead.
volatile std::sig_atomic_t g_fleetStop = 0;
extern "C" void onFleetSignal(int)
{
    g_fleetStop = 1;
}

// Holds the output streams and the one broker connection of a single `kv512 fleet` call. `m_mqtt`
// and `m_view` stay null until `connectBroker` succeeds.
class FleetTool
{
public:
    explicit FleetTool(const Streams &s) : m_s(s) {}
    int run(const QStringList &arguments);

private:
    // Flushes after every line so that `--watch` output reaches a pipe as each change happens.
    void out(const QString &line)
    {
        std::fputs((line + '\n').toUtf8().constData(), m_s.out);
        std::fflush(m_s.out);
    }
    // Returns `code` so that callers can write `return fail(...)`. The error stream is not flushed
    // here.
    int fail(const QString &line, int code)
    {
        std::fputs(("kv512: fleet: " + line + '\n').toUtf8().constData(), m_s.err);
        return code;
    }
    // Command-line mistakes all end with `ExitUsage` and a pointer to the help text.
    int usage(const QString &line) { return fail(line + QStringLiteral(" (see 'kv512 fleet --help')"), ExitUsage); }
    bool connectBroker();
    QString statusLine(const QString &name, const gateway::FleetView::Machine &m) const;
    int list();
    int status(bool watch, bool json);
    int command(const QString &verb, const QStringList &targets, bool all, const QJsonObject &body, int timeoutMs);

    Streams m_s;
    gateway::BrokerAddress m_broker;
    gateway::Credentials m_credentials;
    std::unique_ptr<gateway::MqttClient> m_mqtt;
    std::unique_ptr<gateway::FleetView> m_view;
};

// Disables reconnecting so that a broker that cannot be reached ends the wait instead of being
// tried again. The wait lasts until the view reports ready, the client reports a failed
// connection, or 10 s pass. Success is judged only by `isReady()`, so `failure` matters only for
// the message.
bool FleetTool::connectBroker()
{
    gateway::MqttClient::Options mo;
    mo.broker = m_broker;
    mo.credentials = m_credentials;
    mo.reconnect = false;
    m_mqtt = std::make_unique<gateway::MqttClient>(mo);
    m_view = std::make_unique<gateway::FleetView>(*m_mqtt);
    QEventLoop loop;
    QString failure;
    QObject::connect(m_view.get(), &gateway::FleetView::ready, &loop, &QEventLoop::quit);
    // Keeps the client's reason so the error line can say why the broker refused the connection.
    QObject::connect(m_mqtt.get(), &gateway::MqttClient::connectFailed, &loop, [&](const QString &why) {
        failure = why;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, [&] {
        failure = QStringLiteral("no answer");
        loop.quit();
    });
    m_mqtt->start();
    // A `quit()` called before `exec()` is lost, so the loop is entered only if `start()` did not
    // already finish or fail. Otherwise an early answer would leave the loop waiting the full 10
    // s.
    if (!m_view->isReady() && failure.isEmpty())
        loop.exec();
    if (!m_view->isReady()) {
        fail(QStringLiteral("broker %1: %2").arg(m_broker.text(), failure), ExitBroker);
        return false;
    }
    return true;
}

QString FleetTool::statusLine(const QString &name, const gateway::FleetView::Machine &m) const
{
    const QJsonObject &st = m.status;
    QString line = QStringLiteral("%1 %2").arg(name, m.state.isEmpty() ? QStringLiteral("?") : m.state);
    if (st.isEmpty())
        return line + QStringLiteral(": no status");
    QStringList positions;
    for (const QJsonValue v : st.value(QStringLiteral("motors")).toArray())
        positions << QString::number(qint64(v.toObject().value(QStringLiteral("position")).toDouble()));
    // Turns a JSON array of booleans into a string of 1s and 0s, keeping the array's order.
    const auto bits = [&](const char *key) {
        QString t;
        for (const QJsonValue v : st.value(QLatin1String(key)).toArray())
            t += v.toBool() ? QLatin1Char('1') : QLatin1Char('0');
        return t;
    };
    line += QStringLiteral(": positions %1, inputs %2, outputs %3, relays %4, ")
                .arg(positions.join(QLatin1Char(' ')), bits("inputs"), bits("outputs"), bits("relays"));
    line += st.value(QStringLiteral("programRunning")).toBool()
                ? QStringLiteral("running line %1").arg(st.value(QStringLiteral("line")).toInt())
                : QStringLiteral("stopped");
    return line;
}

// Prints one tab-separated row per known machine: name, state, running state, and program. Running
// shows "-" until a status has arrived. The checksum is cut to its first 12 characters. An empty
// broker gets a note on stderr but still returns `ExitOk`.
int FleetTool::list()
{
    if (m_view->machines().empty())
        std::fputs("kv512: fleet: no indexer on this broker\n", m_s.err);
    for (const auto &[name, m] : m_view->machines()) {
        const QJsonObject &p = m.program;
        const QString program = p.isEmpty() ? QStringLiteral("program unknown")
                                            : QStringLiteral("%1 commands, sha256 %2")
                                                  .arg(p.value(QStringLiteral("commands")).toInt())
                                                  .arg(p.value(QStringLiteral("sha256")).toString().left(12));
        const QString running = m.status.isEmpty() ? QStringLiteral("-")
                                : m.status.value(QStringLiteral("programRunning")).toBool() ? QStringLiteral("running")
                                                                                            : QStringLiteral("stopped");
        out(QStringLiteral("%1\t%2\t%3\t%4").arg(name, m.state, running, program));
    }
    return ExitOk;
}

// Prints every known machine once. With `--watch` it then prints a machine again on each status or
// state change. With `--json`, each print is one compact object holding name, state and status.
int FleetTool::status(bool watch, bool json)
{
    const auto show = [&](const QString &name) {
        const auto &m = m_view->machines().at(name);
        if (json)
            out(QString::fromUtf8(gateway::compact(QJsonObject{{QStringLiteral("name"), name},
                                                               {QStringLiteral("state"), m.state},
                                                               {QStringLiteral("status"), m.status}})));
        else
            out(statusLine(name, m));
    };
    for (const auto &entry : m_view->machines())
        show(entry.first);
    if (!watch)
        return ExitOk;
    // Cleared before the handlers are installed, so that only a signal arriving during this watch
    // ends it.
    g_fleetStop = 0;
    // The handlers for SIGINT and SIGTERM apply only while watching. The previous handlers are
    // saved and restored after the loop.
    struct sigaction action{}, oldInt{}, oldTerm{};
    action.sa_handler = onFleetSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt);
    ::sigaction(SIGTERM, &action, &oldTerm);
    QEventLoop loop;
    QObject::connect(m_view.get(), &gateway::FleetView::statusChanged, &loop, show);
    QObject::connect(m_view.get(), &gateway::FleetView::stateChanged, &loop, show);
    // A lost broker ends the watch with `ExitBroker`. An interrupt ends it with `ExitOk`.
    QObject::connect(m_mqtt.get(), &gateway::MqttClient::disconnected, &loop, [&](const QString &why) {
        fail(QStringLiteral("broker: ") + why, ExitBroker);
        loop.exit(ExitBroker);
    });
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &loop, [&] {
        if (g_fleetStop)
            loop.exit(ExitOk);
    });
    // Polls every 100 ms, so an interrupt ends the watch within about a tenth of a second.
    stopCheck.start(100);
    const int rc = loop.exec();
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    return rc;
}

// Sends `verb` with `body` to each target and prints one result line per target, in the order of
// the targets. Failures found locally are decided here without sending anything. A name that fails
// the topic-name rule fails with bad-name. A name no gateway has announced fails with unknown. An
// offline indexer fails as offline. The exit code is `ExitFleetFailed` if any target's line does
// not start with "ok".
int FleetTool::command(const QString &verb, const QStringList &named, bool all, const QJsonObject &body, int timeoutMs)
{
    // With `--all`, every machine the view knows is appended to the named ones. `removeDuplicates`
    // keeps the first occurrence, so the output order follows the command line.
    QStringList targets = named;
    if (all)
        for (const auto &entry : m_view->machines())
            targets << entry.first;
    targets.removeDuplicates();
    // Through `run`, an empty list can only mean `--all` on a broker with no indexers.
    if (targets.isEmpty())
        return fail(QStringLiteral("no indexer on this broker"), ExitFleetFailed);
    // `lines` is filled for every target before printing. `waiting` holds only the requests that
    // were sent and not yet answered.
    std::map<QString, QString> lines;        // name -> result line
    std::map<QString, QString> waiting;      // id -> name
    for (const QString &name : targets) {
        const auto it = m_view->machines().find(name);
        if (!gateway::topic::validName(name))
            lines[name] = QStringLiteral("failed: bad-name: not a name for a topic");
        else if (it == m_view->machines().end() || it->second.state.isEmpty())
            lines[name] = QStringLiteral("failed: unknown: no gateway has announced it");
        else if (it->second.state == QLatin1String(gateway::topic::Offline))
            lines[name] = QStringLiteral("failed: offline: its gateway is not running");
        else
            waiting[m_view->send(name, verb, body)] = name;
    }
    QEventLoop loop;
    QObject::connect(m_view.get(), &gateway::FleetView::resultArrived, &loop,
                     [&](const QString &name, const QString &id, const QJsonObject &r) {
                         // Results whose ids are not waiting are ignored. This covers answers to
                         // other clients' commands and repeated answers.
                         if (!waiting.count(id))
                             return;
                         waiting.erase(id);
                         if (r.value(QStringLiteral("ok")).toBool()) {
                             const QString message = r.value(QStringLiteral("message")).toString();
                             // A success message is kept after "ok: ". A success with an empty
                             // message prints just "ok".
                             lines[name] = message.isEmpty() ? QStringLiteral("ok") : QStringLiteral("ok: ") + message;
                         } else {
                             lines[name] = QStringLiteral("failed: %1: %2")
                                               .arg(r.value(QStringLiteral("reason")).toString(),
                                                    r.value(QStringLiteral("message")).toString());
                         }
                         if (waiting.empty())
                             loop.quit();
                     });
    // The loop ends on the last answer, on a lost broker, or when `timeoutMs` runs out, whichever
    // comes first.
    QObject::connect(m_mqtt.get(), &gateway::MqttClient::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // If every target failed locally, nothing was sent, so the loop is skipped rather than waiting
    // out the timeout.
    if (!waiting.empty())
        loop.exec();
    // Every request still waiting gets a no-answer line showing the timeout in seconds; for
    // example, 2500 ms prints as "2.5 s".
    for (const auto &[id, name] : waiting)
        lines[name] = QStringLiteral("failed: no-answer: no result within %1 s (gateway gone, or the broker did not "
                                     "pass the command on: is the account allowed to send it?)")
                          .arg(timeoutMs / 1000.0);
    bool allOk = true;
    for (const QString &name : targets) {
        out(name + QStringLiteral(": ") + lines[name]);
        // The "ok" prefix test accepts both "ok" and "ok: message".
        allOk = allOk && lines[name].startsWith(QLatin1String("ok"));
    }
    return allOk ? int(ExitOk) : int(ExitFleetFailed);
}

// Checks the whole command line, and for `write` the file and its compiled program, before any
// broker contact. A usage error or a bad file therefore never needs a broker. The broker options
// and `--timeout` are taken out first. The remaining arguments split into flags (those starting
// with "--") and words (the subcommand, names and file).
int FleetTool::run(const QStringList &arguments)
{
    QStringList args = arguments;
    // Removes the first "fleet" word, which is the subcommand itself.
    args.removeAt(args.indexOf(QStringLiteral("fleet")));
    if (args.contains(QLatin1String("-h")) || args.contains(QLatin1String("--help"))) {
        std::fputs(FleetHelp, m_s.out);
        return ExitOk;
    }
    int rc = ExitOk;
    if (!brokerOptions(args, m_s, m_broker, m_credentials, rc))
        return rc;
    QString timeoutText;
    bool missing = false;
    const bool timeoutGiven = takeValue(args, QStringLiteral("--timeout"), timeoutText, missing);
    if (missing)
        return usage(QStringLiteral("--timeout needs a number of seconds"));
    bool numberOk = true;
    const double timeoutS = timeoutGiven ? timeoutText.toDouble(&numberOk) : 0.0;
    // Rejects text that is not a number, zero, negative values and values above 3600 s. Without
    // `--timeout`, `numberOk` stays true.
    if (!numberOk || (timeoutGiven && (timeoutS <= 0 || timeoutS > 3600)))
        return usage(QStringLiteral("--timeout takes 0.1 to 3600 seconds"));
    QStringList flags, words;
    for (const QString &a : args)
        (a.startsWith(QLatin1String("--")) ? flags : words) << a;
    if (words.isEmpty())
        return usage(QStringLiteral("which command: list, status, run, stop or write?"));
    const QString sub = words.takeFirst();
    // Returns the first flag not in `ok`, or an empty string if every flag is allowed.
    const auto allowed = [&](const QStringList &ok) {
        for (const QString &f : flags)
            if (!ok.contains(f))
                return f;
        return QString();
    };
    const bool all = flags.contains(QLatin1String("--all"));
    QJsonObject body;
    // For example, `--timeout 2.5` gives 2500 ms, and no `--timeout` gives 10000 ms. A `write`
    // without `--timeout` is raised to 120000 ms below.
    int timeoutMs = int((timeoutGiven ? timeoutS : 10.0) * 1000);
    if (sub == QLatin1String("list") || sub == QLatin1String("status")) {
        // `list` takes no flags, not even `--all`. `status` takes only `--watch` and `--json`.
        const QString bad = allowed(sub == QLatin1String("list") ? QStringList{}
                                                                 : QStringList{QStringLiteral("--watch"), QStringLiteral("--json")});
        if (!bad.isEmpty())
            return usage(QStringLiteral("%1: unknown option '%2'").arg(sub, bad));
        if (!words.isEmpty())
            return usage(QStringLiteral("%1: unexpected argument '%2'").arg(sub, words.first()));
    } else if (sub == QLatin1String("run") || sub == QLatin1String("stop") || sub == QLatin1String("write")) {
        const QString bad = allowed(sub == QLatin1String("write") ? QStringList{QStringLiteral("--all"), QStringLiteral("--verify")}
                                                                  : QStringList{QStringLiteral("--all")});
        if (!bad.isEmpty())
            return usage(QStringLiteral("%1: unknown option '%2'").arg(sub, bad));
        if (sub == QLatin1String("write")) {
            if (words.isEmpty())
                return usage(QStringLiteral("write: a file name is missing"));
            const QString file = words.takeFirst();
            QByteArray data;
            if (const QString fault = readRegularFile(file, ProgramFile::MaxSize + 1, data); !fault.isEmpty())
                return fail(fault, ExitBadFile);
            ProgramBuffer program;
            const int announced = ProgramFile::announcedCount(data);
            // The file must hold at least the header plus the announced number of records. For
            // example, 10 announced records need HeaderSize + 10 × RecordSize bytes. The `qint64`
            // cast keeps that product from overflowing `int`. A negative count or a failed decode
            // is also a bad file.
            if (announced < 0 || data.size() < ProgramFile::HeaderSize + qint64(announced) * ProgramFile::RecordSize
                || !ProgramFile::decode(data, program))
                return fail(file + QStringLiteral(": not a whole program file"), ExitBadFile);
            // The program is compiled locally, with the current time. Any error stops the command
            // with `ExitProgramErrors`, and every log line goes to stderr, before any indexer is
            // contacted.
            const CompileReport report =
                compileProgram(program, InputJumpControls::fromProgram(program), QDateTime::currentDateTime());
            if (!report.writeAllowed()) {
                for (const LogLine &line : report.lines)
                    std::fputs((line.text + '\n').toUtf8().constData(), m_s.err);
                return fail(file + QStringLiteral(": the program has errors; nothing was sent"), ExitProgramErrors);
            }
            // The raw file bytes are sent, Base64-encoded, not the decoded program.
            body.insert(QStringLiteral("data"), QString::fromLatin1(data.toBase64()));
            body.insert(QStringLiteral("verify"), flags.contains(QLatin1String("--verify")));
            if (!timeoutGiven)
                timeoutMs = 120000;
        }
        // True when names and `--all` are both given, or when neither is. For example, both `run
        // --all m1` and a bare `run` are refused.
        if (all == !words.isEmpty())
            return usage(QStringLiteral("%1: name the indexers or give --all (not both)").arg(sub));
    } else {
        return usage(QStringLiteral("unknown command '%1'").arg(sub));
    }

    if (!connectBroker())
        return ExitBroker;
    if (sub == QLatin1String("list"))
        rc = list();
    else if (sub == QLatin1String("status"))
        rc = status(flags.contains(QLatin1String("--watch")), flags.contains(QLatin1String("--json")));
    else
        rc = command(sub, words, all, body, timeoutMs);
    // The client is stopped after every subcommand, including a watch ended by a lost broker.
    m_mqtt->stop();
    return rc;
}

} // namespace

// Each call gets its own `FleetTool`, so no connection outlives one command.
int fleet(const QStringList &arguments, const Streams &streams)
{
    return FleetTool(streams).run(arguments);
}

} // namespace kv512::cli
