// Start-up of the station against the floor of any Qt Widgets program: the
// station and a bare window (a QLabel in a QApplication) are started in
// turn on a private Xvfb, each timed from the process start until its first
// window is mapped (MapNotify, watched on one X connection), and each one's
// resident memory read one second after its start. The time reported is
// the station's; the counters give the medians of both and their ratio.
#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A private X server for the run; its display is picked by Xvfb itself.
class PrivateX
{
public:
    PrivateX()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        const char *argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            m_pid = -1;
            close(fds[0]);
            return;
        }
        std::string number;
        char c = 0;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~PrivateX()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    PrivateX(const PrivateX &) = delete;
    PrivateX &operator=(const PrivateX &) = delete;

    const std::string &display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Watches the root window for windows being mapped.
class MapWatch
{
public:
    explicit MapWatch(const std::string &display)
    {
        m_conn = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_conn))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_conn);
        m_ok = true;
    }
    ~MapWatch() { xcb_disconnect(m_conn); }
    MapWatch(const MapWatch &) = delete;
    MapWatch &operator=(const MapWatch &) = delete;

    bool ok() const { return m_ok; }

    // Drops whatever was reported so far (the previous program's windows).
    void drain()
    {
        free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn))
            free(e);
    }

    // Waits for a top-level window (not a pop-up) to be mapped.
    bool waitForMap(int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn)) {
                const bool mapped = (e->response_type & 0x7F) == XCB_MAP_NOTIFY
                                    && !reinterpret_cast<xcb_map_notify_event_t *>(e)->override_redirect;
                free(e);
                if (mapped)
                    return true;
            }
            if (xcb_connection_has_error(m_conn))
                return false;
            pollfd p{xcb_get_file_descriptor(m_conn), POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            poll(&p, 1, int(std::max<long long>(1, left)));
        }
        return false;
    }

private:
    xcb_connection_t *m_conn = nullptr;
    bool m_ok = false;
};

struct Start
{
    double mapMs = 0;
    double rssMb = 0;
    bool ok = false;
};

double residentMb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// Starts `program` on `display`, times it to its first mapped window, reads
// its resident memory one second after the start, then ends it.
Start startOnce(const std::string &program, const std::string &display, MapWatch &watch)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char *> envp;
    for (std::string &v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char *argv[] = {arg0.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    watch.drain();
    Start result;
    pid_t pid = -1;
    const auto t0 = Clock::now();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return result;
    result.ok = watch.waitForMap(10000);
    result.mapMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::this_thread::sleep_until(t0 + std::chrono::seconds(1));
    result.rssMb = residentMb(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return result;
}

// KV512_STARTUP_STATION names another station binary (an older build, to
// compare against).
std::string stationBinary()
{
    const char *other = std::getenv("KV512_STARTUP_STATION");
    return other && *other ? other : KV512_STATION_BINARY;
}

void BM_StartupStationVsBareWindow(benchmark::State &state)
{
    const std::string stationProgram = stationBinary();
    PrivateX x;
    if (x.display().empty()) {
        state.SkipWithError("Xvfb could not be started");
        return;
    }
    MapWatch watch(x.display());
    if (!watch.ok()) {
        state.SkipWithError("no connection to Xvfb");
        return;
    }
    // Fonts, libraries and the disk cache warm up once for both.
    startOnce(stationProgram, x.display(), watch);
    startOnce(KV512_BARE_WINDOW_BINARY, x.display(), watch);

    std::vector<double> station, bare, stationMb, bareMb;
    bool stationFirst = true;
    for (auto _ : state) {
        Start s, b;
        if (stationFirst) {
            s = startOnce(stationProgram, x.display(), watch);
            b = startOnce(KV512_BARE_WINDOW_BINARY, x.display(), watch);
        } else {
            b = startOnce(KV512_BARE_WINDOW_BINARY, x.display(), watch);
            s = startOnce(stationProgram, x.display(), watch);
        }
        stationFirst = !stationFirst;
        if (!s.ok || !b.ok) {
            state.SkipWithError(!s.ok ? "the station mapped no window" : "the bare window was not mapped");
            break;
        }
        station.push_back(s.mapMs);
        bare.push_back(b.mapMs);
        stationMb.push_back(s.rssMb);
        bareMb.push_back(b.rssMb);
        state.SetIterationTime(s.mapMs / 1000.0);
    }
    const double st = median(station), bt = median(bare), sm = median(stationMb), bm = median(bareMb);
    state.counters["station_ms"] = st;
    state.counters["bare_ms"] = bt;
    state.counters["time_ratio"] = bt > 0 ? st / bt : 0;
    state.counters["station_MB"] = sm;
    state.counters["bare_MB"] = bm;
    state.counters["extra_MB"] = sm - bm;
}
BENCHMARK(BM_StartupStationVsBareWindow)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
