// Running a command-line tool to the end and collecting what it printed:
// ffmpeg makes media fixtures, ffprobe checks what our writers produce.
#ifndef DEMO_LIVE_PROGRAM_RUNNER_H
#define DEMO_LIVE_PROGRAM_RUNNER_H

#include <string>
#include <vector>

namespace hvtest {

struct ProgramResult {
    int exitCode = -1;      // -1: could not start, killed, or timed out
    bool timedOut = false;
    std::string out;        // standard output
    std::string err;        // standard error
};

// Runs inArgs[0] (looked up on PATH) with inArgs, without a shell, standard
// input on /dev/null; waits at most inMaxMs, then kills it.
ProgramResult RunProgram(const std::vector<std::string>& inArgs, int inMaxMs = 120000);

// "ffmpeg -hide_banner -nostdin -loglevel error -y <inArgs>"; true on exit 0.
// On failure the tool's messages go to outError when given.
bool RunFfmpeg(const std::vector<std::string>& inArgs, std::string* outError = nullptr);

// "ffprobe -v error <inArgs>"; the tool's standard output ("" on failure).
std::string RunFfprobe(const std::vector<std::string>& inArgs);

// A private folder of this test process for generated fixtures, made once
// and removed at exit. Fixtures made under the same name are reused.
const std::string& MediaFixtureFolder();

// A fixture in MediaFixtureFolder(): the path, made once per name with
// "ffmpeg <inArgs> <path>"; "" on failure (the error in outError).
std::string MakeMediaFixture(const std::string& inName, const std::vector<std::string>& inArgs,
                             std::string* outError = nullptr);

}  // namespace hvtest

#endif
