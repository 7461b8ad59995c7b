/*
 * Sets up the environment before QApplication exists, and sets the default locale after it is
 * built.
 */
#include "TestMain.h"

#include <QDir>
#include <QLocale>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kv512::test {

void prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st{};
    // The runtime folder counts as usable only when it exists, is a directory, has mode exactly
    // 0700 and belongs to the current user.
    const bool usable = !runtime.isEmpty() && ::stat(runtime.constData(), &st) == 0
                        && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700 && st.st_uid == ::getuid();
    if (!usable) {
        // A per-user fallback under the temp folder. chmod follows mkdir because mkdir fails on an
        // existing folder and its mode is reduced by the umask.
        const QByteArray dir = QDir::tempPath().toLocal8Bit() + "/kv512-test-runtime-" + QByteArray::number(::getuid());
        ::mkdir(dir.constData(), 0700);
        ::chmod(dir.constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", dir);
    }
    // Settings the station remembers stay out of the tester's own: each test
    // process starts from the defaults.
    static QTemporaryDir config;
    // The static folder lives until the process exits. If it could not be made, XDG_CONFIG_HOME
    // keeps its old value.
    if (config.isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
}

void prepareApplication()
{
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
}

} // namespace kv512::test
