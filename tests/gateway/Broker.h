#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv512::test {

// A real mosquitto broker for one test: its own configuration in a
// temporary folder, a free port on the loopback address, no persistence.
// With accounts, a password file and an ACL as the example in packaging/
// sets them: "gateway" publishes the indexers' topics and reads their
// commands, "operator" reads all and sends commands, "viewer" only reads.
class Broker
{
public:
    static constexpr const char *Binary = "/usr/sbin/mosquitto";

    explicit Broker(bool accounts = false) : m_accounts(accounts) { m_port = freePort(); }
    ~Broker() { stop(); }

    int port() const { return m_port; }
    QString url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(m_certFile.isEmpty() ? "mqtt" : "mqtts").arg(m_port);
    }
    QString folder() const { return m_dir.path(); }

    // Listens with TLS only, showing this certificate (set before start()).
    void useTls(const QString &certFile, const QString &keyFile)
    {
        m_certFile = certFile;
        m_keyFile = keyFile;
    }

    // A credentials file for kv512 (mode 600) for one of the accounts.
    QString credentialsFile(const QString &user) const
    {
        const QString path = m_dir.filePath(user + ".cred");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(QStringLiteral("username=%1\npassword=%1-secret\n").arg(user).toUtf8());
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        return path;
    }

    bool start()
    {
        if (!writeConfig())
            return false;
        m_process.setProgram(QString::fromLatin1(Binary));
        m_process.setArguments({"-c", m_dir.filePath("mosquitto.conf")});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        // Ready when the port takes a connection.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            if (accepts())
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    QByteArray output() { return m_process.readAll(); }

private:
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }

    bool accepts() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(m_port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    bool writeConfig()
    {
        QFile conf(m_dir.filePath("mosquitto.conf"));
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray text = QStringLiteral("listener %1 127.0.0.1\npersistence false\nlog_dest stdout\n"
                                         "log_type error\nlog_type warning\n")
                              .arg(m_port)
                              .toUtf8();
        if (!m_certFile.isEmpty())
            text += "certfile " + m_certFile.toUtf8() + "\nkeyfile " + m_keyFile.toUtf8() + "\n";
        // Run as root, mosquitto would change to its own user, who cannot
        // read the password file in this private folder.
        if (::getuid() == 0)
            text += "user root\n";
        if (!m_accounts) {
            text += "allow_anonymous true\n";
        } else {
            // Plain "user:password" lines, hashed in place by mosquitto_passwd -U.
            const QString passwords = m_dir.filePath("passwords");
            QFile pw(passwords);
            if (!pw.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            for (const char *user : {"gateway", "operator", "viewer"})
                pw.write(QByteArray(user) + ":" + user + "-secret\n");
            pw.close();
            if (QProcess::execute("mosquitto_passwd", {"-U", passwords}) != 0)
                return false;
            QFile acl(m_dir.filePath("acl"));
            if (!acl.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            acl.write("user gateway\n"
                      "topic write kv512/+/state\ntopic write kv512/+/link\ntopic write kv512/+/status\n"
                      "topic write kv512/+/program\ntopic write kv512/+/log\ntopic write kv512/+/result\n"
                      "topic read kv512/+/cmd/#\n\n"
                      "user operator\ntopic read kv512/#\ntopic write kv512/+/cmd/#\n\n"
                      "user viewer\ntopic read kv512/#\n");
            text += "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\nacl_file "
                  + m_dir.filePath("acl").toUtf8() + "\n";
        }
        return conf.write(text) == text.size();
    }

    bool m_accounts;
    int m_port = 0;
    QString m_certFile;
    QString m_keyFile;
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace kv512::test
