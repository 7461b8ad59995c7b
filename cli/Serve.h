#pragma once

#include "cli/Cli.h"

#include <QStringList>

namespace kv512::cli {

// kv512 serve: one indexer on an MQTT broker. kv512 fleet: the broker's
// indexers from one terminal.
extern const char *const ServeHelp;
extern const char *const FleetHelp;

// `arguments` is the whole command line (without the program name).
int serve(const QStringList &arguments, const Streams &streams);
int fleet(const QStringList &arguments, const Streams &streams);

// Exit codes of these two besides kv512's own (Cli.h).
enum GatewayExitCode : int {
    ExitBroker = 9,      // the broker could not be reached or refused the account
    ExitFleetFailed = 10, // fleet: an indexer failed, was offline or did not answer
};

} // namespace kv512::cli
