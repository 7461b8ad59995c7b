/*
 * Test helper that connects an MqttClient to a broker and subscribes to one filter at QoS 1 each
 * time it connects. It records every message per topic with its retained flag and arrival time.
 * The constructor starts the client; waitReady runs the event loop until the broker acknowledges
 * the subscription, and last and count then query what was recorded.
 */
#pragma once

#include "gateway/MqttClient.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QtTest>

namespace kv512::test {

// A client that subscribes to everything under kv512/ and keeps what came,
// topic by topic, with the time it arrived.
class Listener
{
public:
    struct Message
    {
        QByteArray payload;
        bool retained = false;
        // Milliseconds since the Listener was constructed, read from clock.
        qint64 atMs = 0;
    };

    explicit Listener(const QString &url, const QString &filter = QStringLiteral("kv512/#"),
                      gateway::Credentials credentials = {}, const QString &caFile = {})
        : m_filter(filter)
    {
        gateway::MqttClient::Options o;
        QString error;
        gateway::BrokerAddress::parse(url, o.broker, error);
        o.broker.caFile = caFile;
        o.credentials = std::move(credentials);
        client = std::make_unique<gateway::MqttClient>(o);
        QObject::connect(client.get(), &gateway::MqttClient::connected, [this] {
            // Runs on every connected signal, so a reconnection subscribes again and replaces the
            // id being waited for.
            subscription = client->subscribe(m_filter, 1);
        });
        QObject::connect(client.get(), &gateway::MqttClient::subscribed, [this](int mid) {
            // Only the acknowledgement of the latest subscribe call sets ready.
            if (mid == subscription)
                ready = true;
        });
        QObject::connect(client.get(), &gateway::MqttClient::messageReceived,
                         [this](const QString &topic, const QByteArray &payload, bool retained) {
                             messages[topic].append({payload, retained, clock.elapsed()});
                         });
        clock.start();
        client->start();
    }

    bool waitReady(int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        // qWait processes events while waiting, which is how the client's signals get delivered.
        while (!ready && t.elapsed() < ms)
            QTest::qWait(10);
        return ready;
    }

    QByteArray last(const QString &topic) const
    {
        const auto it = messages.find(topic);
        // Empty both for a topic never heard and for a last message with an empty payload.
        return it == messages.end() || it->isEmpty() ? QByteArray() : it->last().payload;
    }
    // value() gives an empty list for an unknown topic without adding an entry.
    int count(const QString &topic) const { return messages.value(topic).size(); }

    std::unique_ptr<gateway::MqttClient> client;
    QMap<QString, QList<Message>> messages;
    QElapsedTimer clock;
    bool ready = false;
    int subscription = -2;

private:
    QString m_filter;
};

} // namespace kv512::test
