#pragma once

#include <QString>

namespace kv512::gateway {

// Where the broker is: mqtt://host[:port] (1883) or mqtts://host[:port]
// (8883, TLS checked against a CA file).
struct BrokerAddress
{
    QString host;
    int port = 0;
    bool tls = false;
    QString caFile;   // mqtts: the certificate authority that signed the broker's certificate

    // Parses `url`; on failure returns false and says why in `error`.
    // User names and passwords are refused in the address: a command line
    // can be read by every user of the machine in the process list.
    static bool parse(const QString &url, BrokerAddress &out, QString &error);
    QString text() const;
};

// The broker account: user name and password, or none (anonymous).
struct Credentials
{
    QString username;
    QString password;
    bool empty() const { return username.isEmpty(); }

    // From the file `path` (lines "username=NAME" and "password=SECRET";
    // blank lines and lines starting with # are skipped) when given, else
    // from KV512_MQTT_USERNAME and KV512_MQTT_PASSWORD. A file that other
    // users may read is refused. False with `error` when unusable.
    static bool load(const QString &path, Credentials &out, QString &error);
};

} // namespace kv512::gateway
