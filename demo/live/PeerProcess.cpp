#include "demo/live/PeerProcess.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace hvtest {

namespace {

bool Exited(pid_t inPid)
{
    int status = 0;
    return waitpid(inPid, &status, WNOHANG) == inPid;
}

// The inodes of the sockets listening on 127.0.0.1:<inPort> (or on any
// address at that port), from the kernel's IPv4 table.
std::vector<std::string> ListeningInodes(uint16_t inPort)
{
    char portHex[8];
    snprintf(portHex, sizeof(portHex), "%04X", inPort);
    std::vector<std::string> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);   // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const size_t colon = local.find(':');
        if (state != "0A" || colon == std::string::npos || local.substr(colon + 1) != portHex)
            continue;
        const std::string address = local.substr(0, colon);
        if (address == "0100007F" || address == "00000000")
            inodes.push_back(inode);
    }
    return inodes;
}

// Between fork and exec only system calls: the test process has threads.
void WriteChildError(const char* inWhat, const char* inPath)
{
    const int error = errno;
    const char* name = strerrorname_np(error);
    for (const char* part : {"no mount namespace of its own for the private files: ", inWhat, " ", inPath, ": ",
                             name ? name : "unknown error", "\n"})
        if (write(2, part, strlen(part)) < 0)
            return;
}

// Puts the private files in place in a new mount namespace of the calling
// (child) process; false, with the reason on standard error, when refused.
bool EnterPrivateFiles(const std::vector<PrivateFile>& inFiles)
{
    if (inFiles.empty())
        return true;
    if (unshare(CLONE_NEWNS) != 0) {
        WriteChildError("unshare", "CLONE_NEWNS");
        return false;
    }
    // Mounts made from here on stay in this namespace (the host's root is
    // usually shared, which would carry them back).
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        WriteChildError("mount private", "/");
        return false;
    }
    for (const PrivateFile& file : inFiles)
        if (mount(file.copy.c_str(), file.systemPath.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            WriteChildError("bind mount over", file.systemPath.c_str());
            return false;
        }
    return true;
}

enum class Holder { Ours, NotOurs, Unknown };

// Whether the process itself holds the listening socket of the port: a port
// that another test's server took in the meantime accepts connections too.
Holder PortHolder(pid_t inPid, uint16_t inPort)
{
    const std::vector<std::string> inodes = ListeningInodes(inPort);
    const std::string folder = "/proc/" + std::to_string(inPid) + "/fd";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return Holder::Unknown;
    Holder holder = Holder::NotOurs;
    while (dirent* entry = readdir(dir)) {
        char target[64];
        const std::string path = folder + "/" + entry->d_name;
        const ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        for (const std::string& inode : inodes)
            if (std::string(target) == "socket:[" + inode + "]")
                holder = Holder::Ours;
    }
    closedir(dir);
    return holder;
}

// Whether the process listens on the loopback port, read from the kernel's
// socket table. Never by connecting: the port may belong to another test's
// server in the meantime, which would take the probe for its client.
bool ListensOnLoopback(pid_t inPid, uint16_t inPort)
{
    return !ListeningInodes(inPort).empty() && PortHolder(inPid, inPort) != Holder::NotOurs;
}

sockaddr_in LoopbackAddr(uint16_t inPort)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(inPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

}  // namespace

std::string MakePeerFolder(const std::string& inPrefix)
{
    std::string pattern = "/tmp/" + inPrefix + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        return std::string();
    chmod(pattern.c_str(), 0755);
    return pattern;
}

uint16_t FreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = LoopbackAddr(0);
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        socklen_t len = sizeof(addr);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

int ListenOnLoopback(int inBacklog, uint16_t& outPort)
{
    outPort = 0;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr = LoopbackAddr(0);
    socklen_t len = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, inBacklog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    outPort = ntohs(addr.sin_port);
    return fd;
}

std::string ReadWholeFile(const std::string& inPath)
{
    std::ifstream in(inPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> ReadFileLines(const std::string& inPath)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(inPath));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

bool WriteTextFile(const std::string& inPath, const std::string& inText, mode_t inMode)
{
    std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
    out << inText;
    out.close();
    return out.good() && chmod(inPath.c_str(), inMode) == 0;
}

pid_t SpawnPeerProcess(const std::string& inProgram, const std::vector<std::string>& inArgs,
                       const std::string& inStderrPath, bool inOwnGroup, const std::vector<PrivateFile>& inPrivateFiles)
{
    // Everything the child needs is made before the fork.
    std::vector<char*> argv;
    for (const std::string& arg : inArgs)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // A peer started from the main thread ends with the program that started
    // it, however that program ends (the kernel's parent-death signal
    // follows the starting thread, so other threads' peers are left out).
    const pid_t parent = getpid();
    const bool endsWithParent = gettid() == parent;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid > 0) {
        // The group is made on both sides: a signal to it as soon as this
        // returns must reach the child even before the child has run (under
        // load it may not for a while). It fails only when the child has
        // already made it and gone on to exec.
        if (inOwnGroup)
            setpgid(pid, pid);
        return pid;
    }
    if (endsWithParent) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);  // the parent ended before the signal was armed
    }
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    int err = inStderrPath.empty() ? null
                                   : open(inStderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
    }
    if (err >= 0)
        dup2(err, 2);
    if (inOwnGroup)
        setpgid(0, 0);
    // The server stops on its signal even when this program blocks it (a
    // program that waits for SIGTERM with sigwait blocks it in every thread).
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!EnterPrivateFiles(inPrivateFiles))
        _exit(126);
    execv(inProgram.c_str(), argv.data());
    _exit(127);
}

PeerStart WaitPeerListening(pid_t& ioPid, const std::vector<uint16_t>& inPorts, int inMaxMs, int inPollMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inMaxMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Exited(ioPid)) {
            ioPid = -1;
            return PeerStart::Exited;
        }
        bool all = true;
        for (uint16_t port : inPorts)
            all = all && ListensOnLoopback(ioPid, port);
        if (all)
            return PeerStart::Listening;
        poll(nullptr, 0, inPollMs);
    }
    return PeerStart::TimedOut;
}

void StopPeerProcess(pid_t& ioPid, int inSignal, bool inOwnGroup)
{
    if (ioPid <= 0)
        return;
    kill(ioPid, inSignal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Exited(ioPid)) {
            ioPid = -1;
            return;
        }
        poll(nullptr, 0, 10);
    }
    if (inOwnGroup)
        kill(-ioPid, SIGKILL);
    kill(ioPid, SIGKILL);
    waitpid(ioPid, nullptr, 0);
    ioPid = -1;
}

std::vector<std::string> WaitLines(const std::function<std::vector<std::string>()>& inRead, size_t inLines,
                                   int inMaxMs, int inPollMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inMaxMs);
    std::vector<std::string> lines = inRead();
    while (lines.size() < inLines && std::chrono::steady_clock::now() < deadline) {
        poll(nullptr, 0, inPollMs);
        lines = inRead();
    }
    return lines;
}

bool WaitFor(const std::function<bool()>& inDone, int inMaxMs, int inPollMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inMaxMs);
    bool done = inDone();
    while (!done && std::chrono::steady_clock::now() < deadline) {
        poll(nullptr, 0, inPollMs);
        done = inDone();
    }
    return done;
}

PeerProcess::PeerProcess(Settings inSettings) : m_settings(std::move(inSettings))
{
    m_folder = MakePeerFolder(m_settings.folderPrefix);
    if (m_folder.empty())
        m_error = "mkdtemp failed";
}

PeerProcess::~PeerProcess()
{
    Stop();
    std::error_code ignored;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

bool PeerProcess::Start(size_t inPortCount, const Prepare& inPrepare)
{
    if (m_folder.empty())
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_error.clear();
        if (StartOnce(inPortCount, inPrepare))
            return true;
    }
    return false;
}

void PeerProcess::Stop()
{
    StopPeerProcess(m_pid, m_settings.stopSignal, m_settings.ownGroup);
}

bool PeerProcess::StartOnce(size_t inPortCount, const Prepare& inPrepare)
{
    std::vector<uint16_t> ports;
    std::set<uint16_t> distinct;
    for (size_t i = 0; i < inPortCount; ++i) {
        ports.push_back(i < m_fixedPorts.size() ? m_fixedPorts[i] : FreeLoopbackPort());
        distinct.insert(ports.back());
    }
    if (distinct.count(0) != 0 || distinct.size() != ports.size()) {
        m_error = "no free port";
        return false;
    }
    const Launch launch = inPrepare(ports);
    if (!launch.configPath.empty() && !WriteTextFile(launch.configPath, launch.config)) {
        m_error = "config not written";
        return false;
    }
    m_pid = SpawnPeerProcess(launch.program, launch.args, launch.stderrPath, m_settings.ownGroup, m_privateFiles);
    if (m_pid < 0) {
        m_error = "fork failed";
        return false;
    }
    switch (WaitPeerListening(m_pid, ports, m_settings.maxStartMs, m_settings.pollMs)) {
    case PeerStart::Listening:
        return true;
    case PeerStart::Exited:
        m_error = m_settings.name + " exited: " + Diagnostics(launch);
        return false;
    case PeerStart::TimedOut:
        break;
    }
    m_error = m_settings.name + " did not listen in time: " + Diagnostics(launch);
    Stop();
    return false;
}

std::string PeerProcess::Diagnostics(const Launch& inLaunch) const
{
    std::string text;
    for (const std::string& path : inLaunch.diagnosticFiles)
        text += ReadWholeFile(path);
    return text;
}

}  // namespace hvtest
