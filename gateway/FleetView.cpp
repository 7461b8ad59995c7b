/*
 * Mirrors what every gateway under the root topic keeps retained on the broker, and sends commands
 * whose results it picks out by id. Each broker connection runs subscribeAll, incoming messages
 * fill m_machines, and the grant of the last subscription fires ready() once.
 */
#include "gateway/FleetView.h"

#include "gateway/Topics.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUuid>

namespace kv512::gateway {

FleetView::FleetView(MqttClient &mqtt, QObject *parent)
    : QObject(parent)
    , m_mqtt(mqtt)
    , m_idPrefix(QStringLiteral("fleet-%1-").arg(QUuid::createUuid().toString(QUuid::Id128).left(8)))
{
    connect(&m_mqtt, &MqttClient::connected, this, &FleetView::subscribeAll);
    connect(&m_mqtt, &MqttClient::messageReceived, this,
            [this](const QString &t, const QByteArray &p, bool) { messageArrived(t, p); });
    connect(&m_mqtt, &MqttClient::subscribed, this, [this](int mid) {
        // ready() fires only on the first grant of the sync subscription; a reconnection
        // subscribes again but does not repeat the signal.
        if (mid == m_syncId && !m_ready) {
            m_ready = true;
            emit ready();
        }
    });
}

void FleetView::subscribeAll()
{
    // The retained messages of a subscription are sent before the broker
    // answers the next one: once the last one is granted, every indexer
    // the broker knows has been heard of. QoS 0 keeps them in order.
    for (const char *leaf : {"state", "link", "program", "status"})
        m_mqtt.subscribe(QStringLiteral("%1/+/%2").arg(QLatin1String(topic::Root), QLatin1String(leaf)), 0);
    m_mqtt.subscribe(QStringLiteral("%1/+/result").arg(QLatin1String(topic::Root)), 1);
    m_syncId = m_mqtt.subscribe(QStringLiteral("%1/fleet-sync").arg(QLatin1String(topic::Root)), 0);
}

void FleetView::messageArrived(const QString &t, const QByteArray &payload)
{
    QString name, leaf;
    if (!topic::split(t, name, leaf))
        return;
    // A payload that is not a JSON object gives an empty object; the state leaf is kept as plain
    // text instead.
    const QJsonObject o = QJsonDocument::fromJson(payload).object();
    if (leaf == QLatin1String("result")) {
        const QString id = o.value(QStringLiteral("id")).toString();
        // Results reach every subscriber; only ids carrying this view's prefix are passed on.
        if (id.startsWith(m_idPrefix))
            emit resultArrived(name, id, o);
        return;
    }
    if (leaf == QLatin1String("state")) {
        m_machines[name].state = QString::fromUtf8(payload);
        emit stateChanged(name);
    } else if (leaf == QLatin1String("link")) {
        // link and program are stored without a signal; readers find them through machines().
        m_machines[name].link = o;
    } else if (leaf == QLatin1String("program")) {
        m_machines[name].program = o;
    } else if (leaf == QLatin1String("status")) {
        m_machines[name].status = o;
        emit statusChanged(name);
    }
}

QString FleetView::send(const QString &name, const QString &verb, QJsonObject body)
{
    // The first call gives the prefix followed by "1", the next by "2".
    const QString id = m_idPrefix + QString::number(++m_sent);
    body.insert(QStringLiteral("id"), id);
    m_mqtt.publish(topic::command(name, verb), compact(body), 1, false);
    return id;
}

} // namespace kv512::gateway
