#include "cli/Cli.h"
#include "protocol/BigEndian.h"

#include "cli/CliSession.h"
#include "files/ProgramFile.h"
#include "program/Listing.h"
#include "protocol/MessageCodes.h"
#include "protocol/StatusReplies.h"
#include "transfer/Compiler.h"
#include "transfer/ProgramCompare.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <csignal>
#include <map>

namespace kv512::cli {

namespace {

const char *const GeneralHelp =
    "Usage: kv512 [--device PATH] COMMAND [ARGUMENTS]\n"
    "\n"
    "Checks, lists, writes, reads and verifies Kalvitor KV512 motion programs\n"
    "(.pri files) and starts, stops and watches the indexer, with the same\n"
    "compiler, program files and USB protocol as kv512-station.\n"
    "\n"
    "Commands:\n"
    "  devices [--json]              the attached and announced devices\n"
    "  check FILE.pri                compile the program; the report on stdout\n"
    "  list FILE.pri [--one-column]  the program listing on stdout\n"
    "  write FILE.pri [--verify]     compile and write the program into the EEPROM\n"
    "  read OUT.pri                  read the program from the EEPROM into a file\n"
    "  verify FILE.pri               read the EEPROM and compare it with the file\n"
    "  run                           start the stored program\n"
    "  stop                          stop the stored program\n"
    "  status [--watch] [--json]     motor positions and speeds, inputs and outputs\n"
    "\n"
    "Options:\n"
    "  --device PATH   the device to use when more than one is found\n"
    "  -h, --help      this text; kv512 COMMAND --help describes one command\n"
    "  --version       the version\n"
    "\n"
    "The device is found as the station's \"Połącz\" finds it: the one device\n"
    "described as \"Kalvitor KV512\" among the USB serial ports and the virtual\n"
    "devices announced in $XDG_RUNTIME_DIR/kv512/devices (such as kv512-sim).\n"
    "Data goes to stdout, messages to stderr; write, read and verify draw a\n"
    "progress bar on stderr when it is a terminal.\n"
    "\n"
    "Exit codes:\n"
    "  0  success\n"
    "  1  the program has errors (check, write)\n"
    "  2  bad command line\n"
    "  3  bad file: missing, unreadable, too short or malformed, or not writable\n"
    "  4  no device: none found, several found without --device, or it cannot be opened\n"
    "  5  the device did not answer or the link was lost (a write then leaves\n"
    "     the EEPROM incomplete)\n"
    "  6  verify found a difference\n"
    "  7  the device is in use by another program (the station, another kv512);\n"
    "     nothing was sent\n";

struct Command
{
    const char *name;
    const char *help;
    int positional;                 // file arguments
    QStringList flags;              // the command's own options
    bool needsDevice;
};

const std::map<QString, Command> &commands()
{
    static const std::map<QString, Command> table = {
        {QStringLiteral("devices"),
         {"devices",
          "Usage: kv512 devices [--json]\n"
          "Lists the USB serial ports and the announced virtual devices, one a line:\n"
          "description, a tab, the device path. The station and kv512 use the one\n"
          "described as \"Kalvitor KV512\".\n"
          "  --json   a JSON array of {\"description\", \"path\", \"serialNumber\", \"virtual\"}\n",
          0, {QStringLiteral("--json")}, false}},
        {QStringLiteral("check"),
         {"check",
          "Usage: kv512 check FILE.pri\n"
          "Compiles the program as the station's \"Kompiluj\" does and prints the report,\n"
          "one line each. Exit code 0 without errors, 1 with errors, 3 for a bad file.\n",
          1, {}, false}},
        {QStringLiteral("list"),
         {"list",
          "Usage: kv512 list FILE.pri [--one-column]\n"
          "Prints the program listing as the station's main window shows it (four\n"
          "columns: motors 1-3 and the indexer), one line per command.\n"
          "  --one-column   every command at the start of its line\n"
          "Usable as a git text converter so that git diff shows .pri files line by line:\n"
          "  git config diff.kv512.textconv 'kv512 list --one-column'\n"
          "  echo '*.pri diff=kv512' >> .gitattributes\n",
          1, {QStringLiteral("--one-column")}, false}},
        {QStringLiteral("write"),
         {"write",
          "Usage: kv512 [--device PATH] write FILE.pri [--verify]\n"
          "Compiles the program and, without errors, writes it into the indexer's\n"
          "EEPROM. With errors the report goes to stderr and nothing is written (exit 1).\n"
          "  --verify   read the program back afterwards and compare (exit 6 on a difference)\n",
          1, {QStringLiteral("--verify")}, true}},
        {QStringLiteral("read"),
         {"read",
          "Usage: kv512 [--device PATH] read OUT.pri\n"
          "Reads the program from the indexer's EEPROM and saves it as a program file\n"
          "(\"-\" writes the file's bytes to stdout).\n",
          1, {}, true}},
        {QStringLiteral("verify"),
         {"verify",
          "Usage: kv512 [--device PATH] verify FILE.pri\n"
          "Reads the program from the indexer's EEPROM and compares it with the file.\n"
          "Exit 0 when they are equal, 6 naming the first differing line otherwise.\n",
          1, {}, true}},
        {QStringLiteral("run"),
         {"run",
          "Usage: kv512 [--device PATH] run\n"
          "Starts the program stored in the indexer (as \"Uruchom program\").\n",
          0, {}, true}},
        {QStringLiteral("stop"),
         {"stop",
          "Usage: kv512 [--device PATH] stop\n"
          "Stops the program running in the indexer (as \"Zatrzymaj program\").\n",
          0, {}, true}},
        {QStringLiteral("status"),
         {"status",
          "Usage: kv512 [--device PATH] status [--watch] [--json]\n"
          "Prints the motor positions (steps) and speeds (speed register and\n"
          "revolutions a second for 200 steps a revolution at 1/8 division), the\n"
          "outputs, relays, inputs, RUN and STOP, and whether the program runs.\n"
          "  --watch   repeat every 0.2 s until interrupted (Ctrl+C)\n"
          "  --json    one JSON object (with --watch: one a line)\n",
          0, {QStringLiteral("--watch"), QStringLiteral("--json")}, true}},
    };
    return table;
}

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int)
{
    g_interrupted = 1;
}

class Tool
{
public:
    explicit Tool(const Streams &s) : m_s(s) {}

    int run(const QStringList &arguments);

private:
    void out(const QString &text) { std::fputs(text.toUtf8().constData(), m_s.out); }
    void outLine(const QString &text) { out(text + QLatin1Char('\n')); }
    void message(const QString &text)
    {
        std::fputs(("kv512: " + text + '\n').toUtf8().constData(), m_s.err);
        std::fflush(m_s.err);
    }
    int usageError(const QString &text)
    {
        message(text + QStringLiteral(" (kv512 --help lists the commands)"));
        return ExitUsage;
    }

    bool flag(const QString &name) const { return m_flags.contains(name); }
    int loadProgram(const QString &path, ProgramBuffer &program);
    int connectDevice(CliSession &session);
    int deviceFailure(const CliSession &session, const QString &doing);
    void progress(int position, int maximum);
    void endProgress();

    int devices();
    int check();
    int list();
    int write();
    int read();
    int verify();
    int runOrStop(bool start);
    int status();

    Streams m_s;
    QString m_command;
    QStringList m_files;
    QStringList m_flags;
    QString m_device;
    bool m_barDrawn = false;
    int m_barPosition = -1;
    int m_barMaximum = -1;
};

int Tool::run(const QStringList &arguments)
{
    bool help = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            help = true;
        } else if (a == QLatin1String("--version")) {
            outLine(QStringLiteral("kv512 ") + QCoreApplication::applicationVersion());
            return ExitOk;
        } else if (a == QLatin1String("--device") || a.startsWith(QLatin1String("--device="))) {
            if (a.contains(QLatin1Char('=')))
                m_device = a.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                m_device = arguments[++i];
            if (m_device.isEmpty())
                return usageError(QStringLiteral("--device needs a device path"));
        } else if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            m_flags << a;
        } else if (m_command.isEmpty()) {
            m_command = a;
        } else {
            m_files << a;
        }
    }
    if (m_command == QLatin1String("help")) {
        help = true;
        m_command = m_files.value(0);
        m_files.clear();
    }
    if (m_command.isEmpty()) {
        if (help) {
            out(QString::fromUtf8(GeneralHelp));
            return ExitOk;
        }
        std::fputs(GeneralHelp, m_s.err);
        return ExitUsage;
    }
    const auto it = commands().find(m_command);
    if (it == commands().end())
        return usageError(QStringLiteral("unknown command: ") + m_command);
    const Command &c = it->second;
    if (help) {
        out(QString::fromUtf8(c.help));
        return ExitOk;
    }
    for (const QString &f : m_flags)
        if (!c.flags.contains(f))
            return usageError(QStringLiteral("%1: unknown option %2").arg(m_command, f));
    if (m_files.size() != c.positional) {
        if (m_files.size() < c.positional)
            return usageError(QStringLiteral("%1: a file name is missing").arg(m_command));
        return usageError(QStringLiteral("%1: unexpected argument %2").arg(m_command, m_files.value(c.positional)));
    }

    if (m_command == QLatin1String("devices"))
        return devices();
    if (m_command == QLatin1String("check"))
        return check();
    if (m_command == QLatin1String("list"))
        return list();
    if (m_command == QLatin1String("write"))
        return write();
    if (m_command == QLatin1String("read"))
        return read();
    if (m_command == QLatin1String("verify"))
        return verify();
    if (m_command == QLatin1String("run"))
        return runOrStop(true);
    if (m_command == QLatin1String("stop"))
        return runOrStop(false);
    return status();
}

int Tool::loadProgram(const QString &path, ProgramBuffer &program)
{
    QFile file(path);
    if (!file.exists()) {
        message(path + QStringLiteral(": no such file"));
        return ExitBadFile;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        message(path + QStringLiteral(": cannot be read: ") + file.errorString());
        return ExitBadFile;
    }
    // Never more than the largest program file and one byte: a wrong file
    // (a disk image, a device) is not read whole.
    const QByteArray data = file.read(ProgramFile::MaxSize + 1);
    if (file.error() != QFileDevice::NoError) {
        message(path + QStringLiteral(": cannot be read: ") + file.errorString());
        return ExitBadFile;
    }
    const int announced = ProgramFile::announcedCount(data);
    if (announced < 0) {
        message(path + QStringLiteral(": not a program file: %1 bytes, shorter than the %2-byte header")
                           .arg(data.size())
                           .arg(ProgramFile::HeaderSize));
        return ExitBadFile;
    }
    const qint64 needed = ProgramFile::HeaderSize + qint64(announced) * ProgramFile::RecordSize;
    if (data.size() < needed) {
        message(path + QStringLiteral(": truncated: the header announces %1 commands (%2 bytes), the file has %3 bytes")
                           .arg(announced)
                           .arg(needed)
                           .arg(data.size()));
        return ExitBadFile;
    }
    // A head announcing 1000 commands or more is read as 999, the rest
    // ignored, as the station opens it; otherwise the file ends with its
    // last command.
    const quint32 rawCount = be::get32(reinterpret_cast<const std::uint8_t *>(data.constData()));
    if (data.size() > needed && rawCount <= quint32(ProgramBuffer::Capacity)) {
        message(path + QStringLiteral(": malformed: %1 bytes after the %2 commands the header announces")
                           .arg(data.size() - needed)
                           .arg(announced));
        return ExitBadFile;
    }
    if (!ProgramFile::decode(data, program)) {
        message(path + QStringLiteral(": not a program file"));
        return ExitBadFile;
    }
    return ExitOk;
}

// The exit code of a device failure, from why it failed.
int exitCodeFor(CliSession::Failure failure)
{
    switch (failure) {
    case CliSession::Failure::None:
        return ExitOk;
    case CliSession::Failure::NoDevice:
        return ExitNoDevice;
    case CliSession::Failure::Busy:
        return ExitBusy;
    case CliSession::Failure::NoAnswer:
    case CliSession::Failure::LinkLost:
        break;
    }
    return ExitNoAnswer;
}

// A device failure after the link was up: its exit code, never 0.
int failedExit(const CliSession &session)
{
    const int code = exitCodeFor(session.failure());
    return code == ExitOk ? ExitNoAnswer : code;
}

int Tool::connectDevice(CliSession &session)
{
    if (session.connect())
        return ExitOk;
    message(session.error());
    return exitCodeFor(session.failure());
}

int Tool::deviceFailure(const CliSession &session, const QString &doing)
{
    message(doing + QStringLiteral(": ") + session.error());
    return failedExit(session);
}

void Tool::progress(int position, int maximum)
{
    if (!m_s.errIsTerminal || maximum <= 0)
        return;
    // The gauge is set again with an unchanged value at times: drawn once.
    if (m_barDrawn && position == m_barPosition && maximum == m_barMaximum)
        return;
    m_barPosition = position;
    m_barMaximum = maximum;
    constexpr int Width = 40;
    const int filled = int(qint64(Width) * qBound(0, position, maximum) / maximum);
    const QString bar = QStringLiteral("\r[%1%2] %3/%4")
                            .arg(QString(filled, QLatin1Char('#')), QString(Width - filled, QLatin1Char('.')))
                            .arg(position)
                            .arg(maximum);
    std::fputs(bar.toUtf8().constData(), m_s.err);
    std::fflush(m_s.err);
    m_barDrawn = true;
}

void Tool::endProgress()
{
    if (m_barDrawn)
        std::fputs("\n", m_s.err);
    m_barDrawn = false;
}

// ------------------------------------------------------------- commands

int Tool::devices()
{
    const auto list = CliSession::listDevices();
    if (flag(QStringLiteral("--json"))) {
        QJsonArray array;
        for (const auto &d : list) {
            array.append(QJsonObject{
                {QStringLiteral("description"), QString::fromStdString(d.description)},
                {QStringLiteral("path"), QString::fromStdString(d.path)},
                {QStringLiteral("serialNumber"), QString::fromStdString(d.serialNumber)},
                {QStringLiteral("virtual"), d.isVirtual},
            });
        }
        out(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
        return ExitOk;
    }
    for (const auto &d : list)
        outLine(QString::fromStdString(d.description) + QLatin1Char('\t') + QString::fromStdString(d.path));
    if (list.empty())
        message(QStringLiteral("no devices found"));
    return ExitOk;
}

int Tool::check()
{
    ProgramBuffer program;
    if (const int rc = loadProgram(m_files[0], program))
        return rc;
    const CompileReport report =
        compileProgram(program, InputJumpControls::fromProgram(program), QDateTime::currentDateTime());
    for (const LogLine &line : report.lines)
        outLine(line.text);
    return report.writeAllowed() ? ExitOk : ExitProgramErrors;
}

int Tool::list()
{
    ProgramBuffer program;
    if (const int rc = loadProgram(m_files[0], program))
        return rc;
    const ListingLayout layout =
        flag(QStringLiteral("--one-column")) ? ListingLayout::OneColumn : ListingLayout::FourColumns;
    for (const ListingLine &line : Listing::build(program, layout)) {
        // The listing pads every line to its full width; trailing blanks
        // would only clutter a diff.
        QString text = line.text;
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        outLine(text);
    }
    return ExitOk;
}

int Tool::write()
{
    ProgramBuffer program;
    if (const int rc = loadProgram(m_files[0], program))
        return rc;
    const CompileReport report =
        compileProgram(program, InputJumpControls::fromProgram(program), QDateTime::currentDateTime());
    if (!report.writeAllowed()) {
        for (const LogLine &line : report.lines)
            std::fputs((line.text + QLatin1Char('\n')).toUtf8().constData(), m_s.err);
        message(m_files[0] + QStringLiteral(": the program has errors; nothing was written"));
        return ExitProgramErrors;
    }

    CliSession session(m_device.toStdString());
    if (const int rc = connectDevice(session))
        return rc;
    session.setProgress([this](int p, int m) { progress(p, m); });
    const bool verify = flag(QStringLiteral("--verify"));
    const TransferOutcome outcome = session.write(program, verify);
    endProgress();
    if (outcome.verified && outcome.difference) {
        const ProgramDifference &d = outcome.difference;
        message(QStringLiteral("verify: the program written is not the program stored: ")
                + QString::fromUtf8("różni się ") + differenceText(d));
        return ExitDifferent;
    }
    if (!outcome.ok) {
        if (outcome.verified) {
            message(QStringLiteral("write: %1 after the program was written and verified").arg(session.error()));
            return failedExit(session);
        }
        if (outcome.written && verify) {
            message(QStringLiteral("verify: %1; the program was written but not verified").arg(session.error()));
            return failedExit(session);
        }
        message(QStringLiteral("write: %1; the indexer's EEPROM holds an incomplete program")
                    .arg(session.error().isEmpty() ? QStringLiteral("the write was stopped") : session.error()));
        return failedExit(session);
    }
    message(QStringLiteral("%1 commands written to %2%3")
                .arg(program.commandCount())
                .arg(QString::fromStdString(session.devicePath()),
                     verify ? QStringLiteral(" and verified") : QString()));
    return ExitOk;
}

int Tool::read()
{
    const QString target = m_files[0];
    CliSession session(m_device.toStdString());
    if (const int rc = connectDevice(session))
        return rc;
    session.setProgress([this](int p, int m) { progress(p, m); });
    ProgramBuffer program;
    const TransferOutcome outcome = session.read(program);
    endProgress();
    if (!outcome.ok) {
        if (outcome.failure.isEmpty())
            return deviceFailure(session, QStringLiteral("read"));
        message(QStringLiteral("read: the device sent an unusable reply: ") + outcome.failure);
        return ExitNoAnswer;
    }
    if (target == QLatin1String("-")) {
        const QByteArray bytes = ProgramFile::encode(program);
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_s.out);
        std::fflush(m_s.out);
    } else if (ProgramFile::write(target, program) != ProgramFile::Status::Ok) {
        message(target + QStringLiteral(": cannot be written"));
        return ExitBadFile;
    } else {
        message(QStringLiteral("%1 commands read into %2").arg(program.commandCount()).arg(target));
    }
    return ExitOk;
}

int Tool::verify()
{
    ProgramBuffer expected;
    if (const int rc = loadProgram(m_files[0], expected))
        return rc;
    CliSession session(m_device.toStdString());
    if (const int rc = connectDevice(session))
        return rc;
    session.setProgress([this](int p, int m) { progress(p, m); });
    ProgramBuffer stored;
    const TransferOutcome outcome = session.read(stored);
    endProgress();
    if (!outcome.ok) {
        if (outcome.failure.isEmpty())
            return deviceFailure(session, QStringLiteral("verify"));
        message(QStringLiteral("verify: the device sent an unusable reply: ") + outcome.failure);
        return ExitNoAnswer;
    }
    const ProgramDifference d = firstDifference(expected, stored);
    if (!d) {
        message(QStringLiteral("%1: equal to the program in the device (%2 commands)")
                    .arg(m_files[0])
                    .arg(expected.commandCount()));
        return ExitOk;
    }
    switch (d.kind) {
    case ProgramDifference::Kind::Command:
        message(QStringLiteral("%1: line %2 differs: file has \"%3\", device has \"%4\"")
                    .arg(m_files[0])
                    .arg(d.index + 1)
                    .arg(Listing::commandText(expected.record(d.index)),
                         Listing::commandText(stored.record(d.index))));
        break;
    case ProgramDifference::Kind::Count:
        message(QStringLiteral("%1: the file has %2 commands, the device %3")
                    .arg(m_files[0])
                    .arg(d.expectedCount)
                    .arg(d.actualCount));
        break;
    default:
        message(QStringLiteral("%1: the input %2 interrupt setting differs").arg(m_files[0]).arg(d.index));
        break;
    }
    return ExitDifferent;
}

int Tool::runOrStop(bool start)
{
    CliSession session(m_device.toStdString());
    if (const int rc = connectDevice(session))
        return rc;
    const bool answered = start ? session.startProgram() : session.stopProgram();
    if (!answered)
        return deviceFailure(session, start ? QStringLiteral("run") : QStringLiteral("stop"));
    if (start && !session.programRunning())
        message(QStringLiteral("run: the indexer did not start (no program stored, or STOP held)"));
    else
        message(session.programRunning() ? QStringLiteral("program running") : QStringLiteral("program stopped"));
    return ExitOk;
}

int Tool::status()
{
    CliSession session(m_device.toStdString());
    if (const int rc = connectDevice(session))
        return rc;
    const bool json = flag(QStringLiteral("--json"));
    const bool watch = flag(QStringLiteral("--watch"));
    constexpr int StepsPerRevolution = 200;
    constexpr int Division = 8;
    if (watch) {
        g_interrupted = 0;
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
    }
    do {
        std::vector<std::uint8_t> motors, io;
        status::MotorState m;
        status::IoState s;
        if (!session.request(MsgMotorState, &motors) || !session.request(MsgIoState, &io))
            return deviceFailure(session, QStringLiteral("status"));
        if (!status::decodeMotorState(motors.data(), int(motors.size()), m)
            || !status::decodeIoState(io.data(), int(io.size()), s)) {
            message(QStringLiteral("status: the device sent a short reply"));
            return ExitNoAnswer;
        }
        const auto speed = [&](int i) {
            return double(status::revolutionsPerSecond(m.speedRegister[std::size_t(i)], StepsPerRevolution, Division));
        };
        const auto bits = [&](auto get, int n) {
            QString t;
            for (int k = 1; k <= n; ++k)
                t += get(k) ? QLatin1Char('1') : QLatin1Char('0');
            return t;
        };
        const auto boolArray = [&](auto get, int n) {
            QJsonArray a;
            for (int k = 1; k <= n; ++k)
                a.append(bool(get(k)));
            return a;
        };
        const auto output = [&](int k) { return s.output(k); };
        const auto relay = [&](int k) { return s.relay(k); };
        const auto input = [&](int k) { return s.input(k); };
        if (json) {
            QJsonArray motorArray;
            for (int i = 0; i < status::MotorCount; ++i)
                motorArray.append(QJsonObject{
                    {QStringLiteral("motor"), i + 1},
                    {QStringLiteral("position"), m.position[std::size_t(i)]},
                    {QStringLiteral("speedRegister"), m.speedRegister[std::size_t(i)]},
                    {QStringLiteral("speed"), speed(i)},
                });
            const QJsonObject o{
                {QStringLiteral("motors"), motorArray},
                {QStringLiteral("outputs"), boolArray(output, status::OutputCount)},
                {QStringLiteral("relays"), boolArray(relay, status::RelayCount)},
                {QStringLiteral("inputs"), boolArray(input, status::InputCount)},
                {QStringLiteral("run"), s.run()},
                {QStringLiteral("stop"), s.stop()},
                {QStringLiteral("programRunning"), session.programRunning()},
            };
            out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
        } else {
            for (int i = 0; i < status::MotorCount; ++i)
                outLine(QStringLiteral("motor %1: position %2 steps, speed %3 rev/s (register %4)")
                            .arg(i + 1)
                            .arg(m.position[std::size_t(i)])
                            .arg(speed(i), 0, 'f', 3)
                            .arg(m.speedRegister[std::size_t(i)]));
            outLine(QStringLiteral("outputs 1-7: ") + bits(output, status::OutputCount));
            outLine(QStringLiteral("relays 1-2: ") + bits(relay, status::RelayCount));
            outLine(QStringLiteral("inputs 1-6: ") + bits(input, status::InputCount));
            outLine(QStringLiteral("RUN: %1, STOP: %2").arg(int(s.run())).arg(int(s.stop())));
            outLine(QStringLiteral("program: ")
                    + (session.programRunning() ? QStringLiteral("running") : QStringLiteral("stopped")));
            if (watch)
                outLine(QString());
        }
        std::fflush(m_s.out);
        if (watch && !g_interrupted) {
            QEventLoop pause;
            QTimer::singleShot(200, &pause, &QEventLoop::quit);
            pause.exec();
        }
    } while (watch && !g_interrupted);
    return ExitOk;
}

} // namespace

int exitCodeFor(LinkEnd end)
{
    return exitCodeFor(CliSession::failureFor(end));
}

int run(const QStringList &arguments, const Streams &streams)
{
    return Tool(streams).run(arguments);
}

} // namespace kv512::cli
