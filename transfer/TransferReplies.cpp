/*
 * Connects four device-session signals to the matching ProgramTransfer handlers. Each reply's
 * QByteArray payload is passed on as a byte pointer and a length.
 */
#include "transfer/TransferReplies.h"

#include "device/DeviceSession.h"
#include "transfer/ProgramTransfer.h"

namespace kv512 {

void routeTransferReplies(DeviceSession &device, ProgramTransfer &transfer, QObject *context)
{
    using Reply = void (ProgramTransfer::*)(const std::uint8_t *, int);
    const auto route = [&](void (DeviceSession::*event)(const QByteArray &), Reply reply) {
        // The connection ends with `context`. The lambda holds the transfer only by pointer, so
        // the transfer has to outlive `context`.
        QObject::connect(&device, event, context, [t = &transfer, reply](const QByteArray &p) {
            (t->*reply)(reinterpret_cast<const std::uint8_t *>(p.constData()), int(p.size()));
        });
    };
    route(&DeviceSession::writeAcknowledged, &ProgramTransfer::onWriteAck);
    route(&DeviceSession::transferEnded, &ProgramTransfer::onTransferEnd);
    route(&DeviceSession::readHeaderReplied, &ProgramTransfer::onHeaderReply);
    route(&DeviceSession::commandBlockReplied, &ProgramTransfer::onCommandBlock);
}

} // namespace kv512
