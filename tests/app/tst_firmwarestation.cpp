// The USB log, the about window, the password window and the firmware
// update through the whole station on the in-process fake driver: the
// windows' controls, their wiring in the main window and the borrowed
// transfer window.
#include "TestMain.h"

#include "ScriptedDialogs.h"
#include "app/Main.h"
#include "app/MainFirmware.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "control/DeviceMessages.h"
#include "control/FirmwareUpdate.h"
#include "control/Haslo.h"
#include "control/Info.h"
#include "control/Log.h"
#include "link/FakeD2xx.h"
#include "link/UsbLink.h"
#include "protocol/FrameCodec.h"
#include "protocol/MessageCodes.h"
#include "transfer/Kompilacja.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>

#include <memory>

using namespace kv512;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Status text shown in Warning2 when an action needs a link that is not there.
const QString NoLink = QStringLiteral("Brak połączenia z urządzeniem");
// Background colour the password field takes after a wrong entry.
const QColor LightRed(253, 124, 102);

// The station owns the fake driver; driver is a borrowed pointer that stays valid only while
// station is alive.
struct StationRig
{
    test::ScriptedDialogs dialogs;
    d2xx::FakeD2xx *driver = nullptr;
    std::unique_ptr<Station> station;

    TFMain &main() { return station->main(); }
    UsbLink &usb() { return main().link->usb(); }
    TFPass &pass() { return *station->main().FPass; }
    TFInfo &info() { return *station->main().FInfo; }
    TFLog &log() { return *station->main().FLog; }

    void start()
    {
        auto fake = std::make_unique<d2xx::FakeD2xx>();
        driver = fake.get();
        station = std::make_unique<Station>(dialogs, std::move(fake));
        main().show();
    }
    // The writes are cleared after connecting, so later checks see only what the test's own
    // actions send.
    bool connect()
    {
        main().ConnectButton->click();
        driver->clearWrites();
        return usb().connected();
    }
    // Encodes a frame with the given code and payload, feeds it to the fake, then runs one timer
    // tick by hand so the station handles it at once.
    void reply(std::uint8_t code, const Bytes &payload)
    {
        driver->feed(frame::encode(code, 0, payload));
        usb().UsbTimerTimer();
    }
    // Runs every byte written so far through a frame receiver and keeps the code of each completed
    // frame, so tests can compare codes without the full byte layout.
    std::vector<std::uint8_t> codesWritten()
    {
        std::vector<std::uint8_t> codes;
        frame::Receiver rx;
        for (std::uint8_t b : driver->writtenBytes())
            if (rx.putByte(b))
                codes.push_back(rx.code());
        return codes;
    }
};

} // namespace

class FirmwareStationTest : public QObject
{
    Q_OBJECT

    StationRig r;

private slots:
    void init() { r.start(); }
    // Destroying the station also destroys the fake driver it owns.
    void cleanup() { r.station.reset(); }

    void windows_declareTheirControlsWithAccessibleNames_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("FLog") << "FLog" << QStringList{"Image1", "FormCaption", "log", "SpeedButton1", "OkButton"};
        QTest::newRow("FInfo") << "FInfo"
                               << QStringList{"Image1", "FormCaption", "Label3", "Label1", "info_pc", "Label2",
                                              "info_uc", "OkButton"};
        QTest::newRow("FPass") << "FPass"
                               << QStringList{"Image1", "FormCaption", "Label32", "Edit", "OkButton", "SpeedButton1"};
    }
    void windows_declareTheirControlsWithAccessibleNames()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, controls);
        QWidget *w = r.station->window(window);
        QVERIFY(w);
        for (const QString &name : controls) {
            auto *c = w->findChild<QWidget *>(name);
            QVERIFY2(c, qPrintable(name));
            QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(name));
            // Image1 is a picture; every other label must be named by its own text.
            if (auto *label = qobject_cast<QLabel *>(c); label && name != "Image1")
                QCOMPARE(label->accessibleName(), label->text());
        }
    }

    void windows_showTheirTextsAndTooltips()
    {
        QCOMPARE(r.log().FormCaption->text(), QStringLiteral("Komunikaty USB"));
        QCOMPARE(r.log().SpeedButton1->toolTip(), QStringLiteral("Wyczyść okno komunikatów"));
        QCOMPARE(r.log().OkButton->toolTip(), QStringLiteral("Zamknij okno"));
        QCOMPARE(r.info().FormCaption->text(), QStringLiteral("O programie"));
        QCOMPARE(r.info().Label3->text(), QStringLiteral("Kalvitor trzyosiowy"));
        QCOMPARE(r.info().Label1->text(), QStringLiteral("Programu PC:"));
        QCOMPARE(r.info().Label2->text(), QStringLiteral("Firmware:"));
        QCOMPARE(r.info().OkButton->toolTip(), QStringLiteral("Zamknij okno"));
        QCOMPARE(r.pass().FormCaption->text(), QStringLiteral("Aktualizacja oprogramowania"));
        QCOMPARE(r.pass().Label32->text(), QStringLiteral("Hasło"));
        QCOMPARE(r.pass().OkButton->toolTip(), QStringLiteral("Aktualizuj"));
        QCOMPARE(r.pass().SpeedButton1->toolTip(), QStringLiteral("Zamknij okno"));
        // The password is typed in plain view, not masked.
        QCOMPARE(r.pass().Edit->echoMode(), QLineEdit::Normal);
    }

    void usbLog_appendsWhileHidden_clearsAndHidesWithItsButtons()
    {
        // Without a link the log button leaves the window hidden and only shows the no-link
        // message.
        r.main().ViewUsbButton->click();
        QVERIFY(r.log().isHidden());
        QCOMPARE(r.main().Warning2->text(), NoLink);

        QVERIFY(r.connect());
        r.reply(MsgUsbText, {4, 5, 'H', 'e', 'l', 'l', 'o'});
        // The expected line reads "AB", so the line-feed byte between the two letters is not
        // shown.
        r.reply(MsgUsbText, {4, 3, 0x41, 0x0A, 0x42});
        QCOMPARE(r.log().log->document()->blockCount(), 2);
        QVERIFY(r.log().log->document()->findBlockByNumber(0).text().endsWith(QStringLiteral("         \"Hello\"")));
        QVERIFY(r.log().log->document()->findBlockByNumber(1).text().endsWith(QStringLiteral("         \"AB\"")));
        QVERIFY(r.driver->writes().empty()); // showing the log asks nothing

        r.main().ViewUsbButton->click();
        QVERIFY(r.log().isVisible());
        QTest::keyClick(&r.log(), Qt::Key_Escape);
        QVERIFY(r.log().isHidden());
        QCOMPARE(r.log().log->document()->blockCount(), 2); // kept while hidden
        r.log().SpeedButton1->click();
        QVERIFY(r.log().log->toPlainText().isEmpty());
        // The clear button empties the shared model as well as the window.
        QVERIFY(r.main().firmware->usbLog().lines().isEmpty());
        r.main().ViewUsbButton->click();
        r.log().OkButton->click();
        QVERIFY(r.log().isHidden());
    }

    // The log window is made when first opened; what came before is in it.
    void usbLog_openedAfterTheMessages_showsThem()
    {
        QVERIFY(r.connect());
        r.reply(MsgUsbText, {4, 5, 'H', 'e', 'l', 'l', 'o'});
        QVERIFY(!r.main().FLog.made());
        r.main().ViewUsbButton->click();
        QVERIFY(r.log().isVisible());
        QCOMPARE(r.log().log->document()->blockCount(), 1);
        QVERIFY(r.log().log->document()->findBlockByNumber(0).text().endsWith(QStringLiteral("         \"Hello\"")));
        r.reply(MsgUsbText, {4, 2, 'O', 'K'});
        QCOMPARE(r.log().log->document()->blockCount(), 2);
    }

    void usbLog_windowKeepsTheModelsLimit()
    {
        UsbLogModel &model = r.main().firmware->usbLog();
        // Three lines over the limit push out lines "0" to "2", so the first remaining line is
        // "3".
        for (int i = 0; i < UsbLogModel::MaxLines + 3; ++i)
            model.append(QString::number(i));
        QCOMPARE(r.log().log->document()->blockCount(), UsbLogModel::MaxLines);
        QCOMPARE(r.log().log->document()->firstBlock().text(), QStringLiteral("3"));
        r.log().SpeedButton1->click();
        model.append(QStringLiteral("after"));
        QCOMPARE(r.log().log->toPlainText(), QStringLiteral("after"));
        // The window's own block limit matches the model's limit.
        QCOMPARE(r.log().log->maximumBlockCount(), UsbLogModel::MaxLines);
    }

    void infoButton_resetsTheFirmwareTextBeforeEachRequest()
    {
        r.main().InfoButton->click();
        QVERIFY(r.info().isVisible());
        // Before any reply, the firmware field shows the placeholder and the PC version is fixed
        // at "1.1".
        QCOMPARE(r.info().info_pc->text(), QStringLiteral("1.1"));
        QCOMPARE(r.info().info_uc->text(), QStringLiteral("* * * * *"));
        r.info().OkButton->click();

        QVERIFY(r.connect());
        r.main().InfoButton->click();
        QCOMPARE(r.codesWritten(), std::vector<std::uint8_t>{MsgDeviceInfo});
        // The expected text "2.15" comes from the last two payload bytes, and "0.7" from the later
        // reply.
        r.reply(MsgDeviceInfo, {4, 2, 15});
        QCOMPARE(r.info().info_uc->text(), QStringLiteral("2.15"));
        QCOMPARE(r.info().info_uc->accessibleName(), QStringLiteral("2.15"));
        // A second click resets the field to the placeholder before any new reply arrives.
        r.main().InfoButton->click();
        QCOMPARE(r.info().info_uc->text(), QStringLiteral("* * * * *"));
        r.reply(MsgDeviceInfo, {4, 0, 7});
        QCOMPARE(r.info().info_uc->text(), QStringLiteral("0.7"));
        QTest::keyClick(&r.info(), Qt::Key_Escape);
        QVERIFY(r.info().isHidden());
    }

    void passwordWindow_needsTheLink()
    {
        // SpeedButton2 opens the password window, but only while linked.
        r.main().SpeedButton2->click();
        QVERIFY(r.pass().isHidden());
        QCOMPARE(r.main().Warning2->text(), NoLink);
    }

    void passwordWindow_capitalsRefused_textKept_fieldLightRed()
    {
        QVERIFY(r.connect());
        r.main().SpeedButton2->click();
        QVERIFY(r.pass().isVisible());
        // The upper-case form of the password that is accepted in the next test.
        QTest::keyClicks(r.pass().Edit, QStringLiteral("70416KFRPX"));
        QTest::keyClick(r.pass().Edit, Qt::Key_Return);
        QCOMPARE(r.main().Warning2->text(), QStringLiteral("Wprowadzono błędne hasło"));
        QCOMPARE(r.pass().Edit->text(), QStringLiteral("70416KFRPX"));
        QCOMPARE(r.pass().Edit->palette().color(QPalette::Base), LightRed);
        QVERIFY(r.pass().isVisible());
        // A refused password sends nothing to the device.
        QVERIFY(r.driver->writes().empty());

        // Any change brings the normal background back; a click empties the field.
        QTest::keyClick(r.pass().Edit, Qt::Key_Backspace);
        QVERIFY(r.pass().Edit->palette().color(QPalette::Base) != LightRed);
        r.pass().OkButton->click();
        QCOMPARE(r.pass().Edit->palette().color(QPalette::Base), LightRed);
        // A mouse click empties the field and clears the red background.
        QTest::mouseClick(r.pass().Edit, Qt::LeftButton);
        QVERIFY(r.pass().Edit->text().isEmpty());
        QVERIFY(r.pass().Edit->palette().color(QPalette::Base) != LightRed);

        // Reopened: emptied.
        QTest::keyClicks(r.pass().Edit, QStringLiteral("abc"));
        // Escape hides the window; opening it again starts with an empty field.
        QTest::keyClick(&r.pass(), Qt::Key_Escape);
        QVERIFY(r.pass().isHidden());
        r.main().SpeedButton2->click();
        QVERIFY(r.pass().Edit->text().isEmpty());
    }

    void passwordWindow_enterWithTheRightPassword_sends21OnceAndHides()
    {
        QVERIFY(r.connect());
        r.main().SpeedButton2->click();
        QTest::keyClicks(r.pass().Edit, QStringLiteral("70416kfrpx"));
        QTest::keyClick(r.pass().Edit, Qt::Key_Return);
        QVERIFY(r.pass().isHidden());
        // One frame holding code 0x15, which is 21.
        QCOMPARE(r.driver->writes(),
                 (std::vector<Bytes>{{0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x15, 0x00, 0x04, 0x03, 0x19}}));
        // The link reports that it is holding frames once the update request is out.
        QVERIFY(r.usb().framesHeld());
    }

    void resetButton_sends22_orRefusesWithoutLink()
    {
        r.main().SpeedButton1->click();
        QCOMPARE(r.main().Warning2->text(), NoLink);
        QVERIFY(r.connect());
        r.main().SpeedButton1->click();
        QCOMPARE(r.codesWritten(), std::vector<std::uint8_t>{MsgDeviceReset});
        r.reply(MsgDeviceReset, {4});
        r.reply(MsgLinkReady, {4});
        QCOMPARE(r.main().Warning2->text(), QStringLiteral("Połączenie zostało nawiązane poprawnie"));
    }

    void update_borrowsTheTransferWindow_locksAndUnlocks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("image.bin"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A 1000-byte image, so the progress bar and the byte count of writes can be checked
            // exactly.
            f.write(QByteArray(1000, 'x'));
        }
        QVERIFY(r.connect());
        r.log().show();
        r.main().SpeedButton2->click();
        QTest::keyClicks(r.pass().Edit, QStringLiteral("70416kfrpx"));
        r.pass().OkButton->click();
        r.reply(MsgFirmwareEnter, {4});
        // The file answer is queued before the ready reply; by the time that reply has been
        // handled, the image is already written.
        r.dialogs.openAnswers = {path};
        r.reply(MsgFirmwareReady, {});

        TFKompilacja &window = *r.station->main().FKompilacja;
        QVERIFY(window.isVisible());
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("FormCaption"))->text(),
                 QStringLiteral("Aktualizacja oprogramowania"));
        auto *bar = window.findChild<QProgressBar *>(QStringLiteral("KompilujBar"));
        // The bar's maximum is fixed at 32500 while its value counts the 1000 bytes sent.
        QCOMPARE(bar->maximum(), 32500);
        QCOMPARE(bar->value(), 1000);
        QVERIFY(window.findChild<QLabel *>(QStringLiteral("DownloadDumm"))->isVisible());
        // "Sprawdź po zapisie" belongs to the program transfer, not to the update.
        auto *verify = window.findChild<QCheckBox *>(QStringLiteral("VerifyCheckBox"));
        QVERIFY(verify->isHidden());
        QVERIFY(!r.main().isEnabled());
        // The log window, shown before the update, is hidden while it runs.
        QVERIFY(r.log().isHidden());
        QVERIFY(window.isEnabled());
        // 21, 21 repeated, the lead-in byte, the image.
        QCOMPARE(r.driver->writes().size(), std::size_t(1 + 1 + 1 + 1000));

        r.reply(MsgFirmwareDone, {});
        // The done reply fills the bar to its maximum.
        QCOMPARE(bar->value(), 32500);
        // The 1000 bytes appear as "1 KB", followed by a line of 69 dashes and the success
        // verdict.
        QVERIFY(window.logText().endsWith(QStringLiteral("    Danych:      1 KB\n") + QString(69, QLatin1Char('-'))
                                          + QStringLiteral("\nAktualizacja oprogramowania zakończona SUKCESEM")));
        QVERIFY(r.main().isEnabled());
        // A successful update ends the link.
        QVERIFY(!r.usb().connected());
        QCOMPARE(r.main().Warning1->text(), QStringLiteral("Aktualizacja oprogramowania została zakończona"));
        QCOMPARE(r.main().Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
        QVERIFY(window.isVisible()); // stays open until closed with its own button

        // The next compile offers the box again.
        r.main().WriteProgramButton->click();
        // Clicking the write-program button puts the compile caption and the verify box back.
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("FormCaption"))->text(), QStringLiteral("Kompilacja"));
        QVERIFY(verify->isVisible());
    }

    // The device gone while the verdict is awaited: the link's teardown
    // hides the transfer window and ends the link; the failure is still
    // reported, in the window shown again.
    void update_linkLostWhileWaitingForTheVerdict_reportsTheFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("image.bin"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1000, 'x'));
        }
        QVERIFY(r.connect());
        // Enters the password through the update model directly, skipping the window.
        QVERIFY(r.main().firmware->update().passwordEntered(QStringLiteral("70416kfrpx")));
        r.reply(MsgFirmwareEnter, {4});
        r.dialogs.openAnswers = {path};
        r.reply(MsgFirmwareReady, {});
        QCOMPARE(r.main().firmware->update().stage(), FirmwareUpdate::Stage::AwaitingResult);

        // The unplug only takes effect on the next timer tick, which is run by hand.
        r.driver->setFailure(d2xx::FakeD2xx::Failure::Unplugged);
        r.usb().UsbTimerTimer();
        QVERIFY(!r.usb().connected());
        // The update ends after the event loop runs, so the check is retried until it holds.
        QTRY_VERIFY(!r.main().firmware->update().active());

        TFKompilacja &window = *r.station->main().FKompilacja;
        const QStringList log = window.logText().split(QLatin1Char('\n'));
        QVERIFY2(log.size() >= 4, qPrintable(window.logText()));
        // The error is the fourth line from the end, the time the third, and the failure verdict
        // the last.
        QCOMPARE(log.mid(log.size() - 4, 1), QStringList{QStringLiteral("Błąd: Połączenie z urządzeniem zostało przerwane")});
        QVERIFY(log.at(log.size() - 3).startsWith(QStringLiteral("    Czas:        ")));
        QCOMPARE(log.last(), QStringLiteral("Aktualizacja oprogramowania zakończona PORAŻKĄ"));
        QVERIFY(window.isVisible());
        QCOMPARE(r.main().Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
        QVERIFY(r.main().isEnabled());
        // After the failure the link no longer holds frames.
        QVERIFY(!r.usb().framesHeld());
    }

    void update_closingTheTransferWindowWhileWaiting_unlocksTheWindows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("image.bin"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Ten bytes are enough here, since only the closing of the window is tested.
            f.write(QByteArray(10, 'x'));
        }
        QVERIFY(r.connect());
        QVERIFY(r.main().firmware->update().passwordEntered(QStringLiteral("70416kfrpx")));
        r.reply(MsgFirmwareEnter, {4});
        r.dialogs.openAnswers = {path};
        r.reply(MsgFirmwareReady, {});
        QVERIFY(!r.main().isEnabled());
        // Closing the window mid-update ends the update but, unlike a lost device, keeps the link
        // connected.
        r.station->main().FKompilacja->CloseButtonClick();
        QVERIFY(r.station->main().FKompilacja->isHidden());
        // The windows are unlocked through the event loop, so this check is retried.
        QTRY_VERIFY(r.main().isEnabled());
        QVERIFY(!r.main().firmware->update().active());
        QVERIFY(!r.usb().framesHeld());
        QVERIFY(r.usb().connected());
    }
};

KV512_TEST_MAIN(FirmwareStationTest)
#include "tst_firmwarestation.moc"
