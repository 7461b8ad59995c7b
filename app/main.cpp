// kv512-station: the KV512 programming and control station.

#include "app/Main.h"
#include "app/QtDialogs.h"
#include "app/Station.h"
#include "program/CommandRecord.h"
#include "program/Predkoscminimalna.h"

#include <QApplication>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <exception>

namespace {

kv512::Dialogs *g_dialogs = nullptr;

void reportFatal(const QString &what)
{
    if (g_dialogs)
        g_dialogs->message(nullptr, QStringLiteral("Błąd"), what, kv512::Dialogs::Icon::Error);
}

// An exception that escapes an event handler is shown, then the station ends
// with exit code 0.
class StationApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            reportFatal(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            reportFatal(QStringLiteral("Nieoczekiwany błąd programu"));
        }
        QCoreApplication::exit(0);
        return false;
    }
};

// KV512_SHOW=<window object name> shows that window too and prints the
// geometry of the window to photograph (used by scripts/screenshot.sh).
void showForScreenshot(const kv512::Station &station)
{
    const QString name = qEnvironmentVariable("KV512_SHOW");
    if (name.isEmpty())
        return;
    QWidget *w = station.window(name);
    if (!w)
        return;
    bool panelShown = false;
    if (auto *dialog = qobject_cast<kv512::TFParametrLiczbowy *>(w)) {
        // KV512_PANEL=<command type> opens that panel of the parameter dialog
        // (the driver panel as direct configuration, which needs no ticked motor).
        bool ok = false;
        const int command = qEnvironmentVariableIntValue("KV512_PANEL", &ok);
        if (ok) {
            if (command == kv512::CmdDriver)
                dialog->openDirectConfiguration();
            else
                dialog->openPanel(command);
            panelShown = dialog->isVisible();
        }
    }
    if (w != &station.main() && !panelShown) {
        w->move(station.main().geometry().center() - w->rect().center());
        w->show();
        w->raise();
    }
    QTimer::singleShot(500, w, [w] {
        const QRect g = w->frameGeometry();
        QTextStream(stdout) << "KV512_GEOMETRY " << g.width() << 'x' << g.height() << '+' << g.x() << '+' << g.y()
                            << Qt::endl;
    });
}

// KV512_CONNECT=1 presses "Połącz" once the main window shows (a run or a
// screenshot with the simulator connected).
void connectOnStart(const kv512::Station &station)
{
    if (qEnvironmentVariable("KV512_CONNECT") != QLatin1String("1"))
        return;
    kv512::TFMain *main = &station.main();
    QTimer::singleShot(0, main, [main] { main->ConnectButton->click(); });
}

} // namespace

int main(int argc, char *argv[])
{
    StationApplication app(argc, argv);
    kv512::QtDialogs dialogs;
    g_dialogs = &dialogs;
    try {
        kv512::Station::prepareApplication();
        kv512::Station station(dialogs);
        QObject::connect(&station.main(), &kv512::TFMain::quitRequested, &app, [] { QCoreApplication::exit(0); });
        station.main().show();
        connectOnStart(station);
        showForScreenshot(station);
        const int code = app.exec();
        g_dialogs = nullptr;
        return code;
    } catch (const std::exception &e) {
        reportFatal(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportFatal(QStringLiteral("Nieoczekiwany błąd programu"));
    }
    return 0;
}
