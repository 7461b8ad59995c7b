#pragma once

#include "common/Dialogs.h"
#include "program/ProgramBuffer.h"

namespace kv512::bench {

// Nobody at the desk: every question is answered No, every dialog is
// cancelled, except that the open dialog gives `openPath`.
class NoDialogs : public Dialogs
{
public:
    QString openPath;

    bool askYesNo(QWidget *, const QString &, const QString &, Icon) override { return false; }
    void message(QWidget *, const QString &, const QString &, Icon) override {}
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return openPath; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    bool print(QWidget *, QPrinter &) override { return false; }
    bool openDocument(const QString &) override { return false; }
};

// 999 commands of mixed types and motors: every column of the listing and
// most value texts are exercised.
ProgramBuffer mixedProgram();

// Runs the benchmarks named on the command line inside a QApplication
// (offscreen unless a platform is set), under the operators' Polish locale.
int runWidgetBenchmarks(int argc, char **argv);

} // namespace kv512::bench
