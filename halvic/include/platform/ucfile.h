// Files of the Halvic core: one reference-counted interface with the C
// library's operation names and meanings, and a factory that picks the
// implementation by number.
#ifndef HALVIC_PLATFORM_UCFILE_H
#define HALVIC_PLATFORM_UCFILE_H

#include <cstdint>
#include <string>

#include "refctl.h"

class IUCFile : public IReferenceControl {
public:
    virtual ~IUCFile() = default;

    // Name and mode as for the C library's fopen. 0, or a result code.
    virtual int fopen(const std::string& name, const std::string& mode) = 0;
    virtual int fclose() = 0;
    // Origin 0 from the start, 1 from the current position, 2 from the end.
    virtual int fseek(int64_t offset, int origin) = 0;
    virtual int fflush() = 0;
    // Bytes written or read; a negative count (or a result code where the
    // implementation says so) on failure.
    virtual int64_t fwrite(const void* bytes, int64_t count) = 0;
    virtual int64_t fwrite(const std::string& text) = 0;
    virtual int64_t fread(void* buffer, int64_t count) = 0;
    virtual int32_t ftell() = 0;
    virtual int feof() = 0;
    // Whole-file advisory write lock (lock true) or unlock.
    virtual int Lock(bool lock, bool retry) = 0;
    virtual std::string GetFileName() = 0;
    virtual void SetBufferSize(uint32_t bytes) = 0;
};

enum {
    UC_FILE_SIMPLE = 0,   // the C library's buffered file
    UC_FILE_BUFFER = 1,   // own 64 KB buffer for large sequential I/O
    UC_FILE_MEMORY = 2,   // read-only bytes in memory
};

// A new file object with reference count 0, or null for an unknown type.
IUCFile* CreateUCFile(int type);

#endif
