// The demo's Halvic provider program: the addresses it prints, its
// arguments, and its stop on SIGTERM, whenever in its start the signal comes.
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "demo/live/PeerProcess.h"
#include "demo/live/ProgramRunner.h"

namespace {
namespace program_tests {

// The processes below inPid, from the kernel's lists of each thread's children.
std::set<pid_t> Descendants(pid_t inPid) {
    std::set<pid_t> found;
    std::vector<pid_t> pending{inPid};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
            std::ifstream children(task.path() / "children");
            for (pid_t child; children >> child;)
                if (found.insert(child).second)
                    pending.push_back(child);
        }
    }
    return found;
}

// The command line of a process, its arguments joined by spaces.
std::string CommandLine(pid_t inPid) {
    std::string line = hvtest::ReadWholeFile("/proc/" + std::to_string(inPid) + "/cmdline");
    for (char& c : line)
        c = c == '\0' ? ' ' : c;
    return line;
}

// Gone, or a zombie its new parent has yet to reap.
bool Ended(pid_t inPid) {
    const std::string stat = hvtest::ReadWholeFile("/proc/" + std::to_string(inPid) + "/stat");
    const size_t name = stat.rfind(')');
    return stat.empty() || (name != std::string::npos && stat.compare(name, 3, ") Z") == 0);
}

// The program (the command's last step: it is the process the pipe and the
// signals reach), its standard output read through a pipe.
class ProviderProgram {
public:
    explicit ProviderProgram(std::vector<std::string> command) {
        std::vector<char*> argv;
        for (std::string& arg : command)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        m_out = fds[0];
    }
    ~ProviderProgram() {
        // Its nginx goes with it only when it stops by itself.
        if (m_pid > 0 && Stop(SIGTERM) == -1) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }
    pid_t Pid() const { return m_pid; }
    // Reads until the output holds inText or ends (bounded).
    bool WaitOutput(const std::string& inText, int inMaxMs = 60000) {
        return hvtest::WaitFor(
            [&] {
                ReadAvailable();
                return m_output.find(inText) != std::string::npos;
            },
            inMaxMs, 10);
    }
    // Sends the signal and returns the exit status (-1 when it did not end;
    // the bound is for a loaded machine, where its peers take long to stop).
    // inWhileWaiting is called as it waits.
    int Stop(int inSignal, const std::function<void()>& inWhileWaiting = {}) {
        kill(m_pid, inSignal);
        int status = 0;
        const bool ended = hvtest::WaitFor(
            [&] {
                if (inWhileWaiting)
                    inWhileWaiting();
                return waitpid(m_pid, &status, WNOHANG) == m_pid;
            },
            90000, 10);
        if (!ended)
            return -1;
        m_pid = -1;
        ReadAvailable();
        return status;
    }
    const std::string& Output() const { return m_output; }

private:
    void ReadAvailable() {
        for (pollfd readable{m_out, POLLIN, 0}; poll(&readable, 1, 0) == 1;) {
            char buffer[512];
            const ssize_t got = read(m_out, buffer, sizeof(buffer));
            if (got <= 0)
                return;
            m_output.append(buffer, static_cast<size_t>(got));
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
};

httplib::Result Get(uint16_t port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    return client.Get(path);
}

TEST(HalvicProviderProgram, PrintsItsAddressesAndStopsOnSigterm) {
    ProviderProgram program({HALVIC_PROVIDER_PROGRAM});
    ASSERT_TRUE(program.WaitOutput("/cdn/demo-1/record.xml\n")) << program.Output();
    const std::string& out = program.Output();
    const size_t service = out.find("service http://127.0.0.1:");
    ASSERT_NE(service, std::string::npos) << out;
    const uint16_t port = static_cast<uint16_t>(std::stoi(out.substr(service + 25)));
    const auto answer = Get(port, "/albcmd/license?siteid=1&userid=2&type=0&confid=demo-1");
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->body.find(",true"), std::string::npos);
    const size_t lecture = out.find("lecture ");
    ASSERT_NE(lecture, std::string::npos) << out;
    const std::string xmlUrl = out.substr(lecture + 8, out.find('\n', lecture) - lecture - 8);
    const size_t portStart = xmlUrl.find(':', 6) + 1;
    const auto xml = Get(static_cast<uint16_t>(std::stoi(xmlUrl.substr(portStart))), "/cdn/demo-1/record.xml");
    ASSERT_TRUE(xml);
    EXPECT_EQ(xml->status, 200);
    const int status = program.Stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HalvicProviderProgram, EndsWithAllItsPeersWheneverInItsStartSigtermComes) {
    // When the signal is sent: once the program's processes or its output
    // show that it got this far. Its media, nginx and the signalling service
    // start one after the other in its main thread, so a signal seen while
    // they run finds a step still ahead; the feeds start on threads of their
    // own and may come after the last step.
    enum class Addresses { Never, Printed, Either };
    struct Stage {
        const char* name;
        std::function<bool(ProviderProgram&, const std::vector<std::string>&)> reached;
        Addresses addresses;
    };
    // A process below the program whose command line passes inMatch.
    const auto runs = [](std::function<bool(const std::string&)> inMatch) {
        return [=](ProviderProgram&, const std::vector<std::string>& inCommands) {
            return std::any_of(inCommands.begin(), inCommands.end(), inMatch);
        };
    };
    const auto isFeed = [](const std::string& inCommand) {
        return inCommand.find(" -stream_loop ") != std::string::npos;
    };
    const auto startsWith = [](const std::string& inCommand, const char* inProgram) {
        return inCommand.rfind(inProgram, 0) == 0;
    };
    const Stage stages[] = {
        {"as it starts", [](ProviderProgram&, const std::vector<std::string>&) { return true; }, Addresses::Never},
        {"while ffmpeg makes its media",
         runs([&](const std::string& inCommand) { return startsWith(inCommand, "ffmpeg") && !isFeed(inCommand); }),
         Addresses::Never},
        {"once its signalling service runs",
         runs([&](const std::string& inCommand) { return startsWith(inCommand, "python3"); }), Addresses::Never},
        {"once its media server runs", runs([&](const std::string& inCommand) { return startsWith(inCommand, "nginx"); }),
         Addresses::Never},
        {"while its feeds start", runs(isFeed), Addresses::Either},
        {"once it printed its addresses",
         [](ProviderProgram& ioProgram, const std::vector<std::string>&) {
             return ioProgram.WaitOutput("LiveHttpPort=", 0);
         },
         Addresses::Printed},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        ProviderProgram program({HALVIC_PROVIDER_PROGRAM});
        std::set<pid_t> seen;
        const auto look = [&] {
            std::vector<std::string> commands;
            for (const pid_t pid : Descendants(program.Pid())) {
                seen.insert(pid);
                commands.push_back(CommandLine(pid));
            }
            return commands;
        };
        ASSERT_TRUE(hvtest::WaitFor([&] { return stage.reached(program, look()); }, 60000, 2)) << program.Output();
        const int status = program.Stop(SIGTERM, [&] { look(); });
        ASSERT_NE(status, -1) << "still running 90 s after SIGTERM";
        // Before its signals are blocked the default action ends it.
        const bool stoppedBeforeItsWait = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM && seen.empty();
        EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) || stoppedBeforeItsWait) << status;
        // A start the signal came into gives up at its next step.
        const bool printed = program.Output().find("LiveHttpPort=") != std::string::npos;
        if (stage.addresses != Addresses::Either) {
            EXPECT_EQ(printed, stage.addresses == Addresses::Printed) << program.Output();
        }
        for (const pid_t pid : seen)
            EXPECT_TRUE(hvtest::WaitFor([&] { return Ended(pid); }, 10000, 10)) << CommandLine(pid);
    }
}

// `count` distinct ports the kernel gave to sockets bound to port 0 here,
// all held at once and then let go; empty when it gave none.
std::vector<int> KernelChosenPorts(int count) {
    std::vector<int> ports;
    std::vector<int> sockets;
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            break;
        sockets.push_back(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            break;
        ports.push_back(ntohs(address.sin_port));
    }
    for (const int fd : sockets)
        close(fd);
    if (int(ports.size()) != count)
        ports.clear();
    return ports;
}

TEST(HalvicProviderProgram, TakesTheGivenPortsInANetworkOfItsOwn) {
    if (geteuid() != 0 || hvtest::RunProgram({"unshare", "-n", "true"}, 10000).exitCode != 0)
        GTEST_SKIP() << "unshare -n is refused here";
    // Numbers the kernel chose, taken in a network of the program's own,
    // where nothing else can hold them.
    const std::vector<int> ports = KernelChosenPorts(3);
    ASSERT_EQ(ports.size(), 3u);
    const std::string service = std::to_string(ports[0]);
    const std::string media = std::to_string(ports[1]);
    const std::string rtmp = std::to_string(ports[2]);
    ProviderProgram program({"unshare", "-n", "sh", "-c",
                             "ip link set lo up && exec \"$0\" --service-port " + service + " --media-port " + media +
                                 " --rtmp-port " + rtmp,
                             HALVIC_PROVIDER_PROGRAM});
    ASSERT_TRUE(program.WaitOutput("LiveHttpPort=" + media + "\n")) << program.Output();
    const std::string mediaAddress = "http://127.0.0.1:" + media + "/";
    EXPECT_EQ(program.Output(),
              "service http://127.0.0.1:" + service + "/\nmedia " + mediaAddress + "\n" +
                  "lecture " + mediaAddress + "cdn/demo-1/record.xml\n" +
                  "live demo-live-1\nstream rtmp://127.0.0.1:" + rtmp + "/demo-live-1/1.flv\n" +
                  "http demo-http-1 ws://127.0.0.1:" + media + "/halvic_websocket\n" +
                  "hls demo-hls-1 " + mediaAddress + "httplive/hls/live.m3u8\n" +
                  "setup.cfg [general] RtmpPort=" + rtmp + " LiveHttpPort=" + media + "\n");
    const int status = program.Stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HalvicProviderProgram, RefusesUnknownArguments) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--rtmp"}, {"--service-port"}, {"--media-port", "x"}, {"--service-port", "70000"}}) {
        const hvtest::ProgramResult result = [&] {
            std::vector<std::string> command = {HALVIC_PROVIDER_PROGRAM};
            command.insert(command.end(), args.begin(), args.end());
            return hvtest::RunProgram(command, 30000);
        }();
        EXPECT_EQ(result.exitCode, 2) << args[0];
        EXPECT_NE(result.err.find("usage: halvic-provider"), std::string::npos);
    }
}

}  // namespace program_tests
}  // namespace
