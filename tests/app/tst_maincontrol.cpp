// The right-hand column of the station on the fake driver: the control
// dialog, the outputs window and the two views, as the operator uses them.

#include "TestMain.h"

#include "LinkedStation.h"
#include "app/Main.h"
#include "app/MainControl.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "control/Podgladsilniki.h"
#include "control/Podgladwejscia.h"
#include "control/StatusMonitors.h"
#include "control/Sterowanie.h"
#include "control/Wyjscia.h"
#include "link/FakeD2xx.h"
#include "link/UsbLink.h"
#include "program/Predkoscminimalna.h"
#include "protocol/FrameCodec.h"
#include "protocol/MessageCodes.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

using namespace kv512;
using d2xx::FakeD2xx;
using Bytes = std::vector<std::uint8_t>;
using Frame = std::pair<int, Bytes>;

Q_DECLARE_METATYPE(Frame)

namespace {

const QString NoLink = QStringLiteral("Brak połączenia z urządzeniem");

// Gives the tests access to the four windows owned by main(). It also adds helpers to push device
// frames into the fake driver and to split the driver's recorded writes back into frames.
struct ControlStation : LinkedStation
{
    TFSterowanie &control() { return *main().FSterowanie; }
    TFWyjscia &outputs() { return *main().FWyjscia; }
    TFPodgladSilniki &motorView() { return *main().FPodgladSilniki; }
    TFPodgladWejscia &ioView() { return *main().FPodgladWejscia; }

    // Encodes a frame with the given running flag and feeds it to the fake driver. It then waits
    // until the station has read every pending byte, so the reply handlers have run before the
    // caller asserts. Only the program-running test passes a running flag of 1.
    void receive(std::uint8_t code, const Bytes &payload, std::uint8_t running = 0)
    {
        fake->feed(frame::encode(code, running, payload));
        QTRY_COMPARE(fake->pendingBytes(), std::size_t(0));
    }
    // Frames the station wrote, as (code, payload); resends included.
    std::vector<Frame> sent(int code = -1) const
    {
        std::vector<Frame> frames;
        for (const Bytes &w : fake->writes()) {
            if (w.size() < 9)
                continue;
            const std::size_t length = std::size_t(w[3] * 256 + w[4]);
            if (code < 0 || w[5] == code)
                frames.emplace_back(w[5], Bytes(w.begin() + 7, w.begin() + 7 + std::ptrdiff_t(length - 2)));
        }
        return frames;
    }
};

// Builds an 18-byte IO-state payload with byte 0 set to 4. Each listed index k sets byte k to 1,
// so the indices must lie below 18. In the tests, byte k lights lamp k.
Bytes ioReply(std::initializer_list<int> lit)
{
    Bytes p(18, 0);
    p[0] = 4;
    for (int k : lit)
        p[std::size_t(k)] = 1;
    return p;
}

} // namespace

class MainControlTest : public QObject
{
    Q_OBJECT

    ControlStation s;

    // Looks the button up by object name in the main window. It returns null for a name that no
    // QPushButton has.
    QPushButton *button(const char *name) { return s.main().findChild<QPushButton *>(QLatin1String(name)); }

private slots:
    void init() { s.start(); }
    void cleanup() { s.stop(); }

    // --- opening ---------------------------------------------------------

    void buttonsNeedingTheLink_refuseWhenItIsDown_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *b : {"SetConfigButton", "SetModeButton", "SetVminButton", "SetVmaxButton", "SetAmaxButton",
                              "SetVdestButton", "SetXdestButton", "SetOutputButton", "ViweMotorButton", "WiewIoButton"})
            QTest::newRow(b) << QString::fromLatin1(b);
    }
    // No connect() happens here, so the link is down. The click must put NoLink in Warning2, keep
    // Warning1 at "...", leave all five windows hidden and write nothing.
    void buttonsNeedingTheLink_refuseWhenItIsDown()
    {
        QFETCH(QString, name);
        button(name.toLatin1().constData())->click();
        QCOMPARE(s.main().Warning2->text(), NoLink);
        QCOMPARE(s.main().Warning1->text(), QStringLiteral("..."));
        for (QWidget *w : {static_cast<QWidget *>(&s.control()), static_cast<QWidget *>(&s.outputs()),
                           static_cast<QWidget *>(&s.motorView()), static_cast<QWidget *>(&s.ioView()),
                           static_cast<QWidget *>(s.main().FParametrLiczbowy.get())})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
        QVERIFY(s.fake->writes().empty());
    }

    void directButton_opensTheDialogForItsSetting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("isMode");
        QTest::addColumn<bool>("jog");
        QTest::newRow("mode") << "SetModeButton" << "Tryb" << "" << true << false;
        QTest::newRow("vmin") << "SetVminButton" << "Prędkość minimalna" << "[obr/s]" << false << false;
        QTest::newRow("vmax") << "SetVmaxButton" << "Prędkość maksymalna" << "[obr/s]" << false << false;
        QTest::newRow("amax") << "SetAmaxButton" << "Przyspieszenie maksymalne" << "[obr/s^2]" << false << false;
        QTest::newRow("vdest") << "SetVdestButton" << "Prędkość zadana" << "[obr/s]" << false << false;
        QTest::newRow("xdest") << "SetXdestButton" << "Pozycja zadana" << "[kroków]" << false << true;
    }
    void directButton_opensTheDialogForItsSetting()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, unit);
        QFETCH(bool, isMode);
        QFETCH(bool, jog);
        // The link has to be up, or the button would only show the NoLink warning.
        s.connect();
        TFSterowanie &c = s.control();
        // Whatever was open before makes way.
        s.main().FParametrLiczbowy->show();
        s.outputs().show();
        // The stale number and the checked second motor let the test see that numeric settings
        // clear the field while the motor choice survives.
        c.number->setText(QStringLiteral("old"));
        c.m2_check->setChecked(true);

        button(name.toLatin1().constData())->click();
        QVERIFY(c.isVisible());
        QVERIFY(s.main().FParametrLiczbowy->isHidden());
        QVERIFY(s.outputs().isHidden());
        QCOMPARE(c.FormCaption->text(), caption);
        QCOMPARE(c.FormCaption->accessibleName(), caption);
        QCOMPARE(c.unit->text(), unit);
        QVERIFY(!c.unit->isHidden());
        // The mode list shows only for the mode setting and the number field for every other
        // setting. The jog controls (Up, Down and Inc) show only for the position setting.
        QCOMPARE(c.mode->isHidden(), !isMode);
        QCOMPARE(c.number->isHidden(), isMode);
        if (!isMode)
            QVERIFY(c.number->text().isEmpty());
        QCOMPARE(c.UpButton->isHidden(), !jog);
        QCOMPARE(c.DownButton->isHidden(), !jog);
        QCOMPARE(c.Inc->isHidden(), !jog);
        // The motor stays as the operator left it.
        QVERIFY(c.m2_check->isChecked());
        QVERIFY(s.fake->writes().empty());
    }

    void dialogDefaults()
    {
        TFSterowanie &c = s.control();
        // These are the defaults before any button is used: motor 1, mode Ramp, an increment list
        // of 1 to 1000 with 500 selected, and a fixed size of 300 by 160.
        QVERIFY(c.m1_check->isChecked());
        QCOMPARE(c.mode->currentText(), QStringLiteral("Ramp"));
        QCOMPARE(c.Inc->count(), 1000);
        QCOMPARE(c.Inc->itemText(0), QStringLiteral("1"));
        QCOMPARE(c.Inc->itemText(999), QStringLiteral("1000"));
        QCOMPARE(c.Inc->currentText(), QStringLiteral("500"));
        QCOMPARE(c.OkButton->toolTip(), QStringLiteral("Ustaw parametr"));
        QCOMPARE(c.SpeedButton1->toolTip(), QStringLiteral("Zamknij okno"));
        QCOMPARE(c.size(), QSize(300, 160));
    }

    // --- sending ---------------------------------------------------------

    void okAndEnter_sendTheValue_replyIsShown_data()
    {
        QTest::addColumn<bool>("enter");
        QTest::newRow("OkButton") << false;
        QTest::newRow("Enter") << true;
    }
    void okAndEnter_sendTheValue_replyIsShown()
    {
        QFETCH(bool, enter);
        s.connect();
        s.main().SetVdestButton->click();
        TFSterowanie &c = s.control();
        c.number->setText(QStringLiteral("10"));
        if (enter)
            QTest::keyClick(c.number, Qt::Key_Return);
        else
            c.OkButton->click();
        // The payload is the motor number followed by four bytes, big-endian. The dialog converts
        // the typed 10 to 0x0418 (1048) for motor 1 before sending, and the dialog stays open
        // after the send.
        QCOMPARE(s.sent(), (std::vector<Frame>{{MsgSetVdest, Bytes{1, 0x00, 0x00, 0x04, 0x18}}}));
        QVERIFY(c.isVisible());

        // The device's echo of the setting for motor 1 produces the confirmation that names motor
        // 1.
        s.receive(MsgSetVdest, Bytes{1, 0, 0, 0, 0});
        QCOMPARE(s.main().Warning2->text(), QStringLiteral("Prędkość zadana dla silnika 1 została ustawiona"));
    }

    void unreadableNumber_turnsTheFieldRed_sendsNothing_editRestores()
    {
        s.connect();
        s.main().SetVminButton->click();
        TFSterowanie &c = s.control();
        const QColor normal = c.number->palette().color(QPalette::Base);
        c.number->setText(QStringLiteral("1.5")); // a point where the comma belongs
        c.OkButton->click();
        // An unparsable value turns the field's Base colour to (253, 124, 102). Nothing is
        // written, the dialog stays open and the text is kept for correction.
        QCOMPARE(c.number->palette().color(QPalette::Base), QColor(253, 124, 102));
        QVERIFY(s.fake->writes().empty());
        QVERIFY(c.isVisible());
        QCOMPARE(c.number->text(), QStringLiteral("1.5"));

        // Any edit to the field restores the Base colour that was captured before the failed
        // attempt.
        QTest::keyClick(c.number, Qt::Key_Backspace);
        QCOMPARE(c.number->palette().color(QPalette::Base), normal);
    }

    void motorLabel_choosesTheMotor_jogSendsTheIncrement()
    {
        s.connect();
        s.main().SetXdestButton->click();
        TFSterowanie &c = s.control();
        // Clicking the motor's label selects that motor's check and clears the others, just as
        // clicking the check would.
        QTest::mouseClick(c.i3, Qt::LeftButton);
        QVERIFY(c.m3_check->isChecked());
        QVERIFY(!c.m1_check->isChecked());
        // Up sends the selected increment, which defaults to 500 (0x01F4). Index 9 selects item
        // "10", so Down then sends 10, and both frames start with motor 3.
        c.UpButton->click();
        c.Inc->setCurrentIndex(9);
        c.DownButton->click();
        QCOMPARE(s.sent(), (std::vector<Frame>{{MsgJogUp, Bytes{3, 0, 0, 0x01, 0xF4}},
                                               {MsgJogDown, Bytes{3, 0, 0, 0, 10}}}));
        s.receive(MsgJogDown, Bytes{3, 0, 0, 0, 0});
        QCOMPARE(s.main().Warning2->text(), QStringLiteral("Pozycja zadana dla silnika 3 została ustawiona"));
    }

    void modeSetting_sendsTheChosenMode()
    {
        s.connect();
        s.main().SetModeButton->click();
        TFSterowanie &c = s.control();
        // The payload is the motor (2) and then the mode's list index (2), followed by three zero
        // bytes.
        QTest::mouseClick(c.i2, Qt::LeftButton);
        c.mode->setCurrentIndex(2);
        c.OkButton->click();
        QCOMPARE(s.sent(), (std::vector<Frame>{{MsgSetMode, Bytes{2, 2, 0, 0, 0}}}));
    }

    void linkLostWhileOpen_sendsNothing_showsNothing()
    {
        s.connect();
        s.main().SetXdestButton->click();
        // The dialog stays open across the disconnect. The warnings are captured after it, so the
        // OK and Up clicks that follow must neither write frames nor change either line.
        s.main().DisconnectButton->click();
        const QString w1 = s.main().Warning1->text(), w2 = s.main().Warning2->text();
        TFSterowanie &c = s.control();
        QVERIFY(c.isVisible());
        c.number->setText(QStringLiteral("100"));
        c.OkButton->click();
        c.UpButton->click();
        QVERIFY(s.sent().empty());
        QCOMPARE(s.main().Warning1->text(), w1);
        QCOMPARE(s.main().Warning2->text(), w2);
    }

    void enterInTheIncrementList_choosesAnItem_sendsNothing()
    {
        s.connect();
        s.main().SetXdestButton->click();
        TFSterowanie &c = s.control();
        c.number->setText(QStringLiteral("100"));
        // Return inside the open popup only picks the item, moving 500 down to 501. It must not
        // act as the dialog's send.
        c.Inc->showPopup();
        QTest::keyClick(c.Inc->view(), Qt::Key_Down);
        QTest::keyClick(c.Inc->view(), Qt::Key_Return);
        QCOMPARE(c.Inc->currentText(), QStringLiteral("501"));
        QVERIFY(s.sent().empty());
        QVERIFY(c.isVisible());
    }

    void escHidesTheDialog()
    {
        s.connect();
        s.main().SetVmaxButton->click();
        QTest::keyClick(s.control().number, Qt::Key_Escape);
        QVERIFY(s.control().isHidden());
    }

    // --- motor data ------------------------------------------------------

    void setConfig_opensDirectConfiguration_andTheViewsUseTheNewData()
    {
        s.connect();
        s.main().SetXdestButton->click();
        s.outputs().show();
        // Opening the direct configuration hides the control dialog, the outputs window and the
        // jog controls, and switches the edit mode to DirectConfig.
        s.main().SetConfigButton->click();
        TFParametrLiczbowy *p = s.main().FParametrLiczbowy.get();
        QVERIFY(p->isVisible());
        QVERIFY(s.control().isHidden());
        QVERIFY(s.outputs().isHidden());
        QVERIFY(s.control().UpButton->isHidden() && s.control().DownButton->isHidden() && s.control().Inc->isHidden());
        QCOMPARE(int(s.main().edit.mode), int(EditMode::DirectConfig));

        // Picking motor 2 and entering 16 and 400 stores the pair in motorConfig[1], so the index
        // runs one below the motor number. Storing it writes nothing to the device.
        p->findChild<QRadioButton *>(QStringLiteral("m2_c"))->setChecked(true);
        p->findChild<QLineEdit *>(QStringLiteral("num_step"))->setText(QStringLiteral("16"));
        p->findChild<QLineEdit *>(QStringLiteral("num_mot"))->setText(QStringLiteral("400"));
        p->findChild<QPushButton *>(QStringLiteral("SetDriverButton"))->click();
        QCOMPARE(s.main().Warning2->text(), QStringLiteral("Parametry silników zostały ustawione"));
        QCOMPARE(s.main().motorConfig[1], (MotorConfig{16, 400}));
        QVERIFY(s.sent().empty());

        // The dialog's conversion for motor 2 follows: 2 rev/s is 838.
        s.main().SetVdestButton->click();
        QTest::mouseClick(s.control().i2, Qt::LeftButton);
        s.control().number->setText(QStringLiteral("2"));
        s.control().OkButton->click();
        // With motor 2 set to {16, 400}, the typed 2 is sent as 0x0346, which is 838.
        QCOMPARE(s.sent(), (std::vector<Frame>{{MsgSetVdest, Bytes{2, 0, 0, 0x03, 0x46}}}));
    }

    // --- outputs window --------------------------------------------------

    void setOutput_asksForTheIoState_andOpensTheWindow()
    {
        s.connect();
        s.control().show();
        s.main().SetOutputButton->click();
        // Opening the outputs window first asks for the IO state with the one-byte payload {4},
        // and it hides the control and configuration dialogs.
        QCOMPARE(s.sent(), (std::vector<Frame>{{MsgIoState, Bytes{4}}}));
        QVERIFY(s.outputs().isVisible());
        QVERIFY(s.control().isHidden());
        QVERIFY(s.main().FParametrLiczbowy->isHidden());
        // The reply lights the lamps, not the boxes.
        s.receive(MsgIoState, ioReply({3}));
        // The reply lights lamp 3 in the input view even though that view was never opened from
        // its button.
        QCOMPARE(s.ioView().lamp(3)->property("picture").toString(), QStringLiteral("ID_led_on"));
        QVERIFY(!s.outputs().io3->isChecked());
    }

    void outputs_oneMessagePerChange_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("box clicked") << "box";
        QTest::newRow("label clicked") << "label";
        QTest::newRow("space on the box") << "key";
    }
    void outputs_oneMessagePerChange()
    {
        QFETCH(QString, how);
        s.connect();
        s.main().SetOutputButton->click();
        // Clearing the writes drops the IO-state request, so only the output changes are compared.
        s.fake->clearWrites();
        TFWyjscia &w = s.outputs();
        // These are three ways of toggling the same output box: clicking the box, clicking its
        // label, or pressing Space while the box has focus.
        auto change = [&](int n) {
            if (how == QLatin1String("box"))
                QTest::mouseClick(w.box(n), Qt::LeftButton);
            else if (how == QLatin1String("label"))
                QTest::mouseClick(w.label(n), Qt::LeftButton);
            else
                QTest::keyClick(w.box(n), Qt::Key_Space);
        };
        change(8);
        change(8);
        change(9);
        // Each toggle writes exactly one frame {4, output, new state}, so output 8 goes on and
        // then off before output 9 goes on.
        QCOMPARE(s.sent(), (std::vector<Frame>{{MsgSetOutput, Bytes{4, 8, 1}},
                                               {MsgSetOutput, Bytes{4, 8, 0}},
                                               {MsgSetOutput, Bytes{4, 9, 1}}}));
        QVERIFY(!w.io8->isChecked());
        QVERIFY(w.io9->isChecked());

        // After both echoes, both warning lines hold the outputs-updated message.
        s.receive(MsgSetOutput, Bytes{4, 8, 1});
        s.receive(MsgSetOutput, Bytes{4, 8, 0});
        QCOMPARE(s.main().Warning1->text(), QStringLiteral("Stan wyjść został zaktualizowany"));
        QCOMPARE(s.main().Warning2->text(), QStringLiteral("Stan wyjść został zaktualizowany"));
    }

    void outputs_keepWhatTheOperatorSet_linkDownSendsNothing()
    {
        s.connect();
        s.main().SetOutputButton->click();
        // Clicking Label2 checks io2. After Escape hides the window, reopening it keeps the box
        // checked, because reopening does not reset what the operator set.
        QTest::mouseClick(s.outputs().Label2, Qt::LeftButton);
        QTest::keyClick(s.outputs().io2, Qt::Key_Escape);
        QVERIFY(s.outputs().isHidden());
        s.main().SetOutputButton->click();
        QVERIFY(s.outputs().io2->isChecked());

        // The window stays open after the disconnect, and a box still toggles locally, but no
        // frame is written and Warning2 reports the closed connection.
        s.main().DisconnectButton->click();
        QVERIFY(s.outputs().isVisible());
        s.fake->clearWrites();
        QTest::mouseClick(s.outputs().io5, Qt::LeftButton);
        QVERIFY(s.outputs().io5->isChecked());
        QVERIFY(s.sent().empty());
        QCOMPARE(s.main().Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
    }

    // --- views -----------------------------------------------------------

    void ioView_lampsRedrawnOnlyOnChange()
    {
        s.connect();
        s.main().WiewIoButton->click();
        TFPodgladWejscia &v = s.ioView();
        QVERIFY(v.isVisible());
        // Lamps 1 to 17 all start off before any reply arrives.
        for (int k = 1; k <= 17; ++k)
            QCOMPARE(v.lamp(k)->property("picture").toString(), QStringLiteral("ID_led_off"));
        // The "loads" property counts picture loads. Capturing it for lamps 16 and 5 lets the test
        // prove that only a changed lamp is redrawn.
        const int loadsBefore = v.lamp(16)->property("loads").toInt();
        const int otherBefore = v.lamp(5)->property("loads").toInt();

        s.receive(MsgIoState, ioReply({16}));
        QCOMPARE(v.lamp(16)->property("picture").toString(), QStringLiteral("ID_led_on"));
        QCOMPARE(v.lamp(16)->property("loads").toInt(), loadsBefore + 1);
        // The shell's lamp 15 follows view lamp 16, so the shell's indices run one lower than the
        // view's.
        QVERIFY(s.main().shell.ioLamp(15));

        // An identical reply reloads neither lamp 16 nor the unchanged lamp 5.
        s.receive(MsgIoState, ioReply({16}));
        QCOMPARE(v.lamp(16)->property("loads").toInt(), loadsBefore + 1);
        QCOMPARE(v.lamp(5)->property("loads").toInt(), otherBefore);

        s.receive(MsgIoState, ioReply({}));
        QCOMPARE(v.lamp(16)->property("picture").toString(), QStringLiteral("ID_led_off"));
        QVERIFY(!s.main().shell.ioLamp(15));
    }

    void motorView_showsPositionsAndSpeeds_andPolls()
    {
        s.connect();
        s.main().ViweMotorButton->click();
        TFPodgladSilniki &v = s.motorView();
        QVERIFY(v.isVisible());
        // Before any reply, each position shows a plus sign and eight zeros.
        QCOMPARE(v.m1_x->text(), QStringLiteral("+00000000"));
        // Opening the view starts polling, so a motor-state request appears without any further
        // action.
        QTRY_COMPARE(s.sent(MsgMotorState).size(), std::size_t(1));

        s.receive(MsgMotorState, Bytes{4, 0xFF, 0xFF, 0xFE, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                                       0x00, 0x00, 0x64, 0x00, 0x0F, 0x9C, 0x00, 0x00, 0x00});
        // In the expected texts, positions are plain integers with a minus sign only when
        // negative, and speeds use a decimal comma with three decimals. Each label's accessible
        // name must equal its text.
        const std::pair<QLabel *, QString> expected[] = {
            {v.m1_x, "-2"}, {v.m2_x, "256"}, {v.m3_x, "-8388608"},
            {v.m1_v, "0,954"}, {v.m2_v, "-0,953"}, {v.m3_v, "0,000"}};
        for (const auto &[label, text] : expected) {
            QCOMPARE(label->text(), text);
            QCOMPARE(label->accessibleName(), text);
        }
        // The reply re-arms the timer: the next request follows.
        QTRY_COMPARE(s.sent(MsgMotorState).size(), std::size_t(2));
    }

    void escape_hidesTheWindowItIsPressedIn_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("outputs") << "SetOutputButton";
        QTest::newRow("motor view") << "ViweMotorButton";
        QTest::newRow("input view") << "WiewIoButton";
    }
    void escape_hidesTheWindowItIsPressedIn()
    {
        QFETCH(QString, button);
        s.connect();
        s.main().findChild<QPushButton *>(button)->click();
        // Picks whichever of the three windows the button made visible.
        QWidget *window = nullptr;
        for (QWidget *w : {static_cast<QWidget *>(&s.outputs()), static_cast<QWidget *>(&s.motorView()),
                           static_cast<QWidget *>(&s.ioView())})
            if (w->isVisible())
                window = w;
        QVERIFY(window);
        // Pressed on a control inside the window, as an operator would.
        QWidget *inside = window->findChild<QLabel *>(QStringLiteral("FormCaption"));
        QTest::keyClick(inside, Qt::Key_Escape);
        QVERIFY(window->isHidden());
        // Escape hides only its own window, and the main window stays up.
        QVERIFY(s.main().isVisible());
    }

    void disconnect_leavesBothViewsOnScreen_stoppedAndGrey()
    {
        s.connect();
        s.main().ViweMotorButton->click();
        s.main().WiewIoButton->click();
        // The test waits for the input view's polling to have written a request before it
        // disconnects.
        QTRY_VERIFY(!s.sent(MsgIoState).empty());
        s.main().DisconnectButton->click();
        QVERIFY(s.motorView().isVisible());
        QVERIFY(s.ioView().isVisible());
        // The disconnect stops both pollers but leaves both views on screen, marked stale.
        QVERIFY(!s.main().control->motorMonitor().poller().polling());
        QVERIFY(!s.main().control->ioMonitor().poller().polling());
        QVERIFY(s.motorView().isStale());
        QVERIFY(s.ioView().isStale());

        // Reconnected, the button starts the view again and a reply makes
        // its values live.
        s.connect();
        s.main().WiewIoButton->click();
        QTRY_COMPARE(s.sent(MsgIoState).size(), std::size_t(1));
        s.receive(MsgIoState, ioReply({1}));
        QVERIFY(!s.ioView().isStale());
    }

    // The views are made when first opened: one opened after a
    // disconnect shows its values grey, as one left open would, and the
    // lamps show the last reply (the outputs window asked for it).
    void viewsOpenedLate_showWhatHappenedBefore()
    {
        s.connect();
        s.main().SetOutputButton->click();
        s.receive(MsgIoState, ioReply({2, 9}));
        s.main().DisconnectButton->click();
        // Neither view has been constructed yet, because both buttons are first pressed after the
        // reconnect.
        QVERIFY(!s.main().FPodgladSilniki.made());
        QVERIFY(!s.main().FPodgladWejscia.made());
        s.connect();
        s.main().ViweMotorButton->click();
        s.main().WiewIoButton->click();
        // Views opened after a disconnect start stale even though the link is up again, until a
        // reply arrives.
        QVERIFY(s.motorView().isVisible() && s.motorView().isStale());
        QVERIFY(s.ioView().isVisible() && s.ioView().isStale());
        for (int k = 1; k <= 17; ++k)
            QCOMPARE(s.ioView().lamp(k)->property("picture").toString(),
                     QString::fromLatin1(k == 2 || k == 9 ? "ID_led_on" : "ID_led_off"));
        // Wired as made: a reply reaches the view.
        s.receive(MsgIoState, ioReply({1}));
        QVERIFY(!s.ioView().isStale());
        QCOMPARE(s.ioView().lamp(1)->property("picture").toString(), QStringLiteral("ID_led_on"));
    }

    void closeButtons_stopThePolling()
    {
        s.connect();
        s.main().ViweMotorButton->click();
        s.main().WiewIoButton->click();
        s.motorView().CloseButton->click();
        s.ioView().closeButton->click();
        QVERIFY(s.motorView().isHidden());
        QVERIFY(s.ioView().isHidden());
        QVERIFY(!s.main().control->motorMonitor().poller().polling());
        QVERIFY(!s.main().control->ioMonitor().poller().polling());
        // Events are processed for 250 ms, and then no request of either kind may appear among the
        // writes.
        QTest::qWait(250);
        QVERIFY(s.sent(MsgMotorState).empty());
        QVERIFY(s.sent(MsgIoState).empty());
    }

    void runningProgram_hidesTheDialog_outputsStayUsable()
    {
        s.connect();
        s.main().SetOutputButton->click();
        s.main().SetXdestButton->click();
        s.outputs().show();
        QVERIFY(s.control().isVisible());
        // A frame flagged as running a program hides the control dialog and all eight setting
        // buttons. The outputs window stays visible, and a box click still writes its frame.
        s.receive(MsgIoState, ioReply({}), 1);
        QVERIFY(s.control().isHidden());
        for (const char *b : {"SetConfigButton", "SetModeButton", "SetVminButton", "SetVmaxButton",
                              "SetAmaxButton", "SetVdestButton", "SetXdestButton", "SetOutputButton"})
            QVERIFY2(button(b)->isHidden(), b);
        QVERIFY(s.outputs().isVisible());
        s.fake->clearWrites();
        QTest::mouseClick(s.outputs().io1, Qt::LeftButton);
        QCOMPARE(s.sent(), (std::vector<Frame>{{MsgSetOutput, Bytes{4, 1, 1}}}));
    }

    void linkClosingDuringShutdown_reachesNoReleasedViews()
    {
        s.connect();
        s.main().ViweMotorButton->click();
        // The windows are released before the link closes. Closing must then finish and report the
        // link as down without reaching the released views.
        s.main().windowsClosing();
        s.usb().Close();
        QVERIFY(!s.usb().connected());
    }

    void programStartedFromTheStation_hidesTheDialog()
    {
        s.connect();
        s.main().SetXdestButton->click();
        QVERIFY(s.control().isVisible());
        // Starting a program from the station hides the dialog and the setting button right away,
        // without waiting for any device frame.
        s.main().PlayProgramButton->click();
        QVERIFY(s.control().isHidden());
        QVERIFY(s.main().SetXdestButton->isHidden());
    }

    // --- how the windows read --------------------------------------------

    void everyLabelReadsWhole_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"FSterowanie", "FWyjscia", "FPodgladSilniki", "FPodgladWejscia"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void everyLabelReadsWhole()
    {
        QFETCH(QString, window);
        // Looks the window up by name in the station and shows it, so that the labels are laid out
        // before they are measured.
        QWidget *w = s.station->window(window);
        QVERIFY(w);
        w->show();
        // For each label with text, the text's width in the label's font must fit the label's
        // contents rectangle. The failure message gives the name, the text, the needed width and
        // the available width. Each such label also needs an accessible name.
        for (QLabel *l : w->findChildren<QLabel *>()) {
            if (l->text().isEmpty())
                continue;
            l->ensurePolished();
            const int needed = QFontMetrics(l->font()).horizontalAdvance(l->text());
            QVERIFY2(needed <= l->contentsRect().width(),
                     qPrintable(QStringLiteral("%1 \"%2\": %3 px in %4").arg(l->objectName(), l->text())
                                    .arg(needed).arg(l->contentsRect().width())));
            QVERIFY2(!l->accessibleName().isEmpty(), qPrintable(l->objectName()));
        }
        // Every direct child that is not a label also needs an accessible name. Widgets nested
        // deeper are skipped.
        for (QWidget *c : w->findChildren<QWidget *>()) {
            if (qobject_cast<QLabel *>(c) || c->parentWidget() != w)
                continue;
            QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
        }
    }
};

KV512_TEST_MAIN(MainControlTest)
#include "tst_maincontrol.moc"
