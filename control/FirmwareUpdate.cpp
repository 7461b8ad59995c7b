#include "control/FirmwareUpdate.h"

#include "common/Clock.h"
#include "common/Dialogs.h"
#include "common/RegularFile.h"
#include "common/ShellModel.h"
#include "common/TimeStamp.h"
#include "link/UsbLink.h"
#include "protocol/FirmwareStream.h"
#include "protocol/FrameCodec.h"
#include "protocol/MessageCodes.h"

#include <QFile>
#include <QLocale>

#include <algorithm>

namespace kv512 {

namespace {

const QString NoLink = QStringLiteral("Brak połączenia z urządzeniem");
const QString Caption = QStringLiteral("Aktualizacja oprogramowania");
const QString WriteFailed = QStringLiteral("Aktualizacja oprogramowania została przerwana - błąd zapisu");
const QString LinkBroken = QStringLiteral("Błąd: Połączenie z urządzeniem zostało przerwane");

QString rule()
{
    return QString(69, QLatin1Char('-'));
}

QString number(double value, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

} // namespace

FirmwareUpdate::FirmwareUpdate(UsbLink &link, ShellModel &shell, Dialogs &dialogs, Clock &clock,
                               FirmwareWindow &window, std::function<void()> pumpEvents)
    : m_link(link)
    , m_shell(shell)
    , m_dialogs(dialogs)
    , m_clock(clock)
    , m_window(window)
    , m_pump(std::move(pumpEvents))
    , m_context(std::make_unique<QObject>())
{
    m_link.setHandler(MsgFirmwareEnter, [this](const ReceivedFrame &) { onFirmwareEnter(); });
    m_link.setHandler(MsgFirmwareReady, [this](const ReceivedFrame &) { onFirmwareReady(); });
    m_link.setHandler(MsgFirmwareDone, [this](const ReceivedFrame &) { onFirmwareDone(); });
    m_link.setHandler(MsgFirmwareFailed, [this](const ReceivedFrame &) { onFirmwareFailed(); });
}

FirmwareUpdate::~FirmwareUpdate()
{
    for (std::uint8_t code : {MsgFirmwareEnter, MsgFirmwareReady, MsgFirmwareDone, MsgFirmwareFailed})
        m_link.setHandler(code, {});
    if (active())
        m_link.holdFrames(false);
}

bool FirmwareUpdate::passwordMatches(const QString &typed)
{
    return typed == QLatin1String(AccessPassword);
}

bool FirmwareUpdate::SpeedButton2Click()
{
    if (m_link.connected())
        return true;
    m_shell.pushStatus(NoLink);
    return false;
}

bool FirmwareUpdate::passwordEntered(const QString &typed)
{
    if (!passwordMatches(typed)) {
        m_shell.pushStatus(QStringLiteral("Wprowadzono błędne hasło"));
        return false;
    }
    if (m_link.connected()) {
        m_link.SendFrame(MsgFirmwareEnter, {payload::Lead});
        holdLine();
        m_stage = Stage::Requested;
    }
    return true;
}

void FirmwareUpdate::holdLine()
{
    // From now on the boot loader listens: no poll, no other request.
    m_shell.stopViewTimers();
    m_link.holdFrames(true);
}

void FirmwareUpdate::finish()
{
    m_stage = Stage::Idle;
    m_link.holdFrames(false);
    if (m_shell.holds(ShellModel::LockHolder::Firmware))
        m_shell.enableWindows(ShellModel::LockHolder::Firmware);
}

void FirmwareUpdate::pumpIfDue()
{
    const qint64 now = m_clock.elapsedMs();
    if (now < m_nextPump)
        return;
    m_nextPump = now + PumpIntervalMs;
    if (m_pump)
        m_pump();
}

void FirmwareUpdate::waitMs(int ms)
{
    const qint64 end = m_clock.elapsedMs() + ms;
    for (;;) {
        if (m_pump)
            m_pump();
        const qint64 left = end - m_clock.elapsedMs();
        if (left <= 0)
            return;
        m_clock.sleepMs(int(std::min<qint64>(left, PumpIntervalMs)));
    }
}

void FirmwareUpdate::onFirmwareEnter()
{
    if (!m_link.connected()) {
        m_shell.pushStatus(NoLink);
        return;
    }
    holdLine();
    m_link.setPolling(false);
    waitMs(AnswerDelayMs);
    // The whole request once more, straight onto the line: no time-out.
    std::array<std::uint8_t, frame::BufferSize> repeat{};
    const std::uint8_t lead = payload::Lead;
    const int length = frame::encodeInto(repeat, MsgFirmwareEnter, 0, &lead, payload::ShortSize);
    m_link.Write(repeat.data(), length);
    m_link.setPolling(true);
    if (m_link.connected())
        m_stage = Stage::Entered;
}

void FirmwareUpdate::onFirmwareReady()
{
    holdLine();
    // The file dialog runs its own event loop: the poll stays off until the
    // image has gone, so no byte is taken in meanwhile.
    m_link.setPolling(false);
    const QString path = m_dialogs.openFileName(nullptr, Caption, QStringLiteral("Program (*.bin)"),
                                                QStringLiteral("bin"));
    if (path.isEmpty()) {
        // Cancelled: the loader keeps waiting; the station is idle with the link up.
        finish();
        m_link.setPolling(true);
        return;
    }
    // Only a regular file: a named pipe or a device chosen here would hang
    // the station with the boot loader waiting.
    QFile file;
    if (!openRegularFileForReading(path, file)) {
        m_shell.pushStatus(QStringLiteral("Błąd otwarcia pliku"));
        finish();
        m_link.setPolling(true);
        return;
    }
    m_image = file.readAll();
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed) {
        m_image.clear();
        m_shell.pushStatus(QStringLiteral("Błąd otwarcia pliku"));
        finish();
        m_link.setPolling(true);
        return;
    }

    m_stage = Stage::Streaming;
    m_sent = 0;
    m_window.prepare(Caption, int(std::max<qint64>(MinimumBarMaximum, m_image.size())));
    m_shell.pushStatus(QStringLiteral("Aktualizacja oprogramowania została rozpoczęta"));
    m_link.startElapsedCount();
    m_window.clearLog();
    m_window.appendLine(QStringLiteral("Aktualizacja oprogramowania rozpoczęta: ") + formatStamp(m_clock.now()));
    m_window.appendLine(rule());
    m_window.appendLine(rule());
    m_shell.disableWindows(ShellModel::LockHolder::Firmware);
    m_nextPump = 0;
    pumpIfDue();
    stream();
}

bool FirmwareUpdate::writeByte(std::uint8_t b)
{
    qint64 fullSince = -1;
    for (;;) {
        m_link.Write(&b, 1);
        if (!m_link.connected())
            return false; // the write failed and the link is down
        if (m_link.lastWriteCount() == 1)
            return true;
        // The output queue is full: let it drain, then the same byte again.
        const qint64 now = m_clock.elapsedMs();
        if (fullSince < 0)
            fullSince = now;
        else if (now - fullSince >= DrainLimitMs)
            return false;
        pumpIfDue();
        m_clock.sleepMs(DrainPollMs);
    }
}

void FirmwareUpdate::stream()
{
    if (!writeByte(firmware::LeadInByte)) {
        streamFailed();
        return;
    }
    waitMs(LeadInGapMs);
    if (!m_link.connected()) {
        streamFailed();
        return;
    }
    m_link.setPolling(false);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(m_image.constData());
    for (qint64 i = 0; i < m_image.size(); ++i) {
        if (!writeByte(bytes[i])) {
            streamFailed();
            return;
        }
        ++m_sent;
        m_window.setBarPosition(int(m_sent));
        pumpIfDue();
    }
    m_stage = Stage::AwaitingResult;
    m_link.setPolling(true);
}

void FirmwareUpdate::appendResult(const QString &label, bool success)
{
    m_window.appendLine(label);
    m_window.appendLine(rule());
    m_window.appendLine(success ? QStringLiteral("Aktualizacja oprogramowania zakończona SUKCESEM")
                                : QStringLiteral("Aktualizacja oprogramowania zakończona PORAŻKĄ"),
                        true);
}

void FirmwareUpdate::streamFailed()
{
    // A byte the device did not get: the image is broken, the loader must
    // be started again. Report it, let the windows go, end the link.
    m_link.stopElapsedCount();
    if (m_link.connected())
        m_link.Close();
    appendResult(QStringLiteral("    Czas:        ") + number(m_link.elapsedTenths() * 0.1, 1) + QStringLiteral(" sek."),
                 false);
    m_window.present();
    m_shell.pushStatus(WriteFailed);
    finish();
}

void FirmwareUpdate::onFirmwareDone()
{
    m_link.stopElapsedCount();
    m_window.setBarPosition(m_window.barMaximum());
    const qint64 kilobytes = (m_image.size() + 1023) / 1024;
    appendResult(QStringLiteral("    Danych:      ") + number(double(kilobytes), 0) + QStringLiteral(" KB"), true);
    m_shell.pushStatus(QStringLiteral("Aktualizacja oprogramowania została zakończona"));
    finish();
    m_link.Close();
}

void FirmwareUpdate::onFirmwareFailed()
{
    m_link.stopElapsedCount();
    appendResult(QStringLiteral("    Czas:        ") + number(m_link.elapsedTenths() * 0.1, 1) + QStringLiteral(" sek."),
                 false);
    m_shell.pushStatus(QStringLiteral("Aktualizacja oprogramowania została zakończony"));
    finish();
    m_link.Close();
}

void FirmwareUpdate::transferWindowClosed()
{
    // During the stream the window is hidden only by the link's teardown,
    // which the stream reports itself.
    if (m_stage == Stage::AwaitingResult)
        settleSoon();
}

void FirmwareUpdate::linkLost()
{
    switch (m_stage) {
    case Stage::Idle:
    case Stage::Streaming: // the stream sees the failed write and reports it
        return;
    case Stage::AwaitingResult:
        settleSoon();
        return;
    case Stage::Requested:
    case Stage::Entered:
        finish();
        return;
    }
}

void FirmwareUpdate::settleSoon()
{
    // The link's teardown hides the transfer window and ends the link in one
    // go, in an order of its own; only afterwards can the one be told from
    // the operator's close.
    QMetaObject::invokeMethod(m_context.get(), [this] { settle(); }, Qt::QueuedConnection);
}

void FirmwareUpdate::settle()
{
    if (m_stage != Stage::AwaitingResult)
        return;
    m_link.stopElapsedCount();
    if (m_link.connected()) {
        // The operator closed the window: the verdict is no longer awaited.
        finish();
        return;
    }
    // The link is gone: the verdict can no longer come. The failure is
    // reported in the window, shown again after the teardown hid it.
    m_window.appendError(LinkBroken);
    appendResult(QStringLiteral("    Czas:        ") + number(m_link.elapsedTenths() * 0.1, 1) + QStringLiteral(" sek."),
                 false);
    m_window.present();
    finish();
}

} // namespace kv512
