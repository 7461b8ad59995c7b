// Arbitrary bytes into the receiver and the dispatcher of a connected link,
// with the fake driver and stepped timers. The input is a small script:
// each step's first byte picks what happens next.
//   op % 4 == 0: the indexer sends the next (op / 4 + 1) bytes, one poll
//   op % 4 == 1: time passes: op * 8 ms (time-outs, resends, giving up)
//   op % 4 == 2: the station sends a frame with the next byte as code and
//                op / 4 bytes of payload
//   op % 4 == 3: driver events chosen by op / 4: unplug, write failure,
//                status failures, reconnect, disconnect, stop button
#include "common/ShellModel.h"
#include "link/FakeD2xx.h"
#include "link/SteppedTimers.h"
#include "link/UsbLink.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace kv512;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    d2xx::FakeD2xx driver;
    SteppedTimers timers;
    ShellModel shell;
    UsbLink link(shell, driver, timers.factory());

    std::uint64_t sink = 0;
    // Handlers read what other components will read: every payload byte,
    // the fixed-layout fields, the text of a message; some act on the link.
    for (int code : {1, 2, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 255}) {
        link.setHandler(std::uint8_t(code), [&, code](const ReceivedFrame &f) {
            check(f.payloadLength() >= 0 && f.payloadLength() <= frame::MaxPayload);
            for (std::uint8_t b : f.payload())
                sink += b;
            for (int i = 0; i < 19; ++i)
                sink += f.p(i);
            for (std::uint8_t b : usbTextBytes(f))
                sink += b;
            if (code == 17 || code == 20)
                link.SendFrame(std::uint8_t(code), {4, f.p(1), f.p(2)});
            if (code == 24 || code == 25)
                link.Close();
            if (code == 21)
                link.Write(link.transmitBuffer().data(), int(link.lastFrameLength()));
        });
    }

    link.ConnectButtonClick();
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t op = data[i++];
        switch (op % 4) {
        case 0: {
            const std::size_t n = std::min<std::size_t>(op / 4 + 1, size - i);
            driver.feed(std::vector<std::uint8_t>(data + i, data + i + n));
            i += n;
            timers.advance(1);
            break;
        }
        case 1:
            timers.advance(op * 8);
            break;
        case 2: {
            if (i >= size)
                break;
            const std::uint8_t code = data[i++];
            const std::size_t n = std::min<std::size_t>(op / 4, size - i);
            link.SendFrame(code, data + i, int(n));
            i += n;
            break;
        }
        default:
            switch ((op / 4) % 8) {
            case 0:
                driver.setFailure(d2xx::FakeD2xx::Failure::Unplugged);
                break;
            case 1:
                driver.setFailure(d2xx::FakeD2xx::Failure::WriteFailure);
                break;
            case 2:
                driver.failNextStatusQueries(op / 32 + 1);
                break;
            case 3:
                driver.setFailure(d2xx::FakeD2xx::Failure::None);
                link.ConnectButtonClick();
                break;
            case 4:
                link.DisconnectButtonClick();
                break;
            case 5:
                link.StopButtonClick();
                break;
            case 6:
                driver.setFailure(d2xx::FakeD2xx::Failure::DetailFailure);
                link.ConnectButtonClick();
                break;
            default:
                for (std::size_t k = i; k < size && k < i + 8; ++k)
                    link.PutByte(data[k]);
                i = std::min(size, i + 8);
                break;
            }
            break;
        }
        const frame::Receiver &rx = link.receiver();
        check(rx.syncState() >= 0 && rx.syncState() <= 3);
        check(rx.fillPosition() >= 0 && rx.fillPosition() < frame::BufferSize);
        check(link.lastFrameLength() <= std::uint32_t(frame::BufferSize));
        check(link.retryCounter() <= 3);
        check(!link.connected() || driver.isOpen());
        check(link.usbTimer().isEnabled() == link.connected());
    }
    link.Close();
    check(!driver.isOpen());
    return int(sink & 0);
}
