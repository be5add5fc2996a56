#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "logwrapper.h"

// An address as the core's log lines write it ("0x7ffd...").
inline std::string LoggedAddress(const void* p) {
    char text[32];
    snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// Collects the core's log lines, from any thread, while alive (tests).
class LogCapture {
public:
    LogCapture() {
        m_previous = CLogWrapper::Instance()->SetSink([this](int, const char* line) {
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_lines.emplace_back(line);
            }
            m_changed.notify_all();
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
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : Lines())
            n += line.find(text) != std::string::npos;
        return n;
    }
    bool Contains(const std::string& text) const { return IndexOf(text) >= 0; }
    // Index of the first line holding the text, -1 when none.
    int IndexOf(const std::string& text) const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return IndexOfLocked(text);
    }
    // Waits (bounded) until a line holding the text has been written.
    bool WaitFor(const std::string& text, int maxMs = 5000) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(maxMs),
                                  [&] { return IndexOfLocked(text) >= 0; });
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.clear();
    }

private:
    int IndexOfLocked(const std::string& text) const {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        }
        return -1;
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    CLogWrapper::Sink m_previous;
};
