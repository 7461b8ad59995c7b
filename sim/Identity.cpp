/*
 * Gives the simulator a serial number that survives restarts, held as one line in a small file in
 * its state folder. kept() reads that file with readKept(). When no file exists it makes a number
 * with generate() and publishes it through keep(). keep() writes a temporary file and link()s it
 * into place, which fails rather than replace a file another simulator kept first, so kept() then
 * reads that one back. Any other failure gives a number for this run only, with the reason as a
 * warning.
 */
#include "sim/Identity.h"

#include "sim/Eeprom.h"
#include "vdev/VirtualDevice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kv512::sim {

namespace {

constexpr const char *FileName = "serial";

// The first line of a small regular file, never waiting on a pipe; false
// when there is no such file.
bool readKept(const std::string &path, std::string &line, std::string &why)
{
    // O_NONBLOCK keeps the open from waiting when a FIFO stands in the file's place, and
    // O_NOFOLLOW refuses a symbolic link as the last path part.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A missing file leaves `why` empty, which kept() reads as "make one".
        if (errno != ENOENT)
            why = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st{};
    char buf[128];
    std::size_t got = 0;
    // The file must be smaller than the buffer, so the whole of it is read in one go; a failed
    // fstat, another file type or a larger file sets `why`.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < off_t(sizeof buf))
        got = vdev::readUpTo(fd, buf, sizeof buf);
    else
        why = path + ": not a small regular file";
    ::close(fd);
    line.assign(buf, got);
    // Only the first line counts: "KVS0A1B2C3D\r\n" becomes "KVS0A1B2C3D", and a line with no
    // newline stays whole.
    line = line.substr(0, line.find_first_of("\r\n"));
    return why.empty();
}

bool keep(const std::string &stateDir, const std::string &serial, std::string &why)
{
    const std::string path = Identity::fileIn(stateDir);
    // The process id in the name keeps two simulators from writing the same temporary file.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    if (!makeFolders(stateDir)) {
        why = stateDir + ": " + std::strerror(errno);
        return false;
    }
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = temp + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = serial + "\n";
    // The data reaches the disk before link() publishes the name, so the kept file never appears
    // empty.
    const bool ok = vdev::writeAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // Never over a file already there: two simulators started at once on
    // one folder agree on the first one's number.
    if (!ok || ::link(temp.c_str(), path.c_str()) != 0) {
        why = path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    ::unlink(temp.c_str());
    return true;
}

} // namespace

std::string Identity::fileIn(const std::string &stateDir)
{
    return stateDir + "/" + FileName;
}

std::string Identity::generate()
{
    std::random_device random;
    // Two draws are mixed into one 32-bit value, which %08X prints as exactly eight digits. The 12
    // characters with the terminator fit in `text`.
    const unsigned value = unsigned(random()) ^ (unsigned(random()) << 16);
    char text[16];
    std::snprintf(text, sizeof text, "KVS%08X", value);
    return text;
}

std::string Identity::kept(const std::string &stateDir, std::string *warning)
{
    std::string why;
    // Without a state folder there is nothing to keep and nothing to warn about.
    if (stateDir.empty())
        return generate();
    std::string line;
    if (readKept(fileIn(stateDir), line, why)) {
        if (vdev::validSerialNumber(line))
            return line;
        why = fileIn(stateDir) + ": not a serial number";
    }
    // `why` is still empty only when no file was there. An unreadable file or an invalid serial
    // number skips making a new one, so that file is left as it is.
    if (why.empty()) {
        // None kept yet: make one; when another simulator kept its own
        // meanwhile, that one counts.
        const std::string made = generate();
        if (keep(stateDir, made, why))
            return made;
        std::string again;
        // The link may have failed because another simulator kept its number first, so the file is
        // read again and its number used.
        if (readKept(fileIn(stateDir), line, again) && vdev::validSerialNumber(line))
            return line;
    }
    // `why` comes from whichever read or keep failed last.
    if (warning)
        *warning = why + "; a serial number for this run alone";
    return generate();
}

} // namespace kv512::sim
