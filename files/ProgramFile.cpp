#include "files/ProgramFile.h"

#include "common/RegularFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace kv512 {

namespace {

void appendBytes(QByteArray &out, const std::uint8_t *bytes, int size)
{
    out.append(reinterpret_cast<const char *>(bytes), size);
}

std::uint8_t byteAt(const QByteArray &data, qsizetype at)
{
    return static_cast<std::uint8_t>(data.at(at));
}

InputJumpSetting settingAt(const QByteArray &data, int offset)
{
    InputJumpSetting setting;
    for (int b = 0; b < InputJumpSetting::Size; ++b)
        setting.bytes[static_cast<std::size_t>(b)] = byteAt(data, offset + b);
    return setting;
}

} // namespace

QByteArray ProgramFile::encode(const ProgramBuffer &buffer)
{
    const int count = buffer.commandCount();
    QByteArray out;
    out.reserve(HeaderSize + count * RecordSize);

    const auto n = static_cast<std::uint32_t>(count);
    const std::uint8_t head[HeadSize] = {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                                         std::uint8_t(n), 0, 0, 0, 0, 0, 0};
    appendBytes(out, head, HeadSize);
    appendBytes(out, buffer.inputJump(1).bytes.data(), InputJumpSetting::Size);
    appendBytes(out, buffer.inputJump(2).bytes.data(), InputJumpSetting::Size);
    for (int i = 0; i < count; ++i)
        appendBytes(out, buffer.record(i).bytes.data(), RecordSize);
    return out;
}

int ProgramFile::announcedCount(const QByteArray &data)
{
    if (data.size() < HeaderSize)
        return -1;
    const std::uint32_t count = (std::uint32_t(byteAt(data, 0)) << 24) | (std::uint32_t(byteAt(data, 1)) << 16)
                              | (std::uint32_t(byteAt(data, 2)) << 8) | std::uint32_t(byteAt(data, 3));
    return static_cast<int>(std::min<std::uint32_t>(count, ProgramBuffer::Capacity));
}

bool ProgramFile::decode(const QByteArray &data, ProgramBuffer &buffer)
{
    const int count = announcedCount(data);
    if (count < 0 || data.size() < HeaderSize + qsizetype(count) * RecordSize)
        return false;

    buffer.setInputJump(1, settingAt(data, HeadSize));
    buffer.setInputJump(2, settingAt(data, HeadSize + InputJumpSetting::Size));
    for (int i = 0; i < count; ++i) {
        const qsizetype at = HeaderSize + qsizetype(i) * RecordSize;
        for (int b = 0; b < RecordSize; ++b)
            buffer.setByteAt(i, b, byteAt(data, at + b));
    }
    buffer.setCommandCount(count);
    return true;
}

ProgramFile::Status ProgramFile::read(const QString &path, ProgramBuffer &buffer)
{
    QFile file;
    if (!openRegularFileForReading(path, file))
        return Status::OpenFailed;
    // Nothing past the 999th record matters; a larger file is read only that far.
    const QByteArray data = file.read(MaxSize);
    if (file.error() != QFileDevice::NoError)
        return Status::ReadFailed;
    file.close();
    return decode(data, buffer) ? Status::Ok : Status::ReadFailed;
}

bool ProgramFile::isWritableTarget(const QString &path)
{
    // A symbolic link is followed: a link to a program file is written through.
    struct stat info {};
    // Nothing there (or nothing reachable): the open decides and reports.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return true;
    return S_ISREG(info.st_mode);
}

ProgramFile::Status ProgramFile::write(const QString &path, const ProgramBuffer &buffer)
{
    // The new file is renamed over the old one: over a named pipe or a device
    // node (also through a link) that would replace it with a regular file.
    if (!isWritableTarget(path))
        return Status::WriteFailed;
    const QByteArray data = encode(buffer);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status::OpenFailed;
    // An unfinished QSaveFile discards its temporary file; the target is untouched.
    if (file.write(data) != data.size())
        return Status::WriteFailed;
    // commit() would rename a temporary file whose buffered tail failed to
    // reach the disk (a full disk, a size limit): flush and sync it here and
    // check both, so that only a complete file replaces the old one.
    if (!file.flush() || ::fsync(file.handle()) != 0)
        return Status::WriteFailed;
    // The target may have been swapped while the file was written.
    if (!isWritableTarget(path)) {
        file.cancelWriting();
        return Status::WriteFailed;
    }
    return file.commit() ? Status::Ok : Status::WriteFailed;
}

} // namespace kv512
