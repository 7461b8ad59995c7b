// kv512-station: the KV512 programming and control station.

#include "app/Main.h"
#include "app/MainFiles.h"
#include "app/QtDialogs.h"
#include "app/Station.h"
#include "app/StationArguments.h"
#include "program/CommandRecord.h"
#include "program/Predkoscminimalna.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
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

// A window by its object name: one of the station's, or one opened since
// (the motion plot exists only once its button was clicked).
QWidget *findWindow(const kv512::Station &station, const QString &name)
{
    if (QWidget *w = station.window(name))
        return w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

void printGeometryLater(QWidget *w)
{
    QTimer::singleShot(500, w, [w] {
        const QRect g = w->frameGeometry();
        QTextStream(stdout) << "KV512_GEOMETRY " << g.width() << 'x' << g.height() << '+' << g.x() << '+' << g.y()
                            << Qt::endl;
    });
}

// How long the KV512_PRESS steps take to play.
int pressStepsMs();

// The main-window button with which the operator opens a window, if any.
QAbstractButton *openingButton(const kv512::TFMain &main, const QString &window)
{
    const std::pair<const char *, QAbstractButton *> buttons[] = {
        {"FSterowanie", main.SetXdestButton}, {"FWyjscia", main.SetOutputButton},
        {"FPodgladSilniki", main.ViweMotorButton}, {"FPodgladWejscia", main.WiewIoButton},
        {"FLog", main.ViewUsbButton}, {"FInfo", main.InfoButton},
    };
    for (const auto &[name, button] : buttons)
        if (window == QLatin1String(name))
            return button;
    return nullptr;
}

// KV512_SHOW=<window object name> shows that window too and prints the
// geometry of the window to photograph (used by scripts/screenshot.sh). The
// window is opened as the operator opens it, through its main-window button
// once the link had its chance to come up, and photographed where the
// station puts it; a window whose button refuses (no link) is shown as it
// is. A window that only an operator's step opens (FWykresRuchu) is looked
// for once the KV512_PRESS steps have played.
void showForScreenshot(const kv512::Station &station)
{
    const QString name = qEnvironmentVariable("KV512_SHOW");
    if (name.isEmpty())
        return;
    QWidget *w = station.window(name);
    if (!w) {
        QTimer::singleShot(pressStepsMs(), &station.main(), [&station, name] {
            if (QWidget *opened = findWindow(station, name)) {
                opened->show();
                opened->raise();
                printGeometryLater(opened);
            }
        });
        return;
    }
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
    if (w == &station.main() || panelShown) {
        printGeometryLater(w);
        return;
    }
    // After the connection that KV512_CONNECT asked for (queued before).
    QTimer::singleShot(0, w, [&station, w, name] {
        if (QAbstractButton *button = openingButton(station.main(), name))
            button->click();
        if (!w->isVisible())
            w->show();
        w->raise();
        printGeometryLater(w);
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

// KV512_PRESS="<step> <step> ..." plays an operator's steps once the link
// had time to come up (demonstrations and screenshots): an object name
// clicks that button, name=text types the text into that edit field or
// picks that item (its text or its number) of that list or sets that
// slider's value, and the name of a menu item triggers it; the name may be
// qualified by its window (FSterowanie.OkButton), otherwise the first window
// that has it is meant. Steps follow each other 200 ms apart; a window
// opened by an earlier step (FWykresRuchu) is found too.
constexpr int FirstStepMs = 300;
constexpr int StepMs = 200;

QStringList pressSteps()
{
    return qEnvironmentVariable("KV512_PRESS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

int pressStepsMs()
{
    return FirstStepMs + StepMs * int(pressSteps().size());
}

void pressOnStart(const kv512::Station &station)
{
    int delay = FirstStepMs;
    for (const QString &step : pressSteps()) {
        QTimer::singleShot(delay, &station.main(), [&station, step] {
            const qsizetype eq = step.indexOf(QLatin1Char('='));
            QString name = eq < 0 ? step : step.left(eq);
            QString window;
            if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot > 0) {
                window = name.left(dot);
                name = name.mid(dot + 1);
            }
            // A step names a window the station has made (an earlier step
            // opened it) unless it says which window it means.
            QList<QWidget *> windows = station.windowsMade();
            if (!window.isEmpty())
                if (QWidget *named = station.window(window))
                    windows = {named};
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!windows.contains(w))
                    windows.append(w);
            for (QWidget *w : windows) {
                if (!window.isEmpty() && w->objectName() != window)
                    continue;
                if (eq >= 0) {
                    const QString text = step.mid(eq + 1);
                    if (auto *edit = w->findChild<QLineEdit *>(name)) {
                        edit->setText(text);
                        return;
                    }
                    if (auto *slider = w->findChild<QAbstractSlider *>(name)) {
                        slider->setValue(text.toInt()); // a slider: its value
                        return;
                    }
                    if (auto *list = w->findChild<QComboBox *>(name)) {
                        bool number = false;
                        const int index = list->findText(text);
                        const int at = index >= 0 ? index : text.toInt(&number);
                        if (index >= 0 || number)
                            list->setCurrentIndex(at);
                        return;
                    }
                } else if (auto *button = w->findChild<QAbstractButton *>(name)) {
                    button->click();
                    return;
                } else if (auto *action = w->findChild<QAction *>(name)) {
                    action->trigger(); // a menu item (PodgladProgramu1)
                    return;
                }
            }
        });
        delay += StepMs;
    }
}

// --help and --version answer before the application exists, so they need
// no display. Returns the exit code, or -1 to go on.
int answerWithoutWindow(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const kv512::StationArguments parsed = kv512::StationArguments::parse(arguments);
    if (parsed.action == kv512::StationArguments::Action::Help)
        std::fputs(parsed.helpText().toLocal8Bit().constData(), stdout);
    else if (parsed.action == kv512::StationArguments::Action::Version)
        std::fputs(parsed.versionText().toLocal8Bit().constData(), stdout);
    else
        return -1;
    return 0;
}

// The program file named on the command line opens as "Otwórz" opens the one
// chosen in its dialog; its failures show on the status lines.
void openFileArgument(const kv512::Station &station, const QString &file)
{
    if (!file.isEmpty())
        station.main().files->openFile(file);
}

} // namespace

int main(int argc, char *argv[])
{
    if (const int code = answerWithoutWindow(argc, argv); code >= 0)
        return code;
    StationApplication app(argc, argv);
    // Parsed again without the options Qt took for itself (-platform ...).
    const auto arguments = kv512::StationArguments::parse(QCoreApplication::arguments().mid(1));
    if (arguments.action == kv512::StationArguments::Action::Error) {
        std::fputs(arguments.errorText().toLocal8Bit().constData(), stderr);
        return 2;
    }
    kv512::QtDialogs dialogs;
    g_dialogs = &dialogs;
    try {
        kv512::Station::prepareApplication();
        kv512::Station station(dialogs);
        QObject::connect(&station.main(), &kv512::TFMain::quitRequested, &app, [] { QCoreApplication::exit(0); });
        station.main().show();
        openFileArgument(station, arguments.file);
        connectOnStart(station);
        pressOnStart(station);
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
