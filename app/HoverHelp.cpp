/*
 * Gives the main window's controls their tooltips and fills the two hover-help lines as the mouse
 * moves. One static table is the single source for both. Each row names a control by object name
 * and holds an optional tooltip and two help texts. install() walks the table once: it finds each
 * control under the root, sets its tooltip and accessible name, turns on mouse tracking and
 * installs this object as its event filter. After that, eventFilter() finds the row of the widget
 * under the moving mouse and passes its two texts to TFMain::ShowHoverHelp.
 */
#include "app/HoverHelp.h"

#include "app/Main.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QWidget>

namespace kv512 {

namespace {

// Shared first help lines: every direct-control row except SetOutputButton uses Direct, and every
// program-command row uses Command, so changing one of these strings rewrites all of those rows.
const char *const Direct = "Bezpośrednie sterowanie silnikami";
const char *const Command = "Komenda programu";
const char *const NeedsLink = "Aktywny tylko przy nawiązanym połaczeniu z urządzeniem";

} // namespace

// Built once, on the first call, as a function-local static, so the returned reference and the
// pointers row() hands out stay valid for the rest of the program.
const std::vector<HoverHelp::Row> &HoverHelp::rows()
{
    // Each row holds an object name, a tooltip (nullptr for none) and the first and second help
    // lines. The names are compared verbatim, spelling included, and a row naming no control is
    // skipped without notice. Image1 and ProgramView carry "..." on both lines, so moving over
    // them blanks the help.
    static const std::vector<Row> table = {
        // files, link, program, views, window
        {"NewButton", "Nowy", "Przycisk tworzy nowy plik z programem", "Aktualny projekt zostaje zapisany na żądanie"},
        {"OpenButton", "Otwórz", "Przycisk otwiera wcześniej zapisany plik z programem",
         "Aktualny projekt projekt zostaje zapisany na żądanie"},
        {"SaveButton", "Zapisz", "Przycisk zapisuje aktualny projekt pod wczesniej utworzoną nazwą", ""},
        {"SaveAsButton", "Zapisz jako...", "Przycisk zapisuje aktualny projekt pod nową nazwą", ""},
        {"PrintButton", "Drukuj", "Przycisk drukuje kod programu", "..."},
        {"ConnectButton", "Połącz", "Przycisk nawiązuje połączenie z urządzeniem USB",
         "Wykonywanie programu z pamięci EEPROM zostaje zakończone"},
        {"DisconnectButton", "Rozłącz", "Przycisk przerywa połączenie z urządzeniem USB",
         "Wszystkie okna podglądu zostaną automatycznie zamknięte"},
        {"WriteProgramButton", "Kompiluj", "Przycisk uruchamia kompilację programu oraz zapis do pamięci EEPROM", ""},
        {"ReadProgramButton", "Odczytaj program", "Przycisk rozpoczyna odczyt programu z pamięci EEPROM", NeedsLink},
        {"PlayProgramButton", "Uruchom program", "Przycisk rozpoczyna wykonywanie programu z pamięci EEPROM", NeedsLink},
        {"StopProgramButton", "Zatrzymaj program", "Przycisk zatrzymuje wykonywanie programu z pamięci EEPROM",
         NeedsLink},
        {"StopButton", "Zatrzymaj program", "Przycisk awaryjnego zatrzymania programu z pamięci EEPROM", NeedsLink},
        {"ViewUsbButton", "Podgląd USB", "Przycisk uaktywnia okno podglądu komunikatów USB", NeedsLink},
        {"WiewIoButton", "Podgląd I/O", "Przycisk uaktywnia okno podglądu portów wejścia/wyjścia", NeedsLink},
        {"ViweMotorButton", "POdgląd silników", "Przycisk uaktywnia okno podglądu aktualnego stanu silników", NeedsLink},
        {"HelpButton", "Pomoc", "Przycisk uaktywnia okno pomocy", ""},
        {"InfoButton", "O programie", "Przycisk pokazuje okno informacji o oprogramowaniu", ""},
        {"SpeedButton1", "Reset urządzenie", "Przycisk resetuje urządzenie", NeedsLink},
        {"SpeedButton2", "Aktualizacja oprogramowania", "Przycisk aktualizuje programowanie urządzenia", NeedsLink},
        {"UpButton", "Przesuń komende w górę", "Przycisk przesuwa komendę programu w górę", "..."},
        {"DownButton", "Przesuń komendę w dół", "Przycisk przesuwa komendę programu w dół", "..."},
        {"led_usb", nullptr, "Kontrolka informująca o stanie połączenia z urzadzeniem USB",
         "Zielona - aktywne; szara - niekatywne"},
        {"led_prog", nullptr, "Kontrolka informująca o stanie wykonywanego programu z pamięci EEPROM",
         "Zielona - uruchomiony; szara - zatrzymany"},
        {"Image1", nullptr, "...", "..."},
        {"ProgramView", nullptr, "...", "..."},
        // direct control
        {"SetConfigButton", "Ustaw parametry silników", Direct, "Przycisk konfiguruje parametry sliników i sterowników"},
        {"SetModeButton", "Ustaw tryb sterowania", Direct, "Przycisk ustawia tryb pracy urządzenia"},
        {"SetVminButton", "Ustaw prędkość minimalną", Direct, "Przycisk ustawia prędkość minimalną silnika"},
        {"SetVmaxButton", "Ustaw prędkość maksymalną", Direct, "Przycisk ustawia prędkość maksymalną silnika"},
        {"SetAmaxButton", "Ustaw przyspieszenie maksymalne", Direct,
         "Przycisk ustawia przyspieszenie maksymalne silnika"},
        {"SetVdestButton", "Ustaw prędkość zadaną", Direct,
         "Przycisk ustawia prędkość docelową - dostępne w trybie prędkości"},
        {"SetXdestButton", "Ustaw pozycję zadaną", Direct,
         "Przycisk ustawia pozycję docelową - dostępne w trybie położenia"},
        {"SetOutputButton", "Ustaw wyjścia", "Bezpośrednie sterowanie wyjściami",
         "Przycisk uaktywnia okno sterownia wyjściami mocy"},
        // program commands
        {"CommadnConfigButton", "KOnfiguracja sterowników", Command, "Rozkaz konfiguruje parametry silnika i sterownika"},
        {"CommadnVminButton", "Prędkość minimalna", Command, "Rozkaz konfiguruje prędkość minimalną"},
        {"CommadnVmaxButton", "Prędkość maksymalna", Command, "Rozkaz konfiguruje prędkość maksymalną"},
        {"CommadnAmaxButton", "Przyspieszenie maksymalne", Command, "Rozkaz konfiguruje przyspieszenie maksymalne"},
        {"CommadEnableButton", "Wyjście ENABLE", Command, "Rozkaz ustawia/kasuje wyjście ENABLE"},
        {"CommadnVdestButton", "Prędkość zadana", Command, "Rozkaz ustawia prędkość zadaną"},
        {"CommadnXdestButton", "Pozycja zadana", Command, "Rozkaz ustawia pozycję zadaną"},
        {"CommadnHomeButton", "Pozycja HOME", Command, "Rozkaz ustawia powrót do pozycji bazowej"},
        {"CommadBreakButton", "Hamuj silniki", Command, "Rozkaz ustawia hamowanie silnika po rampie"},
        {"CommadnStopButton", "Zatrzymaj silniki", Command, "Rozkaz ustawia zatrzymanie silnika bez rampy"},
        {"CommadnWaitXButton", "Czekaj na osiągnięcie pozycji", Command, "Rozkaz czeka aż silnik osiągnie zadaną pozycję"},
        {"CommadnOutButton", "Ustaw wyjścia", Command, "Rozkaz konfiguje wyjścia"},
        {"CommadnCounterButton", "Ustaw licznik powtórzeń", Command, "Rozkaz ustawia licznik powtórzeń"},
        {"CommadnJumpButton", "Skocz do linii", Command, "Rozkaz wykonuje skok do wskazanej linii programu"},
        {"CommadnJumpInputButton", "Skocz jeśli wejście", Command, "Rozkaz wykonuje skok w zależności od stau wejścia"},
        {"CommadnJumpCounterButton", "Skocz jeśli licznik powtórzeń różny od zera", Command,
         "Rozkaz wykonuje skok dopóki licznik powtórzeń jest większy od zera"},
        {"CommadnWaitButton", "Czekaj", Command, "Rozkaz wprowasza opóźnienie podane w milisekundach"},
        {"CommadnEndButton", "Koniec programu", Command, "Rozkaz kończy wkonywanie programu z pamięci EEPROM"},
        {"CommadnUsbButton", "Konfiguracja komunikacji", Command,
         "Rozkaz załącza/wyłącza wysyłanie komunikatów poprzez USB"},
        {"CommadnMessageButton", "Komunikat USB", Command, "Rozkaz wysyła krótki komunikat poprze port USB do komputera"},
        {"CommandClearPos", "Zeruj licznik pozycji", Command, "Zeruje licznik pozycji silnika"},
    };
    return table;
}

// Linear search that compares the name as Latin-1 text. The first matching row wins, and an
// unknown or empty name gives nullptr. It runs on every mouse move the filter sees.
const HoverHelp::Row *HoverHelp::row(const QString &control)
{
    for (const Row &r : rows())
        if (control == QLatin1String(r.control))
            return &r;
    return nullptr;
}

// Parented to the main window, so Qt deletes it together with that window.
HoverHelp::HoverHelp(TFMain *main)
    : QObject(main)
    , m_main(main)
{
}

void HoverHelp::install(QWidget *root)
{
    for (const Row &r : rows()) {
        // findChild searches all descendants of root recursively, so controls nested in panels are
        // found too. A name that no widget carries leaves w null.
        auto *w = root->findChild<QWidget *>(QLatin1String(r.control));
        if (!w)
            continue;
        // Rows with a nullptr tooltip, such as the lamps, the background and the listing, keep
        // whatever tooltip and accessible name the form gave them.
        if (r.tooltip) {
            w->setToolTip(QString::fromUtf8(r.tooltip));
            w->setAccessibleName(QString::fromUtf8(r.tooltip));
        }
        // Without mouse tracking, Qt delivers MouseMove only while a button is held, so the help
        // would not follow a plain hover.
        w->setMouseTracking(true);
        w->installEventFilter(this);
        // The listing's mouse events arrive at its viewport.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            area->viewport()->setMouseTracking(true);
            area->viewport()->installEventFilter(this);
        }
    }
}

bool HoverHelp::eventFilter(QObject *watched, QEvent *event)
{
    // Only MouseMove changes the help; entering or leaving a control does not. The lines therefore
    // keep their last texts until the mouse moves over another filtered widget.
    if (event->type() == QEvent::MouseMove) {
        QObject *control = watched;
        // A viewport has no row of its own, so its parent is tried next. Example: a move over
        // ProgramView's viewport finds no row for the viewport's name, steps up to ProgramView and
        // shows its "..." texts.
        if (!row(control->objectName()) && control->parent())
            control = control->parent(); // viewport of the listing
        if (const Row *r = row(control->objectName()))
            m_main->ShowHoverHelp(QString::fromUtf8(r->info1), QString::fromUtf8(r->info2));
    }
    // The event is never consumed here, so the control still receives its mouse moves.
    return QObject::eventFilter(watched, event);
}

} // namespace kv512
