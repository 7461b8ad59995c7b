// kv512: the station's program checks, transfers and status on the command line.

#include "cli/Cli.h"

#include <QCoreApplication>
#include <QLocale>

#include <csignal>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kv512"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KV512_VERSION));
    QLocale::setDefault(QLocale::system());

    // A file written past the process's size limit fails with an error the
    // tool reports (the old file stays), instead of the signal killing it.
    std::signal(SIGXFSZ, SIG_IGN);

    kv512::cli::Streams streams;
    streams.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    streams.inIsTerminal = ::isatty(STDIN_FILENO) == 1;
    streams.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    return kv512::cli::run(QCoreApplication::arguments().mid(1), streams);
}
