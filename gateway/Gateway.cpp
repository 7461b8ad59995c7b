/*
 * Bridges one indexer to the broker. Status polls, link attempts and commands all go through the
 * same Indexer, which must never be asked twice at once. m_busy marks a running command,
 * m_sampling a pending status request, and m_waiting holds at most one command that arrived during
 * a sample; poll, tryLink and execute check these flags first. Retained payloads are kept in
 * members, so brokerConnected can publish them again after every reconnection.
 */
#include "gateway/Gateway.h"

#include "files/ProgramFile.h"
#include "gateway/Topics.h"
#include "program/ProgramBuffer.h"
#include "transfer/Compiler.h"
#include "transfer/ProgramCompare.h"

#include <QDateTime>
#include <QJsonArray>

namespace kv512::gateway {

namespace {

QString verbOf(const QString &rest)
{
    // "cmd/run" gives "run"; any leaf not under cmd/ gives an empty verb, which the caller
    // ignores.
    return rest.startsWith(QLatin1String("cmd/")) ? rest.mid(4) : QString();
}

// The program file carried by a write or verify, or a reason it cannot be used.
bool programFrom(const QJsonObject &body, ProgramBuffer &program, QString &fault)
{
    const QJsonValue data = body.value(QStringLiteral("data"));
    if (!data.isString()) {
        fault = QStringLiteral("no \"data\": the program file in base64 is missing");
        return false;
    }
    const auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(),
                                                        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        fault = QStringLiteral("\"data\" is not base64");
        return false;
    }
    const QByteArray &bytes = *decoded;
    // The size is checked on the decoded bytes, so an oversized payload is refused whatever its
    // head announces.
    if (bytes.size() > ProgramFile::MaxSize) {
        fault = QStringLiteral("\"data\" is larger than any program file");
        return false;
    }
    // announcedCount is -1 below the 30-byte header and caps at 999. A head announcing 3 commands
    // needs at least 30 + 3 × 10 = 60 bytes; extra bytes after the records are accepted.
    const int announced = ProgramFile::announcedCount(bytes);
    if (announced < 0 || bytes.size() < ProgramFile::HeaderSize + qint64(announced) * ProgramFile::RecordSize
        || !ProgramFile::decode(bytes, program)) {
        fault = QStringLiteral("\"data\" is not a whole program file");
        return false;
    }
    return true;
}

} // namespace

Gateway::Gateway(Indexer &indexer, MqttClient &mqtt, Options options, QObject *parent)
    : QObject(parent), m_indexer(indexer), m_mqtt(mqtt), m_options(std::move(options))
{
    // The poll timer is single-shot and is armed again only by resumePolling after a sample or
    // command has ended, so two polls never overlap.
    m_poll.setSingleShot(true);
    m_poll.setInterval(m_options.pollMs);
    connect(&m_poll, &QTimer::timeout, this, &Gateway::poll);
    m_watch.setInterval(m_options.watchMs);
    connect(&m_watch, &QTimer::timeout, this, &Gateway::tryLink);

    connect(&m_mqtt, &MqttClient::connected, this, &Gateway::brokerConnected);
    connect(&m_mqtt, &MqttClient::messageReceived, this,
            [this](const QString &t, const QByteArray &p, bool) { messageArrived(t, p); });
    connect(&m_mqtt, &MqttClient::connectFailed, this,
            [this](const QString &why) { say(QStringLiteral("broker: cannot connect: ") + why); });
    connect(&m_mqtt, &MqttClient::disconnected, this,
            [this](const QString &why) { say(QStringLiteral("broker: connection lost: ") + why); });

    // These callbacks arrive from the event loop. A program message goes to the log topic only
    // while connected and is otherwise dropped; the executed line is only kept for the next
    // status.
    m_indexer.onLost = [this](const QString &reason) { lost(reason); };
    m_indexer.onMessage = [this](const QString &text) {
        if (m_mqtt.isConnected())
            m_mqtt.publish(topic::of(m_options.name, "log"), text.toUtf8(), 1, false);
    };
    m_indexer.onLine = [this](int line) { m_line = line; };
}

void Gateway::say(const QString &line)
{
    if (report)
        report(line);
}

void Gateway::start()
{
    // Until the first link succeeds, the state is no-device and the link payload carries reason
    // "no-device", ready to publish on connect.
    m_state = QString::fromLatin1(topic::NoDevice);
    m_linkPayload = compact(linkJson(false, {}, {}, QStringLiteral("no-device")));
    m_mqtt.start();
    tryLink();
    if (!m_indexer.linked())
        watchForIndexer();
}

void Gateway::watchForIndexer()
{
    const bool watched = m_indexer.watchForReturn([this] { tryLink(); });
    // With a kernel watch the fallback attempts are sparser: a watchMs of 500 gives 3000 ms, and
    // 500 ms without a watch.
    m_watch.start(watched ? 6 * m_options.watchMs : m_options.watchMs);
}

void Gateway::shutdown()
{
    // Set first, so that a later lost() and the tail of a running command do nothing more.
    m_stopping = true;
    m_poll.stop();
    m_watch.stop();
    m_indexer.stopWatching();
    m_mqtt.stop(topic::of(m_options.name, "state"), QByteArray(topic::Offline));
}

// ------------------------------------------------------------- broker

void Gateway::brokerConnected()
{
    say(QStringLiteral("broker: connected"));
    m_mqtt.subscribe(topic::of(m_options.name, "cmd/+"), 1);
    // The broker may have lost everything it kept (a restart without
    // persistence): what is retained is published again.
    publishRetained("state", m_state.toUtf8());
    publishRetained("link", m_linkPayload);
    if (!m_programPayload.isEmpty())
        publishRetained("program", m_programPayload);
    // Forced, so a status goes out on every connection even when unchanged, provided a sample was
    // ever taken.
    publishStatus(true);
}

void Gateway::publishRetained(const char *leaf, const QByteArray &payload)
{
    // Nothing is queued while disconnected; brokerConnected sends the payloads kept in members
    // instead.
    if (m_mqtt.isConnected())
        m_mqtt.publish(topic::of(m_options.name, leaf), payload, 1, true);
}

void Gateway::setState(const QString &state)
{
    m_state = state;
    publishRetained("state", state.toUtf8());
}

void Gateway::publishStatus(bool force)
{
    if (!m_sample)
        return;
    // A change means a sample that differs under StatusSample's ==, or a new executed line; if
    // nothing was published yet, that counts as a change.
    const bool changed = !m_published || !(*m_published == *m_sample) || m_publishedLine != m_line;
    if (!force && !changed)
        return;
    // At most one a poll period: a change seen sooner goes with the next poll.
    if (!force && m_sincePublished.isValid() && m_sincePublished.elapsed() < m_options.pollMs - 5)
        return;
    if (!m_mqtt.isConnected())
        return;
    m_mqtt.publish(topic::of(m_options.name, "status"), compact(statusJson(*m_sample, m_line)), 0, true);
    m_published = m_sample;
    m_publishedLine = m_line;
    m_sincePublished.start();
}

void Gateway::publishProgram(const ProgramBuffer &program)
{
    m_programPayload = compact(programJson(program));
    publishRetained("program", m_programPayload);
}

// ------------------------------------------------------------- the indexer

void Gateway::tryLink()
{
    // A link attempt is itself an indexer request, so it waits while a command or sample is
    // pending; the watch timer simply tries again later.
    if (m_stopping || m_busy || m_sampling || m_indexer.linked())
        return;
    const Outcome o = m_indexer.link();
    if (!o.ok) {
        // Repeated attempts that fail the same way are reported and published once; a new message,
        // or the first failure after a success, goes out again.
        if (o.message != m_lastLinkFailure) {
            m_lastLinkFailure = o.message;
            say(QStringLiteral("device: ") + o.message);
            m_linkPayload = compact(linkJson(false, {}, {}, o.reason));
            publishRetained("link", m_linkPayload);
        }
        return;
    }
    m_lastLinkFailure.clear();
    m_watch.stop();
    m_indexer.stopWatching();
    linked();
}

void Gateway::linked()
{
    say(QStringLiteral("device: linked to ") + m_indexer.devicePath());
    m_linkPayload = compact(linkJson(true, m_indexer.devicePath(), m_indexer.serialNumber(), {}));
    publishRetained("link", m_linkPayload);
    setState(QString::fromLatin1(topic::Online));
    m_line = 0;
    // The program is read on linking only when the sample came back, showed no running program and
    // did not lose the link meanwhile. m_busy keeps commands, polls and link attempts out during
    // the read.
    if (sampleNow(true)) {
        if (m_options.readOnLink && !m_sample->programRunning && m_indexer.linked()) {
            m_busy = true;
            ProgramBuffer stored;
            if (m_indexer.read(stored).ok)
                publishProgram(stored);
            m_busy = false;
        }
    }
    resumePolling();
}

void Gateway::lost(const QString &reason)
{
    if (m_stopping)
        return;
    say(QStringLiteral("device: link ended (%1)").arg(reason));
    m_poll.stop();
    // The link payload keeps the last device path and serial number beside the reason, so
    // subscribers see which indexer left.
    m_linkPayload = compact(linkJson(false, m_indexer.devicePath(), m_indexer.serialNumber(), reason));
    publishRetained("link", m_linkPayload);
    setState(QString::fromLatin1(topic::NoDevice));
    watchForIndexer();
}

void Gateway::poll()
{
    // A skipped poll is not armed again here; whoever clears the flag resumes polling.
    if (m_stopping || m_busy || m_sampling)
        return;
    if (!m_indexer.linked())
        return;
    sampleNow(false);
    carryOn();
}

bool Gateway::sampleNow(bool force)
{
    StatusSample s;
    // The event loop runs during the request, so execute sees m_sampling and parks a command
    // instead of sending it alongside. A failed sample leaves the previous m_sample in place.
    m_sampling = true;
    const Outcome o = m_indexer.sample(s);
    m_sampling = false;
    if (o.ok) {
        m_sample = s;
        publishStatus(force);
    }
    return o.ok;
}

void Gateway::carryOn()
{
    if (m_waiting) {
        // The command is copied and cleared before it runs, since runCommand ends in carryOn again
        // and must not find the same command there.
        const auto [verb, payload] = *m_waiting;
        m_waiting.reset();
        runCommand(verb, payload);
        return;
    }
    resumePolling();
}

void Gateway::resumePolling()
{
    if (!m_stopping && !m_busy && m_indexer.linked())
        m_poll.start();
}

// ------------------------------------------------------------- commands

void Gateway::messageArrived(const QString &t, const QByteArray &payload)
{
    QString name, rest;
    if (!topic::split(t, name, rest) || name != m_options.name)
        return;
    const QString verb = verbOf(rest);
    if (verb.isEmpty())
        return;
    // Not from inside the broker client's callback: a command waits for
    // the indexer in the event loop, and the client must go on reading
    // meanwhile (the next command, to refuse it; the keep-alive).
    QMetaObject::invokeMethod(this, [this, verb, payload] { execute(verb, payload); }, Qt::QueuedConnection);
}

void Gateway::execute(const QString &verb, const QByteArray &payload)
{
    // Only one command may wait behind a sample. A second one, or any command while another runs,
    // gets an immediate "busy" result carrying its own id.
    if (m_busy || (m_sampling && m_waiting)) {
        const CommandRequest r = parseCommand(payload);
        m_mqtt.publish(topic::of(m_options.name, "result"),
                       compact(QJsonObject{{QStringLiteral("id"), r.id},
                                           {QStringLiteral("command"), verb},
                                           {QStringLiteral("ok"), false},
                                           {QStringLiteral("reason"), QStringLiteral("busy")},
                                           {QStringLiteral("message"), QStringLiteral("another command runs")}}),
                       1, false);
        return;
    }
    if (m_sampling) {
        // A status poll waits for its answer: the command follows it.
        m_waiting.emplace(verb, payload);
        return;
    }
    runCommand(verb, payload);
}

void Gateway::runCommand(const QString &verb, const QByteArray &payload)
{
    m_busy = true;
    m_poll.stop();
    // The checks go in order: unknown verb, unreadable payload, no link. After them run, stop and
    // status are allowed even while a program runs, but the program verbs are refused; "running"
    // is taken from the last sample, not asked anew.
    const CommandRequest request = parseCommand(payload);
    QJsonObject result{{QStringLiteral("id"), request.id}, {QStringLiteral("command"), verb}};
    Outcome o;
    const bool running = m_sample && m_sample->programRunning;
    if (!knownVerb(verb)) {
        o = Outcome::failure(QStringLiteral("bad-request"), QStringLiteral("unknown command '%1'").arg(verb));
    } else if (!request.parsed) {
        o = Outcome::failure(QStringLiteral("bad-request"),
                             QStringLiteral("the payload is neither a JSON object nor a request id"));
    } else if (!m_indexer.linked()) {
        o = Outcome::failure(QStringLiteral("no-device"), QStringLiteral("the indexer is not linked"));
    } else if (verb == QLatin1String("run")) {
        o = m_indexer.run();
    } else if (verb == QLatin1String("stop")) {
        o = m_indexer.stop();
    } else if (verb == QLatin1String("status")) {
        StatusSample s;
        o = m_indexer.sample(s);
        if (o.ok) {
            m_sample = s;
            // The status command updates the kept sample and answers with it, but leaves the
            // status topic to the sample taken after the command.
            result.insert(QStringLiteral("status"), statusJson(s, m_line));
        }
    } else if (running) {
        // As at the station: the program is not moved while it runs.
        o = Outcome::failure(QStringLiteral("program-running"),
                             QStringLiteral("the indexer runs its program; stop it first"));
    } else if (verb == QLatin1String("read")) {
        ProgramBuffer stored;
        o = m_indexer.read(stored);
        if (o.ok) {
            publishProgram(stored);
            QJsonObject p = programJson(stored);
            // The result holds the program summary without its listing, plus the whole program
            // file in base64; the retained program topic gets the full summary.
            p.remove(QStringLiteral("listing"));
            result.insert(QStringLiteral("program"), p);
            result.insert(QStringLiteral("data"), QString::fromLatin1(ProgramFile::encode(stored).toBase64()));
        }
    } else {
        // Apart from verify, any verb that gets here is compiled and written; both first need a
        // whole program file in "data".
        ProgramBuffer program;
        QString fault;
        if (!programFrom(request.body, program, fault)) {
            o = Outcome::failure(QStringLiteral("bad-request"), fault);
        } else if (verb == QLatin1String("verify")) {
            ProgramBuffer stored;
            o = m_indexer.read(stored);
            if (o.ok) {
                publishProgram(stored);
                // The stored program is published even when it differs; the command then fails
                // with reason "different" and names the first difference.
                const ProgramDifference d = firstDifference(program, stored);
                if (d)
                    o = Outcome::failure(QStringLiteral("different"), QStringLiteral("różni się ") + differenceText(d));
            }
        } else {
            // Compiling uses the input-jump settings carried by the program itself. A report that
            // forbids writing sends back its red lines as "errors" and leaves the indexer
            // untouched.
            const CompileReport report =
                compileProgram(program, InputJumpControls::fromProgram(program), QDateTime::currentDateTime());
            if (!report.writeAllowed()) {
                QJsonArray errors;
                for (const LogLine &line : report.lines)
                    if (line.colour == LogColour::Red)
                        errors.append(line.text);
                result.insert(QStringLiteral("errors"), errors);
                o = Outcome::failure(QStringLiteral("program-errors"),
                                     QStringLiteral("the program has errors; nothing was written"));
            } else {
                const bool verify = request.body.value(QStringLiteral("verify")).toBool();
                o = m_indexer.write(program, verify);
                if (o.ok)
                    publishProgram(program);
            }
        }
        if (o.ok)
            result.insert(QStringLiteral("program"), QJsonObject{{QStringLiteral("commands"), program.commandCount()},
                                                                 {QStringLiteral("sha256"), programChecksum(program)}});
    }
    result.insert(QStringLiteral("ok"), o.ok);
    result.insert(QStringLiteral("reason"), o.reason);
    result.insert(QStringLiteral("message"), o.message);
    say(QStringLiteral("%1 %2: %3").arg(verb, request.id, o.ok ? QStringLiteral("ok") : o.reason));
    m_mqtt.publish(topic::of(m_options.name, "result"), compact(result), 1, false);
    // m_busy is cleared before the follow-up sample, so resumePolling, reached through carryOn,
    // can arm the poll again.
    m_busy = false;
    if (m_stopping)
        return;
    if (m_indexer.linked())
        sampleNow(false); // what the command changed shows at once
    // A command that arrived during that follow-up sample was parked in m_waiting, because m_busy
    // was already false; carryOn runs it now.
    carryOn();
}

} // namespace kv512::gateway
