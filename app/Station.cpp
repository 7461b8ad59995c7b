#include "app/Station.h"

#include "app/Main.h"
#include "link/D2xx.h"
#include "resources/Skin.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <csignal>

namespace kv512 {

void Station::prepareApplication()
{
    // Under a file-size limit a write past it would kill the station, and the
    // unsaved program with it; ignored, the write fails and the save reports it.
    std::signal(SIGXFSZ, SIG_IGN);
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(ApplicationTitle));
    QCoreApplication::setApplicationName(QStringLiteral("kv512-station"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KV512_VERSION));
    // Every window, the secondary ones too, carries the station's icon.
    QApplication::setWindowIcon(applicationIcon());
    QLocale::setDefault(QLocale::system());
    auto *translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

Station::Station(Dialogs &dialogs, std::unique_ptr<d2xx::D2xx> driver)
    : FMain(std::make_unique<TFMain>(dialogs, std::move(driver)))
{
    FMain->windowsCreated();
}

Station::~Station()
{
    // Secondary windows go first, the main window last.
    FMain->windowsClosing();
    FMain.reset();
}

QList<QWidget *> Station::windows() const
{
    return QList<QWidget *>{FMain.get()} + FMain->otherWindows();
}

QList<QWidget *> Station::windowsMade() const
{
    return QList<QWidget *>{FMain.get()} + FMain->otherWindowsMade();
}

QWidget *Station::window(const QString &objectName) const
{
    if (objectName == FMain->objectName())
        return FMain.get();
    return FMain->otherWindow(objectName);
}

} // namespace kv512
