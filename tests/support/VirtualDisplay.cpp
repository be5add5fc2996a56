/*
 * Runs Xvfb as a child process and learns its display number through a pipe. start() forks, then
 * reads the pipe until a whole line has come; stop() ends the child and reaps it. Both share
 * m_pid, where -1 means that there is no child.
 */
#include "tests/support/VirtualDisplay.h"

#include <chrono>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tltest {

bool VirtualDisplay::start(const std::string& screen, std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = "no pipe for Xvfb";
        return false;
    }
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        // Reached only when exec failed. _exit() skips the exit handlers that the child inherited
        // from the test program.
        _exit(127);
    }
    // With this copy of the write end open, read() would not report the end of the pipe when the
    // child dies.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        error = "cannot fork for Xvfb";
        return false;
    }
    std::string number;
    pollfd reader{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        // Waiting in slices of 200 ms lets the loop check its deadline; an interrupted poll is
        // simply tried again.
        if (poll(&reader, 1, 200) <= 0)
            continue;
        char buffer[16];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        // The number may come in pieces, so only the newline completes it: "9" then "9\n" gives
        // ":99".
        number.append(buffer, size_t(got));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        error = "Xvfb did not start (is the xvfb package installed? scripts/setup installs it)";
        stop();
        return false;
    }
    m_name = ":" + number.substr(0, number.find('\n'));
    return true;
}

void VirtualDisplay::stop() {
    // The guard matters: kill() with -1 would signal every process this user may signal.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

}  // namespace tltest
