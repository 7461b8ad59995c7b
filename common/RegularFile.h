#pragma once

#include <QString>

class QFile;

namespace kv512 {

// Opens `path` for reading only when it is a regular file (a link to one is
// followed). A named pipe would wait for a writer and a device would never
// end, so the open does not block and the type is checked on the open
// descriptor itself before a byte is read. False when the file cannot be
// opened or is not a regular file; `file` is then left closed.
bool openRegularFileForReading(const QString &path, QFile &file);

} // namespace kv512
