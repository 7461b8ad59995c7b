/*
 * Drives the compilation and transfer window through a real ProgramTransfer, checking its widgets,
 * how the log is rendered, key and mouse handling, and how the buttons follow the transfer state.
 * WindowRig builds fakes for the host and the link plus a stepped clock. It gives the window's
 * model to the transfer and the transfer back to the window, so actions on either side appear on
 * the other. Tests compile, write and read through the transfer or by clicking and typing on the
 * window, and call onWriteAck to move a write forward.
 */
#include "TestMain.h"
#include "TransferFakes.h"

#include "program/CommandRecord.h"
#include "transfer/Kompilacja.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTextBlock>
#include <QToolButton>

using namespace kv512;
using namespace kv512::test;

namespace {

// The window wired to the transfer logic, as the main window will do it.
struct WindowRig
{
    // Members are constructed in declaration order, so clock must come before timer, and window
    // before transfer, which takes references to both and to window.model().
    FakeHost host;
    FakeLink link;
    SteppedClock clock;
    ClockTenthsTimer timer{clock};
    TFKompilacja window;
    ProgramTransfer transfer{host, host.shell, link, window.model(), timer, clock};

    // The back link lets button clicks and key presses on the window reach the transfer.
    WindowRig() { window.setTransfer(&transfer); }

    // Child widgets are found by object name, and the result is null when no child has that name.
    template <typename T> T *child(const char *name) { return window.findChild<T *>(QLatin1String(name)); }
};

} // namespace

class TestKompilacja : public QObject
{
    Q_OBJECT

private slots:
    void controls_byName();
    void covers_followButtonAvailability();
    void log_linesKeepTheirColours();
    void closeRequest_refusedWhileTransferRuns();
    void keys_enterAfterFailedCompile_nothing_escHides();
    void keys_enterWrites_escStops();
    void closeButton_hidesAndEnablesWindows();
    void firstShowing_centresWindow();
    void emptyProgram_gaugeIsNoBusyIndicator();
    void background_dragsWindow();
};

void TestKompilacja::controls_byName()
{
    WindowRig rig;
    TFKompilacja &w = rig.window;
    QCOMPARE(w.objectName(), QStringLiteral("FKompilacja"));
    QCOMPARE(w.size(), QSize(580, 320));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);

    QVERIFY(rig.child<QLabel>("FormCaption"));
    QVERIFY(rig.child<QLabel>("Image1"));
    QVERIFY(rig.child<QLabel>("DownloadDumm"));
    QVERIFY(rig.child<QLabel>("StopDumm"));
    QVERIFY(rig.child<QProgressBar>("KompilujBar"));
    auto *log = rig.child<QPlainTextEdit>("KompilacjaLog");
    QVERIFY(log);
    QVERIFY(log->isReadOnly());
    // Any fixed-pitch font is accepted when neither named family is installed, because the padded
    // summary columns rely on equal character widths.
    const QString family = QFontInfo(log->font()).family();
    QVERIFY2(family == QLatin1String("Liberation Mono") || family == QLatin1String("Courier New")
                 || QFontInfo(log->font()).fixedPitch(),
             qPrintable(family));
    // Each button's tooltip and accessible name must carry the same text.
    const struct { const char *name; const char *hint; } buttons[] = {
        {"DownloadButton", "Zapisz"}, {"StopButton", "Zatrzymaj"}, {"CloseButton", "Zamknij onko"}};
    for (const auto &b : buttons) {
        auto *button = rig.child<QToolButton>(b.name);
        QVERIFY2(button, b.name);
        QCOMPARE(button->toolTip(), QString::fromUtf8(b.hint));
        QCOMPARE(button->accessibleName(), QString::fromUtf8(b.hint));
    }
}

void TestKompilacja::covers_followButtonAvailability()
{
    WindowRig rig;
    // A single end command compiles with no errors, so Download becomes available after compile.
    addRecord(rig.host.program, CmdEnd, ControllerMotor);
    rig.transfer.compile({});
    QVERIFY(rig.window.isVisible());
    auto *download = rig.child<QToolButton>("DownloadButton");
    auto *stop = rig.child<QToolButton>("StopButton");
    // Each button has a cover label (the "Dumm" labels) that is visible exactly when that button
    // is disabled.
    QVERIFY(download->isEnabled());
    QVERIFY(!rig.child<QLabel>("DownloadDumm")->isVisible());
    QVERIFY(!stop->isEnabled());
    QVERIFY(rig.child<QLabel>("StopDumm")->isVisible());
    QCOMPARE(rig.child<QLabel>("FormCaption")->text(), QStringLiteral("Kompilacja"));

    // Clicking Download sends the header frame with code 16 and swaps the states of both buttons
    // and both covers.
    QTest::mouseClick(download, Qt::LeftButton);
    QCOMPARE(rig.link.codes(), std::vector<std::uint8_t>{16});
    QVERIFY(!download->isEnabled());
    QVERIFY(rig.child<QLabel>("DownloadDumm")->isVisible());
    QVERIFY(stop->isEnabled());
    QVERIFY(!rig.child<QLabel>("StopDumm")->isVisible());
    // With one command, acknowledging the header sends block 1 of 1, so the bar stands at 1 with
    // maximum 1.
    rig.transfer.onWriteAck(nullptr, 0);
    QCOMPARE(rig.child<QProgressBar>("KompilujBar")->value(), 1);
    QCOMPARE(rig.child<QProgressBar>("KompilujBar")->maximum(), 1);
}

void TestKompilacja::log_linesKeepTheirColours()
{
    WindowRig rig;
    addRecord(rig.host.program, CmdGoTo, 1);
    rig.transfer.compile({}); // errors in red, the warning in green, the verdict in blue
    auto *log = rig.child<QPlainTextEdit>("KompilacjaLog");
    const QList<LogLine> &lines = rig.window.model().log();
    QCOMPARE(log->document()->blockCount(), int(lines.size()));
    // This array is indexed by int(LogColour), so it follows the enum order black, red, green,
    // blue. The green is the dark 0x008000, not Qt::green.
    const QColor expected[] = {Qt::black, Qt::red, QColor(0, 0x80, 0), Qt::blue};
    QTextBlock block = log->document()->firstBlock();
    for (const LogLine &line : lines) {
        QCOMPARE(block.text(), line.text);
        const QColor colour = block.begin().fragment().charFormat().foreground().color();
        QCOMPARE(colour, expected[int(line.colour)]);
        block = block.next();
    }
    // logText joins the log lines with newlines, and the last line is the verdict.
    QCOMPARE(rig.window.logText().split('\n').last(), QStringLiteral("Kompilacja zakończona PORAŻKĄ"));
    // A new compilation starts a new report.
    rig.transfer.compile({});
    // lines refers to the model's log, which now holds the second report. An equal block count
    // shows that the document was replaced, not appended to.
    QCOMPARE(log->document()->blockCount(), int(lines.size()));
}

void TestKompilacja::closeRequest_refusedWhileTransferRuns()
{
    WindowRig rig;
    addRecord(rig.host.program, CmdEnd, ControllerMotor);
    rig.transfer.compile({});
    // While writing runs, close() is refused and the window stays up.
    rig.window.DownloadButtonClick();
    QVERIFY(!rig.window.close());
    QVERIFY(rig.window.isVisible());

    // The first acknowledgement answers the header and sends block 1. The second answers block 1
    // and ends the one-command write.
    rig.transfer.onWriteAck(nullptr, 0);
    rig.transfer.onWriteAck(nullptr, 0); // written
    QVERIFY(rig.window.close());
    QVERIFY(!rig.window.isVisible());
    // An accepted close also clears the model's shown flag.
    QVERIFY(!rig.window.model().shown());

    // Reading, then stopped: the request is accepted again.
    rig.transfer.startRead();
    QVERIFY(rig.window.isVisible());
    // A read in progress refuses closing just as a write does, until Stop ends it.
    QVERIFY(!rig.window.close());
    rig.window.StopButtonClick();
    QVERIFY(rig.window.close());
}

void TestKompilacja::keys_enterAfterFailedCompile_nothing_escHides()
{
    WindowRig rig;
    rig.transfer.compile({}); // empty program fails
    // After a failed compile Download is disabled, so neither Return on the window nor Enter on
    // the log starts a write.
    QTest::keyClick(&rig.window, Qt::Key_Return);
    QTest::keyClick(rig.child<QPlainTextEdit>("KompilacjaLog"), Qt::Key_Enter);
    QVERIFY(rig.link.sent.empty());
    QVERIFY(rig.window.isVisible());
    QTest::keyClick(rig.child<QPlainTextEdit>("KompilacjaLog"), Qt::Key_Escape);
    QVERIFY(!rig.window.isVisible());
    // Escape hides the window, and the host only re-enables its windows. No disable came first,
    // because no transfer started.
    QCOMPARE(rig.host.trace, QStringList{"enable"});
}

void TestKompilacja::keys_enterWrites_escStops()
{
    WindowRig rig;
    addRecord(rig.host.program, CmdEnd, ControllerMotor);
    rig.transfer.compile({});
    // Return on the log widget starts the write once Download is available.
    QTest::keyClick(rig.child<QPlainTextEdit>("KompilacjaLog"), Qt::Key_Return);
    QCOMPARE(rig.link.codes(), std::vector<std::uint8_t>{16});
    // Escape during a transfer stops it with code 18 instead of hiding the window.
    QTest::keyClick(&rig.window, Qt::Key_Escape);
    QCOMPARE(rig.link.codes(), (std::vector<std::uint8_t>{16, 18}));
    QVERIFY(rig.window.isVisible()); // stop only; the window stays
    QCOMPARE(rig.window.model().log().last().text, QStringLiteral("Programowanie zakończone PORAŻKĄ"));
    rig.transfer.onWriteAck(nullptr, 0); // ends the stopped write
    // Once the transfer has ended, Escape hides the window.
    QTest::keyClick(&rig.window, Qt::Key_Escape);
    QVERIFY(!rig.window.isVisible());
}

void TestKompilacja::closeButton_hidesAndEnablesWindows()
{
    WindowRig rig;
    addRecord(rig.host.program, CmdEnd, ControllerMotor);
    rig.transfer.compile({});
    rig.window.DownloadButtonClick();
    // Close hides the window in the middle of a write. The host windows are re-enabled after the
    // disable that began the write.
    QTest::mouseClick(rig.child<QToolButton>("CloseButton"), Qt::LeftButton);
    QVERIFY(!rig.window.isVisible());
    QCOMPARE(rig.host.trace, (QStringList{"disable", "enable"}));
    // The write goes on unseen.
    rig.transfer.onWriteAck(nullptr, 0);
    QCOMPARE(rig.link.codes(), (std::vector<std::uint8_t>{16, 17}));
}

void TestKompilacja::firstShowing_centresWindow()
{
    WindowRig rig;
    rig.transfer.compile({});
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    const QRect screen = rig.window.screen()->availableGeometry();
    // The window must be centred to within one pixel, which allows for integer rounding of odd
    // differences.
    QVERIFY(qAbs(rig.window.geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(rig.window.geometry().center().y() - screen.center().y()) <= 1);
    // Moved and shown again: it stays where the operator put it.
    rig.window.move(10, 20);
    // Hiding and compiling again must show the window without centring it a second time.
    rig.transfer.hideWindow();
    rig.transfer.compile({});
    QCOMPARE(rig.window.pos(), QPoint(10, 20));
}

void TestKompilacja::emptyProgram_gaugeIsNoBusyIndicator()
{
    WindowRig rig;
    rig.transfer.compile({});
    auto *bar = rig.child<QProgressBar>("KompilujBar");
    // A QProgressBar whose minimum equals its maximum shows a busy indicator. An empty program
    // must still leave a real range with value 0.
    QVERIFY(bar->maximum() > bar->minimum());
    QCOMPARE(bar->value(), 0);
}

void TestKompilacja::background_dragsWindow()
{
    WindowRig rig;
    rig.transfer.compile({});
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    rig.window.move(100, 100);
    auto *background = rig.child<QLabel>("Image1");
    const QPoint local(300, 300);
    const QPoint global = background->mapToGlobal(local);
    // Press, move and release go straight to the background label. The window must follow the 30,
    // 20 the cursor travelled, from 100, 100 to 130, 120.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(background, &press);
    QMouseEvent move(QEvent::MouseMove, local + QPoint(30, 20), global + QPoint(30, 20), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(background, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + QPoint(30, 20), global + QPoint(30, 20),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(background, &release);
    QCOMPARE(rig.window.pos(), QPoint(130, 120));
}

KV512_TEST_MAIN(TestKompilacja)
#include "tst_kompilacja.moc"
