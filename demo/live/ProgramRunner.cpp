/*
 * Runs a tool as a child process, collects what it prints, and builds the media helpers on that.
 * RunProgram spawns the child and calls DrainPipes until both pipes have ended or the deadline has
 * passed, then reaps the child. RunFfmpeg and RunFfprobe put fixed options before the caller's and
 * judge the run by its exit code alone. MakeMediaFixture goes through RunFfmpeg only when the
 * folder has no file of that name yet.
 */
#include "demo/live/ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace hvtest {

namespace {

// Reads what is available on the open pipes into their texts; closes a pipe at its end.
void DrainPipes(int (&ioFds)[2], std::string* (&ioTexts)[2], int inWaitMs)
{
    // Only open pipes are polled, packed to the front, and which leads back to their place: with
    // ioFds {-1, 7}, fds[0] is 7 and which[0] is 1, so its bytes go to the second text.
    pollfd fds[2];
    int count = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
        if (ioFds[i] < 0)
            continue;
        fds[count] = {ioFds[i], POLLIN, 0};
        which[count++] = i;
    }
    if (count == 0 || poll(fds, count, inWaitMs) <= 0)
        return;
    for (int k = 0; k < count; ++k) {
        // A hang-up may come without POLLIN; the read that then returns 0 is what gets the pipe
        // closed.
        if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[65536];
        const ssize_t n = read(fds[k].fd, buffer, sizeof(buffer));
        if (n > 0) {
            ioTexts[which[k]]->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // An interrupted read leaves the pipe open for the next call. The -1 lets the loop in
            // RunProgram end.
            close(fds[k].fd);
            ioFds[which[k]] = -1;
        }
    }
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& inArgs, int inMaxMs)
{
    ProgramResult result;
    if (inArgs.empty())
        return result;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies on 1 and 2 do not carry O_CLOEXEC, so they alone outlive the exec.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char*> argv;
    for (const std::string& arg : inArgs)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, its reads would never see the end of the pipe.
    close(outPipe[1]);
    close(errPipe[1]);
    int fds[2] = {outPipe[0], errPipe[0]};
    if (spawned != 0) {
        close(fds[0]);
        close(fds[1]);
        result.err = "cannot start " + inArgs[0];
        return result;
    }
    std::string* texts[2] = {&result.out, &result.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inMaxMs);
    // Both pipes are drained together: a child blocked on one full pipe would never end the other.
    while (fds[0] >= 0 || fds[1] >= 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // The short wait brings the loop back to the deadline check even when the child prints
        // nothing.
        DrainPipes(fds, texts, 100);
    }
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
    int status = 0;
    // A killed child is reaped here too, so it does not stay behind as a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

bool RunFfmpeg(const std::vector<std::string>& inArgs, std::string* outError)
{
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    args.insert(args.end(), inArgs.begin(), inArgs.end());
    const ProgramResult result = RunProgram(args);
    if (result.exitCode != 0 && outError)
        *outError = result.err.empty() ? "ffmpeg failed" : result.err;
    return result.exitCode == 0;
}

std::string RunFfprobe(const std::vector<std::string>& inArgs)
{
    std::vector<std::string> args = {"ffprobe", "-v", "error"};
    args.insert(args.end(), inArgs.begin(), inArgs.end());
    const ProgramResult result = RunProgram(args);
    return result.exitCode == 0 ? result.out : std::string();
}

const std::string& MediaFixtureFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvic-media-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return std::string();
        // atexit takes a plain function, so the path reaches it through a static, built before the
        // handler is registered and therefore destroyed after it has run.
        static std::string removeAtExit;
        removeAtExit = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return pattern;
    }();
    return folder;
}

std::string MakeMediaFixture(const std::string& inName, const std::vector<std::string>& inArgs, std::string* outError)
{
    const std::string path = MediaFixtureFolder() + "/" + inName;
    // The name alone decides: other inArgs under a known name still get the first file.
    if (std::filesystem::exists(path))
        return path;
    std::vector<std::string> args = inArgs;
    args.push_back(path);
    if (!RunFfmpeg(args, outError))
        return std::string();
    return path;
}

}  // namespace hvtest
