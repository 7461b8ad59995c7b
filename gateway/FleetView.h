#pragma once

#include "gateway/MqttClient.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <map>

namespace kv512::gateway {

// What a broker knows of the indexers under kv512/: each one's retained
// state, link, program and status, and the results of the commands sent
// from here. ready() comes once everything the broker kept has arrived.
class FleetView : public QObject
{
    Q_OBJECT

public:
    struct Machine
    {
        QString state;
        QJsonObject link;
        QJsonObject program;
        QJsonObject status;
    };

    explicit FleetView(MqttClient &mqtt, QObject *parent = nullptr);

    bool isReady() const { return m_ready; }
    const std::map<QString, Machine> &machines() const { return m_machines; }

    // Sends `verb` to the gateway `name` with `body` (its "id" is added);
    // returns the id. The result arrives by resultArrived().
    QString send(const QString &name, const QString &verb, QJsonObject body = {});

signals:
    void ready();
    void statusChanged(const QString &name);
    void stateChanged(const QString &name);
    void resultArrived(const QString &name, const QString &id, const QJsonObject &result);

private:
    void subscribeAll();
    void messageArrived(const QString &topic, const QByteArray &payload);

    MqttClient &m_mqtt;
    std::map<QString, Machine> m_machines;
    bool m_ready = false;
    int m_syncId = -1;
    int m_sent = 0;
    QString m_idPrefix;
};

} // namespace kv512::gateway
