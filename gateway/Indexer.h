#pragma once

#include "protocol/StatusReplies.h"

#include <QString>

#include <array>
#include <functional>

namespace kv512 {
class ProgramBuffer;
}

namespace kv512::gateway {

// One look at the indexer: motors, inputs and outputs, the running flag.
struct StatusSample
{
    status::MotorState motors;
    status::IoState io;
    bool programRunning = false;

    bool operator==(const StatusSample &o) const
    {
        return motors.position == o.motors.position && motors.speedRegister == o.motors.speedRegister
            && io.lamp == o.io.lamp && programRunning == o.programRunning;
    }
};

// How a request to the indexer ended. `reason` is one word a program can
// test (empty when ok): why the link ended ("unplugged", "no-answer",
// "write-failed", "port-busy", "not-opened", "operator"), or "no-device".
// `message` says it in a line for people.
struct Outcome
{
    bool ok = false;
    QString reason;
    QString message;

    static Outcome success(const QString &message = {}) { return {true, {}, message}; }
    static Outcome failure(const QString &reason, const QString &message) { return {false, reason, message}; }
};

// The indexer as the gateway uses it. Each request returns when its answer
// (or the link's end) is there; the event loop keeps running meanwhile, so
// the gateway must not start a second request from inside one.
class Indexer
{
public:
    virtual ~Indexer() = default;

    virtual bool linked() const = 0;
    // Finds and opens the indexer; a failure says why (reason "no-device"
    // when it is not there, "port-busy" when another program holds it).
    virtual Outcome link() = 0;
    // The device linked (or last linked): its path, and its serial number
    // when it has one.
    virtual QString devicePath() const = 0;
    virtual QString serialNumber() const = 0;

    virtual Outcome sample(StatusSample &out) = 0;
    virtual Outcome run() = 0;
    virtual Outcome stop() = 0;
    virtual Outcome write(const ProgramBuffer &program, bool verify) = 0;
    virtual Outcome read(ProgramBuffer &out) = 0;

    // Calls `back` when the device may have come back (woken by the
    // kernel), until link() succeeds or stopWatching(); false when this
    // indexer cannot be watched for (then the gateway looks for it now and
    // then).
    virtual bool watchForReturn(std::function<void()> back)
    {
        (void)back;
        return false;
    }
    virtual void stopWatching() {}

    // Told by the indexer's side, from the event loop: the link ended
    // (with its reason word), a message of the running program (code 14),
    // the line the program executes (code 15).
    std::function<void(const QString &reason)> onLost;
    std::function<void(const QString &text)> onMessage;
    std::function<void(int line)> onLine;
};

// The reason word of a link's end, as Outcome and the result topic give it.
QString linkEndReason(int linkEnd);

} // namespace kv512::gateway
