/*
 * Turns a broker URL into host, port and TLS flag and back into text, and gathers the broker
 * account from a credentials file or from two environment variables. parse checks scheme, host,
 * user info and path in that order and writes `out` only after all of them pass. load resets `out`
 * first and fills it from one source only, never mixing the file with the environment.
 */
#include "gateway/BrokerAddress.h"

#include "common/RegularFile.h"

#include <QFile>
#include <QUrl>

#include <sys/stat.h>

namespace kv512::gateway {

bool BrokerAddress::parse(const QString &url, BrokerAddress &out, QString &error)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")) || u.host().isEmpty()) {
        error = QStringLiteral("'%1' is no broker address (mqtt://HOST:PORT or mqtts://HOST:PORT)").arg(url);
        return false;
    }
    if (!u.userInfo().isEmpty()) {
        error = QStringLiteral("the broker address carries a user name or password; give them in a file "
                               "(--credentials) or in KV512_MQTT_USERNAME and KV512_MQTT_PASSWORD");
        return false;
    }
    if (!u.path().isEmpty() && u.path() != QLatin1String("/")) {
        error = QStringLiteral("'%1': a broker address has no path").arg(url);
        return false;
    }
    out.tls = scheme == QLatin1String("mqtts");
    out.host = u.host();
    out.port = u.port(out.tls ? 8883 : 1883);
    return true;
}

QString BrokerAddress::text() const
{
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), host).arg(port);
}

bool Credentials::load(const QString &path, Credentials &out, QString &error)
{
    out = {};
    if (path.isEmpty()) {
        out.username = qEnvironmentVariable("KV512_MQTT_USERNAME");
        out.password = qEnvironmentVariable("KV512_MQTT_PASSWORD");
        // A user name without a password is accepted, with an empty password; a password without a
        // user name is refused.
        if (out.username.isEmpty() && !out.password.isEmpty()) {
            error = QStringLiteral("KV512_MQTT_PASSWORD is set without KV512_MQTT_USERNAME");
            return false;
        }
        return true;
    }
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + QStringLiteral(": no such regular file");
        return false;
    }
    // The mode comes from the stat above, so the file is refused before it is ever opened.
    if ((info.st_mode & S_IROTH) != 0) {
        error = path + QStringLiteral(": other users may read it; allow only its owner (chmod 600)");
        return false;
    }
    QFile file;
    if (!openRegularFileForReading(path, file)) {
        error = path + QStringLiteral(": cannot be read");
        return false;
    }
    // Only the first 64 KiB are read; lines split on \n have a trailing \r dropped below, so CRLF
    // files work.
    const QStringList lines = QString::fromUtf8(file.read(64 * 1024)).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // A line without "=" gives eq -1, and one starting with "=" gives 0; both fail the eq > 0
        // tests below and end the load with an error.
        const int eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        if (eq > 0 && key == QLatin1String("username")) {
            out.username = value.trimmed();
        } else if (eq > 0 && key == QLatin1String("password")) {
            // The password keeps its spaces while the key and the user name are trimmed: "password
            // = s3 " yields " s3 ". A later line for the same key replaces an earlier one.
            out.password = value;
        } else {
            error = path + QStringLiteral(": a line that is neither username=NAME nor password=SECRET");
            return false;
        }
    }
    if (out.username.isEmpty()) {
        error = path + QStringLiteral(": no username=NAME line");
        return false;
    }
    return true;
}

} // namespace kv512::gateway
