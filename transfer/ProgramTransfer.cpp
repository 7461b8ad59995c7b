/*
 * Drives the compile and transfer window and the indexer link for compiling, writing, reading back
 * and verifying a program, one frame outstanding at a time. startWrite and startRead send the
 * first frame, and each reply handler checks m_phase (and m_verifyStage while verifying) before
 * sending the next request. m_image holds the program being written or read, m_readBack holds what
 * a verify reads, and m_stopRequested makes late replies be ignored. Every path that ends a
 * transfer sets the phase to Idle, re-enables the locked windows and calls report once with a
 * TransferOutcome.
 */
#include "transfer/ProgramTransfer.h"
#include "protocol/BigEndian.h"

#include "common/Clock.h"
#include "common/ShellModel.h"
#include "device/DevicePorts.h"
#include "program/Listing.h"
#include "transfer/KompilacjaModel.h"
#include "transfer/TransferPorts.h"

namespace kv512 {

namespace {

// One shared status text for every place that finds the link down.
const QString &noLink()
{
    static const QString text = QStringLiteral("Brak połączenia z urządzeniem");
    return text;
}

} // namespace

using namespace transferlog;

ProgramTransfer::ProgramTransfer(TransferHost &host, ShellModel &shell, ProgramPort &link, KompilacjaModel &window,
                                 TenthsTimer &timer, const Clock &clock)
    : m_host(host)
    , m_shell(shell)
    , m_link(link)
    , m_window(window)
    , m_timer(timer)
    , m_clock(clock)
{
}

ProgramTransfer::~ProgramTransfer() = default;

// Packs the command count and both input-jump settings in the layout of the header frame.
std::array<std::uint8_t, ProgramTransfer::HeaderSize> ProgramTransfer::headerBlock(const ProgramBuffer &program)
{
    return kv512::headerBlock(program.commandCount(), program.inputJump(1).bytes.data(),
                              program.inputJump(2).bytes.data());
}

// number is the 1-based block number, and record number - 1 is sent, so block 5 carries record 4.
std::array<std::uint8_t, ProgramTransfer::BlockSize> ProgramTransfer::commandBlock(const ProgramBuffer &program,
                                                                                   int number)
{
    std::array<std::uint8_t, CommandRecord::Size> record{};
    for (int b = 0; b < CommandRecord::Size; ++b)
        record[std::size_t(b)] = program.byteAt(number - 1, b);
    return kv512::commandBlock(number, record.data());
}

// On failure only a status message is pushed; callers return at once and leave the phase as it is.
bool ProgramTransfer::requireLink()
{
    if (m_link.connected())
        return true;
    m_shell.pushStatus(noLink());
    return false;
}

// running() is false once Stop was pressed, so a stopped transfer still waiting for a reply does
// not block a new one.
bool ProgramTransfer::refuseWhileRunning()
{
    if (!running())
        return false;
    m_shell.pushStatus(QStringLiteral("Trwa transmisja programu"));
    return true;
}

void ProgramTransfer::requestBlock(quint32 number)
{
    m_link.readRecord(int(number));
}

// Each transfer log opens with a heading that carries the current time, followed by two rules.
void ProgramTransfer::beginLog(const QString &what)
{
    m_window.clearLog();
    m_window.appendLine(what + stamp(m_clock.now()));
    m_window.appendLine(rule());
    m_window.appendLine(rule());
}

// ---------------------------------------------------------------- compile

void ProgramTransfer::compile(const InputJumpControls &controls)
{
    if (refuseWhileRunning())
        return;
    // This is the live program rather than a snapshot, so the report matches what the main window
    // shows at the moment of compiling.
    const ProgramBuffer &program = m_host.programBuffer();
    // A stopped transfer still waiting for its last reply is left behind.
    m_phase = Phase::Idle;

    m_window.setTransferMode(KompilacjaModel::WriteMode);
    m_window.setStopAvailable(false);
    m_window.setCloseAllowed(true);
    m_window.present();
    m_window.setBarRange(program.commandCount());
    m_window.setBarPosition(0);
    m_window.setDownloadAvailable(false);
    m_window.setCaption(QStringLiteral("Kompilacja"));
    m_window.setVerifyOffered(true);

    const CompileReport report = compileProgram(program, controls, m_clock.now());
    m_window.setBarPosition(program.commandCount());
    m_window.clearLog();
    m_window.appendLines(report.lines);
    // Download is offered only when the report allows a write; compiling never touches the link.
    m_window.setDownloadAvailable(report.writeAllowed());
}

// ------------------------------------------------------------------ write

void ProgramTransfer::startWrite()
{
    if (refuseWhileRunning() || !requireLink())
        return;
    // A snapshot copy: edits made to the listing during the write do not change what is sent, and
    // a later verify compares against this copy.
    m_image = std::make_unique<ProgramBuffer>(m_host.programBuffer());
    const int count = m_image->commandCount();

    m_phase = Phase::Writing;
    m_stopRequested = false;
    m_window.setTransferMode(KompilacjaModel::WriteMode);
    m_window.setCloseAllowed(false);
    m_window.setStopAvailable(true);
    m_window.setDownloadAvailable(false);
    // Index 0 stands for the header stage; block n is sent once the frame before it is
    // acknowledged.
    m_writeIndex = 0;
    m_window.setBarRange(count);
    m_window.setBarPosition(0);
    m_timer.start();
    beginLog(QStringLiteral("Zapis rozpoczęty: "));
    m_window.appendLine(commandsLine(count));

    // Only the header goes out here; every further block is sent from onWriteAck.
    m_link.beginWrite(headerBlock(*m_image));
    m_shell.pushStatus(QStringLiteral("Zapis pamięci EEPROM został rozpoczęty"));
    m_shell.disableWindows(ShellModel::LockHolder::Transfer);
}

void ProgramTransfer::onWriteAck(const std::uint8_t *, int)
{
    if (m_phase != Phase::Writing)
        return;
    // Each ack moves the index by one. For a count of 3, the header ack sends block 1, later acks
    // send blocks 2 and 3, and the fourth ack makes the index 4, which is above 3, so the write
    // finishes.
    ++m_writeIndex;
    // A pending stop also ends the write at the next ack, through finishWrite with the stopped
    // result.
    if (m_writeIndex > quint32(m_image->commandCount()) || m_stopRequested) {
        m_window.setBarPosition(int(m_writeIndex));
        // With no link the phase stays Writing and nothing is reported here.
        if (!requireLink())
            return;
        finishWrite();
        return;
    }
    if (!requireLink()) {
        m_window.setBarPosition(int(m_writeIndex));
        return;
    }
    // The indexer waits for the next block: it goes out before the gauge
    // moves.
    m_link.writeRecord(commandBlock(*m_image, int(m_writeIndex)));
    m_window.setBarPosition(int(m_writeIndex));
}

void ProgramTransfer::finishWrite()
{
    m_timer.stop();
    // Captured before the state is reset, so that both the log and the outcome follow the stop.
    const bool stopped = m_stopRequested;
    if (!stopped) {
        m_window.appendLine(timeLine(m_timer.elapsedTenths()));
        m_window.appendLine(rule());
        m_window.appendLine(QStringLiteral("Programowanie zakończone SUKCESEM"), LogColour::Blue);
        m_shell.pushStatus(QStringLiteral("Zapis pamięci EEPROM został zakończony"));
        if (m_window.verifyAfterWrite()) {
            // The write ends as always; the read-back starts once the
            // indexer has answered the end frame. The windows stay locked.
            m_phase = Phase::Verifying;
            m_verifyStage = VerifyStage::AwaitWriteEnd;
            m_link.endTransfer();
            return;
        }
    }
    // Reached for a stopped write and for a write that is not verified; the outcome is reported at
    // once.
    m_phase = Phase::Idle;
    m_window.setDownloadAvailable(true);
    m_link.endTransfer();
    m_window.setCloseAllowed(true);
    m_shell.enableWindows(ShellModel::LockHolder::Transfer);
    m_window.setStopAvailable(false);
    TransferOutcome outcome;
    outcome.ok = !stopped;
    outcome.written = !stopped;
    outcome.stopped = stopped;
    report(outcome);
}

// ----------------------------------------------------------------- verify

void ProgramTransfer::startVerify()
{
    // A fresh buffer collects the read-back, so nothing left from an earlier verify can mask a
    // difference.
    m_verifyStage = VerifyStage::AwaitHeader;
    m_readBack = std::make_unique<ProgramBuffer>();
    m_readCount = 0;
    m_readIndex = 0;
    m_window.setBarRange(m_image->commandCount());
    m_window.setBarPosition(0);
    m_timer.start();
    m_window.appendLine(QStringLiteral("Weryfikacja rozpoczęta: ") + stamp(m_clock.now()));
    m_window.appendLine(rule());
    // With no link the stage stays AwaitHeader and no read is started.
    if (!requireLink())
        return;
    m_link.beginRead();
}

void ProgramTransfer::finishVerify(const ProgramDifference &difference)
{
    m_timer.stop();
    m_phase = Phase::Idle;
    // For a record difference, both versions are logged under the same line prefix so they can be
    // compared.
    if (difference.kind == ProgramDifference::Kind::Command) {
        const int i = difference.index;
        m_window.appendLine(label(QStringLiteral("Zapisano")) + Listing::linePrefix(i)
                            + Listing::commandText(m_image->record(i)));
        m_window.appendLine(label(QStringLiteral("Odczytano")) + Listing::linePrefix(i)
                            + Listing::commandText(m_readBack->record(i)));
    }
    m_window.appendLine(timeLine(m_timer.elapsedTenths()));
    m_window.appendLine(rule());
    if (difference) {
        m_window.appendLine(QStringLiteral("Weryfikacja zakończona PORAŻKĄ: różni się ") + differenceText(difference),
                            LogColour::Red);
        m_shell.pushStatus(QStringLiteral("Program w pamięci EEPROM różni się od zapisanego"));
    } else {
        m_window.appendLine(QStringLiteral("Weryfikacja zakończona SUKCESEM"), LogColour::Green);
        m_shell.pushStatus(QStringLiteral("Zapis pamięci EEPROM został sprawdzony"));
    }
    // An end frame is sent only when the link is still up; the windows are unlocked either way.
    if (m_link.connected())
        m_link.endTransfer();
    m_window.setDownloadAvailable(true);
    m_window.setCloseAllowed(true);
    m_window.setStopAvailable(false);
    m_shell.enableWindows(ShellModel::LockHolder::Transfer);
    TransferOutcome outcome;
    // A write counts as written whenever a verify ran, and ok depends only on the comparison.
    outcome.ok = !difference;
    outcome.written = true;
    outcome.verified = true;
    outcome.difference = difference;
    report(outcome);
}

void ProgramTransfer::report(TransferOutcome outcome)
{
    // Copied first: the handler may replace itself.
    if (OutcomeHandler handler = m_outcome)
        handler(outcome);
}

// ------------------------------------------------------------------- read

void ProgramTransfer::startRead()
{
    if (refuseWhileRunning())
        return;
    // The stop flag is cleared before anything else so that handlers accept the new read's
    // replies.
    m_stopRequested = false;
    m_window.setCloseAllowed(false);
    m_window.setTransferMode(KompilacjaModel::ReadMode);
    if (!requireLink())
        return;
    // When askSaveAndClear declines, the phase is still Idle, so no reply is accepted as part of a
    // read.
    if (!m_host.askSaveAndClear()) {
        // The program in memory stays as it is; nothing was asked of the indexer.
        m_window.setCloseAllowed(true);
        return;
    }

    m_phase = Phase::Reading;
    // An empty buffer fills as blocks arrive; the bar range is set once the header gives the
    // count.
    m_image = std::make_unique<ProgramBuffer>();
    m_readCount = 0;
    m_readIndex = 0;
    m_window.setCaption(QStringLiteral("Odczyt programu"));
    m_window.setVerifyOffered(true);
    m_window.setStopAvailable(true);
    m_window.setBarPosition(0);
    m_window.setDownloadAvailable(false);
    m_window.clearLog();
    m_window.present();
    m_timer.start();
    beginLog(QStringLiteral("Odczyt rozpoczęty: "));
    m_link.beginRead();
    m_shell.pushStatus(QStringLiteral("Odczyt programu z pamięci EEPROM został rozpoczęty"));
    m_shell.disableWindows(ShellModel::LockHolder::Transfer);
}

void ProgramTransfer::onHeaderReply(const std::uint8_t *p, int length)
{
    if (m_phase == Phase::Verifying) {
        if (m_verifyStage != VerifyStage::AwaitHeader || m_stopRequested)
            return;
        // A short header cannot confirm the written program, so it is reported as a count
        // difference with 0 read.
        if (length < HeaderSize) {
            // Whatever the indexer holds, it did not confirm the program.
            ProgramDifference d;
            d.kind = ProgramDifference::Kind::Count;
            d.expectedCount = m_image->commandCount();
            d.actualCount = 0;
            finishVerify(d);
            return;
        }
        InputJumpSetting first, second;
        for (int i = 0; i < InputJumpSetting::Size; ++i) {
            first.bytes[std::size_t(i)] = p[payload::header::InputJump1 + i];
            second.bytes[std::size_t(i)] = p[payload::header::InputJump2 + i];
        }
        // The count is a 16-bit big-endian field of the header payload.
        const int count = be::get16(p + payload::header::Count);
        m_readBack->setInputJump(1, first);
        m_readBack->setInputJump(2, second);
        m_readBack->setCommandCount(count);
        const ProgramDifference d = headerDifference(*m_image, count, first, second);
        // A zero count that raises no difference means an empty program was written and confirmed,
        // so no block is requested.
        if (d || count == 0) {
            finishVerify(d);
            return;
        }
        m_verifyStage = VerifyStage::AwaitBlocks;
        m_readCount = quint32(count);
        m_readIndex = 1;
        if (requireLink())
            requestBlock(m_readIndex);
        return;
    }
    // A header is accepted only once per read: after it the read index is 1, so a repeated header
    // is dropped.
    if (m_phase != Phase::Reading || m_stopRequested || m_readIndex != 0)
        return;
    if (length < HeaderSize) {
        failRead(QStringLiteral("Błąd: Niepełny nagłówek programu"));
        return;
    }
    const quint32 count = be::get16(p + payload::header::Count);
    // A count above ProgramBuffer::Capacity fails the read before any buffer is touched.
    if (count > quint32(ProgramBuffer::Capacity)) {
        failRead(QStringLiteral("Błąd: Urządzenie zgłasza ") + number(count)
                 + QStringLiteral(" rozkazów, dozwolone najwyżej 999"));
        return;
    }
    m_readCount = count;
    m_readIndex = 1;
    m_window.setBarRange(int(count));

    InputJumpSetting first, second;
    for (int i = 0; i < InputJumpSetting::Size; ++i) {
        first.bytes[std::size_t(i)] = p[payload::header::InputJump1 + i];
        second.bytes[std::size_t(i)] = p[payload::header::InputJump2 + i];
    }
    m_image->setInputJump(1, first);
    m_image->setInputJump(2, second);
    // The input-jump settings reach the live program and its controls as soon as the header
    // arrives, before any command block.
    ProgramBuffer &program = m_host.programBuffer();
    program.setInputJump(1, first);
    program.setInputJump(2, second);
    m_host.reloadInputJumpControls();

    // An empty program finishes at once, without any block request.
    if (count == 0) {
        completeRead();
        return;
    }
    if (!requireLink())
        return;
    requestBlock(m_readIndex);
}

void ProgramTransfer::onCommandBlock(const std::uint8_t *p, int length)
{
    if (m_phase == Phase::Verifying) {
        // Short blocks are ignored here, whereas during a plain read they fail it.
        if (m_verifyStage != VerifyStage::AwaitBlocks || m_stopRequested || length < BlockSize)
            return;
        const quint32 k = be::get16(p + payload::block::Number);
        // Only the block asked for counts (a resent request is answered twice).
        if (k != m_readIndex)
            return;
        for (int b = 0; b < CommandRecord::Size; ++b)
            m_readBack->setByteAt(int(k) - 1, b, p[payload::block::Record + b]);
        m_window.setBarPosition(int(k));
        // Only the record just received is compared; the verify stops at the first difference or
        // at the last block (k equal to the count).
        const ProgramDifference d = recordDifference(*m_image, *m_readBack, int(k) - 1);
        if (d || k >= m_readCount) {
            finishVerify(d);
            return;
        }
        ++m_readIndex;
        if (requireLink())
            requestBlock(m_readIndex);
        return;
    }
    // A read index of 0 means no header has been accepted yet, so a block arriving now is ignored.
    if (m_phase != Phase::Reading || m_readIndex == 0)
        return;
    if (length < BlockSize) {
        failRead(QStringLiteral("Błąd: Niepełny blok rozkazu"));
        return;
    }
    const quint32 k = be::get16(p + payload::block::Number);
    // The range check comes before the duplicate check, so an out-of-range number fails the read
    // rather than being dropped.
    if (k < 1 || k > m_readCount) {
        failRead(QStringLiteral("Błąd: Blok rozkazu numer ") + number(k) + QStringLiteral(" spoza zakresu 1 - ")
                 + number(m_readCount));
        return;
    }
    // Only the block asked for counts: a block answered twice (a resent
    // request) must not make the read finish early.
    if (k != m_readIndex)
        return;

    // Each record is written both to the image and to the live program, so the listing fills while
    // the read runs.
    ProgramBuffer &program = m_host.programBuffer();
    for (int b = 0; b < CommandRecord::Size; ++b) {
        m_image->setByteAt(int(k) - 1, b, p[payload::block::Record + b]);
        program.setByteAt(int(k) - 1, b, p[payload::block::Record + b]);
    }
    // The bar moves one step from where it stands rather than to k.
    const int bar = m_window.barPosition() + 1;
    ++m_readIndex;

    // With a count of 2: after block 1 the index is 2 and block 2 is requested; after block 2 the
    // index is 3, no request goes out, and 3 equals 2 + 1, so the read completes.
    if (m_link.connected() && m_readCount >= m_readIndex && !m_stopRequested) {
        // The indexer waits for the next request: it goes out before the
        // gauge moves.
        requestBlock(k + 1);
        m_window.setBarPosition(bar);
        return;
    }
    m_window.setBarPosition(bar);
    // If the link is down or Stop was pressed before the last block, the read is not completed
    // here.
    if (m_readIndex == m_readCount + 1)
        completeRead();
}

void ProgramTransfer::completeRead()
{
    m_timer.stop();
    // The program as the indexer sent it, also if the listing was touched
    // while the window was hidden during the read.
    ProgramBuffer &program = m_host.programBuffer();
    // The image overwrites the live program, and the command count is set only after every record
    // and both settings are in place.
    for (int i = 0; i < int(m_readCount); ++i)
        program.setRecord(i, m_image->record(i));
    program.setInputJump(1, m_image->inputJump(1));
    program.setInputJump(2, m_image->inputJump(2));
    program.setCommandCount(int(m_readCount));
    m_phase = Phase::Idle;

    m_window.appendLine(commandsLine(program.commandCount()));
    m_window.appendLine(timeLine(m_timer.elapsedTenths()));
    m_window.appendLine(rule());
    m_window.appendLine(QStringLiteral("Odczyt zakonczony SUKCESEM"), LogColour::Blue);
    m_shell.pushStatus(QStringLiteral("Odczyt pamięci EEPROM został zakończony"));
    m_shell.enableWindows(ShellModel::LockHolder::Transfer);
    // The controls and the listing are refreshed from the program that was just set.
    m_host.reloadInputJumpControls();
    m_host.printProgram();
    m_window.setCloseAllowed(true);
    m_window.setStopAvailable(false);
    if (m_link.connected())
        m_link.endTransfer();
    TransferOutcome outcome;
    outcome.kind = TransferOutcome::Kind::Read;
    outcome.ok = true;
    report(outcome);
}

void ProgramTransfer::failRead(const QString &reason)
{
    m_timer.stop();
    m_phase = Phase::Idle;
    m_window.appendLine(reason, LogColour::Red);
    // Logs the live program's command count as it stands, whatever number of blocks arrived.
    m_window.appendLine(commandsLine(m_host.programBuffer().commandCount()));
    m_window.appendLine(timeLine(m_timer.elapsedTenths()));
    m_window.appendLine(rule());
    m_window.appendLine(QStringLiteral("Odczyt zakończony PORAŻKĄ"), LogColour::Blue);
    m_shell.pushStatus(QStringLiteral("Odczyt pamięci EEPROM nie powiódł się"));
    if (m_link.connected())
        m_link.endTransfer();
    m_window.setCloseAllowed(true);
    m_window.setStopAvailable(false);
    m_shell.enableWindows(ShellModel::LockHolder::Transfer);
    // ok stays false, and failure carries the reason shown in the log.
    TransferOutcome outcome;
    outcome.kind = TransferOutcome::Kind::Read;
    outcome.failure = reason;
    report(outcome);
}

void ProgramTransfer::onTransferEnd(const std::uint8_t *, int)
{
    // The indexer has stored the written program: read it back.
    if (m_phase == Phase::Verifying && m_verifyStage == VerifyStage::AwaitWriteEnd && !m_stopRequested) {
        startVerify();
        return;
    }
    // The indexer's answer to an end frame. While a transfer still runs it
    // is no end of ours: the windows stay locked.
    if (running())
        return;
    // Unlocks the windows after the reply to an end frame that closes a finished or stopped
    // transfer.
    m_shell.enableWindows(ShellModel::LockHolder::Transfer);
}

// ------------------------------------------------------------------- stop

void ProgramTransfer::stopTransfer()
{
    // A repeated Stop only allows closing again; the log and the end frame are produced once.
    const bool alreadyStopped = m_stopRequested;
    m_stopRequested = true;
    m_window.setCloseAllowed(true);
    // With no link, the stop flag is set but nothing is logged and no end frame is sent.
    if (!requireLink())
        return;
    if (alreadyStopped)
        return;

    m_timer.stop();
    if (m_phase == Phase::Verifying) {
        // The write itself went through; only its check is given up.
        m_phase = Phase::Idle;
        m_window.appendLine(timeLine(m_timer.elapsedTenths()));
        m_window.appendLine(rule());
        m_window.appendLine(QStringLiteral("Weryfikacja przerwana"), LogColour::Red);
        m_shell.pushStatus(QStringLiteral("Weryfikacja zapisu została zatrzymana"));
        m_window.setDownloadAvailable(true);
        m_window.setStopAvailable(false);
        m_link.endTransfer();
        m_shell.enableWindows(ShellModel::LockHolder::Transfer);
        TransferOutcome outcome;
        outcome.written = true;
        outcome.stopped = true;
        report(outcome);
        return;
    }
    // The log text follows the window's transfer mode, not the phase. A stopped write stays in
    // Writing and its outcome is reported by finishWrite at the next ack.
    if (m_window.transferMode() == KompilacjaModel::WriteMode) {
        m_window.appendLine(timeLine(m_timer.elapsedTenths()));
        m_window.appendLine(rule());
        m_window.appendLine(QStringLiteral("Programowanie zakończone PORAŻKĄ"), LogColour::Blue);
        m_shell.pushStatus(QStringLiteral("Zapis pamięci EEPROM został zatrzymany"));
    } else {
        m_window.appendLine(commandsLine(m_host.programBuffer().commandCount()));
        m_window.appendLine(timeLine(m_timer.elapsedTenths()));
        m_window.appendLine(rule());
        m_window.appendLine(QStringLiteral("Odczyt zakończony PORAŻKĄ"), LogColour::Blue);
        m_shell.pushStatus(QStringLiteral("Odczyt pamięci EEPROM został zatrzymany"));
        // No reply ends a stopped read: nothing is left to stop.
        if (m_phase == Phase::Reading) {
            m_phase = Phase::Idle;
            m_window.setStopAvailable(false);
            m_link.endTransfer();
            m_shell.enableWindows(ShellModel::LockHolder::Transfer);
            TransferOutcome outcome;
            outcome.kind = TransferOutcome::Kind::Read;
            outcome.stopped = true;
            report(outcome);
            return;
        }
    }
    // Reached for a write, and for a read whose phase was no longer Reading; the windows are
    // unlocked without waiting for a reply.
    m_link.endTransfer();
    m_shell.enableWindows(ShellModel::LockHolder::Transfer);
}

void ProgramTransfer::hideWindow()
{
    m_window.setShown(false);
    // Unlocks the windows even while a transfer runs; only the window is hidden.
    m_shell.enableWindows(ShellModel::LockHolder::Transfer);
}

void ProgramTransfer::linkLost()
{
    // Nothing runs, so there is nothing to fail.
    if (m_phase == Phase::Idle)
        return;
    const bool verifying = m_phase == Phase::Verifying;
    // A verify counts as a write, so the log says programming failed and download is offered
    // again.
    const bool writing = m_phase == Phase::Writing || verifying;
    const bool wasStopped = m_stopRequested;
    m_timer.stop();
    m_phase = Phase::Idle;
    // A transfer that was already stopped gets no further log lines, only the outcome.
    if (!m_stopRequested) {
        m_window.appendLine(QStringLiteral("Błąd: Połączenie z urządzeniem zostało przerwane"), LogColour::Red);
        if (!writing)
            m_window.appendLine(commandsLine(m_host.programBuffer().commandCount()));
        m_window.appendLine(timeLine(m_timer.elapsedTenths()));
        m_window.appendLine(rule());
        if (verifying)
            m_window.appendLine(QStringLiteral("Weryfikacja zakończona PORAŻKĄ"), LogColour::Red);
        else
            m_window.appendLine(writing ? QStringLiteral("Programowanie zakończone PORAŻKĄ")
                                        : QStringLiteral("Odczyt zakończony PORAŻKĄ"),
                                LogColour::Blue);
    }
    // With the phase at Idle and this flag set, running() is false and any late reply is ignored.
    m_stopRequested = true;
    // A write may be started again once the link is back.
    m_window.setDownloadAvailable(writing);
    m_window.setStopAvailable(false);
    m_window.setCloseAllowed(true);
    m_shell.enableWindows(ShellModel::LockHolder::Transfer);
    TransferOutcome outcome;
    outcome.kind = writing ? TransferOutcome::Kind::Write : TransferOutcome::Kind::Read;
    // stopped reports whether Stop had been pressed before the link went down; written is true
    // only when the loss hit the verify after a complete write.
    outcome.stopped = wasStopped;
    outcome.written = verifying;
    outcome.linkLost = true;
    report(outcome);
}

// ------------------------------------------------------------ run control

void ProgramTransfer::playProgram()
{
    // Without a link nothing is started and the windows stay as they are.
    if (!requireLink())
        return;
    m_link.startProgram();
    m_window.setShown(false);
    // The command parameter dialog, the control-mode dialog and the
    // firmware password window go with the start.
    m_shell.hideWindow(ShellModel::Window::Parameters);
    m_shell.hideWindow(ShellModel::Window::Control);
    m_shell.hideWindow(ShellModel::Window::Password);
    // The control buttons stay hidden until stopProgram shows them again.
    m_shell.hideControlButtons();
}

void ProgramTransfer::stopProgram()
{
    if (m_link.connected())
        m_link.stopProgram();
    else
        m_shell.pushStatus(noLink());
    // The buttons come back even when no stop could be sent.
    m_shell.showControlButtons();
}

} // namespace kv512
