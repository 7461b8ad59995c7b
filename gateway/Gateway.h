#pragma once

#include "gateway/Indexer.h"
#include "gateway/MqttClient.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace kv512 {
class ProgramBuffer;
}

namespace kv512::gateway {

// kv512 serve: one indexer bridged to a broker under kv512/<name>/.
//
// Published: state, link, status and program (retained), log and result.
// Subscribed: kv512/<name>/cmd/+ alone. Commands run one at a time; one
// that arrives while another runs is refused ("busy"), never interleaved.
// The status is polled every `pollMs` (the views' 100 ms) while no command
// runs and published when it changed, at most once per `pollMs`.
//
// While the indexer is away the state says "no-device"; the indexer's own
// watch (the kernel's notifications) tells when it may be back, and an
// attempt to link every `watchMs` (every 6 × `watchMs` beside such a
// watch) covers what a watch cannot see.
class Gateway : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString name;
        int pollMs = 100;
        int watchMs = 500;
        // Read the stored program when the indexer links (and it runs no
        // program), so that the program topic is there from the start.
        bool readOnLink = true;
    };

    Gateway(Indexer &indexer, MqttClient &mqtt, Options options, QObject *parent = nullptr);

    // Starts the broker connection and the watch for the indexer.
    void start();
    // Says "offline" to the broker and stops.
    void shutdown();

    const QString &state() const { return m_state; }
    bool commandRunning() const { return m_busy; }

    // One line per event for whoever runs the gateway (its log, stderr).
    std::function<void(const QString &line)> report;

private:
    void brokerConnected();
    void messageArrived(const QString &topic, const QByteArray &payload);
    void execute(const QString &verb, const QByteArray &payload);
    void runCommand(const QString &verb, const QByteArray &payload);
    void poll();
    void tryLink();
    void linked();
    void lost(const QString &reason);
    void watchForIndexer();
    void setState(const QString &state);
    void publishRetained(const char *leaf, const QByteArray &payload);
    void publishStatus(bool force);
    void publishProgram(const ProgramBuffer &program);
    // One status sample taken now (the poll is held off meanwhile), kept and
    // published when it came; false when it did not.
    bool sampleNow(bool force);
    // A command that waited for a sample runs now; otherwise polling goes on.
    void carryOn();
    void resumePolling();
    void say(const QString &line);

    Indexer &m_indexer;
    MqttClient &m_mqtt;
    Options m_options;
    QString m_state;
    QTimer m_poll;
    QTimer m_watch;
    bool m_busy = false;          // a command (or the read on linking) runs
    bool m_sampling = false;      // a status poll waits for its answer
    bool m_stopping = false;
    // A command that arrived during a poll, run when the poll ends.
    std::optional<std::pair<QString, QByteArray>> m_waiting;
    std::optional<StatusSample> m_sample;
    std::optional<StatusSample> m_published;
    int m_line = 0;
    int m_publishedLine = -1;
    QElapsedTimer m_sincePublished;
    QByteArray m_linkPayload;
    QByteArray m_programPayload;
    QString m_lastLinkFailure;
};

} // namespace kv512::gateway
