#pragma once

#include "protocol/FrameCodec.h"
#include "sim/IndexerSim.h"

#include <QList>
#include <cstdint>
#include <string>
#include <vector>

namespace kv512::test {

using Bytes = std::vector<std::uint8_t>;

struct Frame
{
    int code = -1;
    int status = -1;
    Bytes payload;
};

// Talks to an IndexerSim the way the station does: frames built by the
// codec go in, whatever comes out is cut into frames by the codec's receiver.
class SimHarness
{
public:
    explicit SimHarness(std::string eepromPath = {}) : sim(std::move(eepromPath)) {}

    void send(int code, const Bytes &payload)
    {
        sim.receive(frame::encode(std::uint8_t(code), 0, payload));
    }

    // Every valid frame sent since the last call.
    QList<Frame> frames()
    {
        QList<Frame> out;
        for (auto b : sim.takeOutput()) {
            if (rx.putByte(b)) {
                Frame f;
                f.code = rx.code();
                f.status = rx.status();
                f.payload.assign(rx.payload(), rx.payload() + rx.payloadLength());
                out.append(f);
            }
        }
        return out;
    }

    // Frames of one code only.
    QList<Frame> framesOf(int code)
    {
        QList<Frame> out;
        for (const auto &f : frames())
            if (f.code == code)
                out.append(f);
        return out;
    }

    sim::IndexerSim sim;
    frame::Receiver rx;
};

// Program records, 10 bytes: type, motor, p1..p8.
inline sim::Eeprom::Record record(int type, int motor, std::int32_t a = 0, std::int32_t b = 0)
{
    sim::Eeprom::Record r{};
    r[0] = std::uint8_t(type);
    r[1] = std::uint8_t(motor);
    const auto ua = std::uint32_t(a);
    const auto ub = std::uint32_t(b);
    for (int i = 0; i < 4; ++i) {
        r[std::size_t(2 + i)] = std::uint8_t(ua >> (24 - 8 * i));
        r[std::size_t(6 + i)] = std::uint8_t(ub >> (24 - 8 * i));
    }
    return r;
}

inline sim::Eeprom::Record recordP(int type, int motor, std::initializer_list<int> p)
{
    sim::Eeprom::Record r{};
    r[0] = std::uint8_t(type);
    r[1] = std::uint8_t(motor);
    int i = 2;
    for (int v : p)
        r[std::size_t(i++)] = std::uint8_t(v);
    return r;
}

inline sim::Eeprom program(std::initializer_list<sim::Eeprom::Record> records)
{
    sim::Eeprom e;
    for (const auto &r : records)
        e.records[std::size_t(e.count++)] = r;
    return e;
}

} // namespace kv512::test
