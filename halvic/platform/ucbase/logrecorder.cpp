/*
 * Builds the text of a log record in a fixed buffer through chained << calls. Numbers, characters
 * and pointers are first turned into short strings, and all of them end in the const char*
 * overload, which alone checks the limit and moves the length. The hex switch is state shared
 * between calls and lasts for one number.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "logwrapper.h"

CLogWrapper::CRecorder& CLogWrapper::CRecorder::reset() {
    m_length = 0;
    m_hex = false;
    memset(m_inline, 0, sizeof m_inline);
    return *this;
}

CLogWrapper::CRecorder& CLogWrapper::CRecorder::operator<<(const char* text) {
    if (!text)
        return *this;
    // Keep kReserve bytes free: a record holds at most kCapacity - kReserve characters.
    const unsigned limit = m_capacity - kReserve;
    // Must come before the subtraction below, which is unsigned and would wrap around.
    if (m_length >= limit)
        return *this;
    // Text that does not fit is cut silently: with 3 characters left, "12345" adds "123".
    size_t n = strnlen(text, limit - m_length);
    memcpy(m_buffer + m_length, text, n);
    m_length += static_cast<unsigned>(n);
    m_buffer[m_length] = '\0';
    return *this;
}

CLogWrapper::CRecorder& CLogWrapper::CRecorder::operator<<(char c) {
    // A NUL character makes an empty string and adds nothing.
    char text[2] = {c, '\0'};
    return *this << text;
}

CLogWrapper::CRecorder& CLogWrapper::CRecorder::AppendNumber(const char* decFormat, const char* hexFormat, ...) {
    char scratch[80];
    va_list args;
    va_start(args, hexFormat);
    // The argument's type must match both formats, since m_hex picks one at run time.
    vsnprintf(scratch, sizeof scratch, m_hex ? hexFormat : decFormat, args);
    va_end(args);
    // One-shot: hex, 255, 255 gives "ff255".
    m_hex = false;
    return *this << scratch;
}

CLogWrapper::CRecorder& CLogWrapper::CRecorder::operator<<(int v) { return AppendNumber("%d", "%x", v); }
CLogWrapper::CRecorder& CLogWrapper::CRecorder::operator<<(unsigned v) { return AppendNumber("%u", "%x", v); }
CLogWrapper::CRecorder& CLogWrapper::CRecorder::operator<<(long v) { return AppendNumber("%ld", "%lx", v); }
CLogWrapper::CRecorder& CLogWrapper::CRecorder::operator<<(unsigned long v) { return AppendNumber("%lu", "%lx", v); }
CLogWrapper::CRecorder& CLogWrapper::CRecorder::operator<<(long long v) { return AppendNumber("%lld", "%llx", v); }
CLogWrapper::CRecorder& CLogWrapper::CRecorder::operator<<(unsigned long long v) {
    return AppendNumber("%llu", "%llx", v);
}

CLogWrapper::CRecorder& CLogWrapper::CRecorder::operator<<(double v) {
    char scratch[80];
    snprintf(scratch, sizeof scratch, "%f", v);
    // A double has no hex form here, but still uses up a pending hex.
    m_hex = false;
    return *this << scratch;
}

CLogWrapper::CRecorder& CLogWrapper::CRecorder::operator<<(const void* p) {
    *this << "0x" << hex;
    // The cast selects the "%llx" overload; a null pointer prints as "0x0".
    return *this << static_cast<long long>(reinterpret_cast<uintptr_t>(p));
}

CLogWrapper::CRecorder& CLogWrapper::CRecorder::operator<<(RADIX r) {
    if (r == hex)
        m_hex = true;
    else if (r == dec)
        m_hex = false;
    return *this;
}

const char* UcBaseName(const char* path) {
    // The result points into path, so it lives only as long as path does; path must not be null.
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}
