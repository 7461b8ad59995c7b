#include "control/MotionPlot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace kv512 {

namespace {

MotionPlotMaker g_linked = nullptr;
MotionPlotMaker g_loaded = nullptr;

} // namespace

void setLinkedMotionPlotMaker(MotionPlotMaker maker)
{
    g_linked = maker;
}

QStringList motionPlotModuleFolders()
{
    const QString here = QCoreApplication::applicationDirPath();
    return {here, QDir::cleanPath(here + QLatin1Char('/') + QStringLiteral(KV512_PLOT_MODULE_FROM_BINDIR))};
}

MotionPlotMaker loadMotionPlotModule(const QStringList &folders, QString *error)
{
    QString path;
    for (const QString &folder : folders) {
        const QFileInfo file(QDir(folder).filePath(QString::fromLatin1(MotionPlotModuleFile)));
        if (file.isFile()) {
            path = file.absoluteFilePath();
            break;
        }
    }
    if (path.isEmpty()) {
        *error = QStringLiteral("Nie znaleziono modułu %1 (szukano w: %2)")
                     .arg(QString::fromLatin1(MotionPlotModuleFile), folders.join(QStringLiteral(", ")));
        return nullptr;
    }
    QLibrary module(path);
    using Entry = const MotionPlotModuleEntry *(*)();
    const auto entry = reinterpret_cast<Entry>(module.resolve(MotionPlotModuleFunction));
    if (!entry) {
        *error = QStringLiteral("Nie można wczytać modułu %1: %2").arg(path, module.errorString());
        return nullptr;
    }
    const MotionPlotModuleEntry *found = entry();
    if (!found || !found->make || qstrcmp(found->version, KV512_VERSION) != 0) {
        *error = QStringLiteral("Moduł %1 jest w wersji %2, a program w wersji %3")
                     .arg(path, QString::fromLatin1(found && found->version ? found->version : "?"),
                          QStringLiteral(KV512_VERSION));
        // A module of another version is not used, so it need not stay.
        module.unload();
        return nullptr;
    }
    return found->make;
}

std::unique_ptr<MotionPlot> makeMotionPlot(const MotionRecorder &recorder, Dialogs &dialogs, QWidget *parent,
                                           QString *error)
{
    MotionPlotMaker make = g_linked ? g_linked : g_loaded;
    if (!make)
        make = g_loaded = loadMotionPlotModule(motionPlotModuleFolders(), error);
    if (!make)
        return nullptr;
    return std::unique_ptr<MotionPlot>(make(recorder, dialogs, parent));
}

} // namespace kv512
