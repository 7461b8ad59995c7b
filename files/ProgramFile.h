#pragma once

#include "program/ProgramBuffer.h"

#include <QByteArray>
#include <QString>

namespace kv512 {

// The program file (.pri): a 10-byte head (command count, big-endian 32-bit,
// then six zero bytes), the two input-jump settings of 10 bytes each, then 10
// bytes per command. No magic number, no version, no checksum; every byte goes
// to and from the file unchanged.
class ProgramFile
{
public:
    static constexpr int HeadSize = 10;
    static constexpr int HeaderSize = HeadSize + 2 * InputJumpSetting::Size; // 30
    static constexpr int RecordSize = CommandRecord::Size;
    static constexpr qint64 MaxSize = HeaderSize + qint64(ProgramBuffer::Capacity) * RecordSize;

    enum class Status {
        Ok,
        OpenFailed,   // the file could not be opened (or, for writing, created)
        ReadFailed,   // read error, or the file is shorter than its head announces
        WriteFailed,  // writing, flushing or replacing the file failed
    };

    // The file's bytes for the program in `buffer`: 30 + 10 * count bytes.
    static QByteArray encode(const ProgramBuffer &buffer);

    // Number of commands the head announces, capped at 999. -1 when `data` is
    // shorter than the 30-byte header.
    static int announcedCount(const QByteArray &data);

    // Loads `data` into `buffer`: the count (above 999 taken as 999), both
    // input-jump settings and the announced records; slots past the count keep
    // what they held and bytes past the last announced record are ignored.
    // Returns false, with `buffer` untouched, when `data` is shorter than the
    // header or than the records it announces.
    static bool decode(const QByteArray &data, ProgramBuffer &buffer);

    // Reads the whole file first and changes `buffer` only when it is whole.
    // Anything but a regular file (a named pipe, a device, a folder) is
    // OpenFailed without reading, and the open never blocks.
    static Status read(const QString &path, ProgramBuffer &buffer);

    // Writes to a temporary file beside `path`, flushes it to disk and renames
    // it over `path`: the file that was there stays intact on any failure.
    // A target that exists and is not a regular file once links are followed
    // (a named pipe, a device node, a folder) is WriteFailed and left alone.
    static Status write(const QString &path, const ProgramBuffer &buffer);

    // False when `path` exists and is, links followed, not a regular file.
    static bool isWritableTarget(const QString &path);
};

} // namespace kv512
