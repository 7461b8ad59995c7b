// The estimate against the real kv512-sim: each program of the table is
// written into the simulator through its pseudo-terminal, started with code
// 12, its inputs set on the simulator's terminal at the script's moments,
// and timed by the simulator's own clock (its "clock" command). The
// estimate, given the moments the simulator took the inputs at, must agree
// within 1 % or one tick.
#include "TestMain.h"

#include "../motion/ProgramTable.h"
#include "SimProcess.h"
#include "motion/Estimate.h"
#include "protocol/MessageCodes.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>

using namespace kv512;
using namespace kv512::test;

namespace {

struct SimClock
{
    std::int64_t started = -1;
    std::int64_t ended = -1;
    std::map<int, std::int64_t> inputAt; // input -> when it last changed
};

} // namespace

class EstimateE2eTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<PortFd> port;
    QByteArray console;

    // The simulator's clock once the program has ended; started < 0 on a
    // time-out.
    SimClock waitForEnd(int timeoutMs)
    {
        static const QRegularExpression ran(QStringLiteral("program started (\\d+) us, ended (\\d+) us"));
        static const QRegularExpression input(QStringLiteral("input (\\d) \\w+ at (\\d+) us"));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            console.clear();
            sim->command("clock");
            // The answer ends with the input lines; wait for it whole.
            QElapsedTimer answer;
            answer.start();
            while (answer.elapsed() < 2000 && !console.contains("program ")) {
                sim->process.waitForReadyRead(50);
                console += sim->process.readAllStandardOutput();
            }
            QThread::msleep(20);
            console += sim->process.readAllStandardOutput();
            const auto m = ran.match(QString::fromUtf8(console));
            if (m.hasMatch()) {
                SimClock c;
                c.started = m.captured(1).toLongLong();
                c.ended = m.captured(2).toLongLong();
                auto it = input.globalMatch(QString::fromUtf8(console));
                while (it.hasNext()) {
                    const auto i = it.next();
                    c.inputAt[i.captured(1).toInt()] = i.captured(2).toLongLong();
                }
                return c;
            }
            QThread::msleep(100);
        }
        return {};
    }

    bool request(std::uint8_t code, const std::vector<std::uint8_t> &payload, std::uint8_t replyCode)
    {
        return port->send(code, payload) && port->waitFor(replyCode, nullptr);
    }

    // The program into the EEPROM as the station writes it: header, one
    // block a command, end.
    bool write(const motion::StoredProgram &p)
    {
        std::vector<std::uint8_t> header{payload::Lead, std::uint8_t(p.count >> 8), std::uint8_t(p.count & 0xFF)};
        for (const auto &s : p.inputJump)
            header.insert(header.end(), s.begin(), s.end());
        if (!request(MsgWriteBegin, header, MsgWriteRecord))
            return false;
        for (int k = 1; k <= p.count; ++k) {
            std::vector<std::uint8_t> block{payload::Lead, std::uint8_t(k >> 8), std::uint8_t(k & 0xFF)};
            const auto &r = p.records[std::size_t(k - 1)];
            block.insert(block.end(), r.begin(), r.end());
            if (!request(MsgWriteRecord, block, MsgWriteRecord))
                return false;
        }
        return request(MsgTransferEnd, {payload::Lead}, MsgTransferEnd);
    }

private slots:
    void initTestCase()
    {
        sim = std::make_unique<SimProcess>();
        QVERIFY(sim->start({QStringLiteral("--no-state")}));
        const QString announcement = sim->waitForAnnouncement();
        QVERIFY(!announcement.isEmpty());
        port = std::make_unique<PortFd>(SimProcess::announcementLines(announcement).value(1));
        QVERIFY(port->fd >= 0);
        // Only the replies on the line: no report of every executed line.
        QVERIFY(sim->command("lines off"));
    }

    void cleanupTestCase()
    {
        port.reset();
        sim.reset();
    }

    void agreesWithTheSimulatorsClock_data()
    {
        QTest::addColumn<int>("row");
        const auto table = timedPrograms();
        for (std::size_t i = 0; i < table.size(); ++i)
            QTest::newRow(table[i].name) << int(i);
    }

    void agreesWithTheSimulatorsClock()
    {
        QFETCH(int, row);
        const TimedProgram p = timedPrograms()[std::size_t(row)];
        motion::InputScript script;
        QVERIFY(motion::InputScript::parse(p.script, script));

        // A power cycle: motors at 0, inputs as they were (set off below).
        QVERIFY(sim->command("reset"));
        QVERIFY(port->waitFor(MsgLinkReady, nullptr));
        for (int i = 1; i <= 6; ++i)
            QVERIFY(sim->command("in " + QByteArray::number(i) + " 0"));
        QVERIFY(write(p.program));
        QVERIFY(request(MsgProgramStart, {payload::Lead}, MsgProgramStart));
        QElapsedTimer clock;
        clock.start();
        for (const motion::InputEvent &e : script.events) {
            const qint64 dueMs = e.atMicros / 1000;
            if (clock.elapsed() < dueMs)
                QThread::msleep(unsigned(dueMs - clock.elapsed()));
            QVERIFY(sim->command("in " + QByteArray::number(e.input) + (e.on ? " 1" : " 0")));
        }
        const SimClock c = waitForEnd(30000);
        QVERIFY2(c.started >= 0, console.constData());

        // The estimate with the inputs when the simulator took them.
        motion::EstimateOptions options;
        for (motion::InputEvent e : script.events) {
            QVERIFY(c.inputAt.count(e.input));
            e.atMicros = c.inputAt.at(e.input) - c.started;
            options.inputs.push_back(e);
        }
        const motion::EstimateResult r = motion::estimate(p.program, options);
        QCOMPARE(r.ending, motion::EstimateResult::Ending::Ended);
        const std::int64_t simulated = c.ended - c.started;
        const std::int64_t allowed = std::max<std::int64_t>(1000, simulated / 100);
        qInfo("%s: simulator %.3f s, estimate %.3f s", p.name, simulated / 1e6, r.endMicros / 1e6);
        QVERIFY2(std::abs(r.endMicros - simulated) <= allowed,
                 qPrintable(QStringLiteral("simulator %1 us, estimate %2 us").arg(simulated).arg(r.endMicros)));
    }
};

KV512_TEST_MAIN(EstimateE2eTest)
#include "tst_estimate_e2e.moc"
