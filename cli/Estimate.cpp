/*
 * Implements the estimate command, which takes a program file and reports how long it would run,
 * without any device. run() parses the arguments, loads the program through the caller's loader
 * and, if asked, reads an input script. It then compiles the program and refuses to go further
 * when the compiler does not allow a write. The simulation is done by motion::estimate. Its result
 * is turned either into text lines (verdict, one line per motor, one line per input wait) or into
 * one indented JSON object built from the same values. Exit codes tell apart usage errors,
 * unreadable files and a program with errors.
 */
#include "cli/Estimate.h"

#include "motion/Estimate.h"
#include "program/ProgramBuffer.h"
#include "transfer/Compiler.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kv512::cli {

const char *const EstimateHelp =
    "Usage: kv512 estimate FILE.pri [--inputs SCRIPT] [--json]\n"
    "Runs the program on the indexer's own interpreter and motor model (those of\n"
    "kv512-sim), on a simulated clock and without a device, and prints how long it\n"
    "runs: the time from start to its end, or for a program that loops for ever\n"
    "the time of one cycle and the line the cycle starts at; each motor's travel\n"
    "(steps and revolutions) and top speed (revolutions a second); every wait for\n"
    "an input, named with its line. Motors count 1/8 steps of 200 a revolution\n"
    "until the program's drv commands say otherwise. Inputs stay off unless the\n"
    "script sets them; a wait that can never end is reported as such. The\n"
    "simulated time is capped at one hour. A program with errors (kv512 check) is\n"
    "not run: exit 1.\n"
    "  --inputs SCRIPT   input changes, one moment a line in seconds from the\n"
    "                    start: \"2.0 in3=1\", \"2.5 in3=0 in4=1\"; # starts a comment\n"
    "  --json            one JSON object\n";

namespace {

using motion::EstimateResult;

// 1 << 20 = 1048576 bytes, the limit for an input script file.
constexpr qint64 ScriptMaxBytes = 1 << 20;

// Microseconds shown as seconds with three decimals; 1234567 becomes "1.235".
QString seconds(std::int64_t micros)
{
    return QString::number(double(micros) / 1e6, 'f', 3);
}

double secondsValue(std::int64_t micros)
{
    return double(micros) / 1e6;
}

QString level(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// The `ending` value written to the JSON output; a value outside the four cases gives an empty
// string.
const char *endingName(EstimateResult::Ending e)
{
    switch (e) {
    case EstimateResult::Ending::Ended: return "end";
    case EstimateResult::Ending::Cycle: return "cycle";
    case EstimateResult::Ending::EndlessWait: return "endless-wait";
    case EstimateResult::Ending::Cap: return "cap";
    }
    return "";
}

// The verdict in one line.
QString verdict(const EstimateResult &r, const motion::EstimateOptions &o, bool scripted)
{
    // Each ending reads only the result fields that belong to it: the end line and text, the cycle
    // fields, or the awaited input. For an endless wait, `scripted` decides which explanation is
    // given.
    switch (r.ending) {
    case EstimateResult::Ending::Ended:
        return QStringLiteral("runs %1 s and ends at line %2 (%3)")
            .arg(seconds(r.endMicros))
            .arg(r.endLine)
            .arg(QString::fromStdString(r.endText));
    case EstimateResult::Ending::Cycle:
        return QStringLiteral("runs for ever: one cycle takes %1 s, from line %2 (first at %3 s)")
            .arg(seconds(r.cycleMicros))
            .arg(r.cycleLine)
            .arg(seconds(r.cycleFromMicros));
    case EstimateResult::Ending::EndlessWait:
        return QStringLiteral("waits for ever at line %1 for input %2 to be %3 (%4)")
            .arg(r.endLine)
            .arg(r.waitInput)
            .arg(level(r.waitLevel))
            .arg(scripted ? QStringLiteral("no change of it is left in the script")
                          : QStringLiteral("inputs stay off without --inputs"));
    case EstimateResult::Ending::Cap:
        return QStringLiteral("still running at line %1 after %2 s of simulated time: the cap, the end is not known")
            .arg(r.endLine)
            .arg(o.capMicros / 1000000);
    }
    return QString();
}

QString motorLine(int motor, const EstimateResult::Motor &m)
{
    return QStringLiteral("motor %1: travel %2 steps (%3 rev), top speed %4 rev/s")
        .arg(motor)
        .arg(QString::number(m.travelSteps, 'f', 0))
        .arg(QString::number(m.travelRevs, 'f', 3))
        .arg(QString::number(m.topSpeed, 'f', 3));
}

QString waitLine(const EstimateResult::InputWait &w)
{
    // The times count decides the word: 1 gives "1 time", and any other count, 0 included, gives
    // "times".
    QString text = QStringLiteral("line %1: waits for input %2 %3, %4 %5, %6 s (first at %7 s)")
                       .arg(w.line)
                       .arg(w.input)
                       .arg(level(w.level))
                       .arg(w.times)
                       .arg(w.times == 1 ? QStringLiteral("time") : QStringLiteral("times"))
                       .arg(seconds(w.totalMicros))
                       .arg(seconds(w.firstMicros));
    if (w.endless)
        text += QStringLiteral(", the last never ends");
    return text;
}

// The top-level "seconds" and "line" always come from endMicros and endLine, whatever the ending.
// "message" holds the same verdict line the text output prints.
QJsonObject toJson(const EstimateResult &r, const motion::EstimateOptions &o, const QString &file, int commands,
                   bool scripted)
{
    QJsonObject j{
        {QStringLiteral("file"), file},
        {QStringLiteral("commands"), commands},
        {QStringLiteral("ending"), QString::fromLatin1(endingName(r.ending))},
        {QStringLiteral("seconds"), secondsValue(r.endMicros)},
        {QStringLiteral("line"), r.endLine},
        {QStringLiteral("capSeconds"), secondsValue(o.capMicros)},
        {QStringLiteral("message"), verdict(r, o, scripted)},
    };
    // The cycle object is added for an endless wait as well as for a cycle; the wait object is
    // added only for an endless wait.
    if (r.ending == EstimateResult::Ending::Cycle || r.ending == EstimateResult::Ending::EndlessWait)
        j.insert(QStringLiteral("cycle"), QJsonObject{{QStringLiteral("seconds"), secondsValue(r.cycleMicros)},
                                                      {QStringLiteral("line"), r.cycleLine},
                                                      {QStringLiteral("fromSeconds"), secondsValue(r.cycleFromMicros)}});
    if (r.ending == EstimateResult::Ending::EndlessWait)
        j.insert(QStringLiteral("wait"), QJsonObject{{QStringLiteral("line"), r.endLine},
                                                     {QStringLiteral("input"), r.waitInput},
                                                     {QStringLiteral("level"), r.waitLevel ? 1 : 0}});
    QJsonArray motors;
    // Motors are numbered from 1 in their order in the result, just as motorLine() numbers them in
    // the text output.
    for (std::size_t i = 0; i < r.motors.size(); ++i)
        motors.append(QJsonObject{{QStringLiteral("motor"), int(i + 1)},
                                  {QStringLiteral("travelSteps"), r.motors[i].travelSteps},
                                  {QStringLiteral("travelRevolutions"), r.motors[i].travelRevs},
                                  {QStringLiteral("topSpeed"), r.motors[i].topSpeed}});
    j.insert(QStringLiteral("motors"), motors);
    QJsonArray waits;
    for (const auto &w : r.waits)
        waits.append(QJsonObject{{QStringLiteral("line"), w.line},
                                 {QStringLiteral("input"), w.input},
                                 {QStringLiteral("level"), w.level ? 1 : 0},
                                 {QStringLiteral("times"), w.times},
                                 {QStringLiteral("seconds"), secondsValue(w.totalMicros)},
                                 {QStringLiteral("firstSeconds"), secondsValue(w.firstMicros)},
                                 {QStringLiteral("endless"), w.endless}});
    j.insert(QStringLiteral("inputWaits"), waits);
    return j;
}

// Holds the caller's output and error streams; errors go to the error stream, prefixed with
// "kv512: ", and it is flushed after each message.
class EstimateCommand
{
public:
    EstimateCommand(const Streams &s) : m_s(s) {}

    int run(const QStringList &arguments, const ProgramLoader &load);

private:
    void message(const QString &text)
    {
        std::fputs(("kv512: " + text + '\n').toUtf8().constData(), m_s.err);
        std::fflush(m_s.err);
    }
    int usage(const QString &text)
    {
        message(QStringLiteral("estimate: ") + text + QStringLiteral(" (see 'kv512 estimate --help')"));
        return ExitUsage;
    }
    void out(const QString &text) { std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), m_s.out); }
    int readScript(const QString &path, motion::InputScript &script);

    Streams m_s;
};

int EstimateCommand::readScript(const QString &path, motion::InputScript &script)
{
    QByteArray text;
    // One byte more than the limit is asked for, so that a script larger than 1 MB shows up as
    // oversized instead of being silently cut off at the limit.
    if (const QString fault = readRegularFile(path, ScriptMaxBytes + 1, text); !fault.isEmpty()) {
        message(fault);
        return ExitBadFile;
    }
    if (text.size() > ScriptMaxBytes) {
        message(path + QStringLiteral(": an input script of more than 1 MB"));
        return ExitBadFile;
    }
    std::string error;
    // A parse error is reported with the script's path; its text comes from the parser.
    if (!motion::InputScript::parse(text.toStdString(), script, &error)) {
        message(path + QStringLiteral(": ") + QString::fromStdString(error));
        return ExitBadFile;
    }
    return ExitOk;
}

int EstimateCommand::run(const QStringList &arguments, const ProgramLoader &load)
{
    QString file, scriptPath;
    bool json = false, scripted = false, commandSeen = false;
    // Options may appear anywhere among the arguments. The first word "estimate" is skipped once,
    // so a second "estimate" is taken as the file name. Only one file is accepted, and any further
    // plain argument is a usage error.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--device")) {
            // --device and its value are accepted and ignored, so a command line written for the
            // device commands still works here.
            ++i; // no device is used
        } else if (a.startsWith(QLatin1String("--device="))) {
        } else if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--inputs") || a.startsWith(QLatin1String("--inputs="))) {
            // The value comes either after "=" or from the next argument. "--inputs" given last,
            // or "--inputs=" with nothing after it, leaves the path empty and is a usage error.
            if (a.contains(QLatin1Char('=')))
                scriptPath = a.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                scriptPath = arguments[++i];
            if (scriptPath.isEmpty())
                return usage(QStringLiteral("option '--inputs' needs a script file"));
            scripted = true;
        } else if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            return usage(QStringLiteral("unknown option '%1'").arg(a));
        } else if (!commandSeen && a == QLatin1String("estimate")) {
            commandSeen = true;
        } else if (file.isEmpty()) {
            file = a;
        } else {
            return usage(QStringLiteral("unexpected argument '%1'").arg(a));
        }
    }
    if (file.isEmpty())
        return usage(QStringLiteral("a file name is missing"));

    ProgramBuffer program;
    // Any non-zero code from the loader is returned unchanged; the loader reports its own errors.
    if (const int rc = load(file, program))
        return rc;
    motion::EstimateOptions options;
    // The script is read and checked before the program is compiled, so a bad script is reported
    // even when the program also has errors.
    if (scripted) {
        motion::InputScript script;
        if (const int rc = readScript(scriptPath, script))
            return rc;
        options.inputs = script.events;
    }
    // The compile is used only as the same check a write would make. Without a write allowed, the
    // message names the error count, or calls the program empty when there are no errors. "-" is
    // named as standard input.
    const CompileReport report =
        compileProgram(program, InputJumpControls::fromProgram(program), QDateTime::currentDateTime());
    if (!report.writeAllowed()) {
        message((file == QLatin1String("-") ? QStringLiteral("standard input") : file) + (report.errors > 0 ? QStringLiteral(": the program has %1 %2 (kv512 check shows them)")
                                                .arg(report.errors)
                                                .arg(report.errors == 1 ? QStringLiteral("error") : QStringLiteral("errors"))
                                          : QStringLiteral(": the program is empty")));
        return ExitProgramErrors;
    }

    // The simulation runs on the stored form of the loaded program, with the script's input events
    // if any were given.
    const EstimateResult r = motion::estimate(motion::storedProgramOf(program), options);
    if (json) {
        // Trimming drops the trailing newline of the indented JSON, since out() adds one of its
        // own.
        out(QString::fromUtf8(QJsonDocument(toJson(r, options, file, program.commandCount(), scripted))
                                  .toJson(QJsonDocument::Indented))
                .trimmed());
        return ExitOk;
    }
    out(verdict(r, options, scripted));
    for (std::size_t i = 0; i < r.motors.size(); ++i)
        out(motorLine(int(i + 1), r.motors[i]));
    // The no-waits line is printed only in text mode; in JSON an empty inputWaits array says the
    // same.
    if (r.waits.empty())
        out(QStringLiteral("no waits for inputs"));
    for (const auto &w : r.waits)
        out(waitLine(w));
    return ExitOk;
}

} // namespace

// A new command object is made for each call, so no state carries over from one run to the next.
int estimate(const QStringList &arguments, const Streams &streams, const ProgramLoader &load)
{
    return EstimateCommand(streams).run(arguments, load);
}

} // namespace kv512::cli
