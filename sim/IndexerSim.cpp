#include "sim/IndexerSim.h"

#include "sim/Units.h"

#include <algorithm>

namespace kv512::sim {

namespace {

constexpr std::uint8_t Lead = 4;

std::uint32_t be32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

void putBe32(IndexerSim::Bytes &out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    out.push_back(std::uint8_t(u >> 24));
    out.push_back(std::uint8_t(u >> 16));
    out.push_back(std::uint8_t(u >> 8));
    out.push_back(std::uint8_t(u));
}

void put24(IndexerSim::Bytes &out, std::uint32_t v)
{
    out.push_back(std::uint8_t((v >> 16) & 0xFF));
    out.push_back(std::uint8_t((v >> 8) & 0xFF));
    out.push_back(std::uint8_t(v & 0xFF));
}

// Smallest payload each request code needs; 0 = a code the indexer does
// not take from the station.
int minimumPayload(std::uint8_t code)
{
    switch (code) {
    case 1: case 2: case 11: case 12: case 13: case 18: case 19: case 21: case 22:
        return 1;
    case 3: case 20:
        return 3;
    case 4: case 5: case 6: case 7: case 8: case 9: case 28: case 29:
        return 5;
    case 16:
        return 23;
    case 17:
        return 13;
    default:
        return 0;
    }
}

} // namespace

IndexerSim::IndexerSim(std::string eepromPath)
    : m_eepromPath(std::move(eepromPath))
{
    if (!m_eepromPath.empty())
        EepromFile::load(m_eepromPath, m_eeprom, &m_eepromError);
}

IndexerSim::~IndexerSim()
{
    if (m_eepromDirty)
        flushEeprom();
}

// ---------------------------------------------------------------- wire

void IndexerSim::receive(const std::uint8_t *data, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (m_paced) {
            const std::int64_t at = std::max(m_now, m_lastInAt) + ByteMicros;
            m_lastInAt = at;
            m_in.push_back({at, data[i]});
        } else if (m_in.empty()) {
            m_lastInAt = m_now;
            processByte(data[i], m_now);
        } else {
            m_in.push_back({std::max(m_now, m_lastInAt), data[i]});
        }
    }
}

IndexerSim::Bytes IndexerSim::takeOutput()
{
    Bytes out;
    while (!m_out.empty() && m_out.front().at <= m_now) {
        out.push_back(m_out.front().byte);
        m_out.pop_front();
    }
    return out;
}

void IndexerSim::queueBytes(const Bytes &bytes, std::int64_t notBefore)
{
    for (auto b : bytes) {
        std::int64_t at = std::max(notBefore, m_lastOutAt);
        if (m_paced)
            at = std::max(at, m_now) + ByteMicros;
        m_lastOutAt = at;
        m_out.push_back({at, b});
    }
}

void IndexerSim::sendFrame(std::uint8_t code, const Bytes &payload, bool isReply)
{
    if (isReply && m_dropReplies > 0) {
        --m_dropReplies;
        event("reply " + std::to_string(code) + " dropped");
        return;
    }
    Bytes bytes = frame::encode(code, m_running ? 1 : 0, payload);
    if (m_corruptNext) {
        bytes.back() = std::uint8_t(bytes.back() ^ 0x5A);
        m_corruptNext = false;
        event("checksum of frame " + std::to_string(code) + " corrupted");
    }
    const std::int64_t delay = isReply ? std::int64_t(m_replyDelayMs) * 1000 : 0;
    queueBytes(bytes, m_now + delay);
}

void IndexerSim::reply(std::uint8_t code, const Bytes &payload)
{
    sendFrame(code, payload, true);
}

void IndexerSim::sendNoise(int n)
{
    Bytes noise;
    for (int i = 0; i < n; ++i) {
        m_noiseSeed = m_noiseSeed * 1664525u + 1013904223u;
        std::uint8_t b = std::uint8_t(m_noiseSeed >> 24);
        if (b == 0xFF)
            b = 0x55;
        noise.push_back(b);
    }
    queueBytes(noise, m_now);
}

void IndexerSim::processByte(std::uint8_t b, std::int64_t at)
{
    if (m_loader == Loader::Receiving) {
        if (m_imageTotal == 1 && !m_leadInChecked) {
            m_leadInChecked = true;
            if (at - m_lastImageByteAt >= std::int64_t(LoaderLeadInGapMs) * 1000) {
                m_image.clear();
                m_imageTotal = 0;
            }
        }
        ++m_imageTotal;
        if (m_image.size() <= LoaderMaxImage)
            m_image.push_back(b);
        m_lastImageByteAt = at;
        return;
    }
    if (m_rx.putByte(b))
        dispatch(m_rx.code(), m_rx.payload(), m_rx.payloadLength());
}

// ---------------------------------------------------------------- requests

SimMotor *IndexerSim::motorFor(std::uint8_t m)
{
    if (m < 1 || m > 3)
        return nullptr;
    return &m_motors[std::size_t(m - 1)];
}

void IndexerSim::dispatch(std::uint8_t code, const std::uint8_t *p, int n)
{
    if (m_loader == Loader::AwaitRepeat) {
        // The boot loader waits for the station's second code 21 and
        // ignores everything else.
        if (code == 21 && n >= 1) {
            m_loader = Loader::Receiving;
            m_image.clear();
            m_imageTotal = 0;
            m_leadInChecked = false;
            sendFrame(23, {Lead}, false);
            event("boot loader: waiting for the image");
        }
        return;
    }
    const int need = minimumPayload(code);
    if (need == 0 || n < need)
        return;

    switch (code) {
    case 1: {
        Bytes out{Lead};
        for (const auto &m : m_motors)
            put24(out, std::uint32_t(m.positionCounter()) & 0xFFFFFF);
        for (const auto &m : m_motors)
            put24(out, std::uint32_t(m.speedRegister()) & 0xFFF);
        reply(1, out);
        return;
    }
    case 2: {
        Bytes out{Lead};
        for (bool o : m_outputs)
            out.push_back(o ? 1 : 0);
        for (bool i : m_inputs)
            out.push_back(i ? 1 : 0);
        reply(2, out);
        return;
    }
    case 3: {
        if (p[1] < 1 || p[1] > Outputs)
            return;
        m_outputs[std::size_t(p[1] - 1)] = p[2] != 0;
        reply(3, {Lead, p[1], std::uint8_t(p[2] != 0 ? 1 : 0)});
        return;
    }
    case 4: case 5: case 6: case 7: case 8: case 9: case 28: case 29: {
        SimMotor *m = motorFor(p[0]);
        if (!m)
            return;
        const auto value = static_cast<std::int32_t>(be32(p + 1));
        Bytes out{p[0]};
        switch (code) {
        case 4:
            m->mode = std::clamp<int>(p[1], 0, 2);
            out.insert(out.end(), {std::uint8_t(m->mode), 0, 0, 0});
            reply(code, out);
            return;
        case 5:
            m->vmin = std::clamp<std::int32_t>(value, 1, units::RegisterMax);
            putBe32(out, m->vmin);
            break;
        case 6:
            m->vmax = std::clamp<std::int32_t>(value, 1, units::RegisterMax);
            putBe32(out, m->vmax);
            break;
        case 7:
            m->amax = std::clamp<std::int32_t>(value, 1, units::RegisterMax);
            putBe32(out, m->amax);
            break;
        case 8:
            m->runAt(std::clamp<std::int32_t>(value, -units::RegisterMax, units::RegisterMax));
            putBe32(out, m->vdest);
            break;
        case 9:
            m->goTo(std::clamp<std::int32_t>(value, -units::PositionMax, units::PositionMax));
            putBe32(out, m->xdest);
            break;
        default: { // jog
            const std::int64_t inc = std::min<std::int64_t>(be32(p + 1), units::PositionMax);
            const std::int64_t base = m->motion() == SimMotor::Motion::Position ? m->xdest : m->positionCounter();
            const std::int64_t target = code == 28 ? base + inc : base - inc;
            m->goTo(std::int32_t(std::clamp<std::int64_t>(target, -units::PositionMax, units::PositionMax)));
            putBe32(out, std::int32_t(inc));
            break;
        }
        }
        reply(code, out);
        return;
    }
    case 11:
        reply(11, {Lead, m_fwMajor, m_fwMinor});
        return;
    case 12:
        startProgram();
        reply(12, {Lead});
        return;
    case 13:
        stopProgram();
        reply(13, {Lead});
        return;
    case 16: {
        const int count = p[1] * 256 + p[2];
        if (count > Eeprom::MaxRecords)
            return;
        if (m_running) {
            stopProgram();
            event("program stopped: a new program is being written");
        }
        m_eeprom.count = count;
        std::copy(p + 3, p + 13, m_eeprom.inputJump[0].begin());
        std::copy(p + 13, p + 23, m_eeprom.inputJump[1].begin());
        markEepromDirty();
        event("EEPROM write: " + std::to_string(count) + " commands announced");
        reply(17, {Lead, 0, 0});
        return;
    }
    case 17: {
        const int k = p[1] * 256 + p[2];
        if (k < 1 || k > Eeprom::MaxRecords)
            return;
        std::copy(p + 3, p + 13, m_eeprom.records[std::size_t(k - 1)].begin());
        // A worn cell: the last byte of this record keeps its lowest bit wrong.
        if (k == m_faultyRecord)
            m_eeprom.records[std::size_t(k - 1)].back() ^= 0x01;
        markEepromDirty();
        reply(17, {Lead, p[1], p[2]});
        return;
    }
    case 18:
        if (m_eepromDirty) {
            flushEeprom();
            event("EEPROM write finished: " + std::to_string(m_eeprom.count) + " commands stored");
        }
        reply(18, {Lead});
        return;
    case 19: {
        Bytes out{Lead, std::uint8_t(m_eeprom.count >> 8), std::uint8_t(m_eeprom.count & 0xFF)};
        for (const auto &s : m_eeprom.inputJump)
            out.insert(out.end(), s.begin(), s.end());
        reply(19, out);
        return;
    }
    case 20: {
        const int k = p[1] * 256 + p[2];
        if (k < 1 || k > Eeprom::MaxRecords)
            return;
        Bytes out{Lead, p[1], p[2]};
        const auto &r = m_eeprom.records[std::size_t(k - 1)];
        out.insert(out.end(), r.begin(), r.end());
        reply(20, out);
        return;
    }
    case 21:
        stopProgram();
        reply(21, {Lead});
        m_loader = Loader::AwaitRepeat;
        event("boot loader: update mode requested");
        return;
    case 22:
        // Going down: the program stops at once, the rest restarts shortly.
        m_running = false;
        m_block = Block::None;
        reply(22, {Lead});
        m_restartAt = m_now + std::int64_t(RestartMs) * 1000;
        event("reset requested");
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------- clock

void IndexerSim::stepMicros(std::int64_t us)
{
    if (us < 0)
        return;
    const std::int64_t target = m_now + us;
    for (;;) {
        const std::int64_t nextTick = m_lastTick + 1000;
        const std::int64_t until = std::min(nextTick, target);
        while (!m_in.empty() && m_in.front().at <= until) {
            const Pending pb = m_in.front();
            m_in.pop_front();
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

bool IndexerSim::busy() const
{
    if (m_running || !m_in.empty() || !m_out.empty() || m_restartAt >= 0 || m_eepromDirty)
        return true;
    if (m_loader == Loader::Receiving && m_imageTotal > 0)
        return true;
    return std::any_of(m_motors.begin(), m_motors.end(), [](const SimMotor &m) { return m.busy(); });
}

void IndexerSim::tick()
{
    tickProgram();
    for (auto &m : m_motors)
        m.tick(0.001);
    tickLoader();
    if (m_restartAt >= 0 && m_now >= m_restartAt) {
        m_restartAt = -1;
        resetDevice();
        sendFrame(10, {Lead}, false);
        event("restarted");
    }
    if (m_eepromDirty && m_now - m_eepromDirtySince >= std::int64_t(EepromFlushMs) * 1000)
        flushEeprom();
}

// ---------------------------------------------------------------- program

void IndexerSim::startProgram()
{
    if (m_running)
        return; // RUN or code 12 while it runs: it simply goes on
    if (m_eeprom.count == 0) {
        event("no program stored: nothing to start");
        return;
    }
    if (m_inputs[InputStop - 1]) {
        event("STOP input is active: program not started");
        return;
    }
    m_running = true;
    m_pc = 0;
    m_counter = 0;
    m_usbOn = false;
    m_block = Block::None;
    event("program started");
}

void IndexerSim::stopProgram()
{
    if (m_running)
        event("program stopped at line " + std::to_string(m_pc + 1));
    m_running = false;
    m_block = Block::None;
    for (auto &m : m_motors)
        m.brake();
}

void IndexerSim::tickProgram()
{
    if (!m_running)
        return;
    // At the wire rate the program waits for its transmit buffer, as the
    // controller does when its UART cannot keep up.
    if (m_paced && m_out.size() > TransmitBuffer)
        return;
    if (m_block == Block::WaitMs) {
        if (m_now < m_waitUntil)
            return;
        m_block = Block::None;
        ++m_pc;
    } else if (m_block == Block::WaitMotor) {
        for (int i = 0; i < 3; ++i)
            if (m_waitMotors[std::size_t(i)] && m_motors[std::size_t(i)].busy())
                return;
        m_block = Block::None;
        ++m_pc;
    }
    executeLine();
}

void IndexerSim::jumpTo(std::int64_t line)
{
    if (line < 1 || line > m_eeprom.count) {
        m_running = false;
        m_block = Block::None;
        event("program ended: jump past the last line");
        return;
    }
    m_pc = int(line - 1);
}

void IndexerSim::executeLine()
{
    if (m_pc < 0 || m_pc >= m_eeprom.count) {
        m_running = false;
        event("program ended: ran past the last line");
        return;
    }
    if (m_lineReports)
        sendFrame(15, {Lead, std::uint8_t(m_pc >> 8), std::uint8_t(m_pc & 0xFF)}, false);

    const auto &r = m_eeprom.records[std::size_t(m_pc)];
    const auto pr = [&r](int k) { return r[std::size_t(k + 1)]; }; // p1..p8
    const std::uint32_t ua = be32(r.data() + 2);
    const std::uint32_t ub = be32(r.data() + 6);
    const auto sa = static_cast<std::int32_t>(ua);
    SimMotor *m = motorFor(r[1]);
    const int next = m_pc + 1;

    switch (r[0]) {
    case 1:
        if (m)
            m->vmin = units::speedRegisterFromMilli(ua, m->stepsPerRev, m->division, 1, units::RegisterMax);
        break;
    case 2:
        if (m)
            m->vmax = units::speedRegisterFromMilli(ua, m->stepsPerRev, m->division, 1, units::RegisterMax);
        break;
    case 3:
        if (m)
            m->runAt(units::speedRegisterFromMilli(sa, m->stepsPerRev, m->division, -units::RegisterMax,
                                                   units::RegisterMax));
        break;
    case 4:
        if (m)
            m->amax = units::accelRegisterFromMilli(ua, m->stepsPerRev, m->division);
        break;
    case 5:
        m_enable = pr(1) != 0;
        break;
    case 6:
        m_block = Block::WaitMs;
        m_waitUntil = m_now + std::int64_t(std::min<std::uint32_t>(ua, 86400000u)) * 1000;
        return;
    case 7:
        jumpTo(ua);
        return;
    case 8:
        if (m)
            m->goTo(std::clamp<std::int32_t>(sa, -units::PositionMax, units::PositionMax));
        break;
    case 9:
        if (m)
            m->home(units::speedRegisterFromMilli(ua, m->stepsPerRev, m->division, 1, units::RegisterMax),
                    units::speedRegisterFromMilli(ub, m->stepsPerRev, m->division, 1, units::RegisterMax));
        break;
    case 10:
        m_running = false;
        event("program ended at line " + std::to_string(m_pc + 1));
        return;
    case 11:
        if (m)
            m->brake();
        break;
    case 12:
        if (m)
            m->stopNow();
        break;
    case 13:
        m_counter = ua;
        break;
    case 14:
        if (m_counter > 0) {
            --m_counter;
            jumpTo(ua);
            return;
        }
        break;
    case 15:
        if (pr(1) >= 1 && pr(1) <= Outputs)
            m_outputs[std::size_t(pr(1) - 1)] = pr(2) != 0;
        break;
    case 16:
        if (pr(5) >= 1 && pr(5) <= 6 && m_inputs[std::size_t(pr(5) - 1)] == (pr(6) != 0)) {
            jumpTo(ua);
            return;
        }
        break;
    case 17:
        if (m) {
            m->leftSensor = pr(1) != 0;
            m->rightSensor = pr(2) != 0;
            m->division = std::max(1, pr(3) * 256 + pr(4));
            m->stepsPerRev = int(std::clamp<std::uint32_t>(ub, 1u, 65535u));
        }
        break;
    case 18:
        m_usbOn = pr(1) != 0;
        break;
    case 19:
        if (m_usbOn) {
            const int len = std::min<int>(pr(1), 7);
            Bytes out{Lead, std::uint8_t(len)};
            for (int i = 0; i < len; ++i)
                out.push_back(pr(2 + i));
            sendFrame(14, out, false);
        }
        break;
    case 20: {
        bool any = false;
        for (int i = 0; i < 3; ++i) {
            m_waitMotors[std::size_t(i)] = pr(i + 1) != 0;
            any = any || (m_waitMotors[std::size_t(i)] && m_motors[std::size_t(i)].busy());
        }
        if (any) {
            m_block = Block::WaitMotor;
            return;
        }
        break;
    }
    case 22:
        for (int i = 0; i < 3; ++i)
            if (pr(i + 1) != 0)
                m_motors[std::size_t(i)].clearPosition();
        break;
    default:
        break;
    }
    m_pc = next;
}

// ---------------------------------------------------------------- inputs

void IndexerSim::setInput(int n, bool on)
{
    if (n < 1 || n > 8)
        return;
    const bool was = m_inputs[std::size_t(n - 1)];
    if (was == on)
        return;
    m_inputs[std::size_t(n - 1)] = on;
    if (n == InputRun && on) {
        startProgram();
        return;
    }
    if (n == InputStop && on) {
        stopProgram();
        return;
    }
    if ((n == 1 || n == 2) && m_running) {
        const auto &s = m_eeprom.inputJump[std::size_t(n - 1)];
        const int line = s[1] * 256 + s[2];
        const bool rising = s[3] != 0;
        if (s[0] != 0 && line > 0 && rising == on) {
            event("input " + std::to_string(n) + " interrupt: jump to line " + std::to_string(line));
            m_block = Block::None;
            jumpTo(line);
        }
    }
}

bool IndexerSim::input(int n) const
{
    return n >= 1 && n <= 8 && m_inputs[std::size_t(n - 1)];
}

bool IndexerSim::output(int n) const
{
    return n >= 1 && n <= Outputs && m_outputs[std::size_t(n - 1)];
}

// ---------------------------------------------------------------- EEPROM

void IndexerSim::setEeprom(const Eeprom &e)
{
    m_eeprom = e;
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
    m_eepromDirty = false;
    if (m_eepromPath.empty())
        return true;
    std::string error;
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
    m_restartAt = m_now + std::int64_t(RestartMs) * 1000;
}

void IndexerSim::resetDevice()
{
    m_running = false;
    m_block = Block::None;
    m_pc = 0;
    m_counter = 0;
    m_usbOn = false;
    m_enable = false;
    m_outputs = {};
    for (auto &m : m_motors)
        m.reset();
    m_loader = Loader::Off;
    m_image.clear();
    m_imageTotal = 0;
    m_rx = frame::Receiver{};
}

void IndexerSim::tickLoader()
{
    if (m_loader != Loader::Receiving || m_imageTotal == 0)
        return;
    if (m_now - m_lastImageByteAt >= std::int64_t(LoaderQuietMs) * 1000)
        finishImage();
}

void IndexerSim::finishImage()
{
    // A single byte and then silence is only the lead-in: no image came.
    const std::size_t size = (m_imageTotal == 1 && !m_leadInChecked) ? 0 : m_imageTotal;
    m_loader = Loader::Off;
    m_rx = frame::Receiver{};
    if (size == 0 || size > LoaderMaxImage) {
        event("boot loader: image refused (" + std::to_string(size) + " bytes)");
        sendFrame(25, {Lead}, false);
    } else {
        ++m_imagesAccepted;
        m_lastImage = m_image;
        event("boot loader: image of " + std::to_string(size) + " bytes accepted");
        sendFrame(24, {Lead}, false);
    }
    m_image.clear();
    m_imageTotal = 0;
}

void IndexerSim::event(const std::string &text)
{
    if (onEvent)
        onEvent(text);
}

} // namespace kv512::sim
