#pragma once

#include "protocol/FrameCodec.h"
#include "sim/Eeprom.h"
#include "sim/SimMotor.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kv512::sim {

// The indexer's side of the wire, without any I/O: bytes from the station
// go in through receive(), bytes for the station come out of takeOutput(),
// and simulated time only moves when step()/stepMicros() is called. Tests
// drive it with frames and a stepped clock; kv512-sim drives it from a pty
// and the real clock.
class IndexerSim
{
public:
    using Bytes = std::vector<std::uint8_t>;

    // Input numbers for setInput()/input(): 1..6 the digital inputs.
    static constexpr int InputRun = 7;
    static constexpr int InputStop = 8;
    static constexpr int Outputs = 9;           // 1..7 outputs, 8..9 relays

    // Wire time of one byte at 111111 baud, 10 bits: 90 microseconds.
    static constexpr std::int64_t ByteMicros = 90;
    // The boot loader takes the image as finished after this much silence.
    static constexpr int LoaderQuietMs = 1500;
    // A lone first byte followed by this much silence is the lead-in byte
    // the station writes before the image; it is not part of the image.
    static constexpr int LoaderLeadInGapMs = 500;
    static constexpr std::size_t LoaderMaxImage = 32768;
    // Time from a reset request to the ready message (code 10).
    static constexpr int RestartMs = 200;
    // The EEPROM file is written this long after the last change, at the
    // end of a transfer (code 18) at once, and at destruction.
    static constexpr int EepromFlushMs = 1000;
    // Paced: the program stalls while more bytes than this wait to leave.
    static constexpr std::size_t TransmitBuffer = 256;

    enum class Loader { Off, AwaitRepeat, Receiving };

    // `eepromPath` empty: the EEPROM lives in memory only.
    explicit IndexerSim(std::string eepromPath = {});
    ~IndexerSim();
    IndexerSim(const IndexerSim &) = delete;
    IndexerSim &operator=(const IndexerSim &) = delete;

    // --- wire
    void receive(const std::uint8_t *data, std::size_t n);
    void receive(const Bytes &bytes) { receive(bytes.data(), bytes.size()); }
    // Bytes whose time to leave has come (all queued ones unless paced or delayed).
    Bytes takeOutput();
    bool hasPendingOutput() const { return !m_out.empty(); }

    // --- clock
    void step(int ms) { stepMicros(std::int64_t(ms) * 1000); }
    void stepMicros(std::int64_t us);
    std::int64_t nowMicros() const { return m_now; }
    // True while something changes with time (program, motors, queued bytes,
    // timers): the program polls fast only then.
    bool busy() const;

    // --- inputs and outputs
    void setInput(int n, bool on);
    bool input(int n) const;
    bool output(int n) const;
    bool enableOutput() const { return m_enable; }

    // --- stored program
    bool running() const { return m_running; }
    int programLine() const { return m_pc; }          // 0-based
    std::uint32_t counter() const { return m_counter; }
    bool usbMessages() const { return m_usbOn; }
    void startProgram();
    void stopProgram();
    const Eeprom &eeprom() const { return m_eeprom; }
    void setEeprom(const Eeprom &e);
    const std::string &eepromPath() const { return m_eepromPath; }
    // Empty unless loading or saving the EEPROM file failed.
    const std::string &eepromError() const { return m_eepromError; }
    bool flushEeprom();
    // Code 15 reports of every executed line (on by default).
    void setLineReports(bool on) { m_lineReports = on; }
    bool lineReports() const { return m_lineReports; }

    // --- motors, 1..3
    const SimMotor &motor(int m) const { return m_motors[std::size_t(m - 1)]; }

    // --- device
    void setFirmwareVersion(std::uint8_t major, std::uint8_t minor);
    std::uint8_t firmwareMajor() const { return m_fwMajor; }
    std::uint8_t firmwareMinor() const { return m_fwMinor; }
    Loader loader() const { return m_loader; }
    // Power cycle: program stopped, motors and outputs cleared, loader left;
    // sends code 10 when ready. The EEPROM stays.
    void restart();
    // Number of images the boot loader accepted, and the last one.
    int imagesAccepted() const { return m_imagesAccepted; }
    const Bytes &lastImage() const { return m_lastImage; }

    // --- faults for tests
    void dropReplies(int n) { m_dropReplies = n < 0 ? 0 : n; }
    int repliesToDrop() const { return m_dropReplies; }
    void corruptNextChecksum() { m_corruptNext = true; }
    // Command k (1-999) is stored with one bit wrong every time it is
    // written, acknowledged as if all were well; 0 = every record sound.
    void setFaultyRecord(int k) { m_faultyRecord = k >= 1 && k <= Eeprom::MaxRecords ? k : 0; }
    int faultyRecord() const { return m_faultyRecord; }
    void setReplyDelay(int ms) { m_replyDelayMs = ms < 0 ? 0 : ms; }
    int replyDelay() const { return m_replyDelayMs; }
    // Queues n bytes of line noise (never 0xFF, so no false sync).
    void sendNoise(int n);
    // Both directions at the wire rate: a received byte counts only after
    // its wire time, sent bytes leave one per ByteMicros.
    void setPaced(bool on) { m_paced = on; }
    bool paced() const { return m_paced; }

    // Called with one line for the operator for things worth telling
    // (program started, image received...). May be empty.
    std::function<void(const std::string &)> onEvent;

private:
    struct Pending
    {
        std::int64_t at;
        std::uint8_t byte;
    };

    void processByte(std::uint8_t b, std::int64_t at);
    void dispatch(std::uint8_t code, const std::uint8_t *p, int n);
    void tick();
    void tickProgram();
    void executeLine();
    void jumpTo(std::int64_t line);
    void tickLoader();
    void finishImage();
    void reply(std::uint8_t code, const Bytes &payload);
    void sendFrame(std::uint8_t code, const Bytes &payload, bool isReply);
    void queueBytes(const Bytes &bytes, std::int64_t notBefore);
    void event(const std::string &text);
    void markEepromDirty();
    void resetDevice();
    SimMotor *motorFor(std::uint8_t m);

    std::string m_eepromPath;
    std::string m_eepromError;
    Eeprom m_eeprom;
    bool m_eepromDirty = false;
    std::int64_t m_eepromDirtySince = 0;

    frame::Receiver m_rx;
    std::deque<Pending> m_in;
    std::deque<Pending> m_out;
    std::int64_t m_lastInAt = 0;
    std::int64_t m_lastOutAt = 0;

    std::int64_t m_now = 0;
    std::int64_t m_lastTick = 0;

    std::array<SimMotor, 3> m_motors{};
    std::array<bool, 9> m_outputs{};
    std::array<bool, 8> m_inputs{};
    bool m_enable = false;

    bool m_running = false;
    int m_pc = 0;
    std::uint32_t m_counter = 0;
    bool m_usbOn = false;
    bool m_lineReports = true;
    enum class Block { None, WaitMs, WaitMotor } m_block = Block::None;
    std::int64_t m_waitUntil = 0;
    std::array<bool, 3> m_waitMotors{};

    std::uint8_t m_fwMajor = 2;
    std::uint8_t m_fwMinor = 15;
    Loader m_loader = Loader::Off;
    Bytes m_image;
    std::size_t m_imageTotal = 0;
    std::int64_t m_lastImageByteAt = 0;
    bool m_leadInChecked = false;
    int m_imagesAccepted = 0;
    Bytes m_lastImage;
    std::int64_t m_restartAt = -1;

    int m_dropReplies = 0;
    bool m_corruptNext = false;
    int m_faultyRecord = 0;
    int m_replyDelayMs = 0;
    bool m_paced = false;
    std::uint32_t m_noiseSeed = 0x2545F491u;
};

} // namespace kv512::sim
