/*
 * Keeps the simulated EEPROM in a file between runs. save writes the magic, 16-bit count,
 * input-jump settings, records and a big-endian CRC-32 to a temporary file, then renames it over
 * the target. load accepts that checked form, or the same layout under the other magic with no
 * CRC; any rejection leaves an empty EEPROM and an error text. moveAside renames a rejected file
 * out of the way.
 */
#include "sim/Eeprom.h"
#include "protocol/BigEndian.h"

#include "vdev/VirtualDevice.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kv512::sim {

namespace {

constexpr char Magic[8] = {'K', 'V', '5', '1', '2', 'E', 'E', '2'};
constexpr char UncheckedMagic[8] = {'K', 'V', '5', '1', '2', 'E', 'E', '1'};

std::string errnoText(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

// Creates each prefix that ends before a '/', then the whole path, with mode 0700, ignoring ones
// that exist. For "/a/b" it makes "/a" and then "/a/b", because the search starts past the leading
// slash.
bool makeFolders(const std::string &dir)
{
    if (dir.empty())
        return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty())
            continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // An existing non-directory also gives EEXIST above, so this final stat confirms that a
    // directory is really there.
    struct stat st{};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string EepromFile::defaultStateDir()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/kv512-sim";
    const char *home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/tmp") + "/.local/state/kv512-sim";
}

std::string EepromFile::fileIn(const std::string &stateDir)
{
    return stateDir + "/eeprom.bin";
}

std::uint32_t EepromFile::crc32(const std::uint8_t *data, std::size_t n)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool EepromFile::load(const std::string &path, Eeprom &out, std::string *error)
{
    // Reset first so that every rejection below leaves an empty EEPROM.
    out = Eeprom{};
    // Non-blocking, so that a pipe in the file's place cannot hold the
    // start-up; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A missing file is not an error: load returns true with the EEPROM left empty.
        if (errno == ENOENT)
            return true;
        if (error)
            *error = errnoText(path) + ", starting empty";
        return false;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = path + ": not a regular file, starting empty";
        return false;
    }
    // Reads one byte more than the largest accepted file, so a longer file shows up as a size
    // mismatch.
    std::vector<std::uint8_t> data(FileSize + 1);
    const std::size_t got = vdev::readUpTo(fd, data.data(), data.size());
    ::close(fd);
    const bool checked = got == std::size_t(FileSize) && std::memcmp(data.data(), Magic, sizeof Magic) == 0;
    const bool unchecked = got == std::size_t(UncheckedFileSize)
                           && std::memcmp(data.data(), UncheckedMagic, sizeof UncheckedMagic) == 0;
    if (!checked && !unchecked) {
        if (error)
            *error = path + ": not an EEPROM image, starting empty";
        return false;
    }
    if (checked) {
        // The CRC trailer sits at ImageSize and covers every byte before it, the magic included,
        // matching how save computes it.
        const std::uint8_t *c = data.data() + ImageSize;
        const std::uint32_t stored = be::get32(c);
        if (stored != crc32(data.data(), std::size_t(ImageSize))) {
            if (error)
                *error = path + ": checksum mismatch, the image is damaged, starting empty";
            return false;
        }
    }
    const std::uint8_t *p = data.data() + sizeof Magic;
    const int count = be::get16(p);
    // The count is checked against MaxRecords, but every record slot is copied regardless of it.
    if (count > Eeprom::MaxRecords) {
        if (error)
            *error = path + ": command count out of range, starting empty";
        return false;
    }
    out.count = count;
    p += 2;
    for (auto &s : out.inputJump) {
        std::memcpy(s.data(), p, s.size());
        p += s.size();
    }
    for (auto &r : out.records) {
        std::memcpy(r.data(), p, r.size());
        p += r.size();
    }
    return true;
}

std::string EepromFile::moveAside(const std::string &path, std::string *error)
{
    struct stat st{};
    // Uses lstat so that a dangling symlink still counts as present. With nothing at the path, an
    // empty name is returned and no error is set.
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string base = path + ".bad-" + stamp;
    // Tries path.bad-<stamp>, then suffixes -1 to -99 while those names exist. The first rename
    // failure ends the search, with the errno text as the error.
    for (int n = 0; n < 100; ++n) {
        const std::string aside = n == 0 ? base : base + "-" + std::to_string(n);
        if (::lstat(aside.c_str(), &st) == 0)
            continue;
        if (::rename(path.c_str(), aside.c_str()) == 0)
            return aside;
        break;
    }
    if (error)
        *error = errnoText(path);
    return {};
}

bool EepromFile::save(const std::string &path, const Eeprom &eeprom, std::string *error)
{
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (slash != std::string::npos && !makeFolders(dir)) {
        if (error)
            *error = errnoText(dir);
        return false;
    }
    std::vector<std::uint8_t> data;
    data.reserve(FileSize);
    data.insert(data.end(), Magic, Magic + sizeof Magic);
    data.push_back(std::uint8_t(eeprom.count >> 8));
    data.push_back(std::uint8_t(eeprom.count & 0xFF));
    for (const auto &s : eeprom.inputJump)
        data.insert(data.end(), s.begin(), s.end());
    for (const auto &r : eeprom.records)
        data.insert(data.end(), r.begin(), r.end());
    const std::uint32_t crc = crc32(data.data(), data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        data.push_back(std::uint8_t(crc >> shift));

    // The pid-suffixed temporary file is fsynced and then renamed over the path, so the path holds
    // either the previous file or the complete new one. On any failure the temporary file is
    // removed.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = errnoText(temp);
        return false;
    }
    const bool ok = vdev::writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    // close may overwrite errno, so the write or fsync error is kept and restored. When only the
    // rename failed, its own errno is reported.
    const int savedErrno = errno;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        if (ok == false)
            errno = savedErrno;
        if (error)
            *error = errnoText(path);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace kv512::sim
