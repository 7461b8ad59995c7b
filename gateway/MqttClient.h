#pragma once

#include "gateway/BrokerAddress.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;

namespace kv512::gateway {

// A connection to an MQTT broker on libmosquitto, driven by the event loop
// of the thread that owns it: the library's socket wakes a QSocketNotifier
// (read always, write only while the library has bytes to send), and a
// one-second timer keeps the connection alive. Nothing runs while nothing
// arrives.
//
// A lost connection (or one that could not be made) is tried again after a
// pause that doubles from 0.25 s up to 8 s and starts over once connected.
// The session is clean: whoever subscribes renews the subscriptions, and
// republishes what it keeps retained, on each connected().
class MqttClient : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        BrokerAddress broker;
        Credentials credentials;
        QString clientId;
        // The broker's last will: published for this client when the
        // connection dies without a goodbye (a killed process, a dead PC).
        QString willTopic;
        QByteArray willPayload;
        bool willRetain = true;
        int keepAliveSeconds = 10;
        // Whether a refused or lost connection is tried again.
        bool reconnect = true;
    };

    explicit MqttClient(Options options, QObject *parent = nullptr);
    ~MqttClient() override;
    MqttClient(const MqttClient &) = delete;
    MqttClient &operator=(const MqttClient &) = delete;

    // Starts connecting; connected() or connectFailed() follows.
    void start();
    // Publishes `lastWords` (retained, when a topic is given), says goodbye
    // to the broker, waiting at most `waitMs` for the bytes to leave, and
    // stops reconnecting.
    void stop(const QString &lastTopic = {}, const QByteArray &lastWords = {}, int waitMs = 1000);

    bool isConnected() const { return m_connected; }
    // False when the library refused it (not connected with QoS 0, a bad topic).
    bool publish(const QString &topic, const QByteArray &payload, int qos = 1, bool retain = false);
    // The message id of the subscription (subscribed() tells when the
    // broker granted it), -1 when it could not be asked.
    int subscribe(const QString &filter, int qos = 1);

    // Why the last attempt failed or the connection ended, in one line.
    const QString &lastError() const { return m_lastError; }
    // The next pause before a reconnect, in ms (for the tests).
    int nextRetryMs() const { return m_retryMs; }

signals:
    void connected();
    // A connection attempt failed (refused by the broker, unreachable); a
    // retry follows when the options ask for it.
    void connectFailed(const QString &why);
    void disconnected(const QString &why);
    void messageReceived(const QString &topic, const QByteArray &payload, bool retained);
    void subscribed(int messageId);
    // Every byte handed to the library has left (used after a publish that
    // must reach the broker before the process ends).
    void flushed();

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message);
    static void onLog(mosquitto *, void *self, int level, const char *text);
    static void onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted);

    void attempt();
    void armSocket();
    void dropSocket();
    void readReady();
    void writeReady();
    void updateWriteInterest();
    void connectionLost(const QString &why);
    void scheduleRetry();
    // The library's error code in words; for TLS what failed (the broker's
    // certificate, its host name, the CA file).
    QString describe(int rc) const;

    Options m_options;
    mosquitto *m_mosq = nullptr;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QTimer m_keepAlive;
    QTimer m_retry;
    int m_retryMs = 250;
    bool m_connected = false;
    bool m_stopped = true;
    bool m_everConnected = false;
    QString m_lastError;
    // The library's error log lines of the current attempt.
    QStringList m_libraryErrors;
};

} // namespace kv512::gateway
