/*
 * Drives the TFParametrLiczbowy parameter dialog as an operator would, with key clicks and mouse
 * clicks on its named child controls, and checks what reaches the program buffer and the fake
 * host. Each test builds a DialogFixture: an EditFixture with buffer, editor, edit state, host and
 * motor configs, plus the dialog built on its editor. Opening a command shows its panel and sets
 * the pending command and mode. Confirming parses and clamps the typed values, writes records
 * through the editor and hides the dialog, while bad input paints the field salmon and keeps the
 * dialog open. Editing a line fills the panel from its record and writes it back in place.
 */
#include "TestMain.h"

#include "FakeEditHost.h"
#include "program/Predkoscminimalna.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace kv512;
using namespace kv512::test;

namespace {

struct DialogFixture : EditFixture
{
    // The dialog is built on the fixture's editor, so whatever it confirms lands in the fixture's
    // buffer and state.
    TFParametrLiczbowy dialog{editor};

    template<typename T = QWidget>
    T *find(const QString &name)
    {
        // Controls are looked up by object name; a missing name ends the run with qFatal instead
        // of passing a null pointer to a later check.
        T *w = dialog.findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    // Types like the operator: the old text is selected and replaced.
    void type(const QString &name, const QString &text)
    {
        // Focus, select all and Delete clear the field first, so each call replaces the old text
        // instead of adding to it.
        QLineEdit *field = find<QLineEdit>(name);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        for (const QChar ch : text) {
            // QTest::keyClick takes a Latin-1 char, so ASCII characters go through it and any
            // other character is sent as a key event carrying that character as text.
            if (ch.unicode() < 128)
                QTest::keyClick(field, ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    // Clicks five pixels in from the control's corner, which lands inside buttons, boxes and
    // labels alike.
    void click(const QString &name) { QTest::mouseClick(find(name), Qt::LeftButton, {}, QPoint(5, 5)); }
    bool isSalmon(const QString &name)
    {
        // A refused field is recognised by its Base palette colour matching the dialog's salmon
        // colour.
        return find(name)->palette().color(QPalette::Base) == TFParametrLiczbowy::salmon();
    }
    QGroupBox *visiblePanel()
    {
        QGroupBox *shown = nullptr;
        // At most one panel may be visible: two visible panels end the run, and none returns null.
        for (QGroupBox *box : dialog.findChildren<QGroupBox *>()) {
            if (!box->isHidden()) {
                if (shown)
                    qFatal("two panels shown");
                shown = box;
            }
        }
        return shown;
    }
    // Needs at least one command, since commandCount() - 1 is the last index.
    CommandRecord last() { return buffer.record(buffer.commandCount() - 1); }
};

QString confirmButtonOf(int command)
{
    // Any other command gets an empty name, and find then stops the run.
    switch (command) {
    case CmdVmin: return QStringLiteral("SetVminButton");
    case CmdVmax: return QStringLiteral("SetVmaxButton");
    case CmdVdest: return QStringLiteral("SetVdestButton");
    case CmdAmax: return QStringLiteral("SetAmaxButton");
    case CmdGoTo: return QStringLiteral("SetXdestButton");
    case CmdWaitMs: return QStringLiteral("SetWaitButton");
    case CmdCounter: return QStringLiteral("SetCounterButton");
    case CmdJumpLine: return QStringLiteral("SetJumpLineButton");
    case CmdCounterJump: return QStringLiteral("SetJumpCounterButton");
    case CmdInputJump: return QStringLiteral("SetJumpInputButton");
    default: return {};
    }
}

} // namespace

class ParameterDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void opening_showsOnlyThePanelOfTheCommand_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("height");
        // Each row gives the panel that must be visible, the window title and the window height;
        // every window is 230 wide and 162 high, except outputs at 272.
        QTest::newRow("v_min") << int(CmdVmin) << "p_vi" << "Prędkość minimalna" << 162;
        QTest::newRow("v_max") << int(CmdVmax) << "p_vx" << "Prędkość maksymalna" << 162;
        QTest::newRow("v_dest") << int(CmdVdest) << "p_vt" << "Prędkość docelowa" << 162;
        QTest::newRow("go_to") << int(CmdGoTo) << "p_xt" << "Znajdź pozycję" << 162;
        QTest::newRow("home") << int(CmdHome) << "p_h" << "Bazuj" << 162;
        QTest::newRow("driver") << int(CmdDriver) << "p_ster" << "Skonfiguruj sterownik" << 162;
        QTest::newRow("enable") << int(CmdEnable) << "p_en" << "Wyjście enable" << 162;
        QTest::newRow("wait") << int(CmdWaitMs) << "p_w" << "Czekaj" << 162;
        QTest::newRow("jump") << int(CmdJumpLine) << "p_jl" << "Skocz do linii" << 162;
        QTest::newRow("counter jump") << int(CmdCounterJump) << "p_jp" << "Skocz jeśli licznik powtórzeń" << 162;
        QTest::newRow("input jump") << int(CmdInputJump) << "p_ji" << "Skocz wejście" << 162;
        QTest::newRow("counter") << int(CmdCounter) << "p_lp" << "Ustaw licznik powtórzeń" << 162;
        QTest::newRow("outputs") << int(CmdSetOut) << "p_out" << "Ustaw Wyjścia" << 272;
        QTest::newRow("message") << int(CmdPrintUsb) << "p_kom" << "Komunikat USB" << 162;
        QTest::newRow("usb") << int(CmdSetUsb) << "p_usb" << "Skonfiguruj komunikację" << 162;
        // a_max has no title of its own: the wait panel is opened first, so the title left over
        // from it is expected.
        QTest::newRow("a_max keeps the title") << int(CmdAmax) << "p_ax" << "Czekaj" << 162;
    }
    void opening_showsOnlyThePanelOfTheCommand()
    {
        QFETCH(int, command);
        QFETCH(QString, panel);
        QFETCH(QString, title);
        QFETCH(int, height);
        DialogFixture f;
        // Opening wait and hiding it first turns every row into a switch from another panel, which
        // checks that the earlier panel is hidden again.
        f.dialog.commandButton(CmdWaitMs);
        f.dialog.hide();
        f.dialog.commandButton(command);
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.visiblePanel()->objectName(), panel);
        // Every panel is placed at the same point, (1, 32).
        QCOMPARE(f.visiblePanel()->pos(), QPoint(1, 32));
        QCOMPARE(f.dialog.windowTitle(), title);
        QCOMPARE(f.dialog.size(), QSize(230, height));
        // Opening from a command button means appending: the command waits as pending in Append
        // mode.
        QCOMPARE(f.state.pendingCommand, command);
        QCOMPARE(f.state.mode, EditMode::Append);
        QVERIFY(f.dialog.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(f.dialog.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(f.dialog.objectName(), QStringLiteral("FParametrLiczbowy"));
    }

    void confirming_storesTheClampedValue_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stored");
        // Decimal values use a comma and are stored in thousandths, so -0,5 becomes -500; 2,3 is
        // expected as 2299, not 2300.
        QTest::newRow("v_min 2,3") << int(CmdVmin) << "num_vmin" << "2,3" << 0 << 2299;
        QTest::newRow("v_min negative") << int(CmdVmin) << "num_vmin" << "-4" << 0 << 0;
        // Values beyond a limit are clamped to it, with the same size for both signs: 99999
        // becomes 31234740 and -40000 becomes -31234740 for v_dest.
        QTest::newRow("v_max 99 999") << int(CmdVmax) << "num_vmax" << "99999" << 0 << 31234740;
        QTest::newRow("v_dest below the limit") << int(CmdVdest) << "num_vdest" << "-40000" << 0 << -31234740;
        QTest::newRow("v_dest -0,5") << int(CmdVdest) << "num_vdest" << "-0,5" << 0 << -500;
        QTest::newRow("a_max above the limit") << int(CmdAmax) << "num_amax" << "600000" << 0 << 543263812;
        QTest::newRow("go_to -9 000 000") << int(CmdGoTo) << "num_xdest" << "-9000000" << 0 << -8388607;
        QTest::newRow("wait 90 000 000") << int(CmdWaitMs) << "num_wait" << "90000000" << 0 << 86400000;
        QTest::newRow("counter 70 000") << int(CmdCounter) << "num_count" << "70000" << 0 << 65535;
        // Jump targets are checked against count: with 5 commands, a jump to 9 is clamped to 5,
        // while 6 is kept because the appended jump makes the program six lines long.
        QTest::newRow("jump 9 with 5") << int(CmdJumpLine) << "num_line" << "9" << 5 << 5;
        QTest::newRow("jump 6 with 5") << int(CmdJumpLine) << "num_line" << "6" << 5 << 6;
        QTest::newRow("counter jump 9 with 5") << int(CmdCounterJump) << "num_jump_line" << "9" << 5 << 5;
        QTest::newRow("input jump 3 with 5") << int(CmdInputJump) << "num_line_in" << "3" << 5 << 3;
    }
    void confirming_storesTheClampedValue()
    {
        QFETCH(int, command);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, count);
        QFETCH(int, stored);
        DialogFixture f;
        // fill(count) appends count commands before the dialog opens, so the new record becomes
        // line count.
        f.fill(count);
        f.dialog.commandButton(command);
        QVERIFY(f.dialog.isVisible());
        f.type(field, typed);
        f.click(confirmButtonOf(command));

        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.buffer.commandCount(), count + 1);
        QCOMPARE(f.last().type(), command);
        QCOMPARE(f.last().valueA(), stored);
        // Per-motor commands are expected on motor 1, all others on ControllerMotor.
        const bool perMotor = ProgramEditor::kindOf(command) == ProgramEditor::CommandKind::PerMotor;
        QCOMPARE(f.last().motor(), perMotor ? 1 : ControllerMotor);
        // The host's printed counter must rise exactly once for the one accepted confirmation.
        QCOMPARE(f.host.printed, 1);
        QCOMPARE(f.find<QLineEdit>(field)->text(), typed); // the field keeps what was typed
    }

    void confirming_refusesTextThatIsNoNumber_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        // A point is no decimal separator, whole-number fields refuse decimals, an empty field is
        // refused, and jump targets below 1 are refused.
        QTest::newRow("v_max with a point") << int(CmdVmax) << "num_vmax" << "2.5";
        QTest::newRow("v_min letters") << int(CmdVmin) << "num_vmin" << "abc";
        QTest::newRow("go_to decimal") << int(CmdGoTo) << "num_xdest" << "1,5";
        QTest::newRow("wait empty") << int(CmdWaitMs) << "num_wait" << "";
        QTest::newRow("jump 0") << int(CmdJumpLine) << "num_line" << "0";
        QTest::newRow("jump -3") << int(CmdJumpLine) << "num_line" << "-3";
        QTest::newRow("counter jump 0") << int(CmdCounterJump) << "num_jump_line" << "0";
        QTest::newRow("input jump -1") << int(CmdInputJump) << "num_line_in" << "-1";
    }
    void confirming_refusesTextThatIsNoNumber()
    {
        QFETCH(int, command);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        DialogFixture f;
        f.fill(5);
        f.dialog.commandButton(command);
        f.type(field, typed);
        f.click(confirmButtonOf(command));

        // A refused value keeps the dialog open, marks the field, writes no record and prints
        // nothing.
        QVERIFY(f.dialog.isVisible());
        QVERIFY(f.isSalmon(field));
        QCOMPARE(f.buffer.commandCount(), 5);
        QCOMPARE(f.host.printed, 0);

        // Typing restores the background; a good value then goes through.
        f.type(field, QStringLiteral("2"));
        QVERIFY(!f.isSalmon(field));
        f.click(confirmButtonOf(command));
        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.buffer.commandCount(), 6);
    }

    void home_rewritesBothFieldsWithTheClampedSpeeds()
    {
        DialogFixture f;
        f.host.motors = {false, true, true};
        f.dialog.commandButton(CmdHome);
        f.type(QStringLiteral("num_home_v1"), QStringLiteral("99999"));
        f.type(QStringLiteral("num_home_v2"), QStringLiteral("x"));
        f.click(QStringLiteral("SetHomeButton"));
        // Only the field that failed is marked; 99999 is out of range but still a number, so it is
        // not refused.
        QVERIFY(f.isSalmon(QStringLiteral("num_home_v2")));
        QVERIFY(!f.isSalmon(QStringLiteral("num_home_v1")));
        QCOMPARE(f.buffer.commandCount(), 0);

        f.type(QStringLiteral("num_home_v2"), QStringLiteral("-1"));
        f.click(QStringLiteral("SetHomeButton"));
        // A valid confirmation rewrites both fields with the clamped values: 99999 shows the limit
        // in full precision, and -1 becomes 0.
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("num_home_v1"))->text(), QStringLiteral("31234,740234375"));
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("num_home_v2"))->text(), QStringLiteral("0"));
        QCOMPARE(f.buffer.commandCount(), 2);
        QCOMPARE(f.buffer.record(0).motor(), 2);
        QCOMPARE(f.buffer.record(1).motor(), 3);
        // Value A of the second record holds the first speed in thousandths, and value B holds the
        // second speed clamped to 0.
        QCOMPARE(f.buffer.readValueA(1), 31234740);
        QCOMPARE(f.buffer.readValueB(1), 0);
    }

    void driver_clampsRewritesAndStoresTheConfiguration_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("mot");
        QTest::addColumn<int>("division");
        QTest::addColumn<int>("steps");
        // Division and motor steps are clamped and written back into the fields: 0 becomes 1 in
        // both, 300 becomes 256 and 5000 becomes 1600.
        QTest::newRow("0 and 5000") << "0" << "5000" << 1 << 1600;
        QTest::newRow("300 and 0") << "300" << "0" << 256 << 1;
        QTest::newRow("16 and 400") << "16" << "400" << 16 << 400;
    }
    void driver_clampsRewritesAndStoresTheConfiguration()
    {
        QFETCH(QString, step);
        QFETCH(QString, mot);
        QFETCH(int, division);
        QFETCH(int, steps);
        DialogFixture f;
        f.host.motors = {false, true, false};
        // configs is indexed from 0, so configs[1] belongs to motor 2, the only ticked motor, and
        // its values fill the fields on opening.
        f.configs[1] = MotorConfig{32, 400};
        f.dialog.commandButton(CmdDriver);
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("num_step"))->text(), QStringLiteral("32"));
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("num_mot"))->text(), QStringLiteral("400"));
        // When the panel is opened from a command, the motor radio buttons and their labels are
        // hidden and the ticked motors pick the target.
        QVERIFY(f.find(QStringLiteral("m1_c"))->isHidden());
        QVERIFY(f.find(QStringLiteral("l1"))->isHidden());
        f.type(QStringLiteral("num_step"), step);
        f.type(QStringLiteral("num_mot"), mot);
        // Right is chosen, which the record stores as 0 in parameter 1; the edit test shows Left
        // as 1.
        f.click(QStringLiteral("Right"));
        f.click(QStringLiteral("SetDriverButton"));

        QCOMPARE(f.find<QLineEdit>(QStringLiteral("num_step"))->text(), QString::number(division));
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("num_mot"))->text(), QString::number(steps));
        // Confirming updates motor 2's configuration and appends a driver record; motor 1 keeps
        // its default config, and the host refreshes its labels once.
        QCOMPARE(f.configs[1], (MotorConfig{division, steps}));
        QCOMPARE(f.configs[0], MotorConfig{});
        QCOMPARE(f.host.labelsRefreshed, 1);
        QCOMPARE(f.buffer.commandCount(), 1);
        const CommandRecord r = f.buffer.record(0);
        QCOMPARE(r.type(), CmdDriver);
        QCOMPARE(r.motor(), 2);
        QCOMPARE(r.p(1), 0);
        QCOMPARE(r.p(2), 1);
        // The division is split into a high byte in parameter 3 and a low byte in parameter 4, so
        // 256 is 1 and 0 while 16 is 0 and 16.
        QCOMPARE(r.p(3) * 256 + r.p(4), division);
        QCOMPARE(r.valueB(), steps);
        QVERIFY(!f.dialog.isVisible());
    }

    void driver_withNoMotorTickedDoesNotOpen()
    {
        DialogFixture f;
        f.host.motors = {false, false, false};
        f.dialog.commandButton(CmdDriver);
        // With no motor ticked, neither the command button nor the insert menu opens the driver
        // panel.
        QVERIFY(!f.dialog.isVisible());
        f.dialog.insertMenuItem(CmdDriver, 0);
        QVERIFY(!f.dialog.isVisible());
    }

    void directConfiguration_setsTheMotorAndStaysOpen()
    {
        DialogFixture f;
        f.fill(999); // a full program does not stop it
        f.host.motors = {true, true, true};
        f.configs[2] = MotorConfig{64, 1000};
        f.click(QStringLiteral("l3")); // hidden, but the label still chooses its radio button
        // Direct configuration opens whatever the program holds and uses DirectConfig mode; it
        // shows the motor choice and fills the fields from the chosen motor 3.
        f.dialog.openDirectConfiguration();
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.state.mode, EditMode::DirectConfig);
        QVERIFY(f.find<QRadioButton>(QStringLiteral("m3_c"))->isChecked());
        QVERIFY(!f.find(QStringLiteral("l1"))->isHidden());
        QVERIFY(!f.find(QStringLiteral("m1_c"))->isHidden());
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("num_step"))->text(), QStringLiteral("64"));

        // Clicking a label picks its radio button, which switches the target to motor 2.
        f.click(QStringLiteral("l2"));
        QVERIFY(f.find<QRadioButton>(QStringLiteral("m2_c"))->isChecked());
        f.type(QStringLiteral("num_step"), QStringLiteral("4"));
        f.type(QStringLiteral("num_mot"), QStringLiteral("9999"));
        // A status pushed beforehand is expected in warning1 after confirming, and the
        // confirmation message in warning2.
        f.host.shell.pushStatus(QStringLiteral("wcześniej"));
        // Return in the steps field confirms directly.
        QTest::keyClick(f.find(QStringLiteral("num_mot")), Qt::Key_Return);

        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.host.warning1, QStringLiteral("wcześniej"));
        QCOMPARE(f.host.warning2, QStringLiteral("Parametry silników zostały ustawione"));
        // Only motor 2 changes, with 9999 clamped to 1600; no record is written, nothing is
        // printed, and the dialog stays open.
        QCOMPARE(f.configs[1], (MotorConfig{4, 1600}));
        QCOMPARE(f.configs[0], MotorConfig{});
        QCOMPARE(f.configs[2], (MotorConfig{64, 1000}));
        QCOMPARE(f.host.labelsRefreshed, 1);
        QCOMPARE(f.host.printed, 0);
        QCOMPARE(f.buffer.commandCount(), 999);
    }

    void outputs_oneRecordPerChosenOutput()
    {
        DialogFixture f;
        f.dialog.commandButton(CmdSetOut);
        // An output's state box is disabled until that output is chosen.
        QVERIFY(!f.find(QStringLiteral("w2o"))->isEnabled());
        f.click(QStringLiteral("w2"));
        f.click(QStringLiteral("w8"));
        QVERIFY(f.find(QStringLiteral("w2o"))->isEnabled());
        f.click(QStringLiteral("w8o"));
        // The state box caption follows its check: On when ticked, Off otherwise.
        QCOMPARE(f.find<QCheckBox>(QStringLiteral("w8o"))->text(), QStringLiteral("On"));
        QCOMPARE(f.find<QCheckBox>(QStringLiteral("w2o"))->text(), QStringLiteral("Off"));
        f.click(QStringLiteral("SetOutButton"));

        // One record per chosen output, in output order, with the output number in parameter 1 and
        // its state in parameter 2.
        QCOMPARE(f.buffer.commandCount(), 2);
        QCOMPARE(f.buffer.record(0).type(), CmdSetOut);
        QCOMPARE(f.buffer.record(0).motor(), ControllerMotor);
        QCOMPARE(f.buffer.record(0).p(1), 2);
        QCOMPARE(f.buffer.record(0).p(2), 0);
        QCOMPARE(f.buffer.record(1).p(1), 8);
        QCOMPARE(f.buffer.record(1).p(2), 1);
        QVERIFY(!f.dialog.isVisible());
    }

    void outputs_capacityCheckedAgainAtConfirmation()
    {
        DialogFixture f;
        // With 998 commands, two outputs would pass the full program of 999, so the confirmation
        // is refused with the counter warning and the dialog stays open; once output 1 is
        // unticked, the single record for output 9 fits.
        f.fill(998);
        f.dialog.commandButton(CmdSetOut);
        QVERIFY(f.dialog.isVisible());
        f.click(QStringLiteral("w1"));
        f.click(QStringLiteral("w9"));
        f.click(QStringLiteral("SetOutButton"));
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.buffer.commandCount(), 998);
        QCOMPARE(f.host.warning2, QStringLiteral("Przekroczono licznik programu"));
        f.click(QStringLiteral("w1"));
        f.click(QStringLiteral("SetOutButton"));
        QCOMPARE(f.buffer.commandCount(), 999);
        QCOMPARE(f.last().p(1), 9);
    }

    void capacity_refusedPanelDoesNotOpen()
    {
        DialogFixture f;
        // With 997 commands and three motors ticked, a per-motor v_max would add three records, so
        // the panel does not open; with two motors it fits exactly.
        f.fill(997);
        f.host.motors = {true, true, true};
        f.dialog.commandButton(CmdVmax);
        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.host.warning2, QStringLiteral("Przekroczono licznik programu"));
        f.host.motors = {true, true, false};
        f.dialog.commandButton(CmdVmax);
        QVERIFY(f.dialog.isVisible());
    }

    void message_storesSevenBytesOfCodePage1250()
    {
        DialogFixture f;
        f.dialog.commandButton(CmdPrintUsb);
        f.type(QStringLiteral("num_kom"), QStringLiteral("Zażółć12"));
        // The field holds at most seven characters, so the eighth typed character is dropped.
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("num_kom"))->text(), QStringLiteral("Zażółć1"));
        f.click(QStringLiteral("SetMessageButton"));
        const CommandRecord r = f.last();
        QCOMPARE(r.type(), CmdPrintUsb);
        QCOMPARE(r.p(1), 7);
        // The seven bytes the record must hold, in code page 1250, after a length byte of 7 in
        // parameter 1.
        const QByteArray expected("Za\xBF\xF3\xB3\xE6" "1");
        for (int i = 0; i < 7; ++i)
            QCOMPARE(r.p(2 + i), std::uint8_t(expected[i]));

        // An empty message is a message of length 0.
        f.dialog.commandButton(CmdPrintUsb);
        f.type(QStringLiteral("num_kom"), QString());
        f.click(QStringLiteral("SetMessageButton"));
        QCOMPARE(f.last().p(1), 0);
    }

    void switches_storeTheirState()
    {
        DialogFixture f;
        f.dialog.commandButton(CmdEnable);
        // Ticking the switch sets its caption to On, and the record stores 1 in parameter 1.
        f.click(QStringLiteral("enable"));
        QCOMPARE(f.find<QCheckBox>(QStringLiteral("enable"))->text(), QStringLiteral("On"));
        f.click(QStringLiteral("SetEnableButton"));
        f.dialog.commandButton(CmdSetUsb);
        // The usb switch is confirmed unticked, so 0 is stored.
        f.click(QStringLiteral("SetUsbButton"));
        f.dialog.commandButton(CmdInputJump);
        f.type(QStringLiteral("num_line_in"), QStringLiteral("1"));
        // Combo index 3 is stored as input 4 in parameter 5, and the ticked in_ch box as 1 in
        // parameter 6.
        f.find<QComboBox>(QStringLiteral("input"))->setCurrentIndex(3);
        f.click(QStringLiteral("in_ch"));
        f.click(QStringLiteral("SetJumpInputButton"));

        QCOMPARE(f.buffer.commandCount(), 3);
        QCOMPARE(f.buffer.record(0).type(), CmdEnable);
        QCOMPARE(f.buffer.record(0).p(1), 1);
        QCOMPARE(f.buffer.record(1).type(), CmdSetUsb);
        QCOMPARE(f.buffer.record(1).p(1), 0);
        QCOMPARE(f.buffer.record(2).type(), CmdInputJump);
        QCOMPARE(f.buffer.record(2).valueA(), 1);
        QCOMPARE(f.buffer.record(2).p(5), 4);
        QCOMPARE(f.buffer.record(2).p(6), 1);
    }

    void insert_jumpTypedAsBeforeTheInsertion()
    {
        DialogFixture f;
        f.fill(5);
        // A jump inserted at index 2 among five lines: the target typed as 4, numbered as before
        // the insertion, is stored as 5 because the new record pushes that line down; the
        // selection ends at 3.
        f.dialog.insertMenuItem(CmdJumpLine, 2);
        f.type(QStringLiteral("num_line"), QStringLiteral("4"));
        f.click(QStringLiteral("SetJumpLineButton"));
        QCOMPARE(f.buffer.commandCount(), 6);
        QCOMPARE(f.buffer.record(2).type(), CmdJumpLine);
        QCOMPARE(f.buffer.readValueA(2), 5);
        QCOMPARE(f.state.selectedLine, 3);
    }

    void keys_enterConfirmsThePendingPanelAndEscapeHides()
    {
        DialogFixture f;
        f.dialog.commandButton(CmdVmax);
        f.type(QStringLiteral("num_vmax"), QStringLiteral("1,5"));
        // Escape hides the dialog and stores nothing, although 1,5 was typed.
        QTest::keyClick(f.find(QStringLiteral("num_vmax")), Qt::Key_Escape);
        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.buffer.commandCount(), 0);

        f.dialog.commandButton(CmdVmax);
        // Reopening keeps the field's text, so Enter alone confirms the earlier 1,5 as 1500.
        QTest::keyClick(f.find(QStringLiteral("num_vmax")), Qt::Key_Enter);
        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.buffer.commandCount(), 1);
        QCOMPARE(f.last().valueA(), 1500);

        f.dialog.commandButton(CmdWaitMs);
        f.type(QStringLiteral("num_wait"), QStringLiteral("250"));
        // Return on the confirm button confirms as well.
        QTest::keyClick(f.find(QStringLiteral("SetWaitButton")), Qt::Key_Return);
        QCOMPARE(f.last().valueA(), 250);
    }

    void keys_enterDoesNothingForCommandsWithoutConfirmation_data()
    {
        QTest::addColumn<int>("pending");
        QTest::newRow("end") << int(CmdEnd);
        QTest::newRow("brake") << int(CmdBrake);
        QTest::newRow("stop") << int(CmdStop);
        QTest::newRow("clear_motor") << int(CmdClearMotor);
    }
    void keys_enterDoesNothingForCommandsWithoutConfirmation()
    {
        QFETCH(int, pending);
        DialogFixture f;
        // A clear_motor record with motor 1 ticked is opened for editing; each row then forces a
        // pending command that has no Enter confirmation.
        f.add(CmdClearMotor, ControllerMotor, 0x01010000);
        QVERIFY(f.dialog.editLine(0));
        f.click(QStringLiteral("m1"));
        f.state.pendingCommand = pending;
        // Return must neither close the dialog nor rewrite the record, so parameter 1 keeps 1
        // although m1 was clicked.
        QTest::keyClick(f.find(QStringLiteral("m1")), Qt::Key_Return);
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.buffer.commandCount(), 1);
        QCOMPARE(f.buffer.record(0).p(1), 1);
    }

    // Each record type fills the controls of its panel.
    void edit_fillsThePanelFromTheRecord_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QStringList>("shown"); // control=text, or control=1/0 for boxes
        // Builds the ten record bytes: type, motor, then parameters from byte 2. Values are laid
        // out high byte first, so 05 DC is 1500, shown as 1,50, and FF FF FF 06 is -250, shown as
        // -0,25.
        auto rec = [](int type, int motor, std::initializer_list<int> p) {
            QByteArray b(10, '\0');
            b[0] = char(type);
            b[1] = char(motor);
            int i = 2;
            for (int v : p)
                b[i++] = char(v);
            return b;
        };
        QTest::newRow("v_min") << rec(1, 1, {0, 0, 0x05, 0xDC}) << "p_vi" << QStringList{"num_vmin=1,50"};
        QTest::newRow("v_max") << rec(2, 2, {0, 0, 0x08, 0xFB}) << "p_vx" << QStringList{"num_vmax=2,30"};
        QTest::newRow("v_dest") << rec(3, 3, {0xFF, 0xFF, 0xFF, 0x06}) << "p_vt" << QStringList{"num_vdest=-0,25"};
        QTest::newRow("a_max") << rec(4, 1, {0, 0, 0x27, 0x10}) << "p_ax" << QStringList{"num_amax=10,00"};
        QTest::newRow("enable") << rec(5, 4, {1}) << "p_en" << QStringList{"enable=1"};
        QTest::newRow("wait") << rec(6, 4, {0, 0, 0x03, 0xE8}) << "p_w" << QStringList{"num_wait=1000"};
        QTest::newRow("jump") << rec(7, 4, {0, 0, 0, 3}) << "p_jl" << QStringList{"num_line=3"};
        QTest::newRow("go_to") << rec(8, 2, {0xFF, 0xFF, 0xFF, 0x9C}) << "p_xt" << QStringList{"num_xdest=-100"};
        QTest::newRow("home") << rec(9, 1, {0, 0, 0x05, 0xDC, 0, 0, 0, 0xFA}) << "p_h"
                              << QStringList{"num_home_v1=1,50", "num_home_v2=0,25"};
        QTest::newRow("counter") << rec(13, 4, {0, 0, 0, 12}) << "p_lp" << QStringList{"num_count=12"};
        QTest::newRow("counter jump") << rec(14, 4, {0, 0, 0, 2}) << "p_jp" << QStringList{"num_jump_line=2"};
        // Set-output records open the single-output panel, where the number picks the name text
        // shown and the state fills wxo.
        QTest::newRow("output 3") << rec(15, 4, {3, 1}) << "p_edit_out"
                                  << QStringList{"input_number=Wyjście 3", "wxo=1"};
        QTest::newRow("relay 2") << rec(15, 4, {9, 0}) << "p_edit_out"
                                 << QStringList{"input_number=Przekaźnik 2", "wxo=0"};
        QTest::newRow("input jump") << rec(16, 4, {0, 0, 0, 4, 6, 1}) << "p_ji"
                                    << QStringList{"num_line_in=4", "input=Wejście 6", "in_ch=1"};
        // Driver parameter 1 set selects Left, parameters 3 and 4 give division 16, and the last
        // two bytes 0x0190 give 400 steps.
        QTest::newRow("driver") << rec(17, 2, {1, 0, 0, 16, 0, 0, 0x01, 0x90}) << "p_ster"
                                << QStringList{"num_step=16", "num_mot=400", "Left=1", "Right=0"};
        QTest::newRow("usb") << rec(18, 4, {1}) << "p_usb" << QStringList{"usb=1"};
        QTest::newRow("message") << rec(19, 4, {3, 'A', 0xB9, 'B'}) << "p_kom" << QStringList{"num_kom=AąB"};
        QTest::newRow("wait_motor") << rec(20, 4, {1, 0, 1}) << "p_m" << QStringList{"m1=1", "m2=0", "m3=1"};
        QTest::newRow("clear_motor") << rec(22, 4, {0, 1, 0}) << "p_m" << QStringList{"m1=0", "m2=1", "m3=0"};
    }
    void edit_fillsThePanelFromTheRecord()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, panel);
        QFETCH(QStringList, shown);
        DialogFixture f;
        f.fill(3);
        f.buffer.setCommandCount(4);
        for (int b = 0; b < 10; ++b)
            f.buffer.setByteAt(3, b, std::uint8_t(record[b]));
        f.fill(1);
        // No motor is ticked, yet editing still has to open.
        f.host.motors = {false, false, false};

        QVERIFY(f.dialog.editLine(3));
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.state.mode, EditMode::Edit);
        QCOMPARE(f.state.selectedLine, 3);
        QCOMPARE(f.visiblePanel()->objectName(), panel);
        for (const QString &entry : shown) {
            const QString name = entry.section(QLatin1Char('='), 0, 0);
            const QString value = entry.section(QLatin1Char('='), 1);
            QWidget *w = f.find(name);
            // Each expectation is checked by control kind: line edit text, check box state, label
            // text or combo text.
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                QCOMPARE(edit->text(), value);
            else if (auto *box = qobject_cast<QCheckBox *>(w))
                QCOMPARE(box->isChecked(), value == QLatin1String("1"));
            else if (auto *label = qobject_cast<QLabel *>(w))
                QCOMPARE(label->text(), value);
            else if (auto *combo = qobject_cast<QComboBox *>(w))
                QCOMPARE(combo->currentText(), value);
        }
        // The driver panel opened for editing also hides the motor choice.
        if (panel == QLatin1String("p_ster"))
            QVERIFY(f.find(QStringLiteral("m1_c"))->isHidden());
        if (record[0] == char(CmdClearMotor))
            QCOMPARE(f.dialog.windowTitle(), QStringLiteral("Zeru licznik pozycji"));

        // Confirming unchanged rewrites the same record in place.
        const CommandRecord before = f.buffer.record(3);
        if (f.state.pendingCommand == CmdClearMotor)
            f.click(QStringLiteral("SetWaitMottor")); // Enter does not confirm it
        else
            f.dialog.confirm(f.state.pendingCommand);
        QVERIFY(!f.dialog.isVisible());
        // The count stays 5 and record 3 is unchanged byte for byte, so the shown text parses back
        // to the stored values.
        QCOMPARE(f.buffer.commandCount(), 5);
        QCOMPARE(f.buffer.record(3), before);
    }

    void edit_overwritesOnlyTheParameters()
    {
        DialogFixture f;
        f.fill(999);
        // 999 commands are cut to 998, then a v_max for motor 3 makes 999 again, a full program.
        f.buffer.setCommandCount(998);
        f.add(CmdVmax, 3, 1000);
        f.host.motors = {true, true, false};
        QVERIFY(f.dialog.editLine(998)); // no capacity check in Edit
        f.type(QStringLiteral("num_vmax"), QStringLiteral("7"));
        f.click(QStringLiteral("SetVmaxButton"));
        QCOMPARE(f.buffer.commandCount(), 999);
        // Editing keeps the record's motor 3 although only motors 1 and 2 are ticked, and 7 is
        // stored as 7000.
        QCOMPARE(f.buffer.record(998).motor(), 3);
        QCOMPARE(f.buffer.readValueA(998), 7000);

        QVERIFY(!f.dialog.editLine(999)); // the empty line below the last command
        QVERIFY(!f.dialog.isVisible());
    }

    // The dialog stays usable beside the listing; a press on another line
    // while an edit panel is open must not pour its values into a record of
    // another kind.
    void edit_writesNothingWhenTheSelectedLineNowHoldsAnotherCommand()
    {
        DialogFixture f;
        f.add(CmdVmax, 1, 1000);
        f.add(CmdDriver, 1, 0x01000010);
        f.buffer.writeValueB(1, 200);
        f.add(CmdVmax, 2, 3000);
        const CommandRecord driver = f.buffer.record(1);
        QVERIFY(f.dialog.editLine(0));
        f.type(QStringLiteral("num_vmax"), QStringLiteral("9"));
        f.state.selectedLine = 1; // the operator pressed the drv line
        f.click(QStringLiteral("SetVmaxButton"));
        QCOMPARE(f.buffer.record(1), driver);
        QCOMPARE(f.buffer.readValueA(0), 1000);

        QVERIFY(f.dialog.editLine(0));
        f.type(QStringLiteral("num_vmax"), QStringLiteral("9"));
        f.state.selectedLine = 2; // another v_max: that one is changed
        f.click(QStringLiteral("SetVmaxButton"));
        QCOMPARE(f.buffer.readValueA(2), 9000);
        QCOMPARE(f.buffer.record(2).motor(), 2);

        f.state.selectedLine = 7; // past the end after a deletion
        f.state.mode = EditMode::Edit;
        // A direct write in Edit mode on a line past the end adds nothing.
        f.editor.writeRecord(CmdVmax, 1, RecordParams().valueA(5));
        QCOMPARE(f.buffer.commandCount(), 3);
    }

    void edit_oneOutputChangesItsState()
    {
        DialogFixture f;
        // 0x08010000 puts output 8 in parameter 1 and state 1 in parameter 2; editing opens the
        // single-output command with its own title.
        f.add(CmdSetOut, ControllerMotor, 0x08010000);
        QVERIFY(f.dialog.editLine(0));
        QCOMPARE(f.state.pendingCommand, int(CmdEditOneOutput));
        QCOMPARE(f.dialog.windowTitle(), QStringLiteral("Edytuj wyjścia"));
        f.click(QStringLiteral("wxo"));
        // Clicking wxo flips the state and Enter confirms: output 8 stays, and its state becomes
        // 0.
        QTest::keyClick(f.find(QStringLiteral("wxo")), Qt::Key_Enter);
        QCOMPARE(f.buffer.record(0).p(1), 8);
        QCOMPARE(f.buffer.record(0).p(2), 0);
        QVERIFY(!f.dialog.isVisible());
    }

    void edit_waitMotorWithNoMotorDeletesTheLine()
    {
        DialogFixture f;
        f.add(CmdJumpLine, ControllerMotor, 2);
        f.add(CmdWaitMotor, ControllerMotor, 0x01000000);
        f.add(CmdEnd, ControllerMotor, 0);
        // Unticking the only motor of the wait_motor line and confirming asks one yes/no question
        // and deletes the line; the End line moves up, and the jump's value A is expected to drop
        // from 2 to 1.
        QVERIFY(f.dialog.editLine(1));
        f.click(QStringLiteral("m1"));
        f.host.scripted.yesNoAnswers.push_back(true);
        f.click(QStringLiteral("SetWaitMottor"));
        QCOMPARE(f.host.scripted.asked.size(), 1);
        QCOMPARE(f.buffer.commandCount(), 2);
        QCOMPARE(f.buffer.record(1).type(), CmdEnd);
        QCOMPARE(f.buffer.readValueA(0), 1);
        QVERIFY(!f.dialog.isVisible());
    }

    void background_picturesDragTheWindow()
    {
        DialogFixture f;
        // Nineteen labels named Image1 to Image19 must exist.
        for (int i = 1; i <= 19; ++i)
            QVERIFY2(f.dialog.findChild<QLabel *>(QStringLiteral("Image%1").arg(i)), qPrintable(QString::number(i)));
        // These buttons carry tool tips, which also serve as their accessible names.
        for (const char *name : {"SetVminButton", "p_vi_close"}) {
            auto *button = f.find<QPushButton>(QLatin1String(name));
            QVERIFY(!button->toolTip().isEmpty());
            QCOMPARE(button->accessibleName(), button->toolTip());
        }
        f.dialog.commandButton(CmdVmin);
        // The panel's close button hides the dialog.
        f.click(QStringLiteral("p_vi_close"));
        QVERIFY(!f.dialog.isVisible());
    }
};

KV512_TEST_MAIN(ParameterDialogTest)
#include "tst_parameterdialog.moc"
