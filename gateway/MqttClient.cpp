/*
 * Runs a libmosquitto client on the Qt event loop instead of a library thread. start() creates and
 * configures the handle, attempt() begins a non-blocking connect, and armSocket() puts read and
 * write notifiers and a one-second keep-alive timer on its socket. Socket events drive single
 * mosquitto_loop rounds in readReady() and writeReady(), and updateWriteInterest() then watches
 * for writability only while bytes are queued or the connect is still pending. The static library
 * callbacks get the object back through the userdata pointer and turn connects, drops, messages
 * and subscription grants into signals. Failures pass through connectionLost() or scheduleRetry(),
 * which arm the single-shot retry timer with a doubling pause until stop() sets m_stopped.
 */
#include "gateway/MqttClient.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <mosquitto.h>

#include <cstring>
#include <mutex>

namespace kv512::gateway {

namespace {

// Retry pauses go 250, 500, 1000, 2000, 4000, 8000 ms and then stay at 8000 until a successful
// connect resets them to FirstRetryMs.
constexpr int FirstRetryMs = 250;
constexpr int LastRetryMs = 8000;

void initLibrary()
{
    // call_once runs mosquitto_lib_init once per process, however many clients start, and makes a
    // concurrent first start wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString errorText(int rc)
{
    // MOSQ_ERR_ERRNO means the cause is in errno, so the system's own text for it is used.
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

MqttClient::MqttClient(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // No library thread runs, so these ticks let mosquitto_loop_misc send keep-alive pings and
    // notice a silent broker.
    m_keepAlive.setInterval(1000);
    connect(&m_keepAlive, &QTimer::timeout, this, [this] {
        if (!m_mosq)
            return;
        const int rc = mosquitto_loop_misc(m_mosq);
        // MOSQ_ERR_NO_CONN is normal between attempts and is not counted as a loss.
        if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN)
            connectionLost(describe(rc));
        else
            updateWriteInterest();
    });
    // Single-shot, so each scheduleRetry() arms exactly one further attempt.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MqttClient::attempt);
}

MqttClient::~MqttClient()
{
    // The notifiers go before the handle, so no socket event reaches a destroyed handle.
    dropSocket();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

void MqttClient::start()
{
    initLibrary();
    // Cleared first, so a start() after stop() connects again.
    m_stopped = false;
    // The handle is made and configured only on the first start; later starts reuse it with the
    // options it already has.
    if (!m_mosq) {
        const QByteArray id = m_options.clientId.toUtf8();
        // A null id lets the library choose one (this needs the clean session passed as true);
        // `this` is the userdata every static callback casts back.
        m_mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
        mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        // The will is QoS 1 and has to be set before connecting.
        if (!m_options.willTopic.isEmpty()) {
            const QByteArray topic = m_options.willTopic.toUtf8();
            mosquitto_will_set(m_mosq, topic.constData(), int(m_options.willPayload.size()),
                               m_options.willPayload.constData(), 1, m_options.willRetain);
        }
        if (!m_options.credentials.empty())
            mosquitto_username_pw_set(m_mosq, m_options.credentials.username.toUtf8().constData(),
                                      m_options.credentials.password.toUtf8().constData());
        if (m_options.broker.tls) {
            const QByteArray ca = m_options.broker.caFile.toLocal8Bit();
            // A named CA file is checked here, so an unreadable one is reported with its path
            // rather than as a bare TLS error code.
            if (!ca.isEmpty() && !QFileInfo(m_options.broker.caFile).isReadable()) {
                m_lastError = QStringLiteral("TLS: cannot read the CA file ") + m_options.broker.caFile;
                emit connectFailed(m_lastError);
                return;
            }
            int rc = mosquitto_tls_set(m_mosq, ca.isEmpty() ? nullptr : ca.constData(), nullptr, nullptr,
                                             nullptr, nullptr);
            // The broker's certificate is checked against the CA, and the
            // host name asked for against the names in it.
            if (rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_tls_opts_set(m_mosq, 1 /* SSL_VERIFY_PEER */, nullptr, nullptr);
            if (rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_tls_insecure_set(m_mosq, false);
            // If any of the three TLS calls fails, no attempt is made and no retry is scheduled.
            if (rc != MOSQ_ERR_SUCCESS) {
                m_lastError = QStringLiteral("TLS: ") + errorText(rc);
                emit connectFailed(m_lastError);
                return;
            }
        }
        mosquitto_connect_callback_set(m_mosq, &MqttClient::onConnect);
        mosquitto_disconnect_callback_set(m_mosq, &MqttClient::onDisconnect);
        mosquitto_message_callback_set(m_mosq, &MqttClient::onMessage);
        mosquitto_subscribe_callback_set(m_mosq, &MqttClient::onSubscribe);
    }
    attempt();
}

void MqttClient::attempt()
{
    // The retry timer may still fire after stop(); m_stopped makes that a no-op.
    if (m_stopped || !m_mosq)
        return;
    // Any old notifiers go before the new socket is watched, since the descriptor number may be
    // reused.
    dropSocket();
    // The library's error lines tell what failed while connecting; once
    // connected, its log (a line a packet) is not listened to.
    m_libraryErrors.clear();
    // Turned back on for every attempt, because onConnect turns it off once connected.
    mosquitto_log_callback_set(m_mosq, &MqttClient::onLog);
    const QByteArray host = m_options.broker.host.toUtf8();
    // Only starts the TCP connect; an immediate failure counts as a failed attempt and is retried.
    const int rc = mosquitto_connect_async(m_mosq, host.constData(), m_options.broker.port, m_options.keepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        m_lastError = describe(rc);
        emit connectFailed(m_lastError);
        scheduleRetry();
        return;
    }
    armSocket();
}

void MqttClient::armSocket()
{
    const int fd = mosquitto_socket(m_mosq);
    // With no socket (-1) nothing is watched and the keep-alive timer stays off.
    if (fd < 0)
        return;
    m_readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &MqttClient::readReady);
    m_writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &MqttClient::writeReady);
    // Until the broker's answer the socket's writability tells that the
    // connection is made (or failed).
    m_writeNotifier->setEnabled(true);
    m_keepAlive.start();
}

void MqttClient::dropSocket()
{
    // A notifier may be the caller: it goes when the event loop is back.
    if (m_readNotifier) {
        // Disabled first so that no queued activation arrives; release() hands the notifier to
        // deleteLater instead of deleting it at once.
        m_readNotifier->setEnabled(false);
        m_readNotifier.release()->deleteLater();
    }
    if (m_writeNotifier) {
        m_writeNotifier->setEnabled(false);
        m_writeNotifier.release()->deleteLater();
    }
    m_keepAlive.stop();
}

void MqttClient::readReady()
{
    // An activation queued before dropSocket() finds the notifier gone and is ignored.
    if (!m_mosq || !m_readNotifier)
        return;
    // One library round without waiting: reads what came (also the TLS
    // handshake's answers), writes what can leave, keeps alive.
    const int rc = mosquitto_loop(m_mosq, 0, 64);
    if (rc != MOSQ_ERR_SUCCESS)
        connectionLost(describe(rc));
    else
        updateWriteInterest();
}

void MqttClient::writeReady()
{
    if (!m_mosq || !m_writeNotifier)
        return;
    // The same round as for reads: it sends queued output and, before the CONNACK, completes the
    // pending connect.
    const int rc = mosquitto_loop(m_mosq, 0, 64);
    if (rc != MOSQ_ERR_SUCCESS) {
        connectionLost(describe(rc));
        return;
    }
    updateWriteInterest();
}

QString MqttClient::describe(int rc) const
{
    if (rc != MOSQ_ERR_TLS)
        return errorText(rc);
    // The library tells the cause only in its log lines.
    const QString &ca = m_options.broker.caFile;
    // The first pass looks for the two causes the user can act on, anywhere in the lines, so a
    // host name or CA loading failure wins over a generic verify failure logged alongside it.
    for (const QString &line : m_libraryErrors) {
        if (line.contains(QLatin1String("host name verification failed")))
            return QStringLiteral("TLS: the broker's certificate is not made out for ") + m_options.broker.host;
        if (line.contains(QLatin1String("Unable to load CA certificates")))
            return QStringLiteral("TLS: no CA certificate in ") + ca;
    }
    for (const QString &line : m_libraryErrors) {
        if (line.contains(QLatin1String("certificate verify failed")))
            return QStringLiteral("TLS: the broker's certificate could not be verified with the CA file ") + ca;
    }
    if (!m_libraryErrors.isEmpty()) {
        // "OpenSSL Error[0]: error:0A00010B:SSL routines::wrong version number"
        const QString &last = m_libraryErrors.last();
        // Keeps only the text after the last colon; with no colon lastIndexOf gives -1 and the
        // whole line is kept.
        return QStringLiteral("TLS: ") + last.mid(last.lastIndexOf(QLatin1Char(':')) + 1);
    }
    return QStringLiteral("TLS: ") + errorText(rc);
}

void MqttClient::updateWriteInterest()
{
    if (!m_writeNotifier)
        return;
    const bool want = mosquitto_want_write(m_mosq);
    // Before the CONNACK the write notifier stays on even with nothing queued, because writability
    // is how a non-blocking connect reports that it is done.
    m_writeNotifier->setEnabled(want || !m_connected);
    // Also fires on each keep-alive tick while nothing is queued, so receivers must accept
    // repeats.
    if (!want && m_connected)
        emit flushed();
}

void MqttClient::connectionLost(const QString &why)
{
    // With no read notifier the loss has already been handled, so a loop error followed by the
    // disconnect callback emits one signal and schedules one retry.
    if (!m_readNotifier)
        return;
    dropSocket();
    m_lastError = why;
    // A drop before the CONNACK is reported as a failed attempt, not as a disconnect.
    const bool wasConnected = m_connected;
    m_connected = false;
    if (wasConnected)
        emit disconnected(why);
    else
        emit connectFailed(why);
    scheduleRetry();
}

void MqttClient::scheduleRetry()
{
    if (m_stopped || !m_options.reconnect)
        return;
    // Waits the current pause and doubles the next one: at 250 this waits 250 ms and leaves 500.
    m_retry.start(m_retryMs);
    m_retryMs = qMin(m_retryMs * 2, LastRetryMs);
}

bool MqttClient::publish(const QString &topic, const QByteArray &payload, int qos, bool retain)
{
    // Nothing is queued while disconnected; the caller gets false.
    if (!m_mosq || !m_connected)
        return false;
    const QByteArray t = topic.toUtf8();
    const int rc =
        mosquitto_publish(m_mosq, nullptr, t.constData(), int(payload.size()), payload.constData(), qos, retain);
    // The publish is only queued; turning write interest on is what sends it.
    updateWriteInterest();
    return rc == MOSQ_ERR_SUCCESS;
}

int MqttClient::subscribe(const QString &filter, int qos)
{
    if (!m_mosq || !m_connected)
        return -1;
    int mid = -1;
    // The same id comes back through onSubscribe as subscribed(mid).
    const int rc = mosquitto_subscribe(m_mosq, &mid, filter.toUtf8().constData(), qos);
    updateWriteInterest();
    return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

void MqttClient::stop(const QString &lastTopic, const QByteArray &lastWords, int waitMs)
{
    // Set first so that onDisconnect, called from the loop below, does not treat the goodbye as a
    // loss.
    m_stopped = true;
    m_retry.stop();
    if (m_mosq && m_connected) {
        if (!lastTopic.isEmpty())
            mosquitto_publish(m_mosq, nullptr, lastTopic.toUtf8().constData(), int(lastWords.size()),
                              lastWords.constData(), 1, true);
        mosquitto_disconnect(m_mosq);
        // The goodbye leaves before the process ends: a few library rounds,
        // each waiting at most 50 ms for the socket.
        for (int waited = 0; waited < waitMs && mosquitto_want_write(m_mosq); waited += 50)
            if (mosquitto_loop(m_mosq, 50, 64) != MOSQ_ERR_SUCCESS)
                break;
    }
    dropSocket();
    m_connected = false;
}

void MqttClient::onConnect(mosquitto *, void *self, int rc)
{
    auto *c = static_cast<MqttClient *>(self);
    // rc is the broker's CONNACK code.
    if (rc != 0) {
        // Refused (a bad user name or password, not authorised): the
        // library closes the socket after this.
        c->m_lastError = QString::fromUtf8(mosquitto_connack_string(rc));
        // The socket goes first, so the connectionLost reached from the disconnect callback that
        // follows returns at once, and this refusal gives one connectFailed and one retry.
        c->dropSocket();
        mosquitto_disconnect(c->m_mosq);
        emit c->connectFailed(c->m_lastError);
        c->scheduleRetry();
        return;
    }
    // From here on the log is not collected; only connect-time errors feed describe().
    mosquitto_log_callback_set(c->m_mosq, nullptr);
    c->m_libraryErrors.clear();
    c->m_connected = true;
    c->m_everConnected = true;
    // A good connect restarts the backoff at 250 ms.
    c->m_retryMs = FirstRetryMs;
    c->m_lastError.clear();
    emit c->connected();
}

void MqttClient::onDisconnect(mosquitto *, void *self, int rc)
{
    auto *c = static_cast<MqttClient *>(self);
    // The goodbye sent by stop() ends here without a signal or a retry.
    if (c->m_stopped)
        return;
    // rc 0 is a disconnect this client asked for; any other value is described as an error.
    c->connectionLost(rc == 0 ? QStringLiteral("disconnected") : c->describe(rc));
}

void MqttClient::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *c = static_cast<MqttClient *>(self);
    // The topic and payload are copied into Qt types before the callback returns.
    emit c->messageReceived(QString::fromUtf8(message->topic),
                            QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                            message->retain);
}

void MqttClient::onLog(mosquitto *, void *self, int level, const char *text)
{
    // Only error-level lines are kept; describe() searches them.
    if (level & MOSQ_LOG_ERR)
        static_cast<MqttClient *>(self)->m_libraryErrors << QString::fromUtf8(text);
}

void MqttClient::onSubscribe(mosquitto *, void *self, int mid, int, const int *)
{
    emit static_cast<MqttClient *>(self)->subscribed(mid);
}

} // namespace kv512::gateway
