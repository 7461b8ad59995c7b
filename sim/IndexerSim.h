#pragma once

#include "protocol/FrameCodec.h"
#include "sim/BootLoader.h"
#include "sim/Eeprom.h"
#include "sim/Faults.h"
#include "motion/ProgramInterpreter.h"
#include "motion/SimMotor.h"
#include "motion/Units.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kv512::sim {

// The stored program's interpreter and the motor model are the motion
// library's, shared with the station's program preview.
using motion::Machine;
using motion::ProgramInterpreter;
using motion::SimMotor;
namespace io = motion::io;
namespace units = motion::units;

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
    static constexpr int InputRun = io::InputRun;
    static constexpr int InputStop = io::InputStop;
    static constexpr int Outputs = io::Outputs;  // 1..7 outputs, 8..9 relays

    // Wire time of one byte at 111111 baud, 10 bits: 90 microseconds.
    static constexpr std::int64_t ByteMicros = 90;
    // The boot loader takes the image as finished after this much silence.
    static constexpr int LoaderQuietMs = BootLoader::QuietMs;
    static constexpr int LoaderLeadInGapMs = BootLoader::LeadInGapMs;
    static constexpr std::size_t LoaderMaxImage = BootLoader::MaxImage;
    // Time from a reset request to the ready message (code 10).
    static constexpr int RestartMs = 200;
    // The EEPROM file is written this long after the last change, at the
    // end of a transfer (code 18) at once, and at destruction.
    static constexpr int EepromFlushMs = 1000;
    // Paced: the program stalls while more bytes than this wait to leave.
    static constexpr std::size_t TransmitBuffer = 256;
    // A frame whose next byte is this late is given up and the receiver
    // hunts for the next one: a cut-off frame would otherwise swallow the
    // requests after it. Fifty byte times; on the wire a frame's bytes
    // follow each other at once, and this leaves room for a loaded machine
    // handing over a split write late.
    static constexpr std::int64_t FrameGapMicros = 50 * ByteMicros;

    using Loader = BootLoader::State;

    // `eepromPath` empty: the EEPROM lives in memory only.
    explicit IndexerSim(std::string eepromPath = {});
    ~IndexerSim();
    IndexerSim(const IndexerSim &) = delete;
    IndexerSim &operator=(const IndexerSim &) = delete;

    // --- wire
    void receive(const std::uint8_t *data, std::size_t n);
    void receive(const Bytes &bytes) { receive(bytes.data(), bytes.size()); }
    // Bytes whose time to leave has come (all queued ones unless paced or
    // delayed). With `burstMicros`, only whole bursts (as nextByteDueMicros
    // takes them together), each once its last byte is due: what a USB
    // serial chip hands over each latency period.
    Bytes takeOutput(std::int64_t burstMicros = 0);
    // Paced bytes are handed over in bursts of up to 1 ms, as a USB serial
    // chip in low-latency mode does.
    static constexpr std::int64_t BurstMicros = 1000;
    bool hasPendingOutput() const { return !m_out.empty(); }

    // --- clock
    void step(int ms) { stepMicros(std::int64_t(ms) * 1000); }
    void stepMicros(std::int64_t us);
    std::int64_t nowMicros() const { return m_now; }
    // True while something changes with time (program, motors, queued bytes,
    // timers): the program polls fast only then.
    bool busy() const;
    // Simulated time by which queued bytes want handling: received bytes
    // that count and sent bytes due to leave, taken together in bursts of
    // at most `burstMicros` (as a USB serial chip hands bytes over each
    // latency period): the time of the last byte within `burstMicros` of
    // the first waiting one. -1 when none waits.
    std::int64_t nextByteDueMicros(std::int64_t burstMicros = 0) const;

    // --- inputs and outputs
    void setInput(int n, bool on);
    bool input(int n) const;
    bool output(int n) const;
    bool enableOutput() const { return m_enable; }

    // --- stored program
    bool running() const { return m_program.running(); }
    int programLine() const { return m_program.line(); }   // 0-based
    std::uint32_t counter() const { return m_program.counter(); }
    // On the simulated clock: the tick before the program's first line when
    // it last started and the tick it ended on; -1 before that.
    std::int64_t programStartedMicros() const { return m_program.startedAt(); }
    std::int64_t programEndedMicros() const { return m_program.endedAt(); }
    bool usbMessages() const { return m_program.usbMessages(); }
    void startProgram();
    void stopProgram();
    const Eeprom &eeprom() const { return m_eeprom; }
    void setEeprom(const Eeprom &e);
    const std::string &eepromPath() const { return m_eepromPath; }
    // Empty unless loading or saving the EEPROM file failed.
    const std::string &eepromError() const { return m_eepromError; }
    // True when the station (or setEeprom) changed the EEPROM since it was
    // last written: only then is the file written.
    bool eepromChanged() const { return m_eepromDirty; }
    // Writes the file. A file that failed to load is first moved aside
    // (EepromFile::moveAside), never overwritten.
    bool flushEeprom();
    // Code 15 reports of every executed line (on by default).
    void setLineReports(bool on) { m_program.setLineReports(on); }
    bool lineReports() const { return m_program.lineReports(); }

    // --- motors, 1..3
    const SimMotor &motor(int m) const { return m_motors[std::size_t(m - 1)]; }

    // --- device
    void setFirmwareVersion(std::uint8_t major, std::uint8_t minor);
    std::uint8_t firmwareMajor() const { return m_fwMajor; }
    std::uint8_t firmwareMinor() const { return m_fwMinor; }
    Loader loader() const { return m_loader.state(); }
    // Power cycle: program stopped, motors and outputs cleared, loader left;
    // sends code 10 when ready. The EEPROM stays.
    void restart();
    // Number of images the boot loader accepted, and the last one.
    int imagesAccepted() const { return m_loader.imagesAccepted(); }
    const Bytes &lastImage() const { return m_loader.lastImage(); }

    // --- faults
    // Plays `fault` (see Fault for what `amount` means; negative counts as 0).
    void inject(Fault fault, int amount = 1);
    // What is still pending of a fault: replies to drop, 1 for a checksum
    // to corrupt, the reply delay in ms; 0 for noise, which leaves at once.
    int pending(Fault fault) const;
    void dropReplies(int n) { inject(Fault::DropReplies, n); }
    int repliesToDrop() const { return pending(Fault::DropReplies); }
    void corruptNextChecksum() { inject(Fault::CorruptChecksum); }
    void setReplyDelay(int ms) { inject(Fault::DelayReplies, ms); }
    int replyDelay() const { return pending(Fault::DelayReplies); }
    void sendNoise(int n) { inject(Fault::Noise, n); }
    // Command k (1-999) is stored with one bit wrong every time it is
    // written, acknowledged as if all were well (a worn EEPROM cell);
    // 0 = every record sound.
    void setFaultyRecord(int k) { m_faultyRecord = k >= 1 && k <= Eeprom::MaxRecords ? k : 0; }
    int faultyRecord() const { return m_faultyRecord; }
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
    // The time of the last byte within `burstMicros` of the first in `q`; -1 when empty.
    static std::int64_t burstEnd(const std::deque<Pending> &q, std::int64_t burstMicros);

    void processByte(std::uint8_t b, std::int64_t at);
    void dispatch(std::uint8_t code, const std::uint8_t *p, int n);
    void directControl(std::uint8_t code, const std::uint8_t *p);
    void tick();
    void tickLoader();
    void reply(std::uint8_t code, const Bytes &payload);
    void sendFrame(std::uint8_t code, const Bytes &payload, bool isReply);
    void queueBytes(const Bytes &bytes, std::int64_t notBefore);
    void queueNoise(int n);
    void event(const std::string &text);
    void markEepromDirty();
    void resetDevice();
    SimMotor *motorFor(std::uint8_t m);

    std::string m_eepromPath;
    std::string m_eepromError;
    Eeprom m_eeprom;
    bool m_eepromDirty = false;
    bool m_eepromLoadFailed = false;
    std::int64_t m_eepromDirtySince = 0;

    frame::Receiver m_rx;
    std::deque<Pending> m_in;
    std::deque<Pending> m_out;
    std::int64_t m_lastInAt = 0;
    std::int64_t m_lastFrameByteAt = 0;
    std::int64_t m_lastOutAt = 0;

    std::int64_t m_now = 0;
    std::int64_t m_lastTick = 0;

    std::array<SimMotor, 3> m_motors{};
    std::array<bool, io::Outputs> m_outputs{};
    std::array<bool, io::Inputs> m_inputs{};
    bool m_enable = false;

    ProgramInterpreter m_program;

    std::uint8_t m_fwMajor = 2;
    std::uint8_t m_fwMinor = 15;
    BootLoader m_loader;
    std::int64_t m_restartAt = -1;

    int m_dropReplies = 0;
    bool m_corruptNext = false;
    int m_faultyRecord = 0;
    int m_replyDelayMs = 0;
    bool m_paced = false;
    std::uint32_t m_noiseSeed = 0x2545F491u;
};

} // namespace kv512::sim
