#pragma once

#include "gateway/Indexer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kv512 {
class ProgramBuffer;
}

namespace kv512::gateway {

// The topics of one indexer, kv512/<name>/..., and their payloads. One
// place for both ends: kv512 serve publishes them, kv512 fleet reads them.
namespace topic {

inline constexpr const char *Root = "kv512";

// state (retained): "online" while the gateway runs and the indexer is
// linked, "no-device" while it runs without it, "offline" when it ended
// (its goodbye, or the broker's last will for a killed gateway).
inline constexpr const char *Online = "online";
inline constexpr const char *NoDevice = "no-device";
inline constexpr const char *Offline = "offline";

// A name fit for a topic level: 1-64 letters, digits, '.', '_' or '-'.
bool validName(const QString &name);

QString of(const QString &name, const char *leaf);    // kv512/<name>/<leaf>
QString command(const QString &name, const QString &verb);   // kv512/<name>/cmd/<verb>
// The name and the last level of a topic under kv512/, or false.
bool split(const QString &topic, QString &name, QString &rest);

} // namespace topic

// The verbs a gateway answers on kv512/<name>/cmd/<verb>.
bool knownVerb(const QString &verb);

// status (retained): {"motors":[{"motor","position","speedRegister","speed"}…],
// "outputs":[7], "relays":[2], "inputs":[6], "run", "stop", "programRunning",
// "line"}, as kv512 status --json prints it, with the executed line.
QJsonObject statusJson(const StatusSample &sample, int line);
// program (retained): {"commands", "sha256", "listing"}.
QJsonObject programJson(const ProgramBuffer &program);
// The checksum of a program: SHA-256 of its program file, in hex.
QString programChecksum(const ProgramBuffer &program);
// link (retained): {"linked", "device", "serialNumber", "reason"}.
QJsonObject linkJson(bool linked, const QString &device, const QString &serial, const QString &reason);

QByteArray compact(const QJsonObject &o);

// A command as it arrived: a JSON object with an "id" (a string or a
// number; write and verify also "data", the program file in base64, and
// write "verify": true), or plain text that is the id alone.
struct CommandRequest
{
    QString id;
    QJsonObject body;
    bool parsed = false;   // false: the payload is neither JSON nor short plain text
};
CommandRequest parseCommand(const QByteArray &payload);

} // namespace kv512::gateway
