// A connected pair of local sockets: index 0 reads, index 1 writes.
#ifndef HALVIC_PLATFORM_PIPEWRAPPER_H
#define HALVIC_PLATFORM_PIPEWRAPPER_H

class CPipeWrapper {
public:
    static constexpr int kMaxBufferSize = 65535;

    CPipeWrapper() = default;
    ~CPipeWrapper();
    CPipeWrapper(const CPipeWrapper&) = delete;
    CPipeWrapper& operator=(const CPipeWrapper&) = delete;

    // The pair keeps record boundaries: a record is written whole or not at
    // all, so a reader never sees part of one.
    int Open(int inBufferSize = kMaxBufferSize);
    int Close();

    int GetReadHandle() const { return m_handles[0]; }
    int GetWriteHandle() const { return m_handles[1]; }

private:
    int m_handles[2] = {-1, -1};
};

#endif
