// What the real-server peers of the HTTP tests (nginx, squid) share: a
// folder of their own, free loopback ports, starting the server without a
// shell and waiting until it listens, stopping it, and waiting for its log.
#ifndef TESTS_HALVIC_PEERS_PEER_PROCESS_SUPPORT_H
#define TESTS_HALVIC_PEERS_PEER_PROCESS_SUPPORT_H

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
// Whether something accepts connections on 127.0.0.1:<inPort>.
bool LoopbackPortAccepts(uint16_t inPort);

// The whole content of a file ("" if it cannot be read).
std::string ReadWholeFile(const std::string& inPath);

// Starts the program with inArgs (inArgs[0] being its name), standard input
// and output on /dev/null and standard error to inStderrPath (or /dev/null
// when empty); with inOwnGroup the process leads a process group of its own.
// -1 on failure.
pid_t SpawnPeerProcess(const std::string& inProgram, const std::vector<std::string>& inArgs, const std::string& inStderrPath = std::string(),
                       bool inOwnGroup = false);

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

}  // namespace hvtest

#endif
