/*
 * Checks frame::encode against known byte sequences and frame::Receiver's byte-at-a-time
 * resynchronisation. A receiver is fed one byte at a time, and each putByte that returns true
 * marks a complete, valid frame whose bytes are read from the receiver's buffer before the next
 * byte. The tests cover noise before a frame, a declared length out of range, a corrupted frame
 * followed by a good one, two frames back to back, and the largest frame the buffer holds.
 */
#include "TestMain.h"

#include "protocol/FrameCodec.h"

using namespace kv512;
using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(Bytes)

class FrameCodecTest : public QObject
{
    Q_OBJECT

private:
    // Pushes bytes one at a time and counts completed frames. When frames is given, each frame is
    // copied out by frameLength at the moment putByte reports it, because later bytes reuse the
    // same buffer.
    static int feed(frame::Receiver &rx, const Bytes &bytes, QList<Bytes> *frames = nullptr)
    {
        int complete = 0;
        for (auto b : bytes) {
            if (rx.putByte(b)) {
                ++complete;
                if (frames)
                    frames->append(Bytes(rx.buffer().begin(), rx.buffer().begin() + rx.frameLength()));
            }
        }
        return complete;
    }

private slots:
    void encode_matchesKnownFrames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<Bytes>("payload");
        QTest::addColumn<Bytes>("frame");
        QTest::newRow("start program") << 12 << Bytes{0x04}
                                       << Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x0C, 0x00, 0x04, 0x03, 0x10};
        QTest::newRow("code 3") << 3 << Bytes{0x04, 0x02, 0x01}
                                << Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x05, 0x03, 0x00, 0x04, 0x02, 0x01, 0x03, 0x0C};
        QTest::newRow("code 20") << 20 << Bytes{0x04, 0x00, 0x01}
                                 << Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x05, 0x14, 0x00, 0x04, 0x00, 0x01, 0x03, 0x1B};
    }
    void encode_matchesKnownFrames()
    {
        QFETCH(int, code);
        QFETCH(Bytes, payload);
        QFETCH(Bytes, frame);
        // Encodes and decodes the same row, so code and payload must survive a round trip through
        // the receiver.
        QCOMPARE(frame::encode(std::uint8_t(code), 0, payload), frame);
        frame::Receiver rx;
        QCOMPARE(feed(rx, frame), 1);
        QCOMPARE(int(rx.code()), code);
        QCOMPARE(Bytes(rx.payload(), rx.payload() + rx.payloadLength()), payload);
    }

    void noiseBeforeFrame_isDiscarded()
    {
        frame::Receiver rx;
        // Leading noise, including a lone 0xFF and a 0x00, must not be mistaken for the sync
        // bytes; status() then returns the running byte 1 passed to encode.
        Bytes stream{0x12, 0xFF, 0x00};
        const Bytes f = frame::encode(12, 1, {0x04});
        stream.insert(stream.end(), f.begin(), f.end());
        QCOMPARE(feed(rx, stream), 1);
        QCOMPARE(int(rx.status()), 1);
    }

    void fourthFF_isTheLengthHighByte()
    {
        frame::Receiver rx;
        feed(rx, {0xFF, 0xFF, 0xFF, 0xFF});
        // 0xFF as the high byte declares a frame far beyond the buffer: dropped at once.
        QCOMPARE(rx.syncState(), 3);
        // A byte after the dropped length returns the receiver to hunting for sync, and a clean
        // frame sent next is decoded whole.
        feed(rx, {0x03});
        QCOMPARE(rx.syncState(), 0);
        const Bytes f = frame::encode(2, 0, {});
        QCOMPARE(feed(rx, f), 1);
    }

    void declaredLengthOutOfRange_isDroppedAtOnce_data()
    {
        QTest::addColumn<int>("length");
        // Rows with too-short declared lengths (0 and 1) and too-long ones (58 and 65535).
        QTest::newRow("zero") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("58") << 58;
        QTest::newRow("65535") << 65535;
    }
    void declaredLengthOutOfRange_isDroppedAtOnce()
    {
        QFETCH(int, length);
        frame::Receiver rx;
        // Sends the three sync bytes and then the length's high and low bytes, as length >> 8 and
        // the low eight bits.
        feed(rx, {0xFF, 0xFF, 0xFF, std::uint8_t(length >> 8), std::uint8_t(length)});
        // The frame is dropped as soon as the length is known: sync state and fill position are
        // both back at 0, with no waiting for payload bytes.
        QCOMPARE(rx.syncState(), 0);
        QCOMPARE(rx.fillPosition(), 0);
        QCOMPARE(feed(rx, frame::encode(11, 0, {})), 1);
    }

    void corruptedFrame_isDroppedAndNextOneFound()
    {
        frame::Receiver rx;
        Bytes bad = frame::encode(3, 0, {0x04, 0x02, 0x01});
        // Flipping one bit inside the first frame makes its check fail. The receiver must
        // resynchronise and find the good frame right after it, so exactly one frame is reported
        // and it is the good one.
        bad[8] ^= 0x01;
        const Bytes good = frame::encode(4, 0, {0x02});
        Bytes stream = bad;
        stream.insert(stream.end(), good.begin(), good.end());
        QList<Bytes> frames;
        QCOMPARE(feed(rx, stream, &frames), 1);
        QCOMPARE(frames.front(), good);
    }

    void twoFramesBackToBack_bothInOrder()
    {
        frame::Receiver rx;
        const Bytes a = frame::encode(1, 0, {1, 2, 3});
        const Bytes b = frame::encode(2, 1, {});
        Bytes stream = a;
        stream.insert(stream.end(), b.begin(), b.end());
        QList<Bytes> frames;
        // Two frames in one stream are both reported, in order, each with its exact bytes.
        QCOMPARE(feed(rx, stream, &frames), 2);
        QCOMPARE(frames.at(0), a);
        QCOMPARE(frames.at(1), b);
    }

    void largestFrame_fitsTheBuffer()
    {
        frame::Receiver rx;
        // A payload of MaxPayload bytes gives a frame of exactly BufferSize bytes, which must
        // still be accepted.
        const Bytes payload(frame::MaxPayload, 0xFF);
        const Bytes f = frame::encode(14, 0, payload);
        QCOMPARE(int(f.size()), frame::BufferSize);
        QCOMPARE(feed(rx, f), 1);
    }
};

KV512_TEST_MAIN(FrameCodecTest)
#include "tst_framecodec.moc"
