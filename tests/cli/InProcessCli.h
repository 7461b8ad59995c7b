#pragma once

#include "cli/Cli.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace kv512::test {

// What one kv512 command line, run in-process, gave: its exit code and
// what it wrote to standard output and standard error.
struct Result
{
    int code = -1;
    QString out;
    QString err;
};

inline QByteArray drain(std::FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    QByteArray bytes;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, qsizetype(n));
    std::fclose(f);
    return bytes;
}

inline Result kv512Run(const QStringList &args)
{
    cli::Streams s;
    s.out = std::tmpfile();
    s.err = std::tmpfile();
    Result r;
    r.code = cli::run(args, s);
    r.out = QString::fromUtf8(drain(s.out));
    r.err = QString::fromUtf8(drain(s.err));
    return r;
}

} // namespace kv512::test
