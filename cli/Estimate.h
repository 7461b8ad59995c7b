#pragma once

#include "cli/Cli.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kv512 {
class ProgramBuffer;
}

namespace kv512::cli {

// kv512 estimate FILE.pri [--inputs SCRIPT] [--json]: how long the program
// runs, on the indexer's own interpreter and motor model, without a device.
extern const char *const EstimateHelp;

// Reads a program file as the other commands do; an exit code, 0 when read.
using ProgramLoader = std::function<int(const QString &path, ProgramBuffer &program)>;

// `arguments` is the whole command line (without the program name).
int estimate(const QStringList &arguments, const Streams &streams, const ProgramLoader &load);

} // namespace kv512::cli
