#include "app/Station.h"

#include "app/Main.h"
#include "app/MainEditing.h"
#include "link/D2xx.h"
#include "control/Haslo.h"
#include "control/Info.h"
#include "control/Log.h"
#include "control/Podgladsilniki.h"
#include "control/Podgladwejscia.h"
#include "control/Sterowanie.h"
#include "control/Wyjscia.h"
#include "program/Predkoscminimalna.h"
#include "resources/Skin.h"
#include "transfer/Kompilacja.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <csignal>

namespace kv512 {

namespace {

// Secondary windows are borderless and stay on top; they start hidden.
void makeSecondary(QWidget *w)
{
    w->setWindowFlags(w->windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->hide();
}

} // namespace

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
    : FParametrLiczbowy([this] {
        TFMain &m = *FMain;
        auto dialog = std::make_unique<TFParametrLiczbowy>(m.editing->editor());
        dialog->setObjectName(QStringLiteral("FParametrLiczbowy"));
        makeSecondary(dialog.get());
        // Made during a transfer, it is locked like the others.
        dialog->setEnabled(!m.shell.windowsLocked());
        return dialog;
    })
{
    FMain = std::make_unique<TFMain>(dialogs, std::move(driver));
    FSterowanie = std::make_unique<TFSterowanie>();
    FWyjscia = std::make_unique<TFWyjscia>();
    FPodgladSilniki = std::make_unique<TFPodgladSilniki>();
    FPodgladWejscia = std::make_unique<TFPodgladWejscia>();
    FInfo = std::make_unique<TFInfo>();
    FKompilacja = std::make_unique<TFKompilacja>();
    FLog = std::make_unique<TFLog>();
    FPass = std::make_unique<TFPass>();

    FKompilacja->setObjectName(QStringLiteral("FKompilacja"));
    for (QWidget *w : madeAtStart().mid(1))
        makeSecondary(w);

    TFMain &m = *FMain;
    m.FSterowanie = FSterowanie.get();
    m.FWyjscia = FWyjscia.get();
    m.FPodgladSilniki = FPodgladSilniki.get();
    m.FPodgladWejscia = FPodgladWejscia.get();
    m.FParametrLiczbowy = &FParametrLiczbowy;
    m.FInfo = FInfo.get();
    m.FKompilacja = FKompilacja.get();
    m.FLog = FLog.get();
    m.FPass = FPass.get();
    m.windowsCreated();
}

Station::~Station()
{
    // Secondary windows go first, the main window last.
    FMain->windowsClosing();
    FPass.reset();
    FLog.reset();
    FKompilacja.reset();
    FInfo.reset();
    FParametrLiczbowy.reset();
    FPodgladWejscia.reset();
    FPodgladSilniki.reset();
    FWyjscia.reset();
    FSterowanie.reset();
    FMain.reset();
}

QList<QWidget *> Station::windows() const
{
    return {FMain.get(), FSterowanie.get(), FWyjscia.get(), FPodgladSilniki.get(), FPodgladWejscia.get(),
            FParametrLiczbowy.get(), FInfo.get(), FKompilacja.get(), FLog.get(), FPass.get()};
}

QList<QWidget *> Station::madeAtStart() const
{
    return {FMain.get(), FSterowanie.get(), FWyjscia.get(), FPodgladSilniki.get(), FPodgladWejscia.get(),
            FInfo.get(), FKompilacja.get(), FLog.get(), FPass.get()};
}

QWidget *Station::window(const QString &objectName) const
{
    if (objectName == QLatin1String("FParametrLiczbowy"))
        return FParametrLiczbowy.get();
    for (QWidget *w : madeAtStart())
        if (w->objectName() == objectName)
            return w;
    return nullptr;
}

} // namespace kv512
