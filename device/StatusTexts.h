#pragma once

#include "link/LinkReport.h"

#include <QString>

#include <cstdint>

namespace kv512 {

// Every status line the link and the indexer's replies bring, worded once,
// exactly as the operator reads them (the slips of "poprwanie" included).
namespace statustext {

// What the link reported (`number` is the retry counter of Resending).
QString of(LinkReport report, int number = 0);

// The line an acknowledgement brings: code 3 (outputs), the direct
// settings 4-9 and the jogs 28/29 (with the motor of p[0]) and code 10.
// Empty for every other code.
QString ofReply(std::uint8_t code, int motor);

// "Połącz" found the device held by another program.
QString portBusy();

// "Łącz ponownie automatycznie": the vanished device is awaited, and it is
// linked again (its serial number and its port now).
QString awaitingReturn(const QString &serialNumber);
QString linkedAgain(const QString &serialNumber, const QString &port);

} // namespace statustext

} // namespace kv512
