/*
 * Simulates the indexer's side of the serial link on a virtual clock in microseconds. receive()
 * either handles bytes at once or queues them with arrival times. stepMicros() replays the queued
 * bytes and runs tick() at each simulated millisecond. processByte() passes bytes to the boot
 * loader or the frame receiver, and dispatch() checks each frame's payload size and routes it to a
 * handler. Handlers answer through reply(), which applies the drop, corrupt and delay faults
 * before queuing bytes in m_out for takeOutput(). EEPROM changes reach the file through EepromFile
 * after a quiet period, at transfer end or on destruction.
 */
#include "sim/IndexerSim.h"
#include "protocol/BigEndian.h"

#include "protocol/MessageCodes.h"
#include "motion/Units.h"

#include <algorithm>

namespace kv512::sim {

namespace {

using payload::Lead;

std::uint32_t be32(const std::uint8_t *p)
{
    return be::get32(p);
}

void putBe32(IndexerSim::Bytes &out, std::int32_t v)
{
    out.resize(out.size() + 4);
    be::put32(out.data() + out.size() - 4, static_cast<std::uint32_t>(v));
}

// Appends the low three bytes of `v` big-endian; callers mask the value to the width they mean.
void put24(IndexerSim::Bytes &out, std::uint32_t v)
{
    out.resize(out.size() + 3);
    be::put24(out.data() + out.size() - 3, v);
}

int be16(const std::uint8_t *p)
{
    return be::get16(p);
}

// Smallest payload each request code needs; 0 = a code the indexer does
// not take from the station.
int minimumPayload(std::uint8_t code)
{
    // All direct-control codes share one payload layout, so they are checked before the switch.
    if (isDirectControl(code))
        return payload::direct::Size;
    switch (code) {
    case MsgMotorState: case MsgIoState: case MsgDeviceInfo: case MsgProgramStart: case MsgProgramStop:
    case MsgTransferEnd: case MsgReadBegin: case MsgFirmwareEnter: case MsgDeviceReset:
        return payload::ShortSize;
    case MsgSetOutput:
        return payload::output::Size;
    case MsgReadRecord:
        return payload::block::RequestSize;
    case MsgWriteBegin:
        return payload::header::Size;
    case MsgWriteRecord:
        return payload::block::Size;
    // dispatch() ignores any code given 0 here.
    default:
        return 0;
    }
}

} // namespace

// Frames the interpreter sends go through sendFrame() as non-replies, so the drop and delay faults
// leave them alone. The corrupt fault still applies to them.
IndexerSim::IndexerSim(std::string eepromPath)
    : m_eepromPath(std::move(eepromPath))
    , m_program(Machine{m_eeprom, m_motors, m_outputs, m_inputs, m_enable,
                        [this](std::uint8_t code, const Bytes &p) { sendFrame(code, p, false); },
                        [this](const std::string &text) { event(text); }})
{
    // A failed load is remembered so that the first flush moves the damaged file aside instead of
    // writing over it.
    if (!m_eepromPath.empty())
        m_eepromLoadFailed = !EepromFile::load(m_eepromPath, m_eeprom, &m_eepromError);
}

IndexerSim::~IndexerSim()
{
    // Changes still waiting for the flush delay are written here rather than lost.
    if (m_eepromDirty)
        flushEeprom();
}

// ---------------------------------------------------------------- wire

void IndexerSim::receive(const std::uint8_t *data, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        // Paced bytes arrive one wire time apart. Three bytes received at m_now 0 are due at 90,
        // 180 and 270, and stepMicros() handles them then.
        if (m_paced) {
            const std::int64_t at = std::max(m_now, m_lastInAt) + ByteMicros;
            m_lastInAt = at;
            m_in.push_back({at, data[i]});
        } else if (m_in.empty()) {
            m_lastInAt = m_now;
            processByte(data[i], m_now);
        } else {
            // Bytes still queued from paced mode go first, so this one queues behind them to keep
            // the order.
            m_in.push_back({std::max(m_now, m_lastInAt), data[i]});
        }
    }
}

IndexerSim::Bytes IndexerSim::takeOutput(std::int64_t burstMicros)
{
    Bytes out;
    while (!m_out.empty()) {
        // Whole bursts only: with bytes due at 90, 180 and 270, a 1000 µs burst and m_now 200, the
        // end is 270, so nothing is taken. At 270 all three leave together.
        const std::int64_t end = burstEnd(m_out, burstMicros);
        if (end > m_now)
            break;
        while (!m_out.empty() && m_out.front().at <= end) {
            out.push_back(m_out.front().byte);
            m_out.pop_front();
        }
    }
    return out;
}

void IndexerSim::queueBytes(const Bytes &bytes, std::int64_t notBefore)
{
    for (auto b : bytes) {
        // m_lastOutAt keeps the bytes in order: a frame sent with no delay after a delayed reply
        // still leaves after that reply.
        std::int64_t at = std::max(notBefore, m_lastOutAt);
        if (m_paced)
            at = std::max(at, m_now) + ByteMicros;
        m_lastOutAt = at;
        m_out.push_back({at, b});
    }
}

void IndexerSim::sendFrame(std::uint8_t code, const Bytes &payload, bool isReply)
{
    // Only replies are dropped; frames the indexer sends unasked still go out.
    if (isReply && m_dropReplies > 0) {
        --m_dropReplies;
        event("reply " + std::to_string(code) + " dropped");
        return;
    }
    // The second argument is 1 while the stored program runs.
    Bytes bytes = frame::encode(code, running() ? 1 : 0, payload);
    if (m_corruptNext) {
        // XOR with 0x5A always changes the last byte, the checksum, so the frame cannot pass its
        // check by chance.
        bytes.back() = std::uint8_t(bytes.back() ^ 0x5A);
        m_corruptNext = false;
        event("checksum of frame " + std::to_string(code) + " corrupted");
    }
    // A delay of 250 ms puts the reply's first byte at m_now + 250000 µs.
    const std::int64_t delay = isReply ? std::int64_t(m_replyDelayMs) * 1000 : 0;
    queueBytes(bytes, m_now + delay);
}

void IndexerSim::reply(std::uint8_t code, const Bytes &payload)
{
    sendFrame(code, payload, true);
}

void IndexerSim::inject(Fault fault, int amount)
{
    // Negative amounts count as 0, so "drop -3" clears any pending drops and "delay -1" turns the
    // delay off.
    amount = std::max(amount, 0);
    switch (fault) {
    case Fault::DropReplies:
        m_dropReplies = amount;
        return;
    case Fault::CorruptChecksum:
        m_corruptNext = true;
        return;
    case Fault::DelayReplies:
        m_replyDelayMs = amount;
        return;
    case Fault::Noise:
        queueNoise(amount);
        return;
    }
}

int IndexerSim::pending(Fault fault) const
{
    switch (fault) {
    case Fault::DropReplies:
        return m_dropReplies;
    case Fault::CorruptChecksum:
        return m_corruptNext ? 1 : 0;
    case Fault::DelayReplies:
        return m_replyDelayMs;
    case Fault::Noise:
        // Noise is queued at once by inject(), so nothing of it stays pending.
        return 0;
    }
    return 0;
}

void IndexerSim::queueNoise(int n)
{
    Bytes noise;
    for (int i = 0; i < n; ++i) {
        // A linear congruential step; the top byte is used. The seed persists across calls, so
        // each noise burst differs from the last.
        m_noiseSeed = m_noiseSeed * 1664525u + 1013904223u;
        std::uint8_t b = std::uint8_t(m_noiseSeed >> 24);
        // The sync byte is replaced so that noise can never look like the start of a frame.
        if (b == frame::Sync)
            b = 0x55;
        noise.push_back(b);
    }
    queueBytes(noise, m_now);
}

void IndexerSim::processByte(std::uint8_t b, std::int64_t at)
{
    // While an image arrives, every byte belongs to the boot loader and none reaches the frame
    // receiver.
    if (m_loader.state() == Loader::Receiving) {
        m_loader.takeByte(b, at);
        return;
    }
    // A partial frame whose next byte comes more than 4500 µs late is dropped. For example, a byte
    // at 1000 followed by one at 6000 is a gap of 5000, so the receiver resets and hunts for a new
    // frame.
    if (m_rx.syncState() != 0 && at - m_lastFrameByteAt > FrameGapMicros)
        m_rx.reset();
    m_lastFrameByteAt = at;
    if (m_rx.putByte(b))
        dispatch(m_rx.code(), m_rx.payload(), m_rx.payloadLength());
}

// ---------------------------------------------------------------- requests

SimMotor *IndexerSim::motorFor(std::uint8_t m)
{
    // Motors are numbered 1 to 3 on the wire; any other number gives null, and the request is
    // ignored.
    if (m < 1 || m > m_motors.size())
        return nullptr;
    return &m_motors[std::size_t(m - 1)];
}

void IndexerSim::dispatch(std::uint8_t code, const std::uint8_t *p, int n)
{
    if (m_loader.state() == Loader::AwaitRepeat) {
        // The boot loader waits for the station's second code 21 and
        // ignores everything else.
        if (code == MsgFirmwareEnter && n >= payload::ShortSize) {
            m_loader.beginImage();
            sendFrame(MsgFirmwareReady, {Lead}, false);
            event("boot loader: waiting for the image");
        }
        return;
    }
    const int need = minimumPayload(code);
    // Unknown codes and payloads that are too short are ignored without a reply.
    if (need == 0 || n < need)
        return;
    if (isDirectControl(code)) {
        directControl(code, p);
        return;
    }
    // One handler per request code the indexer takes.
    using Handler = void (IndexerSim::*)(const std::uint8_t *);
    // Each code given a nonzero size in minimumPayload(), other than the direct-control codes,
    // needs an entry here. A code missing from this table passes the size check and is then
    // dropped silently.
    static const std::pair<std::uint8_t, Handler> handlers[] = {
        {MsgMotorState, &IndexerSim::onMotorState},   {MsgIoState, &IndexerSim::onIoState},
        {MsgSetOutput, &IndexerSim::onSetOutput},     {MsgDeviceInfo, &IndexerSim::onDeviceInfo},
        {MsgProgramStart, &IndexerSim::onProgramStart}, {MsgProgramStop, &IndexerSim::onProgramStop},
        {MsgWriteBegin, &IndexerSim::onWriteBegin},   {MsgWriteRecord, &IndexerSim::onWriteRecord},
        {MsgTransferEnd, &IndexerSim::onTransferEnd}, {MsgReadBegin, &IndexerSim::onReadBegin},
        {MsgReadRecord, &IndexerSim::onReadRecord},   {MsgFirmwareEnter, &IndexerSim::onFirmwareEnter},
        {MsgDeviceReset, &IndexerSim::onDeviceReset},
    };
    for (const auto &[handled, handler] : handlers)
        if (handled == code)
            return (this->*handler)(p);
}

void IndexerSim::onMotorState(const std::uint8_t *)
{
    Bytes out{Lead};
    // Positions are sent as 24-bit two's complement (-1 becomes FF FF FF), and speeds as 12 bits
    // in three bytes. The payload is the lead byte plus 3×3 plus 3×3 bytes.
    for (const auto &m : m_motors)
        put24(out, std::uint32_t(m.positionCounter()) & 0xFFFFFF);
    for (const auto &m : m_motors)
        put24(out, std::uint32_t(m.speedRegister()) & 0xFFF);
    reply(MsgMotorState, out);
}

void IndexerSim::onIoState(const std::uint8_t *)
{
    Bytes out{Lead};
    for (bool o : m_outputs)
        out.push_back(o ? 1 : 0);
    for (bool i : m_inputs)
        out.push_back(i ? 1 : 0);
    reply(MsgIoState, out);
}

void IndexerSim::onSetOutput(const std::uint8_t *p)
{
    const std::uint8_t number = p[payload::output::Number];
    const bool on = p[payload::output::State] != 0;
    // An output number out of range gets no reply.
    if (number < 1 || number > Outputs)
        return;
    m_outputs[std::size_t(number - 1)] = on;
    reply(MsgSetOutput, {Lead, number, std::uint8_t(on ? 1 : 0)});
}

void IndexerSim::onDeviceInfo(const std::uint8_t *)
{
    reply(MsgDeviceInfo, {Lead, m_fwMajor, m_fwMinor});
}

void IndexerSim::onProgramStart(const std::uint8_t *)
{
    startProgram();
    reply(MsgProgramStart, {Lead});
}

void IndexerSim::onProgramStop(const std::uint8_t *)
{
    stopProgram();
    reply(MsgProgramStop, {Lead});
}

void IndexerSim::onWriteBegin(const std::uint8_t *p)
{
    const int count = be16(p + payload::header::Count);
    // be16 gives 0 to 65535, so only a count above MaxRecords is refused, and then without a
    // reply.
    if (count > Eeprom::MaxRecords)
        return;
    // The program is stopped before the EEPROM it reads is overwritten.
    if (running()) {
        stopProgram();
        event("program stopped: a new program is being written");
    }
    m_eeprom.count = count;
    std::copy_n(p + payload::header::InputJump1, Eeprom::SettingSize, m_eeprom.inputJump[0].begin());
    std::copy_n(p + payload::header::InputJump2, Eeprom::SettingSize, m_eeprom.inputJump[1].begin());
    markEepromDirty();
    event("EEPROM write: " + std::to_string(count) + " commands announced");
    // The header is acknowledged like a command block, numbered 0.
    reply(MsgWriteRecord, {Lead, 0, 0});
}

void IndexerSim::onWriteRecord(const std::uint8_t *p)
{
    const int k = be16(p + payload::block::Number);
    // Record numbers are 1-based on the wire; record k is stored at index k-1.
    if (k < 1 || k > Eeprom::MaxRecords)
        return;
    std::copy_n(p + payload::block::Record, Eeprom::RecordSize, m_eeprom.records[std::size_t(k - 1)].begin());
    // A worn cell: the last byte of this record keeps its lowest bit wrong.
    if (k == m_faultyRecord)
        m_eeprom.records[std::size_t(k - 1)].back() ^= 0x01;
    markEepromDirty();
    // The acknowledgement echoes the two number bytes exactly as received.
    reply(MsgWriteRecord, {Lead, p[payload::block::Number], p[payload::block::Number + 1]});
}

void IndexerSim::onTransferEnd(const std::uint8_t *)
{
    // The file is written only when something changed, but the end of a transfer is always
    // acknowledged.
    if (m_eepromDirty) {
        flushEeprom();
        event("EEPROM write finished: " + std::to_string(m_eeprom.count) + " commands stored");
    }
    reply(MsgTransferEnd, {Lead});
}

void IndexerSim::onReadBegin(const std::uint8_t *)
{
    // The two zero bytes reserve the room into which put16 writes the record count.
    Bytes out{Lead, 0, 0};
    be::put16(&out[payload::header::Count], std::uint16_t(m_eeprom.count));
    for (const auto &s : m_eeprom.inputJump)
        out.insert(out.end(), s.begin(), s.end());
    reply(MsgReadBegin, out);
}

void IndexerSim::onReadRecord(const std::uint8_t *p)
{
    const int k = be16(p + payload::block::Number);
    // A record number out of range gets no reply.
    if (k < 1 || k > Eeprom::MaxRecords)
        return;
    Bytes out{Lead, p[payload::block::Number], p[payload::block::Number + 1]};
    const auto &r = m_eeprom.records[std::size_t(k - 1)];
    out.reserve(out.size() + r.size());
    out.insert(out.end(), r.begin(), r.end());
    reply(MsgReadRecord, out);
}

void IndexerSim::onFirmwareEnter(const std::uint8_t *)
{
    stopProgram();
    // The acknowledgement is queued before the loader changes state.
    reply(MsgFirmwareEnter, {Lead});
    m_loader.requestUpdate();
    event("boot loader: update mode requested");
}

void IndexerSim::onDeviceReset(const std::uint8_t *)
{
    // Going down: the program stops at once, the rest restarts shortly.
    m_program.halt();
    reply(MsgDeviceReset, {Lead});
    // With RestartMs at 200, a reset at m_now 5000 sets m_restartAt to 205000, and tick() restarts
    // the device then.
    m_restartAt = m_now + std::int64_t(RestartMs) * 1000;
    event("reset requested");
}

void IndexerSim::directControl(std::uint8_t code, const std::uint8_t *p)
{
    SimMotor *m = motorFor(p[payload::direct::Motor]);
    if (!m)
        return;
    const std::uint8_t *field = p + payload::direct::Value;
    // The field is read as signed 32 bits even for codes that use only its first byte.
    const auto value = static_cast<std::int32_t>(be32(field));
    Bytes out{p[payload::direct::Motor]};
    out.reserve(1 + 4);
    switch (code) {
    case MsgSetMode:
        // Only the first byte gives the mode. The reply pads it with three zeros to the same
        // 4-byte width as the other values.
        m->mode = std::clamp<int>(field[0], 0, 2);
        out.insert(out.end(), {std::uint8_t(m->mode), 0, 0, 0});
        break;
    case MsgSetVmin:
        // Each reply carries the clamped value, so the station sees the value that took effect.
        m->vmin = std::clamp<std::int32_t>(value, 1, units::RegisterMax);
        putBe32(out, m->vmin);
        break;
    case MsgSetVmax:
        m->vmax = std::clamp<std::int32_t>(value, 1, units::RegisterMax);
        putBe32(out, m->vmax);
        break;
    case MsgSetAmax:
        m->amax = std::clamp<std::int32_t>(value, 1, units::RegisterMax);
        putBe32(out, m->amax);
        break;
    case MsgSetVdest:
        m->runAt(std::clamp<std::int32_t>(value, -units::RegisterMax, units::RegisterMax));
        putBe32(out, m->vdest);
        break;
    case MsgSetXdest:
        m->goTo(std::clamp<std::int32_t>(value, -units::PositionMax, units::PositionMax));
        putBe32(out, m->xdest);
        break;
    case MsgJogUp:
    case MsgJogDown: {
        // The increment is read unsigned and capped at PositionMax, and 64-bit sums cannot
        // overflow when it is added to the base.
        const std::int64_t inc = std::min<std::int64_t>(be32(field), units::PositionMax);
        // During a positioning move a jog adds to the target, so repeated jogs add up; otherwise
        // it starts from the present position.
        const std::int64_t base = m->motion() == SimMotor::Motion::Position ? m->xdest : m->positionCounter();
        const std::int64_t target = code == MsgJogUp ? base + inc : base - inc;
        m->goTo(std::int32_t(std::clamp<std::int64_t>(target, -units::PositionMax, units::PositionMax)));
        // The reply echoes the capped increment, not the resulting target.
        putBe32(out, std::int32_t(inc));
        break;
    }
    default:
        // A direct-control code with no case here gets no reply.
        return;
    }
    reply(code, out);
}

// ---------------------------------------------------------------- clock

void IndexerSim::stepMicros(std::int64_t us)
{
    // Time never runs backwards.
    if (us < 0)
        return;
    const std::int64_t target = m_now + us;
    for (;;) {
        // Each pass stops at the next millisecond boundary, so bytes due before a tick are handled
        // before it. With m_lastTick 0, m_now 300 and us 1500, the first pass runs to 1000 and
        // ticks, and the second runs to 1800 without a tick.
        const std::int64_t nextTick = m_lastTick + 1000;
        const std::int64_t until = std::min(nextTick, target);
        while (!m_in.empty() && m_in.front().at <= until) {
            const Pending pb = m_in.front();
            m_in.pop_front();
            // Moving m_now to the byte's time stamps any reply at that moment.
            m_now = std::max(m_now, pb.at);
            processByte(pb.byte, pb.at);
        }
        m_now = until;
        if (until == nextTick) {
            m_lastTick = nextTick;
            tick();
        }
        if (until == target)
            break;
    }
}

std::int64_t IndexerSim::burstEnd(const std::deque<Pending> &q, std::int64_t burstMicros)
{
    if (q.empty())
        return -1;
    // The limit is measured from the first waiting byte; a negative burst counts as 0.
    const std::int64_t limit = q.front().at + std::max<std::int64_t>(burstMicros, 0);
    std::int64_t end = q.front().at;
    for (const Pending &p : q) {
        // The queue is taken to be in time order, so the scan stops at the first byte past the
        // limit.
        if (p.at > limit)
            break;
        end = p.at;
    }
    return end;
}

std::int64_t IndexerSim::nextByteDueMicros(std::int64_t burstMicros) const
{
    const std::int64_t in = burstEnd(m_in, burstMicros);
    const std::int64_t out = burstEnd(m_out, burstMicros);
    // When one queue is empty (-1), the other's time is returned, or -1 when both are empty;
    // otherwise the earlier of the two.
    if (in < 0 || out < 0)
        return std::max(in, out);
    return std::min(in, out);
}

bool IndexerSim::busy() const
{
    // A pending EEPROM write counts as busy, so the caller keeps stepping until the flush delay
    // runs out.
    if (running() || !m_in.empty() || !m_out.empty() || m_restartAt >= 0 || m_eepromDirty)
        return true;
    if (m_loader.busy())
        return true;
    return std::any_of(m_motors.begin(), m_motors.end(), [](const SimMotor &m) { return m.busy(); });
}

void IndexerSim::tick()
{
    // At the wire rate the program waits for its transmit buffer, as the
    // controller does when its UART cannot keep up.
    if (!(m_paced && m_out.size() > TransmitBuffer))
        m_program.tick(m_now);
    for (auto &m : m_motors)
        m.tick(0.001);
    tickLoader();
    if (m_restartAt >= 0 && m_now >= m_restartAt) {
        m_restartAt = -1;
        resetDevice();
        // After the restart, code 10 is sent unasked.
        sendFrame(MsgLinkReady, {Lead}, false);
        event("restarted");
    }
    // Each change restarts the delay, so writes that keep coming postpone the file until transfer
    // end or destruction.
    if (m_eepromDirty && m_now - m_eepromDirtySince >= std::int64_t(EepromFlushMs) * 1000)
        flushEeprom();
}

// ---------------------------------------------------------------- program

void IndexerSim::startProgram()
{
    m_program.start();
}

void IndexerSim::stopProgram()
{
    m_program.stop();
}

// ---------------------------------------------------------------- inputs

void IndexerSim::setInput(int n, bool on)
{
    if (n < 1 || n > io::Inputs)
        return;
    const bool was = m_inputs[std::size_t(n - 1)];
    // Only changes act, so setting an input to its present state does nothing.
    if (was == on)
        return;
    m_inputs[std::size_t(n - 1)] = on;
    // Rising edges of the run and stop inputs start or stop the program and are not passed on;
    // their falling edges reach the program like any other input change.
    if (n == InputRun && on) {
        startProgram();
        return;
    }
    if (n == InputStop && on) {
        stopProgram();
        return;
    }
    m_program.inputChanged(n, on);
}

bool IndexerSim::input(int n) const
{
    return n >= 1 && n <= io::Inputs && m_inputs[std::size_t(n - 1)];
}

bool IndexerSim::output(int n) const
{
    return n >= 1 && n <= Outputs && m_outputs[std::size_t(n - 1)];
}

// ---------------------------------------------------------------- EEPROM

void IndexerSim::setEeprom(const Eeprom &e)
{
    m_eeprom = e;
    // A count outside 0..MaxRecords from the caller is clamped.
    m_eeprom.count = std::clamp(m_eeprom.count, 0, Eeprom::MaxRecords);
    markEepromDirty();
}

void IndexerSim::markEepromDirty()
{
    m_eepromDirty = true;
    m_eepromDirtySince = m_now;
}

bool IndexerSim::flushEeprom()
{
    // The dirty flag is cleared before trying, so a failed save is not retried every tick; the
    // reason stays in m_eepromError.
    m_eepromDirty = false;
    if (m_eepromPath.empty())
        return true;
    std::string error;
    if (m_eepromLoadFailed) {
        const std::string aside = EepromFile::moveAside(m_eepromPath, &error);
        // An empty name with no error means nothing was there to move, and the save goes ahead.
        if (aside.empty() && !error.empty()) {
            m_eepromError = error;
            event("EEPROM file not written: the damaged one could not be moved aside: " + error);
            return false;
        }
        // Cleared so that later flushes write the file normally.
        m_eepromLoadFailed = false;
        if (!aside.empty())
            event("the damaged EEPROM file is kept as " + aside);
    }
    if (!EepromFile::save(m_eepromPath, m_eeprom, &error)) {
        m_eepromError = error;
        event("EEPROM file not written: " + error);
        return false;
    }
    m_eepromError.clear();
    return true;
}

// ---------------------------------------------------------------- device

void IndexerSim::setFirmwareVersion(std::uint8_t major, std::uint8_t minor)
{
    m_fwMajor = major;
    m_fwMinor = minor;
}

void IndexerSim::restart()
{
    // Uses the same delay as a reset request; tick() does the actual reset.
    m_restartAt = m_now + std::int64_t(RestartMs) * 1000;
}

void IndexerSim::resetDevice()
{
    // The EEPROM and its file are left untouched.
    m_program.reset();
    m_enable = false;
    m_outputs = {};
    for (auto &m : m_motors)
        m.reset();
    m_loader.reset();
    // A fresh receiver drops any half-received frame.
    m_rx = frame::Receiver{};
}

void IndexerSim::tickLoader()
{
    std::size_t size = 0;
    switch (m_loader.tick(m_now, &size)) {
    case BootLoader::Outcome::None:
        return;
    case BootLoader::Outcome::Accepted:
        event("boot loader: image of " + std::to_string(size) + " bytes accepted");
        sendFrame(MsgFirmwareDone, {Lead}, false);
        break;
    case BootLoader::Outcome::Refused:
        event("boot loader: image refused (" + std::to_string(size) + " bytes)");
        sendFrame(MsgFirmwareFailed, {Lead}, false);
        break;
    }
    // Any frame begun before the outcome is discarded with the old receiver.
    m_rx = frame::Receiver{};
}

void IndexerSim::event(const std::string &text)
{
    // onEvent may be empty, so the call is skipped then.
    if (onEvent)
        onEvent(text);
}

} // namespace kv512::sim
