#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "logwrapper.h"

// Collects the core's log lines while alive (tests).
class LogCapture {
public:
    LogCapture() {
        m_previous = CLogWrapper::Instance()->SetSink([this](int, const char* line) {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_lines.emplace_back(line);
        });
    }
    ~LogCapture() { CLogWrapper::Instance()->SetSink(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }
    // Lines containing the text.
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (const std::string& line : Lines())
            n += line.find(text) != std::string::npos;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    CLogWrapper::Sink m_previous;
};
