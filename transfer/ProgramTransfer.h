#pragma once

#include "program/ProgramBuffer.h"
#include "protocol/MessageCodes.h"
#include "transfer/Compiler.h"

#include <QLocale>
#include <array>
#include <cstdint>
#include <memory>

namespace kv512 {

class Clock;
class FrameSender;
class KompilacjaModel;
class ShellModel;
class TenthsTimer;
class TransferHost;

// The transfer state of the main window and the logic behind the compile and
// transfer window: compiling, writing the program into the indexer's EEPROM
// and reading it back (stop-and-wait, one frame outstanding), starting and
// stopping the stored program. The reply handlers are called by the link's
// dispatcher with the payload of the received frame.
class ProgramTransfer
{
public:
    enum class Phase { Idle, Writing, Reading };

    static constexpr int HeaderSize = payload::header::Size;
    static constexpr int BlockSize = payload::block::Size;

    ProgramTransfer(TransferHost &host, ShellModel &shell, FrameSender &link, KompilacjaModel &window,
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

    Phase phase() const { return m_phase; }
    bool running() const { return m_phase != Phase::Idle && !m_stopRequested; }
    quint32 writeIndex() const { return m_writeIndex; }
    quint32 readCount() const { return m_readCount; }
    quint32 readIndex() const { return m_readIndex; }
    bool stopRequested() const { return m_stopRequested; }

private:
    bool requireLink();
    bool refuseWhileRunning();
    void send(std::uint8_t code, const std::uint8_t *payload, int length);
    void sendShort(std::uint8_t code);
    void requestBlock(quint32 number);
    void beginLog(const QString &what);
    void finishWrite();
    void completeRead();
    void failRead(const QString &reason);

    TransferHost &m_host;
    ShellModel &m_shell;
    FrameSender &m_link;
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
};

} // namespace kv512
