#pragma once

#include "link/LinkEnd.h"

#include <QByteArray>
#include <QStringList>

#include <cstdio>

namespace kv512::cli {

// Exit codes of kv512, documented in its --help.
enum ExitCode : int {
    ExitOk = 0,
    ExitProgramErrors = 1,   // the compiler found errors in the program
    ExitUsage = 2,           // unknown command or option, missing argument
    ExitBadFile = 3,         // missing, unreadable, short or malformed file; output not writable
    ExitNoDevice = 4,        // no device, or the chosen one is not there or cannot be opened
    ExitNoAnswer = 5,        // the device did not answer, or the link was lost
    ExitDifferent = 6,       // verify found a difference
    ExitBusy = 7,            // another program (the station, another kv512) holds the device
    ExitAmbiguous = 8,       // several devices and none chosen with --device (or a serial number several carry)
    // A write, read or verify stopped by a signal exits with 128 + its
    // number: 130 for SIGINT (Ctrl+C), 143 for SIGTERM.
    ExitSignalBase = 128,
};

// Where the tool reads and writes: a program file named "-" from `in`, data
// to `out`, messages and the progress bar to `err`.
struct Streams
{
    std::FILE *in = stdin;
    std::FILE *out = stdout;
    std::FILE *err = stderr;
    // Whether err is a terminal (the progress bar is drawn only then).
    bool errIsTerminal = false;
    // A program file is neither typed in nor written to a terminal.
    bool inIsTerminal = false;
    bool outIsTerminal = false;
};

// The exit code of a link that ended this way (ExitOk for None).
int exitCodeFor(LinkEnd end);

// Reads at most `limit` bytes of the regular file `path` into `data`,
// never waiting: a named pipe, a device or a folder is refused. Empty on
// success, else the reason in one line, starting with the path.
QString readRegularFile(const QString &path, qint64 limit, QByteArray &data);

// Runs one command line (without the program name) and returns its exit code.
// Needs a QCoreApplication for the commands that reach the device.
int run(const QStringList &arguments, const Streams &streams);

} // namespace kv512::cli
