#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/time.h>

#include "threadctl.h"

// The core's process-wide logger. Every record is one line
// "hh:mm:ss.mmm t=<thread> <LEVEL>: <text>" handed to the sink (standard error
// by default), time-stamped by the core's replaceable clock. The log file in the core's home folder holds only the process
// header and, at exit, the end banner.
class CLogWrapper {
public:
    enum { LEVEL_ERROR = 0, LEVEL_WARN = 1, LEVEL_INFO = 2, LEVEL_STATE = 3, LEVEL_FUNC = 4 };
    static constexpr int kLevelSlots = 9;
    static constexpr int kModuleSlots = 17;
    static constexpr int kNameLen = 64;
    static constexpr int kLineSize = 4096;

    // Builds the text of one record on the caller's stack.
    class CRecorder {
    public:
        enum RADIX { hex = 0, dec = 1 };
        static constexpr unsigned kCapacity = 4096;
        static constexpr unsigned kReserve = 64;  // kept free at the end of the buffer

        CRecorder() { reset(); }
        virtual ~CRecorder() = default;
        CRecorder(const CRecorder&) = delete;
        CRecorder& operator=(const CRecorder&) = delete;

        CRecorder& reset();
        CRecorder& operator<<(const char* text);
        CRecorder& operator<<(const std::string& text) { return *this << text.c_str(); }
        CRecorder& operator<<(char c);
        CRecorder& operator<<(bool b) { return *this << static_cast<int>(b); }
        CRecorder& operator<<(int v);
        CRecorder& operator<<(unsigned v);
        CRecorder& operator<<(long v);
        CRecorder& operator<<(unsigned long v);
        CRecorder& operator<<(long long v);
        CRecorder& operator<<(unsigned long long v);
        CRecorder& operator<<(float v) { return *this << static_cast<double>(v); }
        CRecorder& operator<<(double v);
        // An address: "0x" and lower-case hexadecimal.
        CRecorder& operator<<(const void* p);
        // The radix manipulator: hex makes the next number print in hexadecimal.
        CRecorder& operator<<(RADIX r);

        const char* c_str() const { return m_buffer; }
        operator const char*() const { return m_buffer; }
        unsigned length() const { return m_length; }

    private:
        CRecorder& AppendNumber(const char* decFormat, const char* hexFormat, ...);

        char* m_buffer = m_inline;
        unsigned m_capacity = kCapacity;
        unsigned m_length = 0;
        bool m_hex = false;
        char m_inline[kCapacity];
    };

    // Receives each formatted line (ending in "\n") with its level.
    using Sink = std::function<void(int level, const char* line)>;
    // Folder that receives "halvic.log"; an empty answer means no log file.
    using FolderSource = std::function<std::string()>;

    static CLogWrapper* Instance();

    void WriteLog(unsigned level, unsigned module, const char* text);
    void SetLevel(unsigned level) { m_maxLevel.store(level, std::memory_order_relaxed); }
    unsigned GetLevel() const { return m_maxLevel.load(std::memory_order_relaxed); }

    // A null sink restores the standard error stream; returns the previous sink.
    Sink SetSink(Sink sink);

    // Where the log file goes. Must be set before the first Instance() call to
    // take effect; the default is the core's home folder (GetHomeDir), and
    // without one there is no log file.
    static void SetFolderSource(FolderSource source);
    static std::string DefaultFolder();

    const char* GetLogFilePath() const { return m_logFilePath.c_str(); }
    static const char* LevelName(unsigned level);

private:
    CLogWrapper();
    ~CLogWrapper() = default;
    void OpenLogFile();

    std::string m_moduleName = "Log";
    char m_levelNames[kLevelSlots][kNameLen] = {};
    bool m_levelEnabled[kLevelSlots];
    bool m_moduleEnabled[kModuleSlots];
    std::atomic<unsigned> m_maxLevel{8};
    unsigned m_maxModule = 16;
    std::string m_logFilePath;
    CRecursiveMutexWrapper m_lock;
    Sink m_sink;
};

// Source file name without its folders, as printed by assertions.
const char* UcBaseName(const char* path);

// One record at a level; the argument is a chain of recorder appends:
//   UC_ERROR_TRACE("CFoo::Bar, failed! rv=" << rv << " this=" << this);
#define UC_LOG_TRACE(level, chain)                                              \
    do {                                                                        \
        CLogWrapper::CRecorder ucRecorder_;                                     \
        ucRecorder_.reset();                                                    \
        CLogWrapper* ucLog_ = CLogWrapper::Instance();                          \
        ucRecorder_ << chain;                                                   \
        ucLog_->WriteLog((level), 0, ucRecorder_.c_str());                      \
    } while (0)

#define UC_ERROR_TRACE(chain) UC_LOG_TRACE(CLogWrapper::LEVEL_ERROR, chain)
#define UC_WARNING_TRACE(chain) UC_LOG_TRACE(CLogWrapper::LEVEL_WARN, chain)
#define UC_INFO_TRACE(chain) UC_LOG_TRACE(CLogWrapper::LEVEL_INFO, chain)
#define UC_STATE_TRACE(chain) UC_LOG_TRACE(CLogWrapper::LEVEL_STATE, chain)
#define UC_FUNC_TRACE(chain) UC_LOG_TRACE(CLogWrapper::LEVEL_FUNC, chain)

// A failed check is logged at ERROR as "<file>:<line> Assert failed: <text>";
// execution continues. Call sites use UC_ASSERTE_AS or UC_ASSERTE below.
#define UC_ASSERTE_TEXT(file, line, cond, text)                                        \
    do {                                                                               \
        if (!(cond))                                                                   \
            UC_ERROR_TRACE(file << ":" << static_cast<int>(line) << " Assert failed: " << text); \
    } while (0)

// The source name and line an assertion reports. UC_HERE is this file's base
// name and the line UC_HERE is written on. UC_AT(name, line) is a fixed pair,
// for the assertions whose name or line the core has always reported otherwise
// (a name without its extension, the line of an older layout): log readers
// match those texts, so they stay as they are wherever the code moves.
#define UC_HERE UcBaseName(__FILE__), __LINE__
#define UC_AT(name, line) name, line

// The one assertion form with a given text: logs "<where> Assert failed:
// <text>" when cond is false, where text is what the core has always logged
// for that check (not always the C++ expression):
//   UC_ASSERTE_AS(UC_HERE, m_transport != nullptr, "m_transport");
//   UC_ASSERTE_AS(UC_AT("httpbase", 20), false, "m_transportId");
#define UC_ASSERTE_AS(where, cond, text) UC_ASSERTE_AS_EXPANDED_(where, cond, text)
#define UC_ASSERTE_AS_EXPANDED_(file, line, cond, text) UC_ASSERTE_TEXT(file, line, cond, text)

// Checks that log the expression itself, here.
#define UC_ASSERTE(expr) UC_ASSERTE_AS(UC_HERE, expr, #expr)
#define UC_ASSERTE_RETURN(expr, rv)       \
    do {                                  \
        if (!(expr)) {                    \
            UC_ASSERTE_AS(UC_HERE, false, #expr); \
            return rv;                    \
        }                                 \
    } while (0)
#define UC_ASSERTE_RETURN_VOID(expr)      \
    do {                                  \
        if (!(expr)) {                    \
            UC_ASSERTE_AS(UC_HERE, false, #expr); \
            return;                       \
        }                                 \
    } while (0)

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif
