#pragma once

#include <QString>
#include <QStringList>

namespace kv512 {

// kv512-station's command line: --help, --version and the one program file
// to open at start-up (a file manager passes it, the desktop entry's %f).
struct StationArguments
{
    enum class Action { Start, Help, Version, Error };

    Action action = Action::Start;
    // The program file to open, absolute; empty for none.
    QString file;
    // With Error: one line naming what is wrong.
    QString error;

    // `arguments` without the program name. --help wins over everything,
    // then --version, then the first fault; "--" ends the options.
    static StationArguments parse(const QStringList &arguments);

    static QString helpText();
    static QString versionText();
    // Error's two lines for stderr: the fault and the hint to --help.
    QString errorText() const;
};

} // namespace kv512
