#include "HarmlessDevice.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kv512::test {

QString harmlessDeviceNode(const QString &folder)
{
    if (::geteuid() != 0)
        return QStringLiteral("/dev/null");
    const QString path = folder + QStringLiteral("/null-device");
    // The null device's numbers: writes vanish, reads end at once.
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        return {};
    return path;
}

} // namespace kv512::test
