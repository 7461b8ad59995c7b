/*
 * Implements the kv512 command-line tool: it parses the arguments, runs one command and turns each
 * outcome into an exit code. `Tool::run` calls `execute`, which separates options from positional
 * arguments and answers help and version. It hands estimate, serve and fleet the raw arguments,
 * checks every other command's options and file count against the `commands()` table, then calls
 * that command's method. Program files pass through `readProgramBytes`, `programFault` and
 * `ProgramFile::decode`; device commands open a `CliSession` through `connectDevice`. Transfers
 * run under a `TransferWatch` that draws the progress bar and turns SIGINT or SIGTERM into a
 * stopped transfer.
 */
#include "cli/Cli.h"
#include "protocol/BigEndian.h"

#include "cli/CliSession.h"
#include "cli/Estimate.h"
#include "cli/Serve.h"
#include "common/RegularFile.h"
#include "files/ProgramFile.h"
#include "program/Listing.h"
#include "protocol/MessageCodes.h"
#include "protocol/StatusReplies.h"
#include "transfer/Compiler.h"
#include "transfer/ProgramCompare.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace kv512::cli {

namespace {

// Printed to stdout for -h or --help without a command. It goes to stderr, with the usage exit
// code, when neither a command nor an option is given.
const char *const GeneralHelp =
    "Usage: kv512 [--device SERIAL|PATH] COMMAND [ARGUMENTS]\n"
    "\n"
    "Checks, lists, writes, reads and verifies Kalvitor KV512 motion programs\n"
    "(.pri files) and starts, stops and watches the indexer, with the same\n"
    "compiler, program files and USB protocol as kv512-station.\n"
    "\n"
    "Commands:\n"
    "  devices [--json]              the attached and announced devices\n"
    "  check FILE.pri                compile the program; the report on stdout\n"
    "  list FILE.pri [--one-column | --textconv]\n"
    "                                the program listing on stdout\n"
    "  write FILE.pri [--verify]     compile and write the program into the EEPROM\n"
    "  read OUT.pri                  read the program from the EEPROM into a file\n"
    "  verify FILE.pri               read the EEPROM and compare it with the file\n"
    "  run                           start the stored program\n"
    "  stop                          stop the stored program\n"
    "  status [--watch] [--json]     motor positions and speeds, inputs and outputs\n"
    "  estimate FILE.pri [--inputs SCRIPT] [--json]\n"
    "                                how long the program runs, without a device\n"
    "  serve --broker URL [--name NAME]\n"
    "                                the indexer on an MQTT broker, until stopped\n"
    "  fleet [--broker URL] list|status|run|stop|write ...\n"
    "                                the indexers that kv512 serve publishes\n"
    "\n"
    "FILE.pri may be - for standard input, OUT.pri - for standard output (never\n"
    "a terminal). A named pipe, a device or a folder is not read as a program file.\n"
    "\n"
    "Options:\n"
    "  --device SERIAL|PATH\n"
    "                  the device to use, by serial number or path (kv512 devices\n"
    "                  lists them); needed when more than one is found\n"
    "  -h, --help      this text; kv512 COMMAND --help describes one command\n"
    "  --version       the version\n"
    "  --              what follows is no option (a file named -x.pri)\n"
    "\n"
    "The device is found as the station's \"Połącz\" finds it: the one device\n"
    "described as \"Kalvitor KV512\" among the USB serial ports and the virtual\n"
    "devices announced in $XDG_RUNTIME_DIR/kv512/devices (such as kv512-sim).\n"
    "With several, --device names the one by its serial number or path.\n"
    "Data goes to stdout, messages to stderr; write, read and verify draw a\n"
    "labelled progress bar on stderr when it is a terminal. Ctrl+C (SIGINT) or\n"
    "SIGTERM during a transfer stops it as the station's Stop does.\n"
    "\n"
    "Exit codes:\n"
    "  0  success\n"
    "  1  the program has errors (check, write)\n"
    "  2  bad command line\n"
    "  3  bad file: missing, not a regular file, unreadable, too short or\n"
    "     malformed; an output file or standard output that cannot be written\n"
    "  4  no device: none found, the chosen one not found, or it cannot be opened\n"
    "  5  the device did not answer or the link was lost (a write then leaves\n"
    "     the EEPROM incomplete)\n"
    "  6  verify found a difference\n"
    "  7  the device is in use by another program (the station, another kv512);\n"
    "     nothing was sent\n"
    "  8  several devices found and none chosen with --device (their serial\n"
    "     numbers are named), or a serial number that several devices carry\n"
    "  9  serve, fleet: the broker could not be reached or refused the account\n"
    "  10 fleet: an indexer failed, was offline or did not answer\n"
    "  130, 143  a write, read or verify stopped by SIGINT or SIGTERM (a write\n"
    "     then leaves the EEPROM incomplete)\n";

// One row of the command table. `positional` must match exactly: fewer or more file arguments are
// both usage errors. `flags` lists the only options `execute` accepts for the command.
struct Command
{
    const char *name;
    const char *help;
    int positional;                 // file arguments
    QStringList flags;              // the command's own options
    bool needsDevice;
};

// A function-local static, built on first use. `execute` looks commands up here, and `usageError`
// uses it to decide whether its hint names a command. Estimate, serve and fleet have empty flag
// lists because `execute` hands them the whole argument list before options are checked.
const std::map<QString, Command> &commands()
{
    static const std::map<QString, Command> table = {
        {QStringLiteral("devices"),
         {"devices",
          "Usage: kv512 devices [--json]\n"
          "Lists the USB serial ports and the announced virtual devices, one a line:\n"
          "serial number (- when the device has none), a tab, description, a tab, the\n"
          "device path. The station and kv512 use the one described as\n"
          "\"Kalvitor KV512\"; --device takes its serial number or its path.\n"
          "  --json   a JSON array of {\"description\", \"path\", \"serialNumber\", \"virtual\"}\n",
          0, {QStringLiteral("--json")}, false}},
        {QStringLiteral("check"),
         {"check",
          "Usage: kv512 check FILE.pri\n"
          "Compiles the program as the station's \"Kompiluj\" does and prints the report,\n"
          "one line each. Exit code 0 without errors, 1 with errors, 3 for a bad file.\n"
          "FILE.pri - reads the program from standard input.\n",
          1, {}, false}},
        {QStringLiteral("list"),
         {"list",
          "Usage: kv512 list FILE.pri [--one-column | --textconv]\n"
          "Prints the program listing as the station's main window shows it (four\n"
          "columns: motors 1-3 and the indexer), one line per command.\n"
          "FILE.pri - reads the program from standard input.\n"
          "  --one-column   every command at the start of its line\n"
          "  --textconv     for git: one column without line numbers, so that removing\n"
          "                 one command changes one line; a damaged file gives one line\n"
          "                 saying what is wrong (exit 0) instead of an error\n"
          "As a git text converter, git diff shows .pri files line by line:\n"
          "  git config diff.kv512.textconv 'kv512 list --textconv'\n"
          "  echo '*.pri diff=kv512' >> .gitattributes\n",
          1, {QStringLiteral("--one-column"), QStringLiteral("--textconv")}, false}},
        {QStringLiteral("write"),
         {"write",
          "Usage: kv512 [--device SERIAL|PATH] write FILE.pri [--verify]\n"
          "Compiles the program and, without errors, writes it into the indexer's\n"
          "EEPROM. With errors the report goes to stderr and nothing is written (exit 1);\n"
          "the compiler's warnings go to stderr too. FILE.pri - reads standard input.\n"
          "Ctrl+C (SIGINT) or SIGTERM stops the write as the station's Stop does: the\n"
          "EEPROM then holds an incomplete program (exit 130 or 143).\n"
          "  --verify   read the program back afterwards and compare (exit 6 on a difference)\n",
          1, {QStringLiteral("--verify")}, true}},
        {QStringLiteral("read"),
         {"read",
          "Usage: kv512 [--device SERIAL|PATH] read OUT.pri\n"
          "Reads the program from the indexer's EEPROM and saves it as a program file\n"
          "(\"-\" writes the file's bytes to stdout, which must not be a terminal).\n"
          "A file already there is replaced only once the whole program is read.\n",
          1, {}, true}},
        {QStringLiteral("verify"),
         {"verify",
          "Usage: kv512 [--device SERIAL|PATH] verify FILE.pri\n"
          "Reads the program from the indexer's EEPROM and compares it with the file.\n"
          "Exit 0 when they are equal, 6 naming the first differing line otherwise.\n"
          "FILE.pri - reads the program from standard input.\n",
          1, {}, true}},
        {QStringLiteral("run"),
         {"run",
          "Usage: kv512 [--device SERIAL|PATH] run\n"
          "Starts the program stored in the indexer (as \"Uruchom program\").\n",
          0, {}, true}},
        {QStringLiteral("stop"),
         {"stop",
          "Usage: kv512 [--device SERIAL|PATH] stop\n"
          "Stops the program running in the indexer (as \"Zatrzymaj program\").\n",
          0, {}, true}},
        {QStringLiteral("status"),
         {"status",
          "Usage: kv512 [--device SERIAL|PATH] status [--watch] [--json]\n"
          "Prints the motor positions (steps) and speeds (speed register and\n"
          "revolutions a second for 200 steps a revolution at 1/8 division), the\n"
          "outputs, relays, inputs, RUN and STOP, and whether the program runs.\n"
          "  --watch   repeat every 0.2 s until interrupted (Ctrl+C)\n"
          "  --json    one JSON object (with --watch: one a line)\n",
          0, {QStringLiteral("--watch"), QStringLiteral("--json")}, true}},
        {QStringLiteral("estimate"), {"estimate", EstimateHelp, 1, {}, false}},
        {QStringLiteral("serve"), {"serve", ServeHelp, 0, {}, true}},
        {QStringLiteral("fleet"), {"fleet", FleetHelp, 0, {}, false}},
    };
    return table;
}

// The signal that asked the tool to stop (SIGINT, SIGTERM), 0 while none.
volatile std::sig_atomic_t g_signal = 0;

// Only stores the signal number in the volatile `sig_atomic_t`, nothing more. The transfer poll
// timer and the status loop read it back through `StopSignals::received`.
extern "C" void onStopSignal(int signal)
{
    g_signal = signal;
}

// SIGINT and SIGTERM set g_signal while this lives, instead of ending the
// process: the tool then ends what it does in an orderly way. A second
// signal of the same kind ends the process as usual.
class StopSignals
{
public:
    StopSignals()
    {
        // Cleared so that a signal caught by an earlier `StopSignals` does not count for this one.
        g_signal = 0;
        struct sigaction action{};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // `SA_RESETHAND` puts the default action back as the handler is entered, which is what
        // lets a second signal end the process. The previous actions are saved in `m_oldInt` and
        // `m_oldTerm`.
        action.sa_flags = SA_RESETHAND;
        ::sigaction(SIGINT, &action, &m_oldInt);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
    }
    // Reinstates whatever was installed before, whether or not a signal arrived.
    ~StopSignals()
    {
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // The raw number of the last stop signal caught; 0 means none since the last `StopSignals` was
    // built.
    static int received() { return g_signal; }

private:
    struct sigaction m_oldInt{};
    struct sigaction m_oldTerm{};
};

// Control bytes shown as \xNN, so that a device's self-chosen description,
// a file name or a path cannot move the cursor, recolour the terminal or
// break a line.
QString printable(const QString &text)
{
    // Works character by character on UTF-16 units; everything outside the ranges below is copied
    // unchanged.
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // C0 controls, DEL and the C1 range 0x80–0x9F are escaped with two hex digits. For
        // example, ESC (0x1B) is shown as `\x1b` and a tab as `\x09`.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            shown += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString errnoText(int error)
{
    // The C library's text for an errno value, decoded from the local 8-bit encoding.
    return QString::fromLocal8Bit(std::strerror(error));
}

// What is wrong with the bytes of a program file, empty when it can be
// loaded: shorter than its header or than the commands it announces, or
// bytes beyond them.
QString programFault(const QByteArray &data)
{
    // A negative count means the data is shorter than the header; the message quotes the size and
    // `HeaderSize`.
    const int announced = ProgramFile::announcedCount(data);
    if (announced < 0)
        return QStringLiteral("not a program file: %1 bytes, shorter than the %2-byte header")
            .arg(data.size())
            .arg(ProgramFile::HeaderSize);
    // Computed in 64 bits so that a large announced count cannot overflow. For example, announcing
    // 3 commands needs `HeaderSize` + 3 × `RecordSize` bytes.
    const qint64 needed = ProgramFile::HeaderSize + qint64(announced) * ProgramFile::RecordSize;
    if (data.size() < needed)
        return QStringLiteral("truncated: the header announces %1 commands (%2 bytes), the file has %3 bytes")
            .arg(announced)
            .arg(needed)
            .arg(data.size());
    // A head announcing 1000 commands or more is read as 999, the rest
    // ignored, as the station opens it; otherwise the file ends with its
    // last command.
    const quint32 rawCount = be::get32(reinterpret_cast<const std::uint8_t *>(data.constData()));
    // Extra bytes are a fault only when the raw, unclamped count fits within `Capacity`. With a
    // larger raw count, the bytes beyond the clamped commands are the ones ignored on loading.
    if (data.size() > needed && rawCount <= quint32(ProgramBuffer::Capacity))
        return QStringLiteral("malformed: %1 bytes after the %2 commands the header announces")
            .arg(data.size() - needed)
            .arg(announced);
    return {};
}

// Per-invocation state: the parsed command, file arguments, options and device, the first stdout
// error, and the progress bar now on stderr. `run` is called once per `Tool`.
class Tool
{
public:
    explicit Tool(const Streams &s) : m_s(s) {}

    int run(const QStringList &arguments);

private:
    int execute(const QStringList &arguments);
    void out(const QString &text) { outBytes(text.toUtf8()); }
    void outLine(const QString &text) { out(text + QLatin1Char('\n')); }
    // Keeps the first failure only, with EIO when `fwrite` left `errno` at 0. Later writes are
    // still attempted and their errors are not recorded.
    void outBytes(const QByteArray &bytes)
    {
        if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_s.out) != std::size_t(bytes.size())
            && m_outError == 0)
            m_outError = errno != 0 ? errno : EIO;
    }
    // False (once noted) when data written to stdout did not arrive.
    bool outputDelivered()
    {
        // Cleared so that an `errno` left over from earlier calls is not blamed on this flush.
        errno = 0;
        if ((std::fflush(m_s.out) != 0 || std::ferror(m_s.out)) && m_outError == 0)
            m_outError = errno != 0 ? errno : EIO;
        return m_outError == 0;
    }
    void message(const QString &text)
    {
        // Every message gets the "kv512: " prefix and escaped control characters, and is flushed
        // at once so it keeps its place relative to a progress bar.
        std::fputs(("kv512: " + printable(text) + '\n').toUtf8().constData(), m_s.err);
        std::fflush(m_s.err);
    }
    // One line naming what was wrong on the command line, and where to look.
    int usageError(const QString &text)
    {
        // Callers clear `m_command` before reporting an unknown command or a bad `--device`, so
        // those hints point to the general help instead.
        const bool known = commands().count(m_command) != 0;
        message(known ? QStringLiteral("%1: %2 (see 'kv512 %1 --help')").arg(m_command, text)
                      : QStringLiteral("%1 (see 'kv512 --help')").arg(text));
        return ExitUsage;
    }

    // An exact string match against the options collected by `execute`.
    bool flag(const QString &name) const { return m_flags.contains(name); }
    // A file argument as messages name it.
    static QString fileName(const QString &argument)
    {
        return argument == QLatin1String("-") ? QStringLiteral("standard input") : argument;
    }
    int readProgramBytes(const QString &argument, QByteArray &data);
    int loadProgram(const QString &argument, ProgramBuffer &program);
    int connectDevice(CliSession &session);
    int deviceFailure(const CliSession &session, const QString &doing);
    // While it lives, a transfer of `session` draws its gauge with a label
    // naming the phase, and a stop signal stops it as Stop does. It must
    // end before the session.
    struct TransferWatch
    {
        // Declared before `poll`, so the poll timer is destroyed first and the old signal actions
        // are restored only after it has stopped.
        StopSignals stopSignals;
        QTimer poll;
    };
    // Installs the progress callback on `session` and returns the watch that polls for stop
    // signals. Dropping it ends the signal handling.
    std::unique_ptr<TransferWatch> watchTransfer(CliSession &session);
    void progress(const QString &label, int position, int maximum);
    void endProgress();
    int interrupted(const QString &what);
    void showWarnings(const CompileReport &report);

    int devices();
    int check();
    int list();
    int write();
    int read();
    int verify();
    int runOrStop(bool start);
    int status();

    // `m_barDrawn` is true while a bar line is on stderr without its newline. A position or
    // maximum of −1 means nothing has been drawn since the last `endProgress`.
    Streams m_s;
    QString m_command;
    QStringList m_files;
    QStringList m_flags;
    QString m_device;
    int m_outError = 0;
    bool m_barDrawn = false;
    QString m_barLabel;
    int m_barPosition = -1;
    int m_barMaximum = -1;
};

int Tool::run(const QStringList &arguments)
{
    // The exit code of the command itself, before stdout delivery is checked.
    int rc = execute(arguments);
    // Data that went nowhere (a full disk, a closed pipe) is a failure.
    if (!outputDelivered()) {
        message(QStringLiteral("cannot write to standard output: ") + errnoText(m_outError));
        // Only success is turned into the bad-file code. A command that already failed, with no
        // device for example, keeps its own code, and the write error is still reported.
        if (rc == ExitOk)
            rc = ExitBadFile;
    }
    return rc;
}

int Tool::execute(const QStringList &arguments)
{
    bool help = false;
    bool optionsEnd = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // A lone "-" is positional (standard input or output), and after "--" every argument is.
        // For example, `kv512 list -- -x.pri` gives command `list` and file `-x.pri`.
        const bool option = !optionsEnd && a.size() > 1 && a.startsWith(QLatin1Char('-'));
        if (!option) {
            // The first positional argument is the command; all later ones are file arguments,
            // checked against `positional` below.
            if (m_command.isEmpty())
                m_command = a;
            else
                m_files << a;
        } else if (a == QLatin1String("--")) {
            optionsEnd = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            help = true;
        } else if (a == QLatin1String("--version")) {
            // Answers at once, before later arguments are looked at or checked.
            outLine(QStringLiteral("kv512 ") + QCoreApplication::applicationVersion());
            return ExitOk;
        } else if (a == QLatin1String("--device") || a.startsWith(QLatin1String("--device="))) {
            // `--device=VALUE` takes everything after the first '=' (`--device=a=b` gives "a=b").
            // The spaced form takes the next argument and skips it.
            if (a.contains(QLatin1Char('=')))
                m_device = a.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                m_device = arguments[++i];
            if (m_device.isEmpty()) {
                // Cleared so that the hint points to the general help, whatever command came
                // earlier.
                m_command.clear();
                return usageError(QStringLiteral("option '--device' needs a serial number or a device path"));
            }
        } else {
            // Checked against the command's own options below.
            m_flags << a;
        }
    }
    // `kv512 help write` becomes help for `write`. A bare `kv512 help` leaves the command empty
    // and prints the general help.
    if (m_command == QLatin1String("help")) {
        help = true;
        m_command = m_files.value(0);
        m_files.clear();
    }
    const auto it = commands().find(m_command);
    if (!m_command.isEmpty() && it == commands().end()) {
        const QString unknown = m_command;
        m_command.clear();
        return usageError(QStringLiteral("unknown command '%1'").arg(unknown));
    }
    // Help is answered before options and file counts are checked, so `kv512 write --bogus --help`
    // still prints write's help.
    if (help) {
        out(QString::fromUtf8(m_command.isEmpty() ? GeneralHelp : it->second.help));
        return ExitOk;
    }
    // These three parse the raw argument list themselves; `m_flags` and `m_files` are not used for
    // them. `loadProgram` is passed in so estimate reads files with the same checks and messages.
    if (m_command == QLatin1String("estimate"))
        return estimate(arguments, m_s, [this](const QString &path, ProgramBuffer &p) { return loadProgram(path, p); });
    if (m_command == QLatin1String("serve"))
        return serve(arguments, m_s);
    if (m_command == QLatin1String("fleet"))
        return fleet(arguments, m_s);
    // Without a command, every option is unknown. For example, `kv512 --json` reports unknown
    // option '--json' with the general hint.
    for (const QString &f : m_flags)
        if (m_command.isEmpty() || !it->second.flags.contains(f))
            return usageError(QStringLiteral("unknown option '%1'").arg(f));
    // Neither command nor options: the full help goes to stderr with the usage exit code.
    if (m_command.isEmpty()) {
        std::fputs(GeneralHelp, m_s.err);
        return ExitUsage;
    }
    const Command &c = it->second;
    if (m_files.size() < c.positional)
        return usageError(QStringLiteral("a file name is missing"));
    if (m_files.size() > c.positional)
        return usageError(QStringLiteral("unexpected argument '%1'").arg(m_files.value(c.positional)));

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
    // Every other table entry is handled above, so only status reaches this point.
    return status();
}

int Tool::readProgramBytes(const QString &argument, QByteArray &data)
{
    // Never more than the largest program file and one byte: a wrong file
    // (a disk image, an endless stream) is not read whole.
    const qint64 limit = ProgramFile::MaxSize + 1;
    if (argument == QLatin1String("-")) {
        // A terminal would make `fread` wait for typing, so it is refused before anything is read.
        if (m_s.inIsTerminal) {
            message(QStringLiteral("standard input is a terminal: pipe or redirect a program file into it"));
            return ExitBadFile;
        }
        data.resize(limit);
        qint64 got = 0;
        // `fread` may return less than asked for, so the loop reads until `limit` or until a call
        // returns 0, at end of file or on error.
        while (got < limit) {
            const std::size_t n = std::fread(data.data() + got, 1, std::size_t(limit - got), m_s.in);
            if (n == 0)
                break;
            got += qint64(n);
        }
        data.truncate(got);
        // `ferror` tells a read error apart from the end of input. Bytes already read are
        // discarded with the failure.
        if (std::ferror(m_s.in)) {
            message(QStringLiteral("standard input: cannot be read: ") + errnoText(errno));
            return ExitBadFile;
        }
        return ExitOk;
    }
    // A file name goes through `readRegularFile`, which refuses anything that is not a regular
    // file.
    if (const QString fault = readRegularFile(argument, limit, data); !fault.isEmpty()) {
        message(fault);
        return ExitBadFile;
    }
    return ExitOk;
}

int Tool::loadProgram(const QString &argument, ProgramBuffer &program)
{
    QByteArray data;
    // Each stage returns the bad-file code with its own message; the first stage that fails ends
    // the load.
    if (const int rc = readProgramBytes(argument, data))
        return rc;
    if (const QString fault = programFault(data); !fault.isEmpty()) {
        message(fileName(argument) + QStringLiteral(": ") + fault);
        return ExitBadFile;
    }
    // Reached only when the sizes are consistent, so this catches content that `decode` itself
    // refuses.
    if (!ProgramFile::decode(data, program)) {
        message(fileName(argument) + QStringLiteral(": not a program file"));
        return ExitBadFile;
    }
    return ExitOk;
}

// The exit code of a device failure, from why it failed.
int exitCodeFor(CliSession::Failure failure)
{
    // `NoAnswer` and `LinkLost` share one code; any other value not listed also falls through to
    // it.
    switch (failure) {
    case CliSession::Failure::None:
        return ExitOk;
    case CliSession::Failure::NoDevice:
        return ExitNoDevice;
    case CliSession::Failure::Busy:
        return ExitBusy;
    case CliSession::Failure::Ambiguous:
        return ExitAmbiguous;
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
    // A session with no recorded failure would map to success, so it is reported as no answer
    // instead.
    return code == ExitOk ? ExitNoAnswer : code;
}

int Tool::connectDevice(CliSession &session)
{
    // On success no message is printed; on failure the session's own error text is the message.
    if (session.connect())
        return ExitOk;
    // No device was chosen: say when the announced ones were passed over.
    const QString distrust =
        QString::fromStdString(d2xx::LinuxSerialD2xx().virtualFolderDistrust());
    // An empty device path means no device was chosen, so the reason why the announced devices
    // were ignored is added to the error.
    if (session.devicePath().empty() && !distrust.isEmpty())
        message(session.error() + QStringLiteral("; announced devices are ignored: ") + distrust);
    else
        message(session.error());
    return exitCodeFor(session.failure());
}

int Tool::deviceFailure(const CliSession &session, const QString &doing)
{
    // The message names the action, such as "read" or "status", before the session's error.
    message(doing + QStringLiteral(": ") + session.error());
    return failedExit(session);
}

std::unique_ptr<Tool::TransferWatch> Tool::watchTransfer(CliSession &session)
{
    // The label comes from the session's phase at each update. Outside writing and verifying it
    // says "read", except that the `verify` command's read is labelled "verify".
    session.setProgress([this, &session](int position, int maximum) {
        QString label;
        switch (session.transferPhase()) {
        case ProgramTransfer::Phase::Writing:
            label = QStringLiteral("write");
            break;
        case ProgramTransfer::Phase::Verifying:
            label = QStringLiteral("verify");
            break;
        default:
            label = m_command == QLatin1String("verify") ? QStringLiteral("verify") : QStringLiteral("read");
            break;
        }
        progress(label, position, maximum);
    });
    // Ctrl+C (SIGINT) and SIGTERM stop the transfer as the station's Stop
    // does; the signal is looked for while the transfer waits for replies.
    auto watch = std::make_unique<TransferWatch>();
    // Every 10 ms while the event loop runs, any caught signal asks the session to stop its
    // transfer.
    watch->poll.setInterval(10);
    QObject::connect(&watch->poll, &QTimer::timeout, [&session] {
        if (StopSignals::received() != 0)
            session.stopTransfer();
    });
    watch->poll.start();
    return watch;
}

void Tool::progress(const QString &label, int position, int maximum)
{
    // No bar when stderr is not a terminal or the range is empty or negative.
    if (!m_s.errIsTerminal || maximum <= 0)
        return;
    // A new phase starts its own bar, empty, on a line of its own (the
    // gauge is given its new range before its position is reset).
    if (label != m_barLabel) {
        endProgress();
        // The previous bar's line is closed, and the new phase's bar starts empty whatever
        // position was passed.
        position = 0;
    }
    // The gauge is set again with an unchanged value at times: drawn once.
    if (m_barDrawn && position == m_barPosition && maximum == m_barMaximum)
        return;
    m_barLabel = label;
    m_barPosition = position;
    m_barMaximum = maximum;
    constexpr int Width = 40;
    // Out-of-range positions are clamped: 1005 of 999 is shown as 999/999.
    const int shown = qBound(0, position, maximum);
    // Multiplied in 64 bits before dividing. For example, position 250 of 999 gives 40 × 250 / 999
    // = 10 '#' and 30 '.'.
    const int filled = int(qint64(Width) * shown / maximum);
    // The leading carriage return redraws over the same line, and the label is left-aligned in six
    // columns.
    const QString bar = QStringLiteral("\r%1 [%2%3] %4/%5")
                            .arg(label, -6)
                            .arg(QString(filled, QLatin1Char('#')), QString(Width - filled, QLatin1Char('.')))
                            .arg(shown)
                            .arg(maximum);
    std::fputs(bar.toUtf8().constData(), m_s.err);
    std::fflush(m_s.err);
    m_barDrawn = true;
}

void Tool::endProgress()
{
    // A newline only when a bar is on screen. The label is kept, so a later call with the same
    // label draws afresh from the given position instead of from 0.
    if (m_barDrawn)
        std::fputs("\n", m_s.err);
    m_barDrawn = false;
    m_barPosition = -1;
}

int Tool::interrupted(const QString &what)
{
    const int signal = StopSignals::received();
    message(QStringLiteral("%1: stopped by %2; %3")
                .arg(m_command, signal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"), what));
    // The signal number is added to the base, which gives the 130 and 143 of the help text for
    // SIGINT and SIGTERM. Anything other than SIGINT is named SIGTERM.
    return ExitSignalBase + signal;
}

void Tool::showWarnings(const CompileReport &report)
{
    // Only report lines coloured green go to stderr; all other lines are dropped.
    for (const LogLine &line : report.lines)
        if (line.colour == LogColour::Green)
            message(line.text);
}

// ------------------------------------------------------------- commands

int Tool::devices()
{
    // The plain form escapes control characters in every field; the JSON form leaves escaping to
    // the JSON writer.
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
    } else {
        for (const auto &d : list)
            outLine((d.serialNumber.empty() ? QStringLiteral("-") : printable(QString::fromStdString(d.serialNumber)))
                    + QLatin1Char('\t') + printable(QString::fromStdString(d.description)) + QLatin1Char('\t')
                    + printable(QString::fromStdString(d.path)));
    }
    // The reason announced devices were ignored goes to stderr even with --json, so stdout stays
    // one JSON document.
    const QString distrust = QString::fromStdString(d2xx::LinuxSerialD2xx().virtualFolderDistrust());
    if (!distrust.isEmpty())
        message((list.empty() ? QStringLiteral("no devices found; ") : QString())
                + QStringLiteral("announced devices are ignored: ") + distrust);
    else if (list.empty() && !flag(QStringLiteral("--json")))
        message(QStringLiteral("no devices found"));
    return ExitOk;
}

int Tool::check()
{
    ProgramBuffer program;
    if (const int rc = loadProgram(m_files[0], program))
        return rc;
    // The input jump controls are derived from the program itself, and the report is stamped with
    // the current time.
    const CompileReport report =
        compileProgram(program, InputJumpControls::fromProgram(program), QDateTime::currentDateTime());
    for (const LogLine &line : report.lines)
        outLine(line.text);
    // Errors in the report give `ExitProgramErrors` once the whole report is printed on stdout.
    return report.writeAllowed() ? ExitOk : ExitProgramErrors;
}

int Tool::list()
{
    const bool textconv = flag(QStringLiteral("--textconv"));
    ProgramBuffer program;
    if (textconv) {
        // For git: a damaged file is one line saying so (its size and hash
        // tell two damaged versions apart), not a failed diff.
        QByteArray data;
        // The bytes are read directly instead of through `loadProgram`, so a damaged file becomes
        // output rather than an error. An unreadable file still fails.
        if (const int rc = readProgramBytes(m_files[0], data))
            return rc;
        const QString fault = programFault(data);
        if (!fault.isEmpty() || !ProgramFile::decode(data, program)) {
            // The first 16 hex digits of the SHA-256. With the size, they tell two damaged
            // versions apart in a diff.
            const QByteArray hash = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(16);
            outLine(QStringLiteral("damaged program file (%1 bytes, SHA-256 %2…): %3")
                        .arg(data.size())
                        .arg(QString::fromLatin1(hash), fault.isEmpty() ? QStringLiteral("not a program file") : fault));
            return ExitOk;
        }
        for (int i = 0; i < program.commandCount(); ++i)
            outLine(Listing::commandText(program.record(i)).trimmed());
        return ExitOk;
    }
    if (const int rc = loadProgram(m_files[0], program))
        return rc;
    const ListingLayout layout =
        flag(QStringLiteral("--one-column")) ? ListingLayout::OneColumn : ListingLayout::FourColumns;
    for (const ListingLine &line : Listing::build(program, layout)) {
        // The listing pads every line to its full width; trailing blanks
        // would only clutter a diff.
        QString text = line.text;
        // The listing pads every line, so trailing spaces are cut one at a time.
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
        // The report goes to stderr as it is, without the "kv512: " prefix or escaping; the
        // summary message follows.
        for (const LogLine &line : report.lines)
            std::fputs((line.text + QLatin1Char('\n')).toUtf8().constData(), m_s.err);
        message(fileName(m_files[0]) + QStringLiteral(": the program has errors; nothing was written"));
        return ExitProgramErrors;
    }
    // On success only the green report lines are shown, on stderr.
    showWarnings(report);

    CliSession session(m_device.toStdString());
    if (const int rc = connectDevice(session))
        return rc;
    // Declared after `session`, so the watch, with its poll timer and signal handlers, is
    // destroyed before the session.
    const auto watch = watchTransfer(session);
    const bool verify = flag(QStringLiteral("--verify"));
    const TransferOutcome outcome = session.write(program, verify);
    endProgress();
    // A verified difference is reported first, even when a signal or link failure also occurred.
    if (outcome.verified && outcome.difference) {
        const ProgramDifference &d = outcome.difference;
        message(QStringLiteral("verify: the program written is not the program stored: ")
                + QString::fromUtf8("różni się ") + differenceText(d));
        return ExitDifferent;
    }
    if (!outcome.ok && StopSignals::received() != 0) {
        // With a signal caught, the exit code comes from the signal. The text depends on whether
        // the whole program reached the device before the stop.
        return interrupted(outcome.written ? QStringLiteral("the program was written but not verified")
                                           : QStringLiteral("the indexer's EEPROM holds an incomplete program"));
    }
    // Failures are told apart by how far the write got: after verifying, during verifying, or
    // before the write was complete. An empty session error there means the write was stopped.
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
    // The success line goes to stderr, so stdout stays empty for `write`.
    message(QStringLiteral("%1 commands written to %2%3")
                .arg(program.commandCount())
                .arg(QString::fromStdString(session.devicePath()),
                     verify ? QStringLiteral(" and verified") : QString()));
    return ExitOk;
}

int Tool::read()
{
    const QString target = m_files[0];
    const bool toStdout = target == QLatin1String("-");
    // Refused before connecting, so no device is touched for an output that cannot be used.
    if (toStdout && m_s.outIsTerminal) {
        message(QStringLiteral("standard output is a terminal: a program file is binary; "
                               "redirect it (kv512 read - > out.pri) or name a file"));
        return ExitBadFile;
    }
    // A named pipe, a device or a folder in its place is not replaced.
    if (!toStdout && !ProgramFile::isWritableTarget(target)) {
        message(target + QStringLiteral(": not a regular file; nothing was read"));
        return ExitBadFile;
    }
    CliSession session(m_device.toStdString());
    if (const int rc = connectDevice(session))
        return rc;
    const auto watch = watchTransfer(session);
    ProgramBuffer program;
    const TransferOutcome outcome = session.read(program);
    endProgress();
    if (!outcome.ok && StopSignals::received() != 0)
        return interrupted(QStringLiteral("nothing was saved"));
    if (!outcome.ok) {
        // An empty `failure` means the link itself failed; non-empty text means a reply arrived
        // but could not be used, which is reported with that text.
        if (outcome.failure.isEmpty())
            return deviceFailure(session, QStringLiteral("read"));
        message(QStringLiteral("read: the device sent an unusable reply: ") + outcome.failure);
        return ExitNoAnswer;
    }
    if (toStdout) {
        // A failure here is caught by `outputDelivered` in `run`, which turns success into the
        // bad-file code.
        outBytes(ProgramFile::encode(program));
    } else if (ProgramFile::write(target, program) != ProgramFile::Status::Ok) {
        message(target + QStringLiteral(": cannot be written; a file already there is left as it was"));
        return ExitBadFile;
    } else {
        message(QStringLiteral("%1 commands read into %2").arg(program.commandCount()).arg(target));
    }
    return ExitOk;
}

int Tool::verify()
{
    ProgramBuffer expected;
    // The file is loaded and checked before connecting, so a bad file fails without touching the
    // device.
    if (const int rc = loadProgram(m_files[0], expected))
        return rc;
    CliSession session(m_device.toStdString());
    if (const int rc = connectDevice(session))
        return rc;
    const auto watch = watchTransfer(session);
    ProgramBuffer stored;
    const TransferOutcome outcome = session.read(stored);
    endProgress();
    if (!outcome.ok && StopSignals::received() != 0)
        return interrupted(QStringLiteral("nothing was compared"));
    if (!outcome.ok) {
        if (outcome.failure.isEmpty())
            return deviceFailure(session, QStringLiteral("verify"));
        message(QStringLiteral("verify: the device sent an unusable reply: ") + outcome.failure);
        return ExitNoAnswer;
    }
    const QString name = fileName(m_files[0]);
    // Only the first difference is reported. The command index is shown 1-based as a line number,
    // and the counts are compared as whole programs.
    const ProgramDifference d = firstDifference(expected, stored);
    if (!d) {
        message(QStringLiteral("%1: equal to the program in the device (%2 commands)")
                    .arg(name)
                    .arg(expected.commandCount()));
        return ExitOk;
    }
    switch (d.kind) {
    case ProgramDifference::Kind::Command:
        message(QStringLiteral("%1: line %2 differs: file has \"%3\", device has \"%4\"")
                    .arg(name)
                    .arg(d.index + 1)
                    .arg(Listing::commandText(expected.record(d.index)),
                         Listing::commandText(stored.record(d.index))));
        break;
    case ProgramDifference::Kind::Count:
        message(QStringLiteral("%1: the file has %2 commands, the device %3")
                    .arg(name)
                    .arg(d.expectedCount)
                    .arg(d.actualCount));
        break;
    default:
        // For the remaining kind, `d.index` is printed as the input number without adjustment.
        message(QStringLiteral("%1: the input %2 interrupt setting differs").arg(name).arg(d.index));
        break;
    }
    return ExitDifferent;
}

int Tool::runOrStop(bool start)
{
    CliSession session(m_device.toStdString());
    if (const int rc = connectDevice(session))
        return rc;
    // `false` means the device did not answer; an answered request still reports the program's
    // state through `programRunning`.
    const bool answered = start ? session.runProgram() : session.haltProgram();
    if (!answered)
        return deviceFailure(session, start ? QStringLiteral("run") : QStringLiteral("stop"));
    // A run that answered but left the program stopped still exits 0, after saying so.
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
    // Interrupted, --watch ends as usual, with exit code 0.
    std::optional<StopSignals> stopSignals;
    // Only --watch catches the signals, so Ctrl+C ends a single status the usual way. With --watch
    // it ends the loop with exit 0.
    if (watch)
        stopSignals.emplace();
    do {
        std::vector<std::uint8_t> motors, io;
        status::MotorState m;
        status::IoState s;
        // Both replies must arrive. A failed request ends the command even in the middle of
        // --watch.
        if (!session.request(MsgMotorState, &motors) || !session.request(MsgIoState, &io))
            return deviceFailure(session, QStringLiteral("status"));
        if (!status::decodeMotorState(motors.data(), int(motors.size()), m)
            || !status::decodeIoState(io.data(), int(io.size()), s)) {
            message(QStringLiteral("status: the device sent a short reply"));
            return ExitNoAnswer;
        }
        const auto speed = [&](int i) {
            // Speed is derived from the register at 200 steps a revolution and 1/8 division, the
            // figures the help text quotes.
            return double(status::revolutionsPerSecond(m.speedRegister[std::size_t(i)], StepsPerRevolution, Division));
        };
        const auto bits = [&](auto get, int n) {
            QString t;
            // `k` runs from 1 to n, so the leftmost digit is channel 1. For example, outputs 1 and
            // 3 on out of 7 print as "1010000".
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
        // A broken stdout, such as a closed pipe, ends --watch instead of polling on.
        if (!outputDelivered())
            break;
        // The 200 ms pause runs a nested event loop and is skipped once a signal has been caught.
        if (watch && StopSignals::received() == 0) {
            QEventLoop pause;
            QTimer::singleShot(200, &pause, &QEventLoop::quit);
            pause.exec();
        }
    } while (watch && StopSignals::received() == 0);
    return ExitOk;
}

} // namespace

QString readRegularFile(const QString &path, qint64 limit, QByteArray &data)
{
    // Only a regular file is read, and the open never waits: a named pipe
    // would block for ever (for its writer, or for more of its data).
    struct stat info{};
    // `stat` follows symbolic links, so a link to a regular file is accepted. A missing file gets
    // its own message.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return path + (errno == ENOENT ? QStringLiteral(": no such file") : ": cannot be read: " + errnoText(errno));
    if (!S_ISREG(info.st_mode))
        return path + QStringLiteral(": not a regular file (a named pipe, a device or a folder is not read)");
    QFile file;
    errno = 0;
    if (!openRegularFileForReading(path, file))
        return path + QStringLiteral(": cannot be read: ") + errnoText(errno != 0 ? errno : EINVAL);
    // Reads at most `limit` bytes; anything beyond is left unread.
    data = file.read(limit);
    if (file.error() != QFileDevice::NoError)
        return path + QStringLiteral(": cannot be read: ") + file.errorString();
    return {};
}

int exitCodeFor(LinkEnd end)
{
    // A link end is mapped through the session's failure kinds, so it gets the same exit codes as
    // a session failure.
    return exitCodeFor(CliSession::failureFor(end));
}

int run(const QStringList &arguments, const Streams &streams)
{
    // A fresh `Tool` for each call, so parsed arguments and bar state do not carry over between
    // calls.
    return Tool(streams).run(arguments);
}

} // namespace kv512::cli
