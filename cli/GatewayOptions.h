#pragma once

#include "cli/Cli.h"
#include "gateway/BrokerAddress.h"

#include <QStringList>

namespace kv512::cli {

// Takes `option VALUE` or `option=VALUE` out of `args`; `missing` when the
// value is not there.
bool takeValue(QStringList &args, const QString &option, QString &value, bool &missing);

// Takes --broker (default $KV512_BROKER), --credentials and --cafile out of
// `args`; on failure prints why and sets the exit code `rc`.
bool brokerOptions(QStringList &args, const Streams &s, gateway::BrokerAddress &broker,
                   gateway::Credentials &credentials, int &rc);

} // namespace kv512::cli
