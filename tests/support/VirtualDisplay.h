#pragma once

#include <string>

#include <sys/types.h>

namespace tltest {

// An X server for one test program: Xvfb finds a free display number itself
// and writes it to a pipe (-displayfd); stopped when destroyed.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay() { stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts Xvfb with one screen of `screen` ("1024x768x24"); false with
    // `error` set when it does not come up within 15 seconds.
    bool start(const std::string& screen, std::string& error);
    void stop();
    // ":<number>" once started.
    const std::string& name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

}  // namespace tltest
