// The app's cold start to its first screen against a bare Qt window making
// the same picture: whole processes, run in turn (app, window, app, window,
// …) after a warm-up of each, with the ratio taken pair by pair so that a
// change of machine load between pairs does not decide it.
//   app:    tolvane --screenshots DIR --screenshots-until first-launch
//   window: app_start_window (a QWidget of the same size and picture)
// Both write their picture as a PNG; a run that fails or writes none fails
// the benchmark.
#include "bench/bench_stats.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kPairs = 11;
constexpr double kGoal = 2.0;

struct RunFigures {
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the program to its end with its output thrown away; its figures when
// it exited 0 and wrote `picture`.
std::optional<RunFigures> runOnce(const std::vector<std::string>& command, const std::string& picture,
                                  std::string* why) {
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const double started = now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        *why = "cannot start " + command[0] + ": " + std::strerror(spawned);
        return std::nullopt;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        *why = "cannot wait for " + command[0];
        return std::nullopt;
    }
    RunFigures figures;
    figures.wallSeconds = now() - started;
    figures.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = command[0] + " ended with status " + std::to_string(status);
        return std::nullopt;
    }
    struct stat info{};
    if (stat(picture.c_str(), &info) != 0 || info.st_size == 0) {
        *why = command[0] + " wrote no picture " + picture;
        return std::nullopt;
    }
    return figures;
}

// A loopback port that takes connections and never answers: the school the
// app checks at its first launch, so nothing leaves the machine.
int silentSchool(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    *port = ntohs(address.sin_port);
    return fd;
}

void printSpread(const char* what, const std::vector<double>& values, const char* unit) {
    const benchstats::Spread s = benchstats::spreadOf(values);
    std::printf("%-34s median %.3f %s (%.3f to %.3f over %zu runs)\n", what, s.median, unit, s.min, s.max, s.count);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchstats::Verdict& verdict = benchstats::verdict();
    const char* path = "cold start to the first screen";
    const char* peer = "a bare Qt window of the same picture";

    int port = 0;
    const int school = silentSchool(&port);
    if (school < 0) {
        verdict.failed(path, "no loopback port for the school");
        return verdict.exitStatus();
    }
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("bench-app-start-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);

    int run = 0;
    auto appRun = [&](std::string* why) {
        const std::string shots = (scratch / ("app-" + std::to_string(run++))).string();
        return runOnce({TL_APP_PROGRAM, "--screenshots", shots, "--screenshots-until", "first-launch", "--school",
                        "http://127.0.0.1:" + std::to_string(port) + "/"},
                       shots + "/01-first-launch.png", why);
    };
    auto windowRun = [&](std::string* why) {
        const std::string picture = (scratch / ("window-" + std::to_string(run++) + ".png")).string();
        return runOnce({TL_WINDOW_PROGRAM, TL_LAUNCH_ICON, picture}, picture, why);
    };

    std::vector<double> appWall, windowWall, appCpu, windowCpu, wallRatios, cpuRatios;
    std::string why;
    bool failed = false;
    // The first pair warms the page cache and is not counted.
    for (int pair = 0; pair <= kPairs && !failed; ++pair) {
        const std::optional<RunFigures> app = appRun(&why);
        if (!app) {
            verdict.failed(std::string(path) + " (the app)", why);
            failed = true;
            break;
        }
        const std::optional<RunFigures> window = windowRun(&why);
        if (!window) {
            verdict.failed(std::string(path) + " (the window)", why);
            failed = true;
            break;
        }
        if (pair == 0)
            continue;
        appWall.push_back(app->wallSeconds);
        windowWall.push_back(window->wallSeconds);
        appCpu.push_back(app->cpuSeconds);
        windowCpu.push_back(window->cpuSeconds);
        wallRatios.push_back(app->wallSeconds / window->wallSeconds);
        if (window->cpuSeconds > 0)
            cpuRatios.push_back(app->cpuSeconds / window->cpuSeconds);
    }
    close(school);
    std::filesystem::remove_all(scratch);

    if (!failed) {
        printSpread("the app, wall", appWall, "s");
        printSpread("the bare window, wall", windowWall, "s");
        printSpread("the app, CPU", appCpu, "s");
        printSpread("the bare window, CPU", windowCpu, "s");
        char detail[96];
        const benchstats::Spread wall = benchstats::spreadOf(wallRatios);
        std::snprintf(detail, sizeof detail, "(%.2f to %.2f over %zu pairs)", wall.min, wall.max, wall.count);
        verdict.ratio(std::string(path) + " (real time)", peer, wall.median, benchstats::Goal::atMost(kGoal), detail);
        const benchstats::Spread cpu = benchstats::spreadOf(cpuRatios);
        std::snprintf(detail, sizeof detail, "(%.2f to %.2f over %zu pairs)", cpu.min, cpu.max, cpu.count);
        verdict.ratio(std::string(path) + " (CPU time)", peer, cpu.median, benchstats::Goal::none(), detail);
    }
    return verdict.exitStatus();
}
