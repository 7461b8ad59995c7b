/*
 * Implements the virtual-device announcement folder. It finds the per-user base folder, creates
 * each level and checks that it is private, lists and parses announcement files, and tells live
 * announcers from stale ones through /proc. It also publishes this process's own announcement.
 * Readers go from folderEntries() to readAnnouncement() for each entry, with announcerAlive()
 * judging the writer. A publisher prepares the folder, removes stale files of its tag, then writes
 * a hidden temporary file and renames it. readUpTo() and writeAll() are the byte loops under both
 * sides.
 */
#include "vdev/VirtualDevice.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kv512::vdev {

namespace {

// An announcement is two short lines; anything longer is not one.
constexpr std::size_t MaxAnnouncementBytes = 4096;

std::string errnoText(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// True when XDG_RUNTIME_DIR is missing or not absolute. baseFolder() and privateLevels() both rely
// on this, because the /tmp base is then made by this code and must be checked itself.
bool fallbackBase()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    return !(runtime && runtime[0] == '/');
}

std::string baseFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    // Example: with XDG_RUNTIME_DIR unset and uid 1000, the base is /tmp/kv512-1000.
    return !fallbackBase() ? std::string(runtime) : "/tmp/kv512-" + std::to_string(::getuid());
}

// The levels that must be private, outermost first.
std::vector<std::string> privateLevels()
{
    const std::string base = baseFolder();
    std::vector<std::string> levels;
    // A runtime directory is left out of the checked levels. Only the /tmp fallback, which lives
    // in a folder every user can write to, is added.
    if (fallbackBase())
        levels.push_back(base);
    levels.push_back(base + "/kv512");
    levels.push_back(base + "/kv512/devices");
    return levels;
}

bool processAlive(long pid)
{
    // Only a running process of this user counts: EPERM means the pid now
    // belongs to someone else.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Reads a whole announcement: no symbolic link followed, never waiting on a
// pipe, regular files only, at most MaxAnnouncementBytes.
bool readSmallFile(const std::string &path, std::string &out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st{};
    // The type and size are checked on the open descriptor, so the file that was checked is the
    // one that gets read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > off_t(MaxAnnouncementBytes)) {
        ::close(fd);
        return false;
    }
    char buf[MaxAnnouncementBytes + 1];
    const std::size_t got = readUpTo(fd, buf, sizeof buf);
    ::close(fd);
    // The buffer is one byte larger than the limit. A file that grew after fstat() therefore reads
    // as more than MaxAnnouncementBytes and is refused.
    if (got > MaxAnnouncementBytes)
        return false;
    out.assign(buf, got);
    return true;
}

void stripCr(std::string &s)
{
    if (!s.empty() && s.back() == '\r')
        s.pop_back();
}

// A small file of the kernel's (/proc), read whole; empty when unreadable.
std::string readProcFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buf[1024];
    const std::size_t got = readUpTo(fd, buf, sizeof buf);
    ::close(fd);
    return std::string(buf, got);
}

constexpr const char *StartKey = "start=";
constexpr const char *BootKey = "boot=";
constexpr const char *SerialKey = "serial=";

// Fills `a` from its file: the description, the device path (the only line
// that may lack its line end), then key=value lines.
bool readAnnouncement(Announced &a)
{
    std::string text;
    if (!readSmallFile(a.file, text) || text.find('\n') == std::string::npos)
        return false;
    std::vector<std::string> lines;
    // Splits on '\n'. A trailing '\n' adds no empty last line, because begin then equals the size.
    // Example: "d\n/dev/pts/3\nstart=9\n" gives three lines.
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        lines.push_back(text.substr(begin, end - begin));
        stripCr(lines.back());
        begin = end + 1;
    }
    // Requires at least two lines and a non-empty device path; the description may be empty. Since
    // only one '\n' is required, "d\n/dev/pts/3" with no final line end passes.
    if (lines.size() < 2 || lines[1].empty())
        return false;
    a.description = lines[0];
    a.devicePath = lines[1];
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        // rfind(key, 0) == 0 tests whether the line starts with the key. A repeated key keeps its
        // last value, unknown keys are passed over, and an invalid serial leaves serialNumber as
        // it was.
        if (line.rfind(StartKey, 0) == 0)
            a.startTime = line.substr(std::strlen(StartKey));
        else if (line.rfind(BootKey, 0) == 0)
            a.bootId = line.substr(std::strlen(BootKey));
        else if (line.rfind(SerialKey, 0) == 0 && validSerialNumber(line.substr(std::strlen(SerialKey))))
            a.serialNumber = line.substr(std::strlen(SerialKey));
    }
    return true;
}

// Device numbers of the kinds an announcement may name.
constexpr unsigned PtySlaveMajorFirst = 136;   // /dev/pts/*
constexpr unsigned PtySlaveMajorLast = 143;
constexpr unsigned UsbSerialMajor = 188;        // /dev/ttyUSB*
constexpr unsigned AcmMajor = 166;              // /dev/ttyACM*

bool inMyGroups(gid_t gid)
{
    // getgroups() need not include the effective group, so the real and effective group ids are
    // compared first.
    if (gid == ::getegid() || gid == ::getgid())
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(std::size_t(n), 0);
    const int got = ::getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

} // namespace

std::vector<std::string> folderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // Skips '.', '..' and every hidden name, among them the ".name.tmp" files that publish()
        // writes. A visible name ending in ".tmp" is skipped as well.
        if (name.empty() || name[0] == '.')
            continue;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            continue;
        names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string devicesFolder()
{
    return baseFolder() + "/kv512/devices";
}

std::string folderDistrust(const std::string &dir)
{
    struct stat st{};
    // A path that lstat() cannot reach, including one that does not exist, gives no reason.
    if (::lstat(dir.c_str(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode))
        return dir + " is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return dir + " is not a folder";
    if (st.st_uid != ::getuid())
        return dir + " belongs to user " + std::to_string(st.st_uid) + ", not to user "
               + std::to_string(::getuid());
    // Any group or other permission bit counts. Example: mode 0750 gives "... has mode 0750, open
    // to other users (0700 expected)".
    if ((st.st_mode & 0077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return dir + " has mode " + mode + ", open to other users (0700 expected)";
    }
    return {};
}

bool isPrivateFolder(const std::string &dir)
{
    struct stat st{};
    // This lstat() makes a missing folder count as not private, where folderDistrust() alone would
    // return empty for it.
    return ::lstat(dir.c_str(), &st) == 0 && folderDistrust(dir).empty();
}

bool devicesFolderTrusted()
{
    const auto levels = privateLevels();
    return std::all_of(levels.begin(), levels.end(), isPrivateFolder);
}

std::string devicesFolderDistrust()
{
    for (const std::string &dir : privateLevels())
        if (std::string why = folderDistrust(dir); !why.empty())
            return why;
    return {};
}

bool prepareDevicesFolder(std::string *error)
{
    const std::string base = baseFolder();
    // With XDG_RUNTIME_DIR set, the base is created if missing but is not one of the checked
    // levels. With the /tmp fallback, the loop below creates the base as its first level.
    if (!fallbackBase() && ::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = errnoText(base);
        return false;
    }
    for (const std::string &dir : privateLevels()) {
        // mkdir() never replaces what already exists. EEXIST is accepted here, and whatever is in
        // place is judged by the checks that follow.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error)
                *error = errnoText(dir);
            return false;
        }
        // Made by us now or earlier; a folder another user made, or a
        // symbolic link in its place, is never taken over. One of ours that
        // others may enter is closed to them.
        struct stat st{};
        if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
            && (st.st_mode & 0077) != 0)
            ::chmod(dir.c_str(), 0700);
        if (!isPrivateFolder(dir)) {
            if (error)
                *error = dir + ": not a private folder of this user (a real folder, mode 0700)";
            return false;
        }
    }
    return true;
}

long announcerPid(const std::string &fileName)
{
    std::size_t start = 0;
    // Walks the '-'-separated fields and returns the first one made of 1 to 10 digits. Example:
    // "sim-4242-a" gives 4242 and "sim-x" gives 0. The loop ends once start passes the end of the
    // last field.
    while (start <= fileName.size()) {
        std::size_t end = fileName.find('-', start);
        if (end == std::string::npos)
            end = fileName.size();
        const std::string field = fileName.substr(start, end - start);
        if (!field.empty() && field.size() <= 10
            && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const long pid = std::strtol(field.c_str(), nullptr, 10);
            // Ten digits can exceed the signed 32-bit range, so such values give 0 instead of a
            // number that would wrap when cast to pid_t.
            return pid <= 2147483647L ? pid : 0;
        }
        start = end + 1;
    }
    return 0;
}

std::vector<Announced> readAnnouncements(const std::string &folder)
{
    std::vector<Announced> found;
    for (const std::string &name : folderEntries(folder)) {
        Announced a;
        a.file = folder + "/" + name;
        a.pid = announcerPid(name);
        if (readAnnouncement(a))
            found.push_back(a);
    }
    return found;
}

std::string processStartTime(long pid)
{
    if (pid <= 0)
        return {};
    // "pid (name) state ppid ...": the name may hold blanks and brackets, so
    // the fields are counted from the last ')'; the state is field 3, the
    // start time field 22.
    const std::string stat = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::size_t pos = close + 1;
    for (int field = 3; field <= 22; ++field) {
        pos = stat.find_first_not_of(' ', pos);
        if (pos == std::string::npos)
            return {};
        const std::size_t end = std::min(stat.find(' ', pos), stat.size());
        if (field == 22) {
            const std::string value = stat.substr(pos, end - pos);
            const bool digits = !value.empty()
                && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            // A field 22 that is not all digits gives an empty string, which matches no
            // announcement's start time.
            return digits ? value : std::string();
        }
        pos = end;
    }
    return {};
}

std::string bootId()
{
    std::string id = readProcFile("/proc/sys/kernel/random/boot_id");
    // The kernel's id ends with a line end. Stripping it lets the id compare equal to the "boot="
    // value that readAnnouncement() reads back.
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
        id.pop_back();
    return id;
}

bool announcerAlive(const Announced &a)
{
    // An empty start time counts as stale without further checks. Otherwise both /proc reads must
    // match, because the same pid on the same boot with a different start time is a later process.
    if (a.startTime.empty() || !processAlive(a.pid))
        return false;
    return processStartTime(a.pid) == a.startTime && bootId() == a.bootId;
}

bool validSerialNumber(const std::string &serial)
{
    // Example: "KV-01.a" passes, while "KV 01", "a/b", an empty string and 33 characters fail.
    return !serial.empty() && serial.size() <= MaxSerialNumberLength
        && std::all_of(serial.begin(), serial.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
                   || c == '_' || c == '-';
           });
}

std::string announcementText(const std::string &description, const std::string &devicePath, long pid,
                             const std::string &serialNumber)
{
    // An empty start time or boot id still writes its key with no value. Readers keep that value
    // as empty, and announcerAlive() then treats the announcement as stale.
    std::string text = description + "\n" + devicePath + "\n" + StartKey + processStartTime(pid) + "\n" + BootKey
        + bootId() + "\n";
    if (!serialNumber.empty())
        text += SerialKey + serialNumber + "\n";
    return text;
}

bool acceptableDevice(const struct stat &st)
{
    if (!S_ISCHR(st.st_mode))
        return false;
    const unsigned maj = major(st.st_rdev);
    const bool pty = maj >= PtySlaveMajorFirst && maj <= PtySlaveMajorLast;
    if (!pty && maj != UsbSerialMajor && maj != AcmMajor)
        return false;
    if (st.st_uid == ::getuid())
        return true;
    const mode_t groupRw = S_IRGRP | S_IWGRP;
    // Group access needs both the read and the write bit. A node owned by another user and
    // readable only by the group fails, even when that group is one of this user's.
    return (st.st_mode & groupRw) == groupRw && inMyGroups(st.st_gid);
}

bool acceptableDevicePath(const std::string &path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && acceptableDevice(st);
}

bool Announcement::publish(const std::string &tag, const std::string &unique, const std::string &description,
                           const std::string &devicePath, std::string *error)
{
    remove();
    if (!prepareDevicesFolder(error))
        return false;
    const std::string devices = devicesFolder();

    // Announcements of this tag left by processes killed before they could
    // clean up: their process is gone, or its number now belongs to a
    // process started later.
    const std::string prefix = tag + "-";
    for (const std::string &name : folderEntries(devices)) {
        // Only names that begin with "<tag>-" are candidates. The pid is read from the part after
        // that prefix, so a tag made of digits is not taken for the pid.
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        Announced a;
        a.file = devices + "/" + name;
        a.pid = announcerPid(name.substr(prefix.size()));
        if (a.pid <= 0)
            continue;
        // Only ESRCH means the process is gone. EPERM, a live process of another user, keeps the
        // file.
        const bool gone = ::kill(pid_t(a.pid), 0) != 0 && errno == ESRCH;
        // Old announcements that do not say when their process started are
        // left alone while the number runs: readers pass them over anyway.
        const bool reused = !gone && readAnnouncement(a) && !a.startTime.empty() && !announcerAlive(a);
        if (gone || reused)
            ::unlink(a.file.c_str());
    }

    // Example: tag "sim", pid 4242 and unique "a" give the file "sim-4242-a" and the temporary
    // ".sim-4242-a.tmp", which folderEntries() hides.
    const std::string name = tag + "-" + std::to_string(::getpid()) + "-" + unique;
    const std::string temp = devices + "/." + name + ".tmp";
    const std::string file = devices + "/" + name;
    // O_TRUNC empties a temporary left by an earlier failed attempt under the same pid. O_NOFOLLOW
    // refuses a link in its place, and mode 0600 keeps the file to this user.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = errnoText(temp);
        return false;
    }
    const std::string text = announcementText(description, devicePath, long(::getpid()), m_serialNumber);
    const bool ok = writeAll(fd, text.data(), text.size());
    ::close(fd);
    // rename() puts the final name in place in one step, so a reader sees either no file or the
    // whole text. On a short write or a failed rename, the temporary is unlinked and m_file stays
    // empty.
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        if (error)
            *error = errnoText(file);
        ::unlink(temp.c_str());
        return false;
    }
    m_file = file;
    return true;
}

void Announcement::remove()
{
    if (!m_file.empty())
        ::unlink(m_file.c_str());
    m_file.clear();
}

bool writeAll(int fd, const void *data, std::size_t n)
{
    const auto *p = static_cast<const char *>(data);
    while (n > 0) {
        // write() may take fewer bytes than asked, so the pointer and count advance by what it
        // took.
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

std::size_t readUpTo(int fd, void *data, std::size_t n)
{
    auto *p = static_cast<char *>(data);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        // EINTR retries the read. Any other error, end of file (0), or EAGAIN on a non-blocking
        // descriptor stops the loop with the bytes read so far.
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += std::size_t(r);
    }
    return got;
}

} // namespace kv512::vdev
