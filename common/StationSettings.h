#pragma once

#include <QSettings>

namespace kv512 {

// The station's own settings file (~/.config/kv512/kv512-station.conf), also
// when a test or a tool hosts one of its windows.
inline QSettings stationSettings()
{
    return QSettings(QStringLiteral("kv512"), QStringLiteral("kv512-station"));
}

} // namespace kv512
