#pragma once

#include "cli/CliSession.h"
#include "gateway/Indexer.h"
#include "link/DeviceWatch.h"

#include <QString>

#include <memory>

namespace kv512::cli {

// The gateway's indexer: a CliSession (the device list, link, device
// session and transfers kv512 uses), made anew for every link, so that a
// device that comes back under another port is found as at the start.
//
// The device is chosen once, by `wanted` ("" for the one device described
// "Kalvitor KV512"); link() is the one place that looks for it.
class SessionIndexer : public gateway::Indexer
{
public:
    explicit SessionIndexer(QString wanted, d2xx::LinuxSerialD2xx::Roots roots = {});
    ~SessionIndexer() override;

    bool linked() const override;
    gateway::Outcome link() override;
    QString devicePath() const override { return m_path; }
    QString serialNumber() const override { return m_serial; }

    gateway::Outcome sample(gateway::StatusSample &out) override;
    gateway::Outcome run() override;
    gateway::Outcome stop() override;
    gateway::Outcome write(const ProgramBuffer &program, bool verify) override;
    gateway::Outcome read(ProgramBuffer &out) override;
    bool watchForReturn(std::function<void()> back) override;
    void stopWatching() override;

private:
    class Session;
    gateway::Outcome failed(const QString &doing) const;

    QString m_wanted;
    d2xx::LinuxSerialD2xx::Roots m_roots;
    std::unique_ptr<Session> m_session;
    QString m_path;
    QString m_serial;
    bool m_lostSaid = false;
    std::unique_ptr<DeviceWatch> m_watch;
};

} // namespace kv512::cli
