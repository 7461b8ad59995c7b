/*
 * Checks what a screen reader gets from the station's labels. It covers status lines, hover help,
 * the command counter, motor labels, the title and the lamps, plus a sweep of every labelled
 * window. Each test starts a fresh StationFixture, so earlier rows leave no status messages or
 * records behind. Data-driven rows carry a Step callable that changes the station before the
 * shared test body reads the widget.
 */
#include "TestMain.h"

#include "StationFixture.h"
#include "control/Podgladwejscia.h"
#include "program/CommandRecord.h"
#include "program/Listing.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

using namespace kv512;

namespace {

// What a screen reader (or any UI automation over AT-SPI) gets for a widget.
QString readText(QWidget *w, QAccessible::Text kind)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    // A widget with no accessible interface yields a marker text, so the comparisons fail with a
    // readable value instead of crashing on null.
    return face ? face->text(kind) : QStringLiteral("<no interface>");
}

QString title(const QString &path)
{
    // Two spaces on each side of the dash, with the path inside brackets as given, markup and all.
    return QStringLiteral("Kalvitor KV512  -  [") + path + QLatin1Char(']');
}

} // namespace

using Step = std::function<void(StationFixture &)>;
// Registers the std::function type so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Step)

class AccessibilityTest : public QObject
{
    Q_OBJECT

    StationFixture f;
    // Made once per test object, so every row's file name points into the same temporary folder.
    QTemporaryDir m_dir;

private slots:
    // Runs before each test function and each data row, so the rows never share status lines or
    // records.
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    // A label whose text changes exposes what it shows now; its fixed role
    // word is the description.
    void changingLabel_readsWhatItShows_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("role");

        const QString message = QStringLiteral("Połączenie zostało nawiązane poprwanie");
        // A single pushed message lands in the lower status line, Warning2.
        QTest::newRow("status line, newest")
            << Step([message](StationFixture &s) { s.main().shell.pushStatus(message); }) << "Warning2" << message
            << "Komunikaty";
        // A second push moves the first message up into Warning1.
        QTest::newRow("status line, moved up")
            << Step([message](StationFixture &s) {
                   s.main().shell.pushStatus(message);
                   s.main().shell.pushStatus(QStringLiteral("Połączenie zostało zakończone"));
               })
            << "Warning1" << message << "Komunikaty";
        // Nothing pushed: the upper line still shows its placeholder "...".
        QTest::newRow("status line at start") << Step([](StationFixture &) {}) << "Warning1" << "..."
                                              << "Komunikaty";
        // Markup in a message (a file name, say) is shown and read as typed.
        const QString markup = QStringLiteral("<b>Brak</b> pliku pomocy: <i>/tmp/a.hlp</i>");
        QTest::newRow("status line with markup")
            << Step([markup](StationFixture &s) { s.main().shell.pushStatus(markup); }) << "Warning2" << markup
            << "Komunikaty";
        QTest::newRow("hover help, first line")
            << Step([](StationFixture &s) { s.main().ShowHoverHelp(QStringLiteral("Przycisk drukuje kod programu"),
                                                                   QStringLiteral("...")); })
            << "Info1" << "Przycisk drukuje kod programu" << "Pomoc";
        QTest::newRow("hover help, second line")
            << Step([](StationFixture &s) {
                   s.main().ShowHoverHelp(QStringLiteral("Przycisk resetuje urządzenie"),
                                          QStringLiteral("Aktywny tylko przy nawiązanym połaczeniu z urządzeniem"));
               })
            << "Info2" << "Aktywny tylko przy nawiązanym połaczeniu z urządzeniem" << "Pomoc";
        // Three end records give the expected "Komend: 3" and 996 left; the space before the
        // closing bracket is part of the expected text.
        QTest::newRow("command counter")
            << Step([](StationFixture &s) {
                   for (int i = 0; i < 3; ++i)
                       s.append(CmdEnd, ControllerMotor);
                   s.main().PrintProgram();
               })
            << "comand_counter" << "Komend: 3 (pozostało 996 )" << "Licznik komend";
        QTest::newRow("motor label")
            << Step([](StationFixture &s) {
                   // Index 1 of motorConfig is motor 2, which is why the label is "i2" and
                   // motorLabel is called with 2.
                   s.main().motorConfig[1] = MotorConfig{16, 400};
                   s.main().PrintMotorLabels();
               })
            << "i2" << Listing::motorLabel(2, MotorConfig{16, 400}) << "Silnik 2";
        // The markup and the non-ASCII letter in the name check that the title is read as the raw
        // path.
        const QString path = m_dir.filePath(QStringLiteral("<b>taśma.pri"));
        QTest::newRow("title after Save as")
            << Step([path](StationFixture &s) {
                   s.append(CmdEnd, ControllerMotor);
                   s.dialogs.saveAnswers = {path};
                   // Save as takes its path from the queued saveAnswers instead of a real dialog.
                   s.main().SaveAsButton->click();
               })
            << "FormCaption" << title(path) << "Tytuł";
    }

    void changingLabel_readsWhatItShows()
    {
        QFETCH(Step, step);
        QFETCH(QString, label);
        QFETCH(QString, shown);
        QFETCH(QString, role);
        // The step runs first; then the shown text, the accessible name and the role description
        // are each compared.
        step(f);
        auto *w = f.main().findChild<QLabel *>(label);
        QVERIFY(w);
        QCOMPARE(w->text(), shown);
        QCOMPARE(readText(w, QAccessible::Name), shown);
        QCOMPARE(readText(w, QAccessible::Description), role);
    }

    // A lamp says what it stands for and its state in words, not only in
    // colour; "Lampka" is its role word.
    void lamp_readsItsState_data()
    {
        QTest::addColumn<QString>("lamp");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("spoken");

        // The link and program lamps live in the main window and have their own on/off wording.
        QTest::newRow("link lamp off") << "led_usb" << false << "Transmisja: wyłączona";
        QTest::newRow("link lamp on") << "led_usb" << true << "Transmisja: włączona";
        QTest::newRow("program lamp off") << "led_prog" << false << "Program: zatrzymany";
        QTest::newRow("program lamp on") << "led_prog" << true << "Program: uruchomiony";
        const QStringList io = {"Wyjście cyfrowe 1", "Wyjście cyfrowe 2", "Wyjście cyfrowe 3", "Wyjście cyfrowe 4",
                                "Wyjście cyfrowe 5", "Wyjście cyfrowe 6", "Wyjście cyfrowe 7", "Przekaźnik 1",
                                "Przekaźnik 2", "Wejście cyfrowe 1", "Wejście cyfrowe 2", "Wejście cyfrowe 3",
                                "Wejście cyfrowe 4", "Wejście cyfrowe 5", "Wejście cyfrowe 6", "Wejście RUN",
                                "Wejście STOP"};
        // k runs 1 to 17, matching names im1 to im17 to the list in order. Relay names are
        // masculine in Polish and take "wyłączony/włączony"; the inputs and outputs take the
        // neuter "-e" endings.
        for (int k = 1; k <= int(io.size()); ++k) {
            const QString &name = io[k - 1];
            const bool relay = name.startsWith(QLatin1String("Przekaźnik"));
            const QString lamp = QStringLiteral("im%1").arg(k);
            QTest::addRow("%s off", qPrintable(lamp))
                << lamp << false << name + (relay ? QStringLiteral(": wyłączony") : QStringLiteral(": wyłączone"));
            QTest::addRow("%s on", qPrintable(lamp))
                << lamp << true << name + (relay ? QStringLiteral(": włączony") : QStringLiteral(": włączone"));
        }
    }

    void lamp_readsItsState()
    {
        QFETCH(QString, lamp);
        QFETCH(bool, on);
        QFETCH(QString, spoken);
        TFMain &m = f.main();
        QLabel *l = m.findChild<QLabel *>(lamp);
        // Only led_usb and led_prog are found in the main window; any other name is looked up in
        // the input/output view.
        if (l) {
            // Lit first, so that "off" is read after a real change back.
            const auto which = lamp == QLatin1String("led_usb") ? ShellModel::Lamp::Usb : ShellModel::Lamp::Program;
            m.shell.setLamp(which, true);
            m.shell.setLamp(which, on);
        } else {
            // The input/output view's lamps follow ioLampState, as the replies set it.
            l = f.station->window(QStringLiteral("FPodgladWejscia"))->findChild<QLabel *>(lamp);
            QVERIFY(l);
            // "im5" becomes "5", then the zero-based index 4.
            const int index = lamp.mid(2).toInt() - 1;
            m.shell.setIoLamp(index, true);
            m.shell.setIoLamp(index, on);
        }
        const bool io = lamp.startsWith(QLatin1String("im"));
        // The input/output lamps use the on/off pictures, while the two main lamps use play and
        // stop.
        QCOMPARE(l->property("picture").toString(),
                 io ? (on ? QStringLiteral("ID_led_on") : QStringLiteral("ID_led_off"))
                    : (on ? QStringLiteral("ID_led_play") : QStringLiteral("ID_led_stop")));
        QCOMPARE(readText(l, QAccessible::Name), spoken);
        QCOMPARE(readText(l, QAccessible::Description), QStringLiteral("Lampka"));
    }

    // In every window, a label that shows text is read as that text, not as a
    // fixed name standing in for it.
    void everyWindow_labelsReadTheirText()
    {
        TFMain &m = f.main();
        m.shell.pushStatus(QStringLiteral("Plik został zapisany"));
        m.ShowHoverHelp(QStringLiteral("Przycisk tworzy nowy plik z programem"),
                        QStringLiteral("Aktualny projekt zostaje zapisany na żądanie"));
        f.append(CmdEnd, ControllerMotor);
        m.PrintProgram();
        m.kol->click(); // one column: the headings hide, the box's caption changes

        int checked = 0;
        for (QWidget *window : f.station->windows()) {
            for (QLabel *label : window->findChildren<QLabel *>()) {
                // An empty text marks a picture-only label.
                if (label->text().isEmpty())
                    continue; // a picture, no text
                ++checked;
                QVERIFY2(readText(label, QAccessible::Name) == label->text(),
                         qPrintable(window->objectName() + QLatin1Char('/') + label->objectName() + QStringLiteral(": ")
                                    + readText(label, QAccessible::Name) + QStringLiteral(" / ") + label->text()));
            }
        }
        // The lower bound shows that the loop really visited labels across the windows and did not
        // pass on an empty search.
        QVERIFY(checked > 20);
        // After one click the column button's name is "1 Kolumna", the text it then shows.
        QCOMPARE(readText(m.kol, QAccessible::Name), QStringLiteral("1 Kolumna"));
    }
};

KV512_TEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
