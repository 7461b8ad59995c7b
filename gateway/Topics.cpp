/*
 * Defines the topic names and JSON payloads of one indexer under kv512/, so the publisher and the
 * reader share one definition. The topic helpers compose and split kv512/<name>/... paths.
 * statusJson, programJson and linkJson build the retained payloads, and compact writes any of them
 * on one line. parseCommand accepts a JSON object or a short plain-text id and reports through
 * CommandRequest::parsed whether the payload could be used.
 */
#include "gateway/Topics.h"

#include "files/ProgramFile.h"
#include "link/LinkEnd.h"
#include "program/Listing.h"
#include "program/ProgramBuffer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

namespace kv512::gateway {

// None gives an empty reason; a value outside the listed cases falls through to link-lost.
QString linkEndReason(int linkEnd)
{
    switch (LinkEnd(linkEnd)) {
    case LinkEnd::None:
        return {};
    case LinkEnd::Operator:
        return QStringLiteral("operator");
    case LinkEnd::Unplugged:
        return QStringLiteral("unplugged");
    case LinkEnd::NoAnswer:
        return QStringLiteral("no-answer");
    case LinkEnd::WriteFailed:
        return QStringLiteral("write-failed");
    case LinkEnd::PortBusy:
        return QStringLiteral("port-busy");
    case LinkEnd::NotOpened:
        return QStringLiteral("not-opened");
    }
    return QStringLiteral("link-lost");
}

namespace topic {

bool validName(const QString &name)
{
    // Anchored, so the whole name must match: "a/b", "a+" or "#" fail, since they would split a
    // topic level or act as a wildcard.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    return pattern.match(name).hasMatch();
}

QString of(const QString &name, const char *leaf)
{
    return QStringLiteral("%1/%2/%3").arg(QLatin1String(Root), name, QLatin1String(leaf));
}

QString command(const QString &name, const QString &verb)
{
    return QStringLiteral("%1/%2/cmd/%3").arg(QLatin1String(Root), name, verb);
}

bool split(const QString &t, QString &name, QString &rest)
{
    const QStringList parts = t.split(QLatin1Char('/'));
    // Fewer than three parts means no level after the name; for example, kv512/x is refused.
    if (parts.size() < 3 || parts[0] != QLatin1String(Root) || !validName(parts[1]))
        return false;
    name = parts[1];
    // Everything after the name is joined back together, so kv512/x/cmd/run gives "cmd/run", not
    // just "run".
    rest = parts.mid(2).join(QLatin1Char('/'));
    return true;
}

} // namespace topic

bool knownVerb(const QString &verb)
{
    // The verb set is fixed; any other verb is not known.
    static const QStringList verbs = {QStringLiteral("run"),  QStringLiteral("stop"),   QStringLiteral("write"),
                                      QStringLiteral("read"), QStringLiteral("verify"), QStringLiteral("status")};
    return verbs.contains(verb);
}

namespace {

// Takes count lamps starting at index first; statusJson lays outputs, relays and inputs end to end
// in io.lamp.
QJsonArray bools(const status::IoState &io, int first, int count)
{
    QJsonArray a;
    for (int k = 0; k < count; ++k)
        a.append(io.lamp[std::size_t(first + k)]);
    return a;
}

} // namespace

QJsonObject statusJson(const StatusSample &s, int line)
{
    // The speed in revolutions a second for the defaults kv512 status uses.
    constexpr int StepsPerRevolution = 200;
    constexpr int Division = 8;
    QJsonArray motors;
    // Motors are numbered from 1 in the JSON, although the arrays are indexed from 0.
    for (int i = 0; i < status::MotorCount; ++i) {
        const auto at = std::size_t(i);
        motors.append(QJsonObject{
            {QStringLiteral("motor"), i + 1},
            {QStringLiteral("position"), s.motors.position[at]},
            {QStringLiteral("speedRegister"), s.motors.speedRegister[at]},
            {QStringLiteral("speed"),
             double(status::revolutionsPerSecond(s.motors.speedRegister[at], StepsPerRevolution, Division))},
        });
    }
    // The relays start at OutputCount and the inputs after both groups, following the lamp layout.
    return QJsonObject{
        {QStringLiteral("motors"), motors},
        {QStringLiteral("outputs"), bools(s.io, 0, status::OutputCount)},
        {QStringLiteral("relays"), bools(s.io, status::OutputCount, status::RelayCount)},
        {QStringLiteral("inputs"), bools(s.io, status::OutputCount + status::RelayCount, status::InputCount)},
        {QStringLiteral("run"), s.io.run()},
        {QStringLiteral("stop"), s.io.stop()},
        {QStringLiteral("programRunning"), s.programRunning},
        {QStringLiteral("line"), line},
    };
}

QString programChecksum(const ProgramBuffer &program)
{
    // Hashes the encoded program file, so equal programs give equal checksums on both ends; the
    // hex form is 64 characters.
    return QString::fromLatin1(
        QCryptographicHash::hash(ProgramFile::encode(program), QCryptographicHash::Sha256).toHex());
}

QJsonObject programJson(const ProgramBuffer &program)
{
    QStringList lines;
    for (const ListingLine &line : Listing::build(program, ListingLayout::FourColumns)) {
        QString text = line.text;
        // The column layout pads lines with spaces; these are cut so the listing carries no
        // trailing blanks.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        lines << text;
    }
    return QJsonObject{
        {QStringLiteral("commands"), program.commandCount()},
        {QStringLiteral("sha256"), programChecksum(program)},
        {QStringLiteral("listing"), lines.join(QLatin1Char('\n'))},
    };
}

QJsonObject linkJson(bool linked, const QString &device, const QString &serial, const QString &reason)
{
    return QJsonObject{
        {QStringLiteral("linked"), linked},
        {QStringLiteral("device"), device},
        {QStringLiteral("serialNumber"), serial},
        {QStringLiteral("reason"), reason},
    };
}

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

CommandRequest parseCommand(const QByteArray &payload)
{
    CommandRequest r;
    const QByteArray trimmed = payload.trimmed();
    // An empty or whitespace-only payload is parsed and has no id.
    if (trimmed.isEmpty()) {
        r.parsed = true;
        return r;
    }
    // An array passes this test but is refused below, since only an object can carry an id.
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
        // Malformed JSON leaves parsed false.
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return r;
        r.body = doc.object();
        const QJsonValue id = r.body.value(QStringLiteral("id"));
        if (id.isString())
            r.id = id.toString();
        else if (id.isDouble())
            r.id = QString::number(id.toDouble(), 'g', 17);
        r.parsed = true;
        return r;
    }
    // Plain text: the id alone, one short line.
    if (trimmed.size() <= 128 && !trimmed.contains('\n')) {
        r.id = QString::fromUtf8(trimmed);
        r.parsed = true;
    }
    return r;
}

} // namespace kv512::gateway
