/*
 * Formats one trace line in a fixed buffer, cutting text past 1023 characters.
 */
#include "swfplayerimpl.h"

#include <cstdio>

void SwfPlayerImpl::Trace(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::printf("        (%d) %s\n", m_pageId, text);
}
