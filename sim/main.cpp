// kv512-sim: plays the Kalvitor KV512 indexer on a pseudo-terminal.

#include "sim/Eeprom.h"
#include "sim/Identity.h"
#include "sim/IndexerSim.h"
#include "sim/SimConsole.h"
#include "sim/PtyIndexer.h"
#include "vdev/VirtualDevice.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

using namespace kv512::sim;

namespace {

int g_signalPipe[2] = {-1, -1};

extern "C" void onSignal(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t w = ::write(g_signalPipe[1], &b, 1);
    errno = saved;
}

struct Options
{
    bool quiet = false;
    bool printPath = false;
    bool announce = true;
    bool paced = false;
    bool memoryOnly = false;
    bool turnaround = false;
    std::string stateDir;
    std::string description = "Kalvitor KV512";
    std::string serial;
    std::string imageFile;
    int fwMajor = 2;
    int fwMinor = 15;
    int faultyRecord = 0;
};

void usage(std::FILE *to)
{
    std::fputs("Usage: kv512-sim [options]\n"
               "Plays the Kalvitor KV512 indexer on a pseudo-terminal and announces it\n"
               "as a virtual device for the station.\n\n"
               "  --quiet              print nothing but errors\n"
               "  --state-dir DIR      folder of the EEPROM file (default\n"
               "                       $XDG_STATE_HOME/kv512-sim or ~/.local/state/kv512-sim)\n"
               "  --no-state           keep the EEPROM in memory only\n"
               "  --description TEXT   description in the announcement (default \"Kalvitor KV512\")\n"
               "  --serial S           serial number in the announcement (letters, digits, . _ -,\n"
               "                       at most 32); default: the one kept in the state folder\n"
               "                       (file \"serial\", made on the first start), a new one\n"
               "                       each run with --no-state\n"
               "  --firmware X.Y       firmware version reported by code 11 (default 2.15)\n"
               "  --pace               both directions at the 111111-baud wire rate\n"
               "  --no-announce        do not announce the device\n"
               "  --corrupt-record K   store command K (1-999) with one bit wrong\n"
               "  --print-path         print the device path on a line of its own, first\n"
               "  --turnaround         on exit, print the station's turn-around (last byte\n"
               "                       sent to first byte of the next frame): median, 99th\n"
               "                       percentile and maximum in microseconds\n"
               "  --image-file FILE    write each firmware image the boot loader accepts to FILE\n"
               "  --help               this text\n"
               "  --version            the version\n\n"
               "Type \"help\" on standard input for the terminal commands.\n",
               to);
}

bool parseVersion(const std::string &s, int &major, int &minor)
{
    int a = -1;
    int b = -1;
    char extra = 0;
    if (std::sscanf(s.c_str(), "%d.%d%c", &a, &b, &extra) != 2 || a < 0 || a > 255 || b < 0 || b > 255)
        return false;
    major = a;
    minor = b;
    return true;
}

bool parseRecordNumber(const std::string &s, int &k)
{
    int n = 0;
    char extra = 0;
    if (std::sscanf(s.c_str(), "%d%c", &n, &extra) != 1 || n < 1 || n > 999)
        return false;
    k = n;
    return true;
}

int parseOptions(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a == "--print-path") {
            o.printPath = true;
        } else if (a == "--no-announce") {
            o.announce = false;
        } else if (a == "--pace") {
            o.paced = true;
        } else if (a == "--turnaround") {
            o.turnaround = true;
        } else if (a == "--no-state") {
            o.memoryOnly = true;
        } else if (a == "--state-dir" && value(v) && !v.empty()) {
            o.stateDir = v;
        } else if (a == "--description" && value(v) && !v.empty() && v.find('\n') == std::string::npos) {
            o.description = v;
        } else if (a == "--serial" && value(v) && kv512::vdev::validSerialNumber(v)) {
            o.serial = v;
        } else if (a == "--firmware" && value(v) && parseVersion(v, o.fwMajor, o.fwMinor)) {
        } else if (a == "--corrupt-record" && value(v) && parseRecordNumber(v, o.faultyRecord)) {
        } else if (a == "--image-file" && value(v) && !v.empty()) {
            o.imageFile = v;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("kv512-sim %s\n", KV512_VERSION);
            return 0;
        } else {
            std::fprintf(stderr, "kv512-sim: bad option or value: %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    return -1;
}

// Written beside the file and renamed over it, so that a reader never sees
// half an image.
bool saveImage(const std::string &path, const IndexerSim::Bytes &image)
{
    const std::string temporary = path + ".tmp";
    std::FILE *f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}


// The device played is hardware, never asleep, but a timed wake of this
// process comes tens of microseconds late and a wake on arriving bytes
// takes as long from an idle processor. Paced, those would count as wire
// time, so the loop wakes this long before a burst is due and watches the
// clock for the rest, and it keeps watching the line this long after it has
// answered, when the station's next frame is to be expected. Unpaced it
// only sleeps.
constexpr std::int64_t WakeAheadMicros = 100;
constexpr std::int64_t WatchAfterAnswerMicros = 300;

// How long the main loop may sleep: until the next burst of paced bytes is
// due (to the microsecond, so that the wire times hold), 1 ms while
// anything else changes with time, else 100 ms.
timespec waitFor(const IndexerSim &sim, bool fast, std::int64_t sinceStep)
{
    std::int64_t us = fast ? 1000 : 100000;
    const std::int64_t due = sim.nextByteDueMicros(IndexerSim::BurstMicros);
    // A burst may end a little past the 1 ms tick: wait for it rather than
    // wake twice.
    if (due >= 0) {
        std::int64_t left = due - sim.nowMicros() - sinceStep;
        if (sim.paced())
            left = std::max<std::int64_t>(left - WakeAheadMicros, 0);
        us = std::clamp<std::int64_t>(left, 0, fast ? 2 * IndexerSim::BurstMicros : us);
    }
    return timespec{time_t(us / 1000000), long(us % 1000000) * 1000};
}

// An answer is complete once nothing waits to leave or to be taken in.
bool watchingAfterAnswer(const IndexerSim &sim, const PtyIndexer &device)
{
    const std::int64_t written = device.lastWrittenMicros();
    return sim.paced() && written >= 0 && sim.nextByteDueMicros() < 0 && !device.hasPending()
        && monotonicMicros() - written < WatchAfterAnswerMicros;
}

void printTurnaround(std::vector<std::int64_t> samples)
{
    if (samples.empty()) {
        std::printf("kv512-sim: turn-around: no exchanges\n");
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::size_t(q * double(samples.size() - 1) + 0.5)]; };
    long long total = 0;
    for (const std::int64_t v : samples)
        total += v;
    std::printf("kv512-sim: turn-around: %zu exchanges, median %lld us, p99 %lld us, max %lld us, total %lld us\n",
                samples.size(), static_cast<long long>(at(0.5)), static_cast<long long>(at(0.99)),
                static_cast<long long>(samples.back()), total);
    std::fflush(stdout);
}

class Runner
{
public:
    Runner(const Options &o, IndexerSim &sim) : m_o(o), m_device(sim, o.description, o.announce) {}

    bool plug()
    {
        std::string error;
        if (!m_device.plug(&error)) {
            std::fprintf(stderr, "kv512-sim: no device: %s\n", error.c_str());
            return false;
        }
        if (m_o.printPath) {
            std::printf("%s\n", m_device.devicePath().c_str());
            std::fflush(stdout);
        }
        say("\"" + m_o.description + "\" (serial number " + m_device.serialNumber() + ") on " + m_device.devicePath()
            + (m_o.announce ? " (announced in " + m_device.announcementFile() + ")" : std::string()));
        return true;
    }

    void unplug(const char *why = "unplugged")
    {
        m_device.hangUp();
        say(why);
    }

    void say(const std::string &text) const
    {
        if (!m_o.quiet) {
            std::printf("kv512-sim: %s\n", text.c_str());
            std::fflush(stdout);
        }
    }

    PtyIndexer &device() { return m_device; }

    // What a terminal command asks of the program: its text printed, the
    // device unplugged (and plugged back at replugAt) or plugged in. True
    // when the simulator is to end.
    bool carryOut(const SimConsole::Result &res, std::int64_t now, std::int64_t &replugAt)
    {
        if (!res.text.empty()) {
            std::fputs(res.text.c_str(), stdout);
            std::fflush(stdout);
        }
        switch (res.action) {
        case SimConsole::Action::Quit:
            return true;
        case SimConsole::Action::HangUp:
            if (m_device.pluggedIn())
                unplug();
            replugAt = res.replugAfterMs >= 0 ? now + std::int64_t(res.replugAfterMs) * 1000 : -1;
            return false;
        case SimConsole::Action::Plug:
            replugAt = -1;
            return !m_device.pluggedIn() && !plug();
        case SimConsole::Action::None:
            break;
        }
        return false;
    }

private:
    const Options &m_o;
    PtyIndexer m_device;
};

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (const int rc = parseOptions(argc, argv, o); rc >= 0)
        return rc;

    // Started with a standard descriptor closed: hold it with /dev/null, so
    // that the pty never lands on it and is mistaken for the terminal.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1)
            ::open("/dev/null", O_RDWR);

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("kv512-sim: pipe");
        return 1;
    }
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Started in the background of a terminal: reading it fails (EIO) and
    // ends the terminal commands instead of stopping the whole simulator.
    std::signal(SIGTTIN, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);
    // Paced bytes leave at their wire times: wake when asked, not up to
    // 50 microseconds later.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    const std::string stateDir = o.stateDir.empty() ? EepromFile::defaultStateDir() : o.stateDir;
    std::string eepromPath;
    if (!o.memoryOnly)
        eepromPath = EepromFile::fileIn(stateDir);
    if (o.serial.empty()) {
        std::string warning;
        o.serial = Identity::kept(o.memoryOnly ? std::string() : stateDir, &warning);
        if (!warning.empty())
            std::fprintf(stderr, "kv512-sim: %s\n", warning.c_str());
    }
    IndexerSim sim(eepromPath);
    sim.setFirmwareVersion(std::uint8_t(o.fwMajor), std::uint8_t(o.fwMinor));
    sim.setPaced(o.paced);
    sim.setFaultyRecord(o.faultyRecord);
    if (!sim.eepromError().empty())
        std::fprintf(stderr, "kv512-sim: %s; the file is left as it is and moved aside when a program is "
                             "written\n", sim.eepromError().c_str());

    Runner runner(o, sim);
    runner.device().setSerialNumber(o.serial);
    int imagesSaved = 0;
    sim.onEvent = [&runner, &sim, &o, &imagesSaved](const std::string &text) {
        if (!o.imageFile.empty() && sim.imagesAccepted() != imagesSaved) {
            imagesSaved = sim.imagesAccepted();
            if (!saveImage(o.imageFile, sim.lastImage()))
                std::fprintf(stderr, "kv512-sim: cannot write %s\n", o.imageFile.c_str());
        }
        runner.say(text);
    };
    if (!runner.plug())
        return 1;
    runner.device().setTurnaroundRecording(o.turnaround);
    if (!eepromPath.empty())
        runner.say("EEPROM " + eepromPath + ": " + std::to_string(sim.eeprom().count) + " commands");
    runner.say("type \"help\" for the terminal commands");

    SimConsole console(sim);
    bool stdinOpen = true;
    std::int64_t replugAt = -1;
    std::int64_t last = monotonicMicros();
    bool quit = false;

    while (!quit) {
        pollfd fds[3] = {};
        fds[0] = {g_signalPipe[0], POLLIN, 0};
        fds[1] = {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0};
        fds[2] = {runner.device().pollFd(), POLLIN, 0};
        const bool fast = sim.busy() || runner.device().hasPending() || replugAt >= 0;
        const timespec wait = watchingAfterAnswer(sim, runner.device()) ? timespec{0, 0}
                                                                        : waitFor(sim, fast, monotonicMicros() - last);
        ::ppoll(fds, 3, &wait, nullptr);

        if (fds[0].revents & POLLIN)
            break;

        const std::int64_t now = monotonicMicros();
        // After a suspension (Ctrl+Z, a debugger) the device resumes where
        // it stood instead of racing through the lost time.
        sim.stepMicros(std::min<std::int64_t>(now - last, 1000000));
        last = now;

        runner.device().pump();

        if (fds[1].revents & POLLNVAL) {
            stdinOpen = false;
        } else if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[1024];
            const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
            if (r <= 0 && !(r < 0 && (errno == EINTR || errno == EAGAIN))) {
                stdinOpen = false; // end of input: keep playing the device
            } else if (r > 0) {
                for (const SimConsole::Result &res : console.feed(buf, std::size_t(r)))
                    quit = runner.carryOut(res, now, replugAt) || quit;
            }
        }

        if (replugAt >= 0 && now >= replugAt) {
            replugAt = -1;
            if (!runner.device().pluggedIn() && !runner.plug())
                quit = true;
        }
        runner.device().pump();
    }

    runner.unplug("stopped");
    // Written only when the station changed it: an unchanged (or damaged,
    // unreadable) file stays exactly as it is.
    if (sim.eepromChanged())
        sim.flushEeprom();
    if (o.turnaround)
        printTurnaround(runner.device().turnaroundMicros());
    sim.onEvent = nullptr;
    return 0;
}
