#include "sim/Eeprom.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kv512::sim {

namespace {

constexpr char Magic[8] = {'K', 'V', '5', '1', '2', 'E', 'E', '1'};

std::string errnoText(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// mkdir -p with mode 0700 for the folders it creates.
bool makePath(const std::string &dir)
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
    struct stat st{};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const std::uint8_t *data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= std::size_t(w);
    }
    return true;
}

} // namespace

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

bool EepromFile::load(const std::string &path, Eeprom &out, std::string *error)
{
    out = Eeprom{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        if (error)
            *error = errnoText(path);
        return false;
    }
    std::vector<std::uint8_t> data(FileSize + 1);
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t r = ::read(fd, data.data() + got, data.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += std::size_t(r);
    }
    ::close(fd);
    if (got != std::size_t(FileSize) || std::memcmp(data.data(), Magic, sizeof Magic) != 0) {
        if (error)
            *error = path + ": not an EEPROM image, starting empty";
        return false;
    }
    const std::uint8_t *p = data.data() + sizeof Magic;
    const int count = p[0] * 256 + p[1];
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

bool EepromFile::save(const std::string &path, const Eeprom &eeprom, std::string *error)
{
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (slash != std::string::npos && !makePath(dir)) {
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

    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = errnoText(temp);
        return false;
    }
    const bool ok = writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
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
