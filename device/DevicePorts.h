#pragma once

#include "protocol/Requests.h"

namespace kv512 {

// The narrow ports through which the station's components reach the
// indexer: each holds only the requests its user sends, so the control
// dialog cannot start a transfer and a view cannot write the EEPROM. The
// device session is every one of them; tests and tools stand in for one.
// Each sends nothing while the link is down.

// The control dialog: direct settings (codes 4-9) and jogs (28, 29).
class DirectPort
{
public:
    virtual ~DirectPort() = default;
    virtual bool connected() const = 0;
    virtual void sendDirect(const DirectMessage &message) = 0;
};

// A monitoring view's poll: the motor state (code 1) and the inputs and
// outputs (code 2).
class StatusQueryPort
{
public:
    virtual ~StatusQueryPort() = default;
    virtual bool connected() const = 0;
    virtual void queryMotorState() = 0;
    virtual void queryIoState() = 0;
};

// The program in the EEPROM: write (16, 17), read and verify (19, 20), the
// end of either (18), and starting and stopping it (12, 13).
class ProgramPort
{
public:
    virtual ~ProgramPort() = default;
    virtual bool connected() const = 0;
    virtual void beginWrite(const HeaderBlock &header) = 0;       // code 16
    virtual void writeRecord(const CommandBlock &block) = 0;      // code 17
    virtual void endTransfer() = 0;                               // code 18
    virtual void beginRead() = 0;                                 // code 19
    virtual void readRecord(int number) = 0;                      // code 20
    virtual void startProgram() = 0;                              // code 12
    virtual void stopProgram() = 0;                               // code 13
};

} // namespace kv512
