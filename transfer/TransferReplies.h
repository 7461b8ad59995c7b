#pragma once

class QObject;

namespace kv512 {

class DeviceSession;
class ProgramTransfer;

// The replies of a program write, read and verify (codes 17-20), as the
// device session routes them, handed to the transfer for as long as
// `context` lives. The station and kv512 both take them this way.
void routeTransferReplies(DeviceSession &device, ProgramTransfer &transfer, QObject *context);

} // namespace kv512
