#include "pipewrapper.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "acereactor.h"
#include "logwrapper.h"
#include "resultcode.h"

CPipeWrapper::~CPipeWrapper()
{
    Close();
}

int CPipeWrapper::Open(int inBufferSize)
{
    // Opening again would lose the open pair's descriptors.
    UC_ASSERTE_RETURN(m_handles[0] == OS_INVALID_HANDLE && m_handles[1] == OS_INVALID_HANDLE, RV_ERROR_ALREADY_INITIALIZED);
    // Sequenced packets rather than a byte stream: a send is atomic, so a
    // full pipe refuses a record instead of taking part of it and leaving the
    // reader out of step.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, m_handles) == -1) {
        int err = errno;
        UC_ERROR_TRACE("CPipeWrapper::Open, socketpair() failed! err=" << err << ", reason=" << strerror(err));
        m_handles[0] = m_handles[1] = -1;
        return -1;
    }
    int size = std::min(inBufferSize, kMaxBufferSize);
    const char* failure = nullptr;
    if (::setsockopt(m_handles[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == -1)
        failure = "CPipeWrapper::Open, setsockopt(0) failde! err=";
    else if (::setsockopt(m_handles[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == -1)
        failure = "CPipeWrapper::Open, setsockopt(1) failde! err=";
    if (failure) {
        UC_ERROR_TRACE(failure << errno);
        UC_ERROR_TRACE("CPipeWrapper::Open,failed");
        Close();
        return RV_ERROR_INVALID_STATE;
    }
    return RV_OK;
}

int CPipeWrapper::Close()
{
    int rv = RV_OK;
    for (int& handle : m_handles) {
        if (handle == -1)
            continue;
        if (::close(handle) == -1)
            rv = RV_ERROR_NETWORK_CONNECT_ERROR;
        handle = -1;
    }
    return rv;
}
