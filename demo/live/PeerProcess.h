// What the real-server peers (nginx, squid, dante, the WebSocket echo server)
// share: a folder of their own, free loopback ports, starting the server
// without a shell and waiting until it listens, stopping it, and waiting for
// its log. PeerProcess runs that whole life cycle; a peer only says how its
// server is configured and started.
#ifndef DEMO_LIVE_PEER_PROCESS_H
#define DEMO_LIVE_PEER_PROCESS_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hvtest {

// A new folder "/tmp/<inPrefix>XXXXXX" that other accounts may enter (the
// servers may drop privileges); empty when it could not be made.
std::string MakePeerFolder(const std::string& inPrefix);

// A port of 127.0.0.1 that was free a moment ago (0 if none).
uint16_t FreeLoopbackPort();
// A socket listening on a free port of 127.0.0.1, for the peers that serve
// in this process; -1 when none could be opened.
int ListenOnLoopback(int inBacklog, uint16_t& outPort);

// The whole content of a file ("" if it cannot be read).
std::string ReadWholeFile(const std::string& inPath);
// The non-empty lines of a file.
std::vector<std::string> ReadFileLines(const std::string& inPath);
// Writes the file whole and gives it inMode; false when that failed.
bool WriteTextFile(const std::string& inPath, const std::string& inText, mode_t inMode = 0644);

// A file the server alone sees in place of a system file (its own copy of
// the account database, say): bind-mounted over the system file in a mount
// namespace of the server's own, so the host's file stays as it is.
struct PrivateFile {
    std::string copy;        // the server's version, in its folder
    std::string systemPath;  // the file it stands in for ("/etc/passwd")
};

// Starts the program with inArgs (inArgs[0] being its name), standard input
// and output on /dev/null and standard error to inStderrPath (or /dev/null
// when empty); with inOwnGroup the process leads a process group of its own
// by the time this returns.
// With inPrivateFiles it runs in a mount namespace of its own with them in
// place; when that is refused (no CAP_SYS_ADMIN) it exits at once with the
// reason on standard error. -1 on failure.
pid_t SpawnPeerProcess(const std::string& inProgram, const std::vector<std::string>& inArgs, const std::string& inStderrPath = std::string(),
                       bool inOwnGroup = false, const std::vector<PrivateFile>& inPrivateFiles = {});

enum class PeerStart { Listening, Exited, TimedOut };

// Waits (bounded) until the process itself listens on all the ports (a port
// that another server took between the probe and the bind does not count);
// when the process ends first, ioPid becomes -1.
PeerStart WaitPeerListening(pid_t& ioPid, const std::vector<uint16_t>& inPorts, int inMaxMs, int inPollMs);

// Sends inSignal and waits (5 s at most) for the process to end, then kills
// it (and its process group with inOwnGroup); ioPid becomes -1.
void StopPeerProcess(pid_t& ioPid, int inSignal, bool inOwnGroup = false);

// Calls inRead until it returns at least inLines lines or inMaxMs passed;
// returns the last lines read.
std::vector<std::string> WaitLines(const std::function<std::vector<std::string>()>& inRead, size_t inLines,
                                   int inMaxMs, int inPollMs);

// Polls inDone until it holds or inMaxMs passed; returns its last answer.
bool WaitFor(const std::function<bool()>& inDone, int inMaxMs, int inPollMs);

// One server process of a peer, from its folder to its stop: the folder is
// made when the object is, the server started by Start (on fresh free ports,
// up to three times: another test may take a port between the probe and the
// server's bind), and stopped and its folder removed when the object goes.
class PeerProcess {
public:
    struct Settings {
        std::string name;          // the server's name in error texts
        std::string folderPrefix;  // "/tmp/<folderPrefix>XXXXXX"
        int stopSignal = 0;
        bool ownGroup = false;     // leads a process group with its workers
        int maxStartMs = 10000;
        int pollMs = 10;
    };
    // How to start the server on the ports picked for this attempt.
    struct Launch {
        std::string configPath;  // written before the start unless empty
        std::string config;
        std::string program;
        std::vector<std::string> args;  // args[0] being the program's name
        std::string stderrPath;         // "" for /dev/null
        // Read into the error text when the server does not come up.
        std::vector<std::string> diagnosticFiles;
    };
    using Prepare = std::function<Launch(const std::vector<uint16_t>& inPorts)>;

    explicit PeerProcess(Settings inSettings);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts on inPortCount distinct free ports; true once the process
    // itself listens on all of them.
    bool Start(size_t inPortCount, const Prepare& inPrepare);
    void Stop();
    // The server starts with these files in place, in a mount namespace of
    // its own (see SpawnPeerProcess); set before Start.
    void SetPrivateFiles(std::vector<PrivateFile> inFiles) { m_privateFiles = std::move(inFiles); }
    // Ports the server must take (tests in a network namespace of their
    // own); free ones are picked when none are set. Set before Start.
    void SetFixedPorts(std::vector<uint16_t> inPorts) { m_fixedPorts = std::move(inPorts); }

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    void SetError(const std::string& inError) { m_error = inError; }
    const std::string& Folder() const { return m_folder; }
    // The running server's process id (-1 when it is not running).
    pid_t Pid() const { return m_pid; }
    std::string Path(const std::string& inName) const { return m_folder + "/" + inName; }

private:
    bool StartOnce(size_t inPortCount, const Prepare& inPrepare);
    std::string Diagnostics(const Launch& inLaunch) const;

    Settings m_settings;
    std::string m_folder;
    std::string m_error;
    std::vector<PrivateFile> m_privateFiles;
    std::vector<uint16_t> m_fixedPorts;
    pid_t m_pid = -1;
};

}  // namespace hvtest

#endif
