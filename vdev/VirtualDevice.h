#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct stat;

// Virtual devices: a program that plays a device on a pseudo-terminal
// announces it with one file in a private folder: the description, then the
// path of the serial device, then key=value lines (readers pass over keys
// they do not know). The file's name is <tag>-<pid>-<unique>, and the
// `start` and `boot` keys say which run of that process wrote it (its start
// time in clock ticks since boot, and that boot's id): a process number is
// handed out again, a start time on the same boot is not, so an
// announcement outlives no process unnoticed. The `serial` key carries the
// device's serial number, its identity across restarts and ports. This is the one
// implementation of that convention, for the station's driver layer,
// kv512-sim and test rigs alike. Plain C++.
namespace kv512::vdev {

// $XDG_RUNTIME_DIR/kv512/devices, or /tmp/kv512-<uid>/kv512/devices when
// XDG_RUNTIME_DIR is unset or not an absolute path.
std::string devicesFolder();

// True when `dir` is a real folder (no symbolic link) owned by this user
// that nobody else may enter (no group or other permission bits).
bool isPrivateFolder(const std::string &dir);

// Why `dir` is not such a folder, in a few words ("... has mode 0755, ..."),
// or empty when it is private or does not exist (nothing to distrust).
std::string folderDistrust(const std::string &dir);

// True when the default folder may be trusted: the devices folder and the
// kv512 folder above it are private, and so is /tmp/kv512-<uid> when that
// is the base. Anything else may have been placed by another user.
bool devicesFolderTrusted();

// Why the default folder is not trusted: folderDistrust() of the first
// level that exists and is not private; empty when none is found.
std::string devicesFolderDistrust();

// Creates the default folder where missing (every level 0700) and checks
// it as devicesFolderTrusted() does. False with a reason when the folder
// cannot be made private.
bool prepareDevicesFolder(std::string *error = nullptr);

// The names in `folder`, sorted; hidden names (a leading dot) and
// temporary ones (ending in .tmp) are left out.
std::vector<std::string> folderEntries(const std::string &folder);

// One announcement as read from the folder.
struct Announced
{
    std::string file;          // the announcement's path
    std::string description;
    std::string devicePath;
    long pid = 0;              // the announcing process, 0 when the name carries none
    std::string startTime;     // its start time and boot ("start=", "boot="), empty when not given
    std::string bootId;
    std::string serialNumber;  // the device's serial number ("serial="), empty when not given or not valid
};

// True when `serial` may stand as a device's serial number: 1 to
// MaxSerialNumberLength letters, digits, '.', '_' or '-' (no blank, no
// slash, nothing a terminal or a path could take for something else).
inline constexpr std::size_t MaxSerialNumberLength = 32;
bool validSerialNumber(const std::string &serial);

// The announcing process named in an announcement's file name
// (<tag>-<pid>-<unique>; the first field made of digits), 0 when none.
long announcerPid(const std::string &fileName);

// Reads the announcements in `folder`, sorted by file name. Temporary and
// hidden files are passed over, and so is every entry that is not a regular
// file of at most 4 KB (read without following a symbolic link and without
// waiting on a pipe).
std::vector<Announced> readAnnouncements(const std::string &folder);

// The start time of process `pid` in clock ticks since boot (field 22 of
// /proc/<pid>/stat), empty when there is no such process.
std::string processStartTime(long pid);
// This boot's id (/proc/sys/kernel/random/boot_id), empty when unknown.
std::string bootId();

// True while the very process that wrote `a` runs as this user: its number
// is alive and started when the announcement says, on this boot. An
// announcement that does not say when its process started cannot be told
// from one left by a process long gone and counts as stale.
bool announcerAlive(const Announced &a);

// The text of an announcement by process `pid` (the caller, or a rig
// standing in for it); a `serialNumber` that is not empty adds its line.
std::string announcementText(const std::string &description, const std::string &devicePath, long pid,
                             const std::string &serialNumber = {});

// Writes all `n` bytes to `fd`, going on after a signal; false on an error.
bool writeAll(int fd, const void *data, std::size_t n);
// Reads up to `n` bytes from `fd` until its end (or an error, or nothing
// more without waiting), going on after a signal; returns how many it read.
std::size_t readUpTo(int fd, void *data, std::size_t n);

// True when `st` describes a device an announcement may name: a
// pseudo-terminal or a USB serial port (ttyUSB, ttyACM) that belongs to
// this user or that one of this user's groups may read and write.
bool acceptableDevice(const struct stat &st);
// The same for a path (following links to the device node).
bool acceptableDevicePath(const std::string &path);

// An announcement this process publishes; removed when it goes away.
class Announcement
{
public:
    Announcement() = default;
    ~Announcement() { remove(); }
    Announcement(const Announcement &) = delete;
    Announcement &operator=(const Announcement &) = delete;

    // Writes <tag>-<pid>-<unique> into the default folder (prepared as by
    // prepareDevicesFolder) through a hidden temporary file and a rename,
    // so that a reader never sees half a file. Announcements of the same
    // tag whose process is gone are removed first.
    bool publish(const std::string &tag, const std::string &unique, const std::string &description,
                 const std::string &devicePath, std::string *error = nullptr);
    void remove();
    // The serial number the next publish() writes ("serial="); empty: none.
    void setSerialNumber(std::string serial) { m_serialNumber = std::move(serial); }
    const std::string &serialNumber() const { return m_serialNumber; }
    const std::string &filePath() const { return m_file; }
    // The path as a C string, for unlink() from a signal handler.
    const char *filePathCString() const { return m_file.c_str(); }

private:
    std::string m_file;
    std::string m_serialNumber;
};

} // namespace kv512::vdev
