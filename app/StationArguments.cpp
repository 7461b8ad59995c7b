/*
 * Reads the station's command line in one pass, noting --help, --version, unknown options and file
 * names. It then picks one action by precedence. The help, version and error texts for the
 * terminal are built here too.
 */
#include "app/StationArguments.h"

#include <QFileInfo>

namespace kv512 {

StationArguments StationArguments::parse(const QStringList &arguments)
{
    StationArguments result;
    bool help = false;
    bool version = false;
    // Cleared by "--": every later word, even one starting with '-', is taken as a file name.
    bool options = true;
    QStringList files;
    for (const QString &a : arguments) {
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            help = true;
        } else if (options && a == QLatin1String("--version")) {
            version = true;
        } else if (options && a.size() > 1 && a.startsWith(QLatin1Char('-'))) {
            if (result.error.isEmpty())
                result.error = QStringLiteral("unknown option: ") + a;
        } else {
            files.append(a);
        }
    }
    // Two names, "a b", give "one program file at a time, not 2".
    if (files.size() > 1 && result.error.isEmpty())
        result.error = QStringLiteral("one program file at a time, not ") + QString::number(files.size());
    // An empty argument ("") counts as one file with no name, and is refused here.
    if (files.size() == 1 && files.first().isEmpty() && result.error.isEmpty())
        result.error = QStringLiteral("empty file name");

    // Help and Version win even over a fault. With a fault the file stays empty. A file is made
    // absolute against the current directory at the time of parsing.
    if (help)
        result.action = Action::Help;
    else if (version)
        result.action = Action::Version;
    else if (!result.error.isEmpty())
        result.action = Action::Error;
    else if (!files.isEmpty())
        result.file = QFileInfo(files.first()).absoluteFilePath();
    return result;
}

QString StationArguments::helpText()
{
    return QStringLiteral(
        "Usage: kv512-station [FILE.pri]\n"
        "\n"
        "The programming and control station for the Kalvitor KV512 stepper-motor\n"
        "indexer: compose motion programs, store them in the indexer's EEPROM over\n"
        "USB, run them and watch the indexer.\n"
        "\n"
        "  FILE.pri     open this program file at start-up, as \"Otwórz\" does\n"
        "  -h, --help   this text\n"
        "  --version    the version\n"
        "\n"
        "The indexer is found when \"Połącz\" is pressed: the device described as\n"
        "\"Kalvitor KV512\" among the USB serial ports and the virtual devices\n"
        "announced in $XDG_RUNTIME_DIR/kv512/devices (such as kv512-sim).\n"
        "See kv512-station(1).\n");
}

QString StationArguments::versionText()
{
    // KV512_VERSION is a string literal joined to the text at compile time.
    return QStringLiteral("kv512-station " KV512_VERSION "\n");
}

QString StationArguments::errorText() const
{
    return QStringLiteral("kv512-station: ") + error + QStringLiteral("\nTry 'kv512-station --help'.\n");
}

} // namespace kv512
