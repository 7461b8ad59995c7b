/*
 * Looks up a module file in a list of folders and loads it with QLibrary. Before handing out the
 * requested function, it checks that the module's exported version string equals the program's
 * own. Every failure returns null and writes a reason into `error`.
 */
#include "common/Modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace kv512 {

// The program's own folder comes first, so a module next to the binary wins over an installed one.
QStringList moduleFolders()
{
    const QString here = QCoreApplication::applicationDirPath();
    return {here, QDir::cleanPath(here + QLatin1Char('/') + QStringLiteral(KV512_MODULES_FROM_BINDIR))};
}

QFunctionPointer moduleFunction(const QString &file, const char *function, const QStringList &folders,
                                QString *error)
{
    QString path;
    // The first folder that has a regular file of that name is used, and later folders are not
    // searched.
    for (const QString &folder : folders) {
        const QFileInfo candidate(QDir(folder).filePath(file));
        if (candidate.isFile()) {
            path = candidate.absoluteFilePath();
            break;
        }
    }
    if (path.isEmpty()) {
        *error = QStringLiteral("Nie znaleziono modułu %1 (szukano w: %2)").arg(file, folders.join(QStringLiteral(", ")));
        return nullptr;
    }
    QLibrary module(path);
    using Version = const char *(*)();
    // The version is resolved before the requested function, so a module of another build never
    // has its function called.
    const auto version = reinterpret_cast<Version>(module.resolve("kv512_module_version"));
    if (!version) {
        *error = QStringLiteral("Nie można wczytać modułu %1: %2").arg(path, module.errorString());
        return nullptr;
    }
    // A module whose version function returns null counts as a mismatch and is reported with "?".
    if (const char *its = version(); qstrcmp(its, KV512_VERSION) != 0) {
        *error = QStringLiteral("Moduł %1 jest w wersji %2, a program w wersji %3")
                     .arg(path, QString::fromUtf8(its ? its : "?"), QStringLiteral(KV512_VERSION));
        module.unload(); // of no use to this program
        return nullptr;
    }
    // The QLibrary object going out of scope does not unload the library, so the returned pointer
    // stays valid.
    const QFunctionPointer found = module.resolve(function);
    if (!found)
        *error = QStringLiteral("Nie można wczytać modułu %1: %2").arg(path, module.errorString());
    return found;
}

} // namespace kv512
