#pragma once

#include <QString>

namespace kv512::test {

// A character device for tests that point a link at a device node and check
// that nothing replaces it. Were the code under test to replace the node
// anyway, it must not be a real one of the machine: as root (who could
// rename a file over /dev/null) this is a private null device made in
// `folder`; for anyone else /dev/null itself, which they cannot replace.
// Empty when root cannot make the node (no CAP_MKNOD): skip then.
QString harmlessDeviceNode(const QString &folder);

} // namespace kv512::test
