#pragma once

#include "program/ProgramBuffer.h"
#include "protocol/MessageCodes.h"
#include "transfer/Compiler.h"
#include "transfer/ProgramCompare.h"

#include <QLocale>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace kv512 {

class Clock;
class ProgramPort;
class KompilacjaModel;
class ShellModel;
class TenthsTimer;
class TransferHost;

// How a write, a read or a write with its read-back ended.
struct TransferOutcome
{
    enum class Kind { Write, Read };
    Kind kind = Kind::Write;
    bool ok = false;
    bool stopped = false;       // the operator pressed Stop
    bool linkLost = false;      // the link went down (unplugged, closed, no answer)
    bool written = false;       // every command of a write was acknowledged
    bool verified = false;      // the write was read back and compared
    ProgramDifference difference; // set when the read-back differs from the program written
    QString failure;            // a read that failed on a reply it could not use
};

// The transfer state of the main window and the logic behind the compile and
// transfer window: compiling, writing the program into the indexer's EEPROM
// and reading it back (stop-and-wait, one frame outstanding), starting and
// stopping the stored program. The reply handlers are called by the link's
// dispatcher with the payload of the received frame.
class ProgramTransfer
{
public:
    enum class Phase { Idle, Writing, Reading, Verifying };
    using OutcomeHandler = std::function<void(const TransferOutcome &)>;

    static constexpr int HeaderSize = payload::header::Size;
    static constexpr int BlockSize = payload::block::Size;

    ProgramTransfer(TransferHost &host, ShellModel &shell, ProgramPort &link, KompilacjaModel &window,
                    TenthsTimer &timer, const Clock &clock);
    ~ProgramTransfer();

    // WriteProgramButtonClick: compile the program into the window's report.
    void compile(const InputJumpControls &controls);
    // DownloadButtonClick (or Enter while DownloadButton is available).
    void startWrite();
    // StopButtonClick of the transfer window (or Esc while it is available).
    void stopTransfer();
    // CloseButtonClick (or Esc while StopButton is unavailable).
    void hideWindow();
    // ReadProgramButtonClick.
    void startRead();
    // PlayProgramButtonClick.
    void playProgram();
    // StopProgramButtonClick and the main window's emergency StopButton.
    void stopProgram();

    // Replies from the indexer, by code.
    void onWriteAck(const std::uint8_t *payload, int length);     // 17
    void onTransferEnd(const std::uint8_t *payload, int length);  // 18
    void onHeaderReply(const std::uint8_t *payload, int length);  // 19
    void onCommandBlock(const std::uint8_t *payload, int length); // 20

    // The link went down (unplugged, closed, or the reply time-out gave up):
    // a running transfer ends as failed, the windows are enabled again and
    // the window may be closed.
    void linkLost();

    // Header and command block payloads as they travel in codes 16/19 and 17/20.
    static std::array<std::uint8_t, HeaderSize> headerBlock(const ProgramBuffer &program);
    static std::array<std::uint8_t, BlockSize> commandBlock(const ProgramBuffer &program, int number);

    // Called once for every write or read when it has ended (after the
    // read-back when the write is verified).
    void setOutcomeHandler(OutcomeHandler handler) { m_outcome = std::move(handler); }

    // The program as written or as read at the end of the last transfer.
    const ProgramBuffer *image() const { return m_image.get(); }

    Phase phase() const { return m_phase; }
    bool running() const { return m_phase != Phase::Idle && !m_stopRequested; }
    quint32 writeIndex() const { return m_writeIndex; }
    quint32 readCount() const { return m_readCount; }
    quint32 readIndex() const { return m_readIndex; }
    bool stopRequested() const { return m_stopRequested; }

private:
    bool requireLink();
    bool refuseWhileRunning();
    void requestBlock(quint32 number);
    void beginLog(const QString &what);
    void finishWrite();
    void completeRead();
    void failRead(const QString &reason);
    void startVerify();
    void finishVerify(const ProgramDifference &difference);
    void report(TransferOutcome outcome);

    TransferHost &m_host;
    ShellModel &m_shell;
    ProgramPort &m_link;
    KompilacjaModel &m_window;
    TenthsTimer &m_timer;
    const Clock &m_clock;

    Phase m_phase = Phase::Idle;
    quint32 m_writeIndex = 0;
    quint32 m_readCount = 0;
    quint32 m_readIndex = 0;
    bool m_stopRequested = false;
    // The program being written, as it stood when the write started; the
    // program being read, as the indexer sends it.
    std::unique_ptr<ProgramBuffer> m_image;
    // The read-back of a verified write: what the indexer holds.
    std::unique_ptr<ProgramBuffer> m_readBack;
    enum class VerifyStage { AwaitWriteEnd, AwaitHeader, AwaitBlocks };
    VerifyStage m_verifyStage = VerifyStage::AwaitWriteEnd;
    OutcomeHandler m_outcome;
};

} // namespace kv512
